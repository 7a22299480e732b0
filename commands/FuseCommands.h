#pragma once
// Reading and writing the fuses and writing the lock bits, once for the fuse panel, the Program
// command's fuse and lock steps and the command-line front end. Each gives a plain result with
// its code in the outcome vocabulary (Code: a failure's is FailedStep's, so Stopped after a stop
// and the link's reason where the link failed); the front end says it in its own way (a message
// box, a line on stdout, an exit status). The members named Outcome are the results' own enums,
// so the vocabulary's type is ::Outcome inside them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chip/Outcome.h"
#include "commands/ProgrammerHost.h"
#include "commands/ReadBack.h"

// The classic fuses: low, high, extended, the selectors of the fuse instructions. A device whose
// fuses go by name (a UPDI part) has its record's list instead (FusePlaces); every fuse below is
// numbered by its place in the device's list, so that the classic parts keep 0 low, 1 high and
// 2 extended.
inline constexpr int FuseCount = 3;

// The places of the session's device's fuses: its record's list where they go by name, the
// classic three otherwise (FusePlaceCount).
int FusePlaces(const ProgrammingSession& session);
// The key of a fuse, as the command line takes it and the outcomes name it: "low", "osccfg"
// (FuseKeyOf).
std::string FuseKey(const ProgrammingSession& session, int fuse);
// The name of a fuse as a question or the fuse panel shows it, translated: "Low fuse", "High
// fuse", "Extended fuse"; the record's own name ("OSCCFG") where the fuses go by name.
std::string FuseDisplayName(ProgrammerHost& host, int fuse);
// The refusal of a fuse box that holds no hexadecimal number (English, to translate): the one
// that names the classic box, the plain one for a fuse that goes by name.
const char* FuseBoxRefusalOf(const ProgrammingSession& session, int fuse);

// The fuses the chip has: for the classic parts those its layout names (the ATtiny13 has no
// extended fuse), all three where the layout is not known; for a part whose fuses go by name
// its record's; and of those, the ones the device can read.
int ChipFuseCount(const ProgrammingSession& session);

// Whether the device has an instruction for the fuse: asked before anything is sent, since a
// device without one (the classic AT90S parts) would take the bytes and do nothing.
bool FuseCanBeRead(const ProgrammingSession& session, int fuse);
bool FuseCanBeWritten(const ProgrammingSession& session, int fuse);
// Why a fuse that FuseCanBeRead refuses cannot be read (English, section "Default"): the device
// has no instruction for it, or this programmer cannot return the instruction's answer.
const char* FuseNotReadableMessage(const ProgrammingSession& session, int fuse);
// The first fuse of those asked for (true, by place) that the device cannot write; nothing when
// all can.
std::optional<int> FirstUnwritableFuse(const ProgrammingSession& session, const std::vector<bool>& asked);

enum class FuseReadOutcome {
    Read,         // Value holds the chip's byte
    NotReadable,  // the device cannot read it: nothing was sent
    Failed,       // no programming mode, or the line failed: never 0xFF, a real fuse value
};
struct FuseReadResult {
    FuseReadOutcome Outcome = FuseReadOutcome::Failed;
    std::uint8_t Value = 0;
    ::Outcome Code = ::Outcome::ReadFailed;  // Done, NotSupported or a failure
};
FuseReadResult ReadOneFuse(ProgrammerHost& host, int fuse);

// The fuses the chip has (ChipFuseCount) in one stay in programming mode, so that a dead link
// shows as a failure rather than as the value 0xFF. Values beyond Count are 0xFF. With no fuse
// to read (ChipFuseCount() 0, which a front end that only reads refuses first) the stay is still
// made: after a write it tells whether the chip answered.
struct ChipFusesResult {
    bool Read = false;  // false: no programming mode, or the line failed
    int Count = 0;
    // Every place of the device's list (FusePlaces), 0xFF beyond Count.
    std::vector<std::uint8_t> Bytes;
    // The classic three of them (low, high, extended), for callers that know only those.
    std::array<std::uint8_t, FuseCount> Values{0xFF, 0xFF, 0xFF};
    Outcome Code = Outcome::ReadFailed;  // Done when Read
};
ChipFusesResult ReadChipFuses(ProgrammerHost& host);

// One fuse written and read back: a chip whose lock bits protect the fuses takes the
// instruction and keeps its value, which only the read-back shows.
enum class FuseWriteOutcome {
    Written,      // the fuse holds the byte sent
    NotWritable,  // the device cannot write it: nothing was sent
    NotSent,      // no programming mode, or the line failed
    NotReadBack,  // sent, but the read-back failed
    Differs,      // sent, and the fuse holds another value
};
struct FuseWriteResult {
    FuseWriteOutcome Outcome = FuseWriteOutcome::NotSent;
    std::uint8_t Sent = 0;      // the byte after the guard that keeps the chip programmable
    std::uint8_t ReadBack = 0;  // the byte as the chip read it back, where it was
    // The read-back differs where the chip's fuse bits are not known: the byte was compared
    // whole, and a bit the chip does not have reads 1 whatever was written.
    bool UnusedBitsMayDiffer = false;
    // Done; NotSupported when NotWritable; WrittenNotTaken when it Differs; else a failure.
    ::Outcome Code = ::Outcome::WriteFailed;
};
FuseWriteResult WriteOneFuse(ProgrammerHost& host, std::uint8_t value, int fuse);

// One fuse sent without its read-back, for a front end that reads every fuse back at once
// afterwards: Code Done, NotSupported (nothing sent), or why not (FailedStep); Sent is the byte
// after the guard.
struct FuseSendResult {
    Outcome Code = Outcome::WriteFailed;
    std::uint8_t Sent = 0;
};
FuseSendResult SendFuse(ProgrammerHost& host, std::uint8_t value, int fuse);

// Fuses sent one by one, then read back all at once (ReadChipFuses): wanted holds the values
// before the guard by place, nothing for a fuse not written; readBack the bytes read, by place.
// Differing lists the written fuses that do not read back as written, in order.
struct FuseReadBackComparison {
    std::vector<int> Differing;
    bool UnusedBitsMayDiffer = false;  // as in FuseWriteResult, for one of the differing fuses
};
FuseReadBackComparison CompareFusesReadBack(const ProgrammingSession& session,
                                            std::span<const std::optional<std::uint8_t>> wanted,
                                            const std::vector<std::uint8_t>& readBack);

// The lock bits of a level written and read back where the device can: lock bits are cleared
// only by a chip erase, so a lower level written to a locked chip changes nothing.
struct LockWriteResult {
    LockWriteCheck Check = LockWriteCheck::NotSent;
    // The chip holds the level, or it was sent to a device that cannot read it back.
    bool Taken = false;
    // Done when Taken; NotSupported when the device has no lock instruction or the level is
    // none of the protect list's; WrittenNotTaken when it Differs; else a failure.
    Outcome Code = Outcome::WriteFailed;
};
LockWriteResult WriteLockLevel(ProgrammerHost& host, int level);
