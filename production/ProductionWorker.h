#pragma once
// One adapter of a production run, on a thread of its own. It repeats, until the run ends:
//   1. waits for a chip: reads the signature now and then (each try enters programming mode and
//      leaves it, so the chip is let out of reset between tries) until the job's chip answers,
//      saying what it finds instead (no answer, a chip of another device);
//   2. leaves alone a chip it must not program, saying why, until it is taken out: a chip in the
//      socket as the run starts that holds a serial number the log shows as passed (or that is
//      locked as this job leaves its chips, so that it cannot tell), and a locked chip that a job
//      without erase cannot write;
//   3. programs it as the job says: a serial number reserved first, then erase, blank check,
//      code, EEPROM and user row, verify (the Program command), the fuses with their guard and
//      read-back, the lock bits;
//   4. logs one line: what went into the chip, its fuses and lock byte read back, pass, fail or
//      stopped (a chip cut short by a stop is logged, never left half-done unrecorded);
//   5. waits until the chip is gone, so that the same chip is not programmed twice. Where the job
//      writes a serial number and the chip passed, a chip that holds another number is the next
//      chip; a chip it cannot tell from the one it finished (one that failed, one locked so that
//      its number cannot be read, one whose read failed) must be seen gone: the socket empty, or
//      a chip of another device in it.
// An adapter that fails (unplugged, a port error) ends its own worker only; the others go on.
//
// Each worker has its own programming session: its own line and router, device record, fuse
// layout, images and clock. Nothing of it is shared with another worker but the run.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <memory>

#include "chip/ProgrammerKind.h"
#include "chip/Programmer.h"
#include "chip/ProgrammingSession.h"
#include "commands/ProgrammerHost.h"
#include "production/ProductionRun.h"
#include "production/WorkerNotice.h"

class Clock;
class LineBackend;
class SimSocketAdapter;

enum class WorkerState {
    Starting,
    WaitingForChip,     // the Notice says what is in the socket instead
    Programming,
    WaitingForRemoval,  // the chip is done (see LastResult): take it out
    ChipNotTaken,       // a chip the worker will not program (the Notice says why): take it out
    AdapterLost,        // the adapter failed; this worker has ended
    Finished,           // the run ended
};

// What a front end shows of a worker; a copy taken at one moment.
struct WorkerStatus {
    WorkerState State = WorkerState::Starting;
    std::string Step;  // the step in progress (English, as the commands name it)
    // The step as the command's mode ("Program Device") and the memory in transfer
    // ("CodeMemory"; empty while none is), English: a front end words them as its main window
    // does ("Writing code memory").
    std::string Mode;
    std::string Memory;
    int Progress = 0;
    int ProgressMax = 0;
    int Passed = 0;
    int Failed = 0;   // chips that failed
    int Stopped = 0;  // chips a stop cut short
    std::optional<ChipResult> LastResult;
    std::optional<std::uint64_t> LastSerial;        // the last chip's, whatever its result
    std::optional<std::uint64_t> LastPassedSerial;  // the last chip's that passed
    std::string LastFailure;  // English, translated where shown
    WorkerNotice Notice;      // what the worker says of its socket now; empty for nothing
};

// The place of the line: a port name routed as the window and pelorix-cli route it, or a
// backend given (a simulated socket) with the clock its chip runs on; and the programmer on it.
struct WorkerLine {
    std::string Port;
    LineBackend* Backend = nullptr;
    Clock* ChipClock = nullptr;
    // The kind of programmer (nothing: the one the port's name implies) and the rate of one on a
    // serial port (0: its own).
    std::optional<ProgrammerKind> Kind = std::nullopt;
    int Baud = 0;
    // A simulated socket reached through a programmer of another kind than the bit-bang line
    // (sim/SimSocketAdapter.h), shared by the workers that hold the line.
    std::shared_ptr<SimSocketAdapter> Socket = nullptr;
    // The clock the chips run on, in kHz: an FTDI adapter keeps SCK slow enough for it.
    int ChipClockKHz = FactoryChipClockKHz;
    // The clock the pauses between two looks into the socket pass on; real time when none is
    // given, since the hand that changes the chip moves in real time whatever clock the chip
    // runs on. Tests give a virtual clock, whose sleeps are where their operator acts.
    Clock* LookPauses = nullptr;
};

