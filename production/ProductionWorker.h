#pragma once
// One adapter of a production run, on a thread of its own. It repeats, until the run ends:
//   1. waits for a chip: reads the signature now and then (each try enters programming mode and
//      leaves it, so the chip is let out of reset between tries) until the job's chip answers;
//   2. programs it as the job says: a serial number reserved first, then erase, blank check,
//      code and EEPROM, verify (the Program command), the fuses with their guard and read-back,
//      the lock bits;
//   3. logs one line: what went into the chip, its fuses and lock bits read back, pass, fail or
//      stopped (a chip cut short by a stop is logged, never left half-done unrecorded);
//   4. waits until the chip is gone, so that the same chip is not programmed twice (where the
//      job writes a serial number, a chip that holds another number is the next chip).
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

#include "chip/Programmer.h"
#include "chip/ProgrammingSession.h"
#include "production/ProductionRun.h"
#include "commands/ProgrammerHost.h"

class Clock;
class LineBackend;

enum class WorkerState {
    Starting,
    WaitingForChip,
    Programming,
    WaitingForRemoval,  // the chip is done (see LastResult): take it out
    AdapterLost,        // the adapter failed; this worker has ended
    Finished,           // the run ended
};

// What a front end shows of a worker; a copy taken at one moment.
struct WorkerStatus {
    WorkerState State = WorkerState::Starting;
    std::string Step;  // the step in progress (English, as the commands name it)
    int Progress = 0;
    int ProgressMax = 0;
    int Passed = 0;
    int Failed = 0;
    std::optional<ChipResult> LastResult;
    std::optional<std::uint64_t> LastSerial;
    std::string LastFailure;  // English, translated where shown
};

// The place of the line: a port name routed as the window and pelorix-cli route it, or a
// backend given (a simulated socket) with the clock its chip runs on.
struct WorkerLine {
    std::string Port;
    LineBackend* Backend = nullptr;
    Clock* ChipClock = nullptr;
    // The clock the chips run on, in kHz: an FTDI adapter keeps SCK slow enough for it.
    int ChipClockKHz = FactoryChipClockKHz;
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
    // milliseconds of real time, so that an empty socket does not keep a processor busy.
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

private:
    enum class Presence { Chip, NoChip, AdapterLost, Stopped };
    Presence LookForChip(std::optional<std::uint32_t>& signature);
    // Whether the chip in the socket is still the one just programmed: where the job writes a
    // serial number, a chip that holds another one is the next chip, put in while the worker
    // was not looking.
    bool SameChipAsLast();
    bool WaitForChip(std::uint32_t& signature);
    void WaitForRemoval();
    void ProgramChip(std::uint32_t signature);
    void SetState(WorkerState state);
    bool AdapterFailed() const;
    void PauseBetweenLooks();

    ProductionRun& TheRun;
    WorkerLine Line;
    ProgramSettings Settings;
    bool IsEnabled = true;
    bool Looking = false;
    // The serial number place's bytes as written into the last chip, where the job has one.
    std::vector<std::uint8_t> LastSerialBytes;

    TDeviceParams Device;
    std::optional<FuseLayout> FuseBits;
    std::vector<std::uint8_t> CodeImage;
    std::vector<std::uint8_t> DataImage;
    ProgrammingSession OwnSession;
    // Declared after the session it serves.
    std::unique_ptr<Programmer> OwnProgrammer;

    mutable std::mutex StatusTurn;
    WorkerStatus Shown;
};
