// Chips per hour of a production run on one adapter and on four, on the same job: a random
// 32 KiB code image for the ATmega328P and a 4-byte serial number in EEPROM (erase, write,
// verify; fuses and lock bits left alone). The real run (ProductionRun, one ProductionWorker a
// thread) programs chips on adapters named by their port names, as a user names them: each
// worker's line goes through its own router to its own FTDI backend, whose libftdi context the
// installed factory makes on the fake USB buses of tests/support, where every adapter is a fake
// FTDI chip on a virtual clock of its own that the fake advances by the FTDI model (bench/
// FtdiModel.h); behind each fake is a socket whose chips an operator swaps the moment the
// worker asks (bench/ChipSocket.h).
//
// A run's modelled time is the longest adapter's modelled time plus the shared work that takes
// turns in real time whatever the adapters do: the counter file's synced reservation and the
// log's synced append, one each a chip, timed on this machine's disk on their own. The
// operator's hands and the worker's pause between two looks into the socket are left out.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChipSocket.h"
#include "bench/FtdiModel.h"
#include "bench/MeteredFtdiCalls.h"
#include "bench/RandomBytes.h"
#include "line/FtdiCalls.h"
#include "line/FtdiLineBackend.h"
#include "platform/Clock.h"
#include "production/JobCheck.h"
#include "production/ProductionLog.h"
#include "production/ProductionRun.h"
#include "production/ProductionWorker.h"
#include "production/SerialCounter.h"
#include "production/SerialNumber.h"
#include "sim/ChipCatalogue.h"
#include "tests/support/FakeFtdiBuses.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ThreadClocks.h"

namespace {

constexpr const char* DeviceName = "ATmega328P";
constexpr int DefaultChipsPerAdapter = 8;
constexpr double Goal = 3.5;
// A run that has not ended by then is stuck; it is stopped and reported.
constexpr auto RunDeadline = std::chrono::minutes(20);

std::string JobText() {
    return "[Job]\n"
           "Device=ATmega328P\n"
           "CodeFile=code.bin\n"
           "LogFile=production.csv\n"
           "[SerialNumber]\n"
           "Memory=EEPROM\n"
           "Address=0x10\n"
           "Width=4\n"
           "Form=little-endian\n"
           "First=100000\n"
           "Last=999999999\n"
           "CounterFile=serial.txt\n";
}

// One adapter of a run, its socket, its clock and its worker, whose line is routed by its name.
struct BenchAdapter {
    BenchAdapter(ProductionRun& run, const ChipDescription& chip, int index, int share)
        : Socket(chip, Clock, share), Fake(Socket, &Clock), Meter(Fake, Clock),
          Worker(run, WorkerLine{PortName(index), nullptr, &Clock}) {
        const std::string serial = "PB" + std::to_string(1000 + index);
        Fake.Devices = {FakeFtdiChip::Ft232r(serial, "1." + std::to_string(index + 1))};
        const auto state = [this] { return Worker.Status().State; };
        Socket.WorkerNow = state;
        Meter.WorkerNow = state;
        Meter.Finished = [this] { return Socket.AllRemoved(); };
        Socket.Removed = [this, &run](const VirtualTarget& chip) { Check(run.Job(), chip); };
    }

    static std::string PortName(int index) { return "FTDI FT232R PB" + std::to_string(1000 + index); }

    // What a chip taken out holds: the job's code, and its EEPROM image with a number at the
    // serial number's place; the number is kept, to find any given twice.
    void Check(const ProductionJob& job, const VirtualTarget& chip) {
        const std::optional<std::uint64_t> number = SerialNumberIn(chip.Eeprom(), job.SerialNumber->Place);
        const bool ok = number && chip.Flash() == job.Code && chip.Eeprom() == ImagesForChip(job, *number).Eeprom;
        if (ok)
            Serials.push_back(*number);
        else
            ++BadChips;
    }

    VirtualClock Clock;
    ChipSocket Socket;
    FakeFtdiChip Fake;
    AdapterMeter Meter;
    ProductionWorker Worker;
    std::vector<std::uint64_t> Serials;
    int BadChips = 0;
};

// Real time of the shared work that takes turns, in milliseconds a call.
struct SharedWork {
    double ReserveMeanMs = 0;
    double ReserveMaxMs = 0;
    double AppendMeanMs = 0;
    double AppendMaxMs = 0;
    double PerChipMs() const { return ReserveMeanMs + AppendMeanMs; }
};

template <class Work>
void TimeCalls(int calls, double& meanMs, double& maxMs, Work work) {
    double total = 0;
    for (int call = 0; call < calls; ++call) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        maxMs = std::max(maxMs, ms);
    }
    meanMs = total / calls;
}

