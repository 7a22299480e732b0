#include "production/ProductionStation.h"

#include <set>

#include "chip/OpenProgrammer.h"
#include "commands/CommandOutcome.h"
#include "production/JobProgrammer.h"
#include "sim/SimChipFolder.h"
#include "sim/SimSocketAdapter.h"

namespace {

// The simulated adapter of a kind with firmware or a serial line of its own; none for the
// bit-bang kinds, whose line is the socket itself.
std::optional<SimAdapterKind> SimulatedAdapterOf(ProgrammerKind kind) {
    switch (kind) {
    case ProgrammerKind::UsbAsp: return SimAdapterKind::UsbAsp;
    case ProgrammerKind::ArduinoIsp: return SimAdapterKind::ArduinoIsp;
    case ProgrammerKind::SerialUpdi: return SimAdapterKind::SerialUpdi;
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::FtdiBitBang: break;
    }
    return std::nullopt;
}

}  // namespace

RunLines ProductionLines(const std::vector<std::string>& ports, SimChipFolder* sockets, const ProductionJob& job,
                         const RunProgrammer& run) {
    RunLines result;
    if (ports.empty()) {
        result.Problem = RunPortsProblem::NoPort;
        return result;
    }
    SimRunAdapters adapters;
    std::set<std::string> seen;
    for (const std::string& port : ports) {
        if (!seen.insert(port).second) return {{}, RunPortsProblem::PortTwice, port};
        WorkerLine line{port};
        SimSocket* socket = nullptr;
        if (sockets != nullptr) {
            socket = sockets->SocketForPort(port);
            if (socket == nullptr) return {{}, RunPortsProblem::NotASocket, port};
        }
        const PortProgrammer programmer = ProgrammerOfPort(job.Programmer, port, run.Kind, run.Baud);
        const char* mismatch = PortKindMismatch(programmer.Kind, port, socket != nullptr);
        if (!mismatch && ProgrammerMismatch(programmer.Kind, &job.Record))
            mismatch = KindReachesUpdi(programmer.Kind) ? IspNotThroughSerialUpdiMessage : UpdiNeedsSerialUpdiMessage;
        if (!mismatch && programmer.BaudGiven) mismatch = BaudKindMismatch(programmer.Kind);
        if (mismatch) return {{}, RunPortsProblem::Programmer, port, mismatch};
        line.Kind = programmer.Kind;
        line.Baud = programmer.Baud;
        if (socket != nullptr) {
            line.Backend = socket;
            line.ChipClock = &socket->SocketClock();
            if (const std::optional<SimAdapterKind> adapter = SimulatedAdapterOf(programmer.Kind))
                line.Socket = adapters.For(*socket, sockets->NumberOf(*socket), *adapter);
        }
        result.Lines.push_back(line);
    }
    return result;
}

std::string RunEndText(const ProductionRun& run, const std::function<std::string(const std::string&)>& translate) {
    switch (run.Reason()) {
    case RunEnd::CountReached:
        return translate(RunCountReachedMessage);
    case RunEnd::Stopped:
        return translate(StoppedMessage);
    case RunEnd::SerialsExhausted:
    case RunEnd::CounterFailed:
    case RunEnd::LogFailed:
        return ProductionProblemText(run.Problem(), translate);
    case RunEnd::NoWorkerLeft:
    case RunEnd::Running:
        break;
    }
    return translate(RunNoWorkerLeftMessage);
}

ProductionStation::ProductionStation(const ProductionJob& job) : Job(job) {}

ProductionStation::~ProductionStation() {
    RequestStop();
    Wait();
}

std::optional<ProductionProblem> ProductionStation::Start(const std::vector<WorkerLine>& lines,
                                                          std::optional<int> count, const LockPatience& logWait,
                                                          LockWait wait) {
    if (TheRun) return std::nullopt;
    if (const std::optional<ProductionProblem> problem = TheLog.Open(Job.LogFile, logWait, wait)) return problem;
    TheRun = std::make_unique<ProductionRun>(Job, TheLog, count);
    for (const WorkerLine& line : lines) Workers.push_back(std::make_unique<ProductionWorker>(*TheRun, line));
    RunningWorkers = static_cast<int>(Workers.size());
    for (auto& worker : Workers) {
        ProductionWorker* one = worker.get();
        Threads.emplace_back([this, one] {
            one->Run();
            --RunningWorkers;
        });
    }
    return std::nullopt;
}

void ProductionStation::RequestStop() {
    if (TheRun) TheRun->RequestStop();
}

void ProductionStation::Wait() {
    for (std::thread& thread : Threads)
        if (thread.joinable()) thread.join();
    if (TheRun && TheRun->Reason() == RunEnd::Running) TheRun->End(RunEnd::NoWorkerLeft);
}
