#include "cli/JobRunCommand.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "commands/CommandOutcome.h"
#include "commands/JobCheck.h"
#include "commands/ProductionRun.h"
#include "commands/ProductionWorker.h"
#include "device/SelectedFuseLayout.h"
#include "link/FtdiAdapters.h"
#include "platform/Clock.h"
#include "sim/SimChipFolder.h"

namespace {

constexpr const char* ChipPassedText = "chip passed";
constexpr const char* ChipFailedText = "chip failed";
constexpr const char* ChipStoppedText = "chip stopped";
constexpr const char* SerialNumberText = "serial number";
constexpr const char* AdapterFailedText = "The adapter failed; its worker has ended";
constexpr const char* ChipsPassedText = "Chips passed";
constexpr const char* ChipsFailedText = "Chips failed or stopped";
constexpr const char* WaitingText = "Waiting for chips; Ctrl+C ends the run";
constexpr const char* NoWorkerLeftText = "Every adapter of the run has failed";
// How often the run's progress is looked at, in real time.
constexpr unsigned MonitorPauseMs = 50;

// The ports of the run, each with the simulated socket behind it where there is one.
struct RunPorts {
    std::vector<WorkerLine> Lines;
    std::string Error;  // English usage text when the ports cannot be used
};

RunPorts PortsOf(const CliArguments& args, SimChipFolder* sockets) {
    RunPorts ports;
    std::vector<std::string> names = args.Ports;
    if (sockets != nullptr && names.empty()) {
        for (int k = 1; k <= sockets->SocketCount(); ++k) names.push_back(SimChipFolder::PortName(k));
    }
    if (std::find(names.begin(), names.end(), "all-ftdi") != names.end()) {
        std::vector<std::string> expanded;
        for (const std::string& name : names) {
            if (name != "all-ftdi") {
                expanded.push_back(name);
                continue;
            }
            const std::vector<std::string> adapters = FtdiAdapterPortNames();
            if (adapters.empty()) return {{}, "-P all-ftdi: no FTDI adapter is plugged in"};
            expanded.insert(expanded.end(), adapters.begin(), adapters.end());
        }
        names = expanded;
    }
    if (names.empty())
        return {{}, "no port for the run: give --port PORT (once for each adapter), -P all-ftdi, or --sim-chips DIR"};
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (!seen.insert(name).second) return {{}, "port '" + name + "' is given twice"};
        WorkerLine line{name};
        if (args.ChipClockKHz) line.ChipClockKHz = *args.ChipClockKHz;
        if (sockets != nullptr) {
            SimSocket* socket = sockets->SocketForPort(name);
            if (socket == nullptr) return {{}, "'" + name + "' is no socket of --sim-chips " + *args.SimChips};
            line.Backend = socket;
            line.ChipClock = &socket->SocketClock();
        }
        ports.Lines.push_back(line);
    }
    return ports;
}

std::string ResultText(ChipResult result, const CliTranslator& translate) {
    switch (result) {
    case ChipResult::Pass: return translate(ChipPassedText);
    case ChipResult::Fail: return translate(ChipFailedText);
    case ChipResult::Stopped: return translate(ChipStoppedText);
    }
    return {};
}

// What the run did, told as each chip is done and each adapter lost.
class RunReport {
public:
    RunReport(const CliOutput& output, const CliTranslator& translate) : Output(output), Translate(translate) {}

    void Look(const ProductionWorker& worker, WorkerStatus& last) {
        const WorkerStatus now = worker.Status();
        if (now.Passed + now.Failed != last.Passed + last.Failed && now.LastResult) {
            std::string line = worker.Port() + ": " + ResultText(*now.LastResult, Translate);
            if (now.LastSerial) line += ", " + Translate(SerialNumberText) + " " + std::to_string(*now.LastSerial);
            if (!now.LastFailure.empty() && *now.LastResult != ChipResult::Stopped)
                line += ": " + Translate(now.LastFailure);
            Output.Out << line << '\n' << std::flush;
        }
        if (now.State == WorkerState::AdapterLost && last.State != WorkerState::AdapterLost) {
            Output.Note(worker.Port() + ": " + Translate(AdapterFailedText) +
                                                 (now.LastFailure.empty() ? "" : ": " + Translate(now.LastFailure)));
            AdapterLost = true;
        }
        last = now;
    }

