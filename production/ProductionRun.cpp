#include "production/ProductionRun.h"

ProductionRun::ProductionRun(const ProductionJob& job, ProductionLog& log, std::optional<int> count)
    : TheJob(job), TheLog(log), Wanted(count) {
    // Each reservation waits for the counter's lock as ReserveSerial says.
    if (job.SerialNumber)
        Counter = std::make_unique<SerialCounter>(job.SerialNumber->CounterFile, job.SerialNumber->Range);
    if (Wanted && *Wanted <= 0) End(RunEnd::CountReached);
}

bool ProductionRun::StartChip() {
    const std::lock_guard<std::mutex> lock(Turn);
    if (Ended()) return false;
    if (Wanted && PassedChips.load() + InProgress >= *Wanted) return false;
    ++InProgress;
    return true;
}

void ProductionRun::EndChip(bool worked, bool passed) {
    const std::lock_guard<std::mutex> lock(Turn);
    --InProgress;
    if (!worked) return;
    if (passed)
        ++PassedChips;
    else
        ++FailedChips;
    if (Wanted && PassedChips.load() >= *Wanted && EndReason.load() == RunEnd::Running)
        EndReason.store(RunEnd::CountReached);
}

ProductionRun::Serial ProductionRun::ReserveSerial(const std::function<void()>& foundHeld) {
    if (!Counter) return {true, std::nullopt};
    LockPatience patience;
    patience.FoundHeld = foundHeld;
    patience.GiveUp = [this] { return StopRequested(); };
    const SerialReservation reservation = Counter->Reserve(patience);
    switch (reservation.Outcome) {
    case SerialReserveOutcome::Reserved:
        return {true, reservation.Number};
    case SerialReserveOutcome::Exhausted:
        End(RunEnd::SerialsExhausted, reservation.Problem);
        break;
    case SerialReserveOutcome::Failed:
        End(RunEnd::CounterFailed, reservation.Problem);
        break;
    }
    return {};
}

void ProductionRun::End(RunEnd reason, ProductionProblem problem) {
    const std::lock_guard<std::mutex> lock(Turn);
    RunEnd running = RunEnd::Running;
    if (EndReason.compare_exchange_strong(running, reason)) EndProblem = std::move(problem);
}

ProductionProblem ProductionRun::Problem() const {
    const std::lock_guard<std::mutex> lock(Turn);
    return EndProblem;
}

const std::filesystem::path* ProductionRun::CounterFile() const {
    return Counter ? &Counter->File() : nullptr;
}

bool ProductionRun::PassedEarlier(std::uint64_t number) {
    const std::lock_guard<std::mutex> lock(EarlierTurn);
    if (!EarlierPasses) EarlierPasses = PassedSerialNumbers(TheLog.File());
    return EarlierPasses->count(number) != 0;
}