// The counter and the log as a run uses them, in files of their own beside the job's.
SharedWork TimeSharedWork(const ProductionJob& job, const ScratchDirectory& scratch, int calls) {
    SharedWork shared;
    SerialCounter counter(scratch.File("timing-serial.txt"), job.SerialNumber->Range);
    bool ok = true;
    TimeCalls(calls, shared.ReserveMeanMs, shared.ReserveMaxMs,
              [&] { ok = counter.Reserve().Outcome == SerialReserveOutcome::Reserved && ok; });
    ProductionLog log;
    ok = !log.Open(scratch.File("timing.csv")) && ok;
    // A passing chip's line, as long as the run's.
    ProductionLogEntry entry;
    entry.UtcSeconds = RealTimeClock().CalendarSeconds();
    entry.Port = BenchAdapter::PortName(0);
    entry.Device = job.DeviceName;
    entry.Signature = std::array<std::uint8_t, 3>{0x1E, 0x95, 0x0F};
    entry.SerialNumber = 100000;
    entry.CodeCrc = ImageCrc32(job.Code);
    entry.EepromCrc = ImageCrc32(job.Eeprom);
    entry.Fuses = {0x62, 0xD9, 0xFF};
    entry.Lock = 0xFF;
    entry.Result = ChipResult::Pass;
    entry.Milliseconds = 12345;
    TimeCalls(calls, shared.AppendMeanMs, shared.AppendMaxMs, [&] { ok = !log.Append(entry) && ok; });
    if (!ok) std::printf("the counter or the log could not be written while timed: the times below mean nothing\n");
    return shared;
}

struct RunFigures {
    int Adapters = 0;
    int Chips = 0;
    bool Ok = false;
    double LongestModelledS = 0;
    double SharedS = 0;
    double DurationS() const { return LongestModelledS + SharedS; }
    double ChipsPerHour() const { return Chips * 3600.0 / DurationS(); }
    // Per chip, over every adapter.
    AdapterMeter::Cost Total;
    AdapterMeter::Cost Phases[AdapterMeter::PhaseCount];
    // Every adapter was opened by one context of its own and no context opened two.
    bool ContextsOwn = false;
    int Contexts = 0;
    double ProgramCpuS = 0;
    double SimulationCpuS = 0;
    double WallS = 0;  // the longest worker's, to its last chip
    std::vector<std::uint64_t> Serials;
};

