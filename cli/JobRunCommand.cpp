#include "cli/JobRunCommand.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "chip/PortNames.h"
#include "commands/ChipChangesText.h"
#include "commands/CommandOutcome.h"
#include "device/DeviceCatalogue.h"
#include "device/SelectedFuseLayout.h"
#include "platform/Clock.h"
#include "platform/TextPlaceholder.h"
#include "production/JobCheck.h"
#include "production/ProductionStation.h"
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
constexpr const char* LockWaitText = "waiting for %1, held by another program (Ctrl+C to give up)";
// How often the run's progress is looked at, in real time.
constexpr unsigned MonitorPauseMs = 50;

// The ports of the run, each with the simulated socket behind it where there is one.
struct RunPorts {
    std::vector<WorkerLine> Lines;
    std::string Error;  // English usage text when the ports cannot be used
};

// The adapters of one kind that a port name stands for: "-P all-ftdi", "-P all-usbasp".
struct AllAdapters {
    const char* Name;
    ProgrammerKind Kind;
    const char* NoneThere;
};
constexpr AllAdapters AllAdapterNames[] = {
    {"all-ftdi", ProgrammerKind::FtdiBitBang, "-P all-ftdi: no FTDI adapter is plugged in"},
    {"all-usbasp", ProgrammerKind::UsbAsp, "-P all-usbasp: no USBasp is plugged in"},
};

RunPorts PortsOf(const CliArguments& args, SimChipFolder* sockets, const ProductionJob& job,
                 const CliTranslator& translate) {
    std::vector<std::string> names = args.Ports;
    if (sockets != nullptr && names.empty()) {
        for (int k = 1; k <= sockets->SocketCount(); ++k) names.push_back(SimChipFolder::PortName(k));
    }
    for (const AllAdapters& all : AllAdapterNames) {
        if (std::find(names.begin(), names.end(), all.Name) == names.end()) continue;
        std::vector<std::string> expanded;
        for (const std::string& name : names) {
            if (name != all.Name) {
                expanded.push_back(name);
                continue;
            }
            const std::vector<std::string> adapters = AdapterPortNames(all.Kind);
            if (adapters.empty()) return {{}, all.NoneThere};
            expanded.insert(expanded.end(), adapters.begin(), adapters.end());
        }
        names = expanded;
    }
    RunLines lines = ProductionLines(names, sockets, job, {args.Programmer, args.Baud});
    switch (lines.Problem) {
    case RunPortsProblem::None:
        if (args.ChipClockKHz)
            for (WorkerLine& line : lines.Lines) line.ChipClockKHz = *args.ChipClockKHz;
        return {lines.Lines, {}};
    case RunPortsProblem::NoPort:
        return {{}, "no port for the run: give --port PORT (once for each adapter), -P all-ftdi, -P all-usbasp, or "
                    "--sim-chips DIR"};
    case RunPortsProblem::PortTwice:
        return {{}, "port '" + lines.Port + "' is given twice"};
    case RunPortsProblem::NotASocket:
        return {{}, "'" + lines.Port + "' is no socket of --sim-chips " + *args.SimChips};
    case RunPortsProblem::Programmer:
        return {{}, "'" + lines.Port + "': " + translate(lines.Message)};
    }
    return {};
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
        // What the worker says of its socket, once as it changes: an empty socket where nothing
        // was said before is no news.
        const bool emptySocket = now.Notice.Message == NoChipAnswersMessage && now.Notice.Detail.empty();
        if (now.Notice && !(now.Notice == last.Notice) && !(emptySocket && !last.Notice))
            Output.Out << worker.Port() << ": " << WorkerNoticeText(now.Notice, Translate) << '\n' << std::flush;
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
               const DeviceCatalogue& devices) {
    const CliOutput& output = environment.Output;
    // Another program may hold the counter file or the log while it reserves a number or starts
    // the log: the wait is said, and Ctrl+C ends it before anything is sent.
    const auto sayWait = [&](const std::filesystem::path& file) {
        output.Note(WithPlaceholder(translate(LockWaitText), file.string()));
    };
    JobLockWait checkWait;
    checkWait.FoundHeld = sayWait;
    checkWait.GiveUp = environment.StopRequested;
    const JobCheck check = CheckJob(args.JobFile, devices, checkWait);
    if (!check.Job && check.Problem.Lock == LockProblem::WaitGivenUp)
        return output.Fail(Outcome::Stopped, translate(StoppedNothingWrittenMessage));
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
    const RunPorts ports = PortsOf(args, sockets.get(), job, translate);
    if (!ports.Error.empty()) return output.Fail(Outcome::UsageError, ports.Error);

    ProductionStation station(job);
    LockPatience logWait;
    logWait.FoundHeld = [&] { sayWait(job.LogFile); };
    logWait.GiveUp = environment.StopRequested;
    if (const std::optional<ProductionProblem> problem = station.Start(ports.Lines, args.Count, logWait)) {
        if (problem->Lock == LockProblem::WaitGivenUp)
            return output.Fail(Outcome::Stopped, translate(StoppedNothingWrittenMessage));
        return output.Fail(Outcome::FileNotWritten, ProductionProblemText(*problem, translate));
    }
    output.Note(translate(WaitingText));

    const ProductionRun& run = station.Run();
    RunReport report(output, translate);
    std::vector<WorkerStatus> last(station.WorkerCount());
    auto look = [&] {
        for (std::size_t k = 0; k < station.WorkerCount(); ++k) report.Look(station.Worker(k), last[k]);
    };
    for (;;) {
        if (environment.StopRequested()) station.RequestStop();
        look();
        if (!station.Running()) break;
        RealTimeClock().SleepMs(MonitorPauseMs);
    }
    station.Wait();
    look();

    // The run's end as it happened: a run without a count has no other end than a stop or its
    // numbers; any chip that did not pass, or an adapter lost, fails the run.
    Outcome end = Outcome::Done;
    switch (run.Reason()) {
    case RunEnd::CountReached:
        break;
    case RunEnd::Stopped:
        if (args.Count) end = Outcome::Stopped;
        break;
    case RunEnd::SerialsExhausted:
        if (args.Count) end = Outcome::SerialsExhausted;
        break;
    case RunEnd::CounterFailed:
    case RunEnd::LogFailed:
        end = Outcome::FileNotWritten;
        break;
    case RunEnd::NoWorkerLeft:
    case RunEnd::Running:
        end = Outcome::LineFailed;
        break;
    }
    if (run.Reason() != RunEnd::CountReached) output.Note(RunEndText(run, translate));
    output.Out << translate(ChipsPassedText) << ": " << run.Passed() << '\n'
               << translate(ChipsFailedText) << ": " << run.Failed() << '\n';
    if (end == Outcome::Done && run.Failed() != 0) end = Outcome::ChipsFailed;
    if (end == Outcome::Done && report.AdapterLost) end = Outcome::LineFailed;
    return end;
}
