#pragma once
// What the workers of one production run share: the checked job, the counter of serial
// numbers, the log, how many chips are still wanted, and the stop. Each worker
// (production/ProductionWorker.h) programs on its own adapter, on a thread of its own; everything
// here may be called from any of them at once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "production/ProductionJob.h"
#include "production/ProductionLog.h"
#include "production/ProductionProblem.h"
#include "production/SerialCounter.h"

// Why a run ended, for the front end to say; the first reason that ended it stands.
enum class RunEnd {
    Running,
    CountReached,       // the chips asked for have passed
    Stopped,            // the user stopped it
    SerialsExhausted,   // the counter gave every number of the job's range
    CounterFailed,      // the counter file could not be read or written
    LogFailed,          // a chip's line could not be written to the log
    NoWorkerLeft,       // every adapter was lost
};

class ProductionRun {
public:
    // count: how many chips must pass; nothing runs until stopped. The log must be open.
    ProductionRun(const ProductionJob& job, ProductionLog& log, std::optional<int> count);

    const ProductionJob& Job() const { return TheJob; }
    ProductionLog& Log() { return TheLog; }

    // A worker that found a chip asks for it here: false when the run has ended or the chips
    // already passing or in progress make up the count (the chip is left alone).
    bool StartChip();
    // The chip started ends. worked: it was programmed (passed, failed or stopped) and logged;
    // false for a chip left alone (the run ended for want of a serial number). A chip that did
    // not pass frees its place in the count.
    void EndChip(bool worked, bool passed);
    // The serial number for the chip started (nothing when the job has none); a run whose
    // counter is used up or fails ends, and the chip gets no number (Reserved is false).
    struct Serial {
        bool Reserved = false;
        std::optional<std::uint64_t> Number;
    };
    // A wait for the counter file's lock, which another program holds, ends with a stop;
    // foundHeld is called as it begins, for the worker to say what it waits for.
    Serial ReserveSerial(const std::function<void()>& foundHeld = {});
    // The counter file (where the job has a serial number).
    const std::filesystem::path* CounterFile() const;

    // Whether the log showed number as passed when this was first asked in the run: a chip in
    // its socket as the run starts that holds such a number was finished by an earlier run.
    bool PassedEarlier(std::uint64_t number);

    // Ends the run for reason (the first reason stands); workers finish the chip in hand.
    void End(RunEnd reason, ProductionProblem problem = {});
    void RequestStop() { End(RunEnd::Stopped); }
    bool Ended() const { return EndReason.load() != RunEnd::Running; }
    // True once the run was stopped: a chip in progress stops at the next byte.
    bool StopRequested() const { return EndReason.load() == RunEnd::Stopped; }
    RunEnd Reason() const { return EndReason.load(); }
    // What went wrong, for CounterFailed, SerialsExhausted and LogFailed.
    ProductionProblem Problem() const;

    int Passed() const { return PassedChips.load(); }
    int Failed() const { return FailedChips.load(); }

private:
    const ProductionJob& TheJob;
    ProductionLog& TheLog;
    std::unique_ptr<SerialCounter> Counter;
    std::optional<int> Wanted;
    mutable std::mutex Turn;
    int InProgress = 0;
    std::atomic<int> PassedChips{0};
    std::atomic<int> FailedChips{0};
    std::atomic<RunEnd> EndReason{RunEnd::Running};
    ProductionProblem EndProblem;
    // Read from the log once; a turn of its own, so that a long log holds up no other worker.
    std::mutex EarlierTurn;
    std::optional<std::set<std::uint64_t>> EarlierPasses;
};
