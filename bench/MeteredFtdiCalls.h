#pragma once
// The FTDI calls of a production benchmark, metered by adapter. Every context the program makes
// (each worker's backend through its router, the factory's) is a context of the fake buses,
// wrapped so that what it costs is booked to the adapter whose worker runs on the calling
// thread (AdapterMeter::UseOnThisThread):
// - The processor time spent inside the calls is the simulation's (the fake FTDI chip, the
//   virtual chip behind it), not the program's: the benchmark takes it off the worker thread's
//   own.
// - The adapter's cost (round trips, pin states, pauses, modelled time) is booked to what the
//   worker was doing at the adapter's last open: looking for a chip, programming one, or
//   looking whether it has been taken out.
// Metering ends at Finish: at the first open after finished() turned true that is not part of
// the look for the last chip's removal (so that look, with the pause after it, is booked whole),
// or at the worker's end. Later looks into an empty socket while the other adapters work on
// are no part of the job.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/ThreadCpuTime.h"
#include "line/FtdiCalls.h"
#include "platform/Clock.h"
#include "production/ProductionWorker.h"
#include "tests/support/FakeFtdiChip.h"

class AdapterMeter {
public:
    enum Phase { Looking, Programming, Removal, PhaseCount };
    struct Cost {
        std::uint64_t RoundTrips = 0;
        std::uint64_t BusBytes = 0;
        std::int64_t PausesMs = 0;
        std::int64_t Microseconds = 0;  // modelled: the adapter's virtual time

        Cost& operator+=(const Cost& other) {
            RoundTrips += other.RoundTrips;
            BusBytes += other.BusBytes;
            PausesMs += other.PausesMs;
            Microseconds += other.Microseconds;
            return *this;
        }
    };

    AdapterMeter(FakeFtdiChip& fake, VirtualClock& clock) : Fake(fake), TheClock(clock) {}

    // The meter of the adapter whose worker runs on the calling thread; nullptr for none.
    static void UseOnThisThread(AdapterMeter* meter) { Own = meter; }
    static AdapterMeter* OfThisThread() { return Own; }

    std::function<WorkerState()> WorkerNow;
    std::function<bool()> Finished;

    // On the worker's thread, before it runs.
    void Begin() {
        Last = Snapshot();
        CpuStart = ThreadCpuSeconds();
        WallStart = std::chrono::steady_clock::now();
    }
    // On the worker's thread; only the first call counts.
    void Finish() {
        if (Done.load()) return;
        Settle();
        ThreadCpu = ThreadCpuSeconds() - CpuStart;
        Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count();
        Done.store(true);
    }
    bool IsDone() const { return Done.load(); }

    // Read once the worker's thread has ended.
    const Cost& PhaseCost(Phase phase) const { return Costs[phase]; }
    Cost Total() const {
        Cost total;
        for (const Cost& cost : Costs) total += cost;
        return total;
    }
    double SimulationCpuSeconds() const { return SimulationCpu; }
    double ThreadCpuSecondsUsed() const { return ThreadCpu; }
    double WallSeconds() const { return Wall; }

    // Before each open of the adapter.
    void Opening() {
        if (Done.load()) return;
        Settle();
        const WorkerState state = WorkerNow ? WorkerNow() : WorkerState::Starting;
        if (Finished && Finished() && state != WorkerState::WaitingForRemoval)
            Finish();
        else
            Now = PhaseOf(state);
    }

    // call, its processor time booked to the simulation.
    template <class Call>
    std::invoke_result_t<Call&> Timed(Call call) {
        if (Done.load()) return call();
        const double start = ThreadCpuSeconds();
        if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
            call();
            SimulationCpu += ThreadCpuSeconds() - start;
        } else {
            auto result = call();
            SimulationCpu += ThreadCpuSeconds() - start;
            return result;
        }
    }

private:
    static Phase PhaseOf(WorkerState state) {
        if (state == WorkerState::Programming) return Programming;
        if (state == WorkerState::WaitingForRemoval) return Removal;
        return Looking;
    }

    Cost Snapshot() const {
        const FakeFtdiCounters& counters = Fake.Counters();
        return {counters.RoundTrips(), counters.BytesWritten, TheClock.TotalSleptMs(), TheClock.NowMicroseconds()};
    }

    // Books what the adapter cost since the last settling to the phase of its last open.
    void Settle() {
        const Cost now = Snapshot();
        Cost& cost = Costs[Now];
        cost.RoundTrips += now.RoundTrips - Last.RoundTrips;
        cost.BusBytes += now.BusBytes - Last.BusBytes;
        cost.PausesMs += now.PausesMs - Last.PausesMs;
        cost.Microseconds += now.Microseconds - Last.Microseconds;
        Last = now;
    }

    static inline thread_local AdapterMeter* Own = nullptr;

    FakeFtdiChip& Fake;
    VirtualClock& TheClock;
    Phase Now = Looking;
    Cost Last;
    Cost Costs[PhaseCount];
    double SimulationCpu = 0;
    double CpuStart = 0;
    double ThreadCpu = 0;
    double Wall = 0;
    std::chrono::steady_clock::time_point WallStart;
    std::atomic<bool> Done{false};
};

// A context of the fake buses, metered by the calling thread's adapter (none: not metered).
class MeteredFtdiCalls final : public FtdiCalls {
public:
    explicit MeteredFtdiCalls(std::unique_ptr<FtdiCalls> context) : Context(std::move(context)) {}

    bool FindAll(std::vector<FtdiUsbDevice>& devices) override {
        return Timed([&] { return Context->FindAll(devices); });
    }
    FtdiOpenStatus Open(const FtdiUsbDevice& device, int channel) override {
        if (AdapterMeter* meter = AdapterMeter::OfThisThread()) meter->Opening();
        return Timed([&] { return Context->Open(device, channel); });
    }
    void Close() override { Timed([&] { Context->Close(); }); }
    int SetLatencyTimer(std::uint8_t milliseconds) override {
        return Timed([&] { return Context->SetLatencyTimer(milliseconds); });
    }
    int SetBitMode(std::uint8_t outputs, std::uint8_t mode) override {
        return Timed([&] { return Context->SetBitMode(outputs, mode); });
    }
    int SetBaudRate(int baud) override { return Timed([&] { return Context->SetBaudRate(baud); }); }
    int PurgeBuffers() override { return Timed([&] { return Context->PurgeBuffers(); }); }
    bool SubmitRead(std::uint8_t* buffer, int size) override {
        return Timed([&] { return Context->SubmitRead(buffer, size); });
    }
    bool SubmitWrite(const std::uint8_t* data, int size) override {
        return Timed([&] { return Context->SubmitWrite(data, size); });
    }
    int WaitWrite() override { return Timed([&] { return Context->WaitWrite(); }); }
    int WaitRead() override { return Timed([&] { return Context->WaitRead(); }); }
    void CancelRead() override { Timed([&] { Context->CancelRead(); }); }

private:
    template <class Call>
    std::invoke_result_t<Call&> Timed(Call call) {
        AdapterMeter* meter = AdapterMeter::OfThisThread();
        return meter != nullptr ? meter->Timed(call) : call();
    }

    std::unique_ptr<FtdiCalls> Context;
};
