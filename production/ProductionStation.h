#pragma once
// A production run as a front end starts it: the ports it runs on (simulated sockets behind
// their names), the job's log, the run and one worker per port, each on a thread of its own.
// The front end looks at the workers' Status() snapshots and the run while it goes, asks it to
// stop, and says how it ended (RunEndText); nothing here blocks but Wait.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "production/ProductionJob.h"
#include "production/ProductionLog.h"
#include "production/ProductionProblem.h"
#include "production/ProductionRun.h"
#include "production/ProductionWorker.h"

class SimChipFolder;

// Why ports cannot make a run's lines.
enum class RunPortsProblem {
    None,
    NoPort,
    PortTwice,
    NotASocket,
    Programmer,  // the port's programmer does not fit it or the device (RunLines::Message says why)
};

struct RunLines {
    std::vector<WorkerLine> Lines;
    RunPortsProblem Problem = RunPortsProblem::None;
    std::string Port;  // the port the problem is about
    const char* Message = nullptr;  // English, for RunPortsProblem::Programmer
};

// The programmer a run names for every port over the job's (pelorix-cli -c and -b).
struct RunProgrammer {
    std::optional<ProgrammerKind> Kind;
    std::optional<int> Baud;
};

// The lines of a run of job on ports, in their order, each with its programmer
// (production/JobProgrammer.h), which must reach the job's device and fit its port. With
// sockets, every port must be one of its sockets ("Simulator k") and runs on it, on the socket's
// clock, through a simulated programmer of its kind (sim/SimSocketAdapter.h); without, each
// port is routed as the window and pelorix-cli route a port name. A port named twice would have
// two workers fight over one chip.
RunLines ProductionLines(const std::vector<std::string>& ports, SimChipFolder* sockets, const ProductionJob& job,
                         const RunProgrammer& run = {});

inline constexpr const char* RunCountReachedMessage = "The chips asked for have passed";
inline constexpr const char* RunNoWorkerLeftMessage = "Every adapter of the run has failed";

// How the run ended, in the user's words (translated): a stop, the count reached, the serial
// numbers used up, the counter file or the log failing (with the problem), every adapter lost.
std::string RunEndText(const ProductionRun& run, const std::function<std::string(const std::string&)>& translate);

class ProductionStation {
public:
    // job must outlive the station.
    explicit ProductionStation(const ProductionJob& job);
    // A run still going is stopped and its workers waited for: no thread outlives the station,
    // and every chip in hand is logged and let go.
    ~ProductionStation();
    ProductionStation(const ProductionStation&) = delete;
    ProductionStation& operator=(const ProductionStation&) = delete;

    // Opens the job's log and starts a worker on each line; count: how many chips must pass
    // (nothing: until stopped). A log that cannot be opened is the problem, and nothing starts.
    // A wait for the log's lock, which another program holds, goes as logWait says (told and
    // given up on a stop; or not waited for, the problem's Lock saying so, for a front end that
    // tries again later). A station runs once.
    std::optional<ProductionProblem> Start(const std::vector<WorkerLine>& lines, std::optional<int> count,
                                           const LockPatience& logWait = {}, LockWait wait = LockWait::Wait);
    bool Started() const { return TheRun != nullptr; }
    // True while a worker's thread has not ended.
    bool Running() const { return RunningWorkers.load() > 0; }
    // Ends the run: each worker finishes (a chip in progress stops and is logged "stopped").
    void RequestStop();
    // Waits for every worker to end. A run that nothing else ended has lost every adapter.
    void Wait();

    std::size_t WorkerCount() const { return Workers.size(); }
    const ProductionWorker& Worker(std::size_t index) const { return *Workers.at(index); }
    // The run, once started.
    const ProductionRun& Run() const { return *TheRun; }
    const ProductionLog& Log() const { return TheLog; }

private:
    const ProductionJob& Job;
    ProductionLog TheLog;
    std::unique_ptr<ProductionRun> TheRun;
    std::vector<std::unique_ptr<ProductionWorker>> Workers;
    std::vector<std::thread> Threads;
    std::atomic<int> RunningWorkers{0};
};
