#pragma once
// The seam below the ISP chip access (isp/IspChipAccess): how the 4-byte serial programming
// instructions reach the chip, and what the programmer does by itself. One implementation per
// kind of ISP programmer: a bit-bang line (the serial cable, an FTDI adapter), a USBasp, an
// Arduino running the ISP sketch. Each owns its transport, opened by Enter and closed by Leave.
//
// The memory algorithm (which instruction, which address, which wait) and the attempts at
// programming mode stay above, in one place for every programmer; a channel only says what it
// can do itself: one attempt at programming mode (every channel makes it in its own way), which
// bits of an answer it can return, whether it reads and writes flash and EEPROM in blocks that
// it pages and waits for itself.
#include <cstdint>
#include <string>
#include <vector>

#include "chip/ChipHost.h"
#include "chip/LinkDiagnosis.h"
#include "chip/Outcome.h"
#include "device/DeviceParams.h"
#include "device/Memory.h"
#include "isp/InstructionBytes.h"

struct IspChannelTraits {
    // The answer bits a channel can return: every bit of the four bytes, or only those of the
    // fourth (a programmer whose one "universal" command answers its last byte). An instruction
    // whose answer lies elsewhere cannot be made through it.
    std::uint32_t AnswerBits = 0xFFFFFFFF;
    // Flash and EEPROM in blocks, paged, written and waited for by the programmer itself.
    bool BlockFlash = false;
    bool BlockEeprom = false;
    // The largest block the programmer takes, in bytes (where it takes blocks).
    int MaxBlock = 0;
    // The programmer can tell how the chip's data line looked when it did not answer.
    bool LineDiagnosis = false;
    // Many instructions sent before their answers are taken save time (a line that sends a
    // buffer of pin states in one transfer): only then do reads go out in chunks.
    bool Batches = false;
};

// What entering programming mode needs to know, asked of the host and the session as it starts.
struct IspEntry {
    std::string Port;
    const TDeviceParams* Device = nullptr;  // instructions, page and memory sizes, resync rule
    int ChipClockKHz = 0;
    bool FastTransfers = false;  // the bit strategy of a bit-bang line
    // 0 for the first attempt of an entry into programming mode: what the attempts saw of the
    // chip is gathered from there on, for the diagnosis of the last.
    int Attempt = 0;
    // How many attempts the entry makes in all (the host's ProgrammingModeAttempts).
    int Attempts = 4;
};

// Where a block lies in one write of a memory: some programmers need to know the first and the
// last block of a write.
struct BlockPlace {
    bool First = false;
    bool Last = false;
};

class IspChannel {
public:
    virtual ~IspChannel() = default;

    virtual IspChannelTraits Traits() const = 0;

    // One attempt: opens the programmer (where it is not open) and puts the chip into
    // programming mode. Done; or, with the programmer not open (IsOpen() false), why it could not
    // be opened; or, open, why the chip did not answer (Stopped when a stop request cut the
    // attempt short). Diagnosis() says what was seen, over the attempts since Attempt 0.
    // A programmer that retries within one opening (a USBasp, whose last try runs at its slowest
    // clock) may make all of entry.Attempts in one call and close when none succeeded: once
    // Enter leaves the programmer closed, no further attempt is made.
    virtual Outcome Enter(ChipHost& host, const IspEntry& entry) = 0;
    virtual LinkDiagnosis Diagnosis() const = 0;
    virtual bool IsOpen() const = 0;
    // Leaves programming mode and lets the chip out of reset, whatever state the programmer is
    // in; closes the programmer, but where opening it again is dear (a board that resets when its
    // port opens), which may keep its port open for the next stay. Safe to call when it is not
    // open.
    virtual void Leave() = 0;
    // Lets go of the programmer too: the chip let go and the port or device closed.
    virtual void Close() { Leave(); }
    // The last Leave could not make sure that the chip was let out of reset.
    virtual bool ResetMayBeHeld() const { return false; }
    // The programmer failed (unplugged, a transfer refused) since Enter: every later call does
    // nothing, and no answer is taken for a byte.
    virtual bool Failed() const = 0;

    // Sends an instruction; with answerBits other than NoAnswer (within Traits().AnswerBits) its
    // answer is kept for TakeAnswers: the bits asked for as received, every other bit 0.
    virtual void Queue(const InstructionBytes& out, std::uint32_t answerBits) = 0;
    // Moves the answers kept since the last call into answers, in the order asked. False, with
    // answers empty, after a failure.
    virtual bool TakeAnswers(std::vector<std::uint32_t>& answers) = 0;
    // A pause of the session's clock that starts once what was queued has gone out.
    virtual void Pause(unsigned milliseconds) = 0;
    // Sends what the channel holds back, before a wait that is timed from here.
    virtual void Flush() {}

    // Blocks, where the traits say so. address: the byte address in the memory; count within
    // Traits().MaxBlock. A write's block starts at a page start (a whole number of pages but
    // for the memory's last). NotSupported where the channel has none.
    virtual Outcome ReadBlock(Memory /*memory*/, std::uint32_t /*address*/, std::uint8_t* /*out*/, int /*count*/) {
        return Outcome::NotSupported;
    }
    virtual Outcome WriteBlock(Memory /*memory*/, std::uint32_t /*address*/, const std::uint8_t* /*data*/,
                               int /*count*/, BlockPlace /*place*/) {
        return Outcome::NotSupported;
    }
};