class ProductionWorker final : public ProgrammerHost {
public:
    ProductionWorker(ProductionRun& run, WorkerLine line);
    ~ProductionWorker() override;

    // Runs until the run ends or the adapter is lost; call it on the worker's own thread.
    void Run();
    WorkerStatus Status() const;
    const std::string& Port() const { return Line.Port; }

    // How long a worker waits between two looks for a chip (or for its removal), in
    // milliseconds, so that an empty socket does not keep a processor busy.
    static constexpr unsigned ChipPollPauseMs = 200;

    // ProgrammerHost
    std::string ComPortText() const override { return Line.Port; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string& text) override;
    void SetProgBarMax(int maximum) override;
    void SetProgBarPosition(int position) override;
    void ProcessMessages() override {}
    void SetModeLbl(const std::string& text) override;
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override { return Settings; }
    std::string FuseText(int) const override { return {}; }
    bool FastTransfers() const override { return true; }
    int ProgrammingModeAttempts() const override { return Looking ? 1 : ProgrammerHost::ProgrammingModeAttempts(); }
    int ChipClockKHz() const override { return Line.ChipClockKHz; }
    bool StopRequested() const override { return TheRun.StopRequested() || Session().StopRequested(); }
    // The chip's user row as the job writes it (the serial number in it), which the Program
    // command writes after the EEPROM and verifies with the rest; none where the job leaves the
    // user row alone.
    std::vector<std::uint8_t>* UserRowImage() override { return TheRun.Job().WriteUserRow ? &UserRow : nullptr; }

private:
    // What one look into the socket found. A locked UPDI chip shows no signature: it is a chip
    // there all the same, one the worker does not program.
    enum class Presence { Chip, NoChip, OtherChip, LockedChip, AdapterLost, Stopped };
    Presence LookForChip();
    // What the worker knows of the chip in the socket that it must not program again, to tell
    // it from the next chip.
    struct HeldChip {
        // The bytes at the serial number's place as it holds them (as written, or as read);
        // empty where the job has no serial number or they are not known.
        std::vector<std::uint8_t> SerialBytes;
        // Another chip is taken only once the socket has been seen without this one.
        bool NeedsEmptySocket = true;
    };
    // Waits for the job's chip; found at once: the first look found it.
    bool WaitForChip(bool& foundAtOnce);
    // The chip found is one not to program: why (the notice) and how to tell it from the next.
    std::optional<std::pair<WorkerNotice, HeldChip>> ChipToLeave(bool atRunStart);
    // The outcome of a read that was not made for the reason the worker must end or stop for.
    bool EndsTheWorker(Outcome why);
    void WaitForRemoval(HeldChip held);
    HeldChip ProgramChip();
    void SetState(WorkerState state, WorkerNotice notice = {});
    void SetNotice(WorkerNotice notice);
    // keepChipFailure: the chip's failure stays the one said (the adapter went during it).
    void LoseAdapter(bool keepChipFailure = false);
    bool AdapterFailed() const;
    void PauseBetweenLooks();

    ProductionRun& TheRun;
    WorkerLine Line;
    ProgramSettings Settings;
    bool IsEnabled = true;
    bool Looking = false;
    // The signature the last look read: the job's chip, or the one said instead.
    std::optional<std::uint32_t> LookSignature;

    TDeviceParams Device;
    std::optional<FuseLayout> FuseBits;
    std::vector<std::uint8_t> CodeImage;
    std::vector<std::uint8_t> DataImage;
    std::vector<std::uint8_t> UserRow;
    ProgrammingSession OwnSession;
    // Declared after the session it serves.
    std::unique_ptr<Programmer> OwnProgrammer;

    mutable std::mutex StatusTurn;
    WorkerStatus Shown;
};