    bool AdapterLost = false;

private:
    const CliOutput& Output;
    const CliTranslator& Translate;
};

}  // namespace

Outcome RunJob(const CliArguments& args, CliEnvironment& environment, const CliTranslator& translate,
           const std::filesystem::path& deviceFile) {
    const CliOutput& output = environment.Output;
    const JobCheck check = CheckJob(args.JobFile, deviceFile, FuseBitsPath());
    if (!check.Job) return output.Fail(Outcome::UsageError, ProductionProblemText(check.Problem, translate));
    const ProductionJob& job = *check.Job;

    std::unique_ptr<SimChipFolder> sockets;
    if (args.SimChips) {
        const int count = SimChipFolder::SocketsIn(*args.SimChips);
        if (count == 0)
            return output.Fail(Outcome::UsageError, "--sim-chips " + *args.SimChips +
                                                   " holds no socket: put a chip file DIR/1.chip ('chip none' for "
                                                   "an empty socket) for each");
        sockets = std::make_unique<SimChipFolder>(*args.SimChips, count);
    }
    const RunPorts ports = PortsOf(args, sockets.get());
    if (!ports.Error.empty()) return output.Fail(Outcome::UsageError, ports.Error);

    ProductionLog log;
    if (const std::optional<ProductionProblem> problem = log.Open(job.LogFile))
        return output.Fail(Outcome::FileNotWritten, ProductionProblemText(*problem, translate));

    ProductionRun run(job, log, args.Count);
    std::vector<std::unique_ptr<ProductionWorker>> workers;
    for (const WorkerLine& line : ports.Lines) workers.push_back(std::make_unique<ProductionWorker>(run, line));
    output.Note(translate(WaitingText));

    std::atomic<int> running{static_cast<int>(workers.size())};
    std::vector<std::thread> threads;
    for (auto& worker : workers) {
        threads.emplace_back([&running, &worker] {
            worker->Run();
            --running;
        });
    }
    RunReport report(output, translate);
    std::vector<WorkerStatus> last(workers.size());
    for (;;) {
        if (environment.StopRequested()) run.RequestStop();
        for (std::size_t k = 0; k < workers.size(); ++k) report.Look(*workers[k], last[k]);
        if (running.load() == 0) break;
        RealTimeClock().SleepMs(MonitorPauseMs);
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t k = 0; k < workers.size(); ++k) report.Look(*workers[k], last[k]);
    if (run.Reason() == RunEnd::Running) run.End(RunEnd::NoWorkerLeft);

    // The run's end as it happened: a run without a count has no other end than a stop or its
    // numbers; any chip that did not pass, or an adapter lost, fails the run.
    Outcome end = Outcome::Done;
    switch (run.Reason()) {
    case RunEnd::CountReached:
        break;
    case RunEnd::Stopped:
        output.Note(translate(StoppedMessage));
        if (args.Count) end = Outcome::Stopped;
        break;
    case RunEnd::SerialsExhausted:
        output.Note(ProductionProblemText(run.Problem(), translate));
        if (args.Count) end = Outcome::SerialsExhausted;
        break;
    case RunEnd::CounterFailed:
    case RunEnd::LogFailed:
        output.Note(ProductionProblemText(run.Problem(), translate));
        end = Outcome::FileNotWritten;
        break;
    case RunEnd::NoWorkerLeft:
    case RunEnd::Running:
        output.Note(translate(NoWorkerLeftText));
        end = Outcome::LineFailed;
        break;
    }
    output.Out << translate(ChipsPassedText) << ": " << run.Passed() << '\n'
               << translate(ChipsFailedText) << ": " << run.Failed() << '\n';
    if (end == Outcome::Done && run.Failed() != 0) end = Outcome::ChipsFailed;
    if (end == Outcome::Done && report.AdapterLost) end = Outcome::LineFailed;
    return end;
}