RunFigures Run(const ProductionJob& job, ProductionLog& log, const ChipDescription& chip, int adapterCount,
               int share, const SharedWork& shared) {
    ProductionRun run(job, log, std::nullopt);
    std::vector<std::unique_ptr<BenchAdapter>> adapters;
    for (int index = 0; index < adapterCount; ++index)
        adapters.push_back(std::make_unique<BenchAdapter>(run, chip, index, share));
    // The USB buses with every adapter of the run, and the program's contexts on them.
    FakeFtdiBuses buses;
    buses.FailTestOnMisuse = false;
    for (auto& adapter : adapters) buses.Plug(adapter->Fake);
    SetFtdiCallsFactory([&buses] { return std::make_unique<MeteredFtdiCalls>(buses.NewContext()); });

    std::vector<std::thread> threads;
    for (auto& adapter : adapters) {
        threads.emplace_back([&a = *adapter] {
            ThreadClocks::UseOnThisThread(&a.Clock);
            AdapterMeter::UseOnThisThread(&a.Meter);
            a.Meter.Begin();
            a.Worker.Run();
            a.Meter.Finish();
        });
    }
    // Every adapter's share done, or the run ended otherwise: then the workers are stopped
    // (they are only looking into empty sockets by then).
    const auto deadline = std::chrono::steady_clock::now() + RunDeadline;
    const auto allDone = [&] {
        return std::all_of(adapters.begin(), adapters.end(), [](const auto& a) { return a->Meter.IsDone(); });
    };
    while (!allDone() && !run.Ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool finished = allDone();
    run.RequestStop();
    for (std::thread& thread : threads) thread.join();

    RunFigures figures;
    figures.Adapters = adapterCount;
    figures.Chips = adapterCount * share;
    figures.Ok = finished && run.Failed() == 0 && run.Passed() == figures.Chips;
    figures.Contexts = buses.ContextsMade();
    figures.ContextsOwn = buses.Misuses().empty();
    for (const std::string& misuse : buses.Misuses()) std::printf("%s\n", misuse.c_str());
    for (const auto& adapter : adapters) {
        const AdapterMeter& meter = adapter->Meter;
        figures.LongestModelledS =
            std::max(figures.LongestModelledS, static_cast<double>(meter.Total().Microseconds) / 1e6);
        figures.Total += meter.Total();
        for (int phase = 0; phase < AdapterMeter::PhaseCount; ++phase)
            figures.Phases[phase] += meter.PhaseCost(static_cast<AdapterMeter::Phase>(phase));
        figures.ProgramCpuS += meter.ThreadCpuSecondsUsed() - meter.SimulationCpuSeconds();
        figures.SimulationCpuS += meter.SimulationCpuSeconds();
        figures.WallS = std::max(figures.WallS, meter.WallSeconds());
        figures.Ok = figures.Ok && adapter->Socket.AllRemoved() && adapter->BadChips == 0 &&
                     adapter->Socket.ChipsKeptRules() && AdapterKeptRules(adapter->Fake.Counters());
        figures.Serials.insert(figures.Serials.end(), adapter->Serials.begin(), adapter->Serials.end());
        const std::set<int> contexts = buses.ContextsThatOpened(adapter->Fake);
        figures.ContextsOwn = figures.ContextsOwn && contexts.size() == 1 &&
                              buses.ChipsOpenedBy(*contexts.begin()).size() == 1;
    }
    adapters.clear();  // the workers, their routers and their contexts, before the buses
    SetFtdiCallsFactory({});
    figures.SharedS = figures.Chips * shared.PerChipMs() / 1e3;
    if (!finished) std::printf("%d adapters: the run did not finish its chips (%d passed, %d failed)\n", adapterCount,
                               run.Passed(), run.Failed());
    return figures;
}

double PerChip(double total, const RunFigures& run) { return total / run.Chips; }
double PerChip(std::uint64_t total, const RunFigures& run) { return static_cast<double>(total) / run.Chips; }
double Seconds(std::int64_t microseconds) { return static_cast<double>(microseconds) / 1e6; }

void PrintCostRow(const char* what, const AdapterMeter::Cost& cost, const RunFigures& run) {
    const double roundTrips = RoundTripSeconds(cost.RoundTrips);
    const double pauses = static_cast<double>(cost.PausesMs) / 1e3;
    const double modelled = Seconds(cost.Microseconds);
    // The model: the rest of the adapter's time is its pin states at the bit-bang clock.
    std::printf("  %-32s %7.0f = %6.3f s %10.0f = %6.3f s %9.3f s %9.3f s\n", what, PerChip(cost.RoundTrips, run),
                PerChip(roundTrips, run), PerChip(cost.BusBytes, run), PerChip(modelled - roundTrips - pauses, run),
                PerChip(pauses, run), PerChip(modelled, run));
}

void PrintWhereTimeGoes(const RunFigures& run, const SharedWork& shared) {
    const std::string title = std::to_string(run.Adapters) + (run.Adapters == 1 ? " adapter" : " adapters") +
                              ", per chip (mean of " + std::to_string(run.Chips) + "):";
    std::printf("\n%-36s %18s %21s %11s %11s\n", title.c_str(), "USB round trips", "pin states on bus", "pauses",
                "modelled");
    const char* phaseNames[] = {"look that finds the chip", "programming", "look that finds it gone"};
    for (int phase = 0; phase < AdapterMeter::PhaseCount; ++phase) PrintCostRow(phaseNames[phase], run.Phases[phase], run);
    PrintCostRow("the whole chip", run.Total, run);
    std::printf("  real time, taking turns between adapters: counter reservation %.2f ms, log append %.2f ms\n",
                shared.ReserveMeanMs, shared.AppendMeanMs);
    std::printf("  processor time: the program's own code %.1f ms; the simulation (fake FTDI chip and virtual "
                "chip, no part of the program) %.1f ms\n",
                PerChip(run.ProgramCpuS * 1e3, run), PerChip(run.SimulationCpuS * 1e3, run));
}

}  // namespace

int main(int argc, char** argv) {
    const int share = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultChipsPerAdapter;
    const std::string resources = std::string(PELORIX_SOURCE_DIR) + "/resources/";
    const std::optional<ChipDescription> chip = FindCatalogueChip(DeviceName);
    if (!chip) {
        std::printf("%s: missing from the chip catalogue\n", DeviceName);
        return 1;
    }
    ScratchDirectory scratch;
    const std::vector<std::uint8_t> code = RandomBytes(32 * 1024, 1);
    WriteText(scratch.File("code.bin"), std::string(code.begin(), code.end()));
    WriteText(scratch.File("job.ini"), JobText());
    const JobCheck check = CheckJob(scratch.File("job.ini"), resources + "Device.ini", resources + "FuseBits.ini");
    if (!check.Job) {
        std::printf("the job was refused: %s\n",
                    ProductionProblemText(check.Problem, [](const std::string& text) { return text; }).c_str());
        return 1;
    }
    const ProductionJob& job = *check.Job;
    ProductionLog log;
    if (const std::optional<ProductionProblem> problem = log.Open(job.LogFile)) {
        std::printf("the log cannot be opened: %s\n",
                    ProductionProblemText(*problem, [](const std::string& text) { return text; }).c_str());
        return 1;
    }

    PrintFtdiModel();
    std::printf("Job: %s, random 32 KiB code image, 4-byte serial number in EEPROM; erase, write, verify; "
                "fuses and lock bits left alone. %d chips an adapter.\n",
                DeviceName, share);
    ThreadClocks clocks;
    SetProgramClock(&clocks);
    const SharedWork shared = TimeSharedWork(job, scratch, 5 * share);
    std::printf("Shared work, real time on this disk: counter reservation %.2f ms (at most %.2f), log append "
                "%.2f ms (at most %.2f)\n",
                shared.ReserveMeanMs, shared.ReserveMaxMs, shared.AppendMeanMs, shared.AppendMaxMs);

    const RunFigures one = Run(job, log, *chip, 1, share, shared);
    const RunFigures four = Run(job, log, *chip, 4, share, shared);
    SetProgramClock(nullptr);

    std::set<std::uint64_t> serials(one.Serials.begin(), one.Serials.end());
    serials.insert(four.Serials.begin(), four.Serials.end());
    const bool serialsOk = serials.size() == one.Serials.size() + four.Serials.size() &&
                           static_cast<int>(serials.size()) == one.Chips + four.Chips;
    const std::string logText = ReadText(job.LogFile);
    std::size_t logLines = 0;
    for (std::size_t at = logText.find("\r\n"); at != std::string::npos; at = logText.find("\r\n", at + 2))
        ++logLines;
    const bool logOk = logLines == 1 + static_cast<std::size_t>(one.Chips + four.Chips);

    std::printf("\n%-9s %6s %22s %14s %14s %12s %10s  %s\n", "adapters", "chips", "longest adapter (model)",
                "shared work", "run time", "chips/hour", "wall", "check");
    for (const RunFigures* run : {&one, &four}) {
        std::printf("%-9d %6d %20.1f s %12.2f s %12.1f s %12.0f %8.1f s  %s\n", run->Adapters, run->Chips,
                    run->LongestModelledS, run->SharedS, run->DurationS(), run->ChipsPerHour(), run->WallS,
                    run->Ok && run->ContextsOwn && serialsOk && logOk ? "ok" : "MISMATCH");
    }
    for (const RunFigures* run : {&one, &four})
        std::printf("%d %s: %s (libftdi contexts made: %d, one for each worker's backend)\n", run->Adapters,
                    run->Adapters == 1 ? "adapter" : "adapters",
                    run->ContextsOwn ? "each adapter opened by a context of its own, no context shared"
                                     : "a context was SHARED or misused",
                    run->Contexts);
    const double ratio = four.ChipsPerHour() / one.ChipsPerHour();
    std::printf("Four adapters give %.2fx the chips per hour of one: the goal (at least %.1fx) is %s.\n", ratio, Goal,
                ratio >= Goal ? "met" : "NOT met");
    std::printf("\nWhere the time goes: the modelled time (round trips at 1 ms, pin states at the bit-bang clock, "
                "pauses: the chip's write and erase times, resets, retries)\n");
    PrintWhereTimeGoes(one, shared);
    PrintWhereTimeGoes(four, shared);
    const double cpuPerChip = PerChip(four.ProgramCpuS, four);
    const double linePerChip = PerChip(Seconds(four.Total.Microseconds), four);
    std::printf("\nWith four adapters the program's own code keeps %.2f%% of one core busy (%.1f ms of processor "
                "time for each chip's %.1f s of line time, four at once).\n",
                400.0 * cpuPerChip / linePerChip, cpuPerChip * 1e3, linePerChip);
    return 0;
}
