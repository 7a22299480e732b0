// A run of pelorix-cli that finds a file it needs locked by another program (a window started
// with --sim-state holds its state file as long as it is open): it says what it waits for, and
// Ctrl+C (SIGINT) or SIGTERM ends the wait with "Stopped" and status 1, the file untouched.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/cli/CliRun.h"
#include "tests/support/LockHolder.h"

namespace {

namespace fs = std::filesystem;

// Waits until ready() is true, at most a generous minute (a loaded machine is slow to start a
// program); false when it never was.
bool Eventually(const std::function<bool()>& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// True while the process pid has file open.
bool HasOpen(int pid, const fs::path& file) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == file) return true;
    }
    return false;
}

// True once the process pid has ended (not yet reaped).
bool HasEnded(int pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name == std::string::npos || stat.compare(name, 3, ") Z") == 0;
}

// Signals the run and gives its result. A run the signal does not end is let go (the other
// program lets go of the lock) rather than waited for without end.
CliResult StopRun(const CliScratch& scratch, const CliScratch::Started& run, int signal, LockHolder& holder) {
    EXPECT_EQ(kill(run.Pid, signal), 0);
    const bool ended = Eventually([&] { return HasEnded(run.Pid); });
    holder.Release();
    EXPECT_TRUE(ended) << "the run went on waiting after the signal";
    return scratch.Wait(run);
}

std::vector<std::string> SignatureOnState(const CliScratch& scratch) {
    return {"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "-d", "ATtiny13",
            "--sim-state", scratch.PathOf("chip.state"), "signature"};
}

TEST(CliLockWait, AWaitForTheStateFileIsToldAndEndsOnAStopSignal) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        CliScratch scratch;
        LockHolder window(scratch.Dir() / "chip.state");
        ASSERT_TRUE(window.Holding());
        const CliScratch::Started run = scratch.Start(SignatureOnState(scratch));
        const std::string waiting = "pelorix-cli: waiting for " + scratch.PathOf("chip.state") +
                                    ", held by another Pelorix program (Ctrl+C to give up)\n";
        ASSERT_TRUE(Eventually([&] { return ReadText(run.ErrFile) == waiting; })) << ReadText(run.ErrFile);
        const CliResult result = StopRun(scratch, run, signal, window);
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Err, waiting + "pelorix-cli: Stopped: nothing was written\n");
        EXPECT_EQ(result.Out, "");
        EXPECT_FALSE(fs::exists(scratch.Dir() / "chip.state"));
        EXPECT_EQ(window.Result(), 0) << "the window lost its lock";
    }
}

// The language file's lock is held only for a moment by a running program, so its wait is not
// told; it still ends on a stop. The signature run waits there to record the text of its
// result: that result was read, and the run says it; only the language file is not written.
TEST(CliLockWait, AWaitForTheLanguageFileEndsOnAStopSignalWithoutAWord) {
    CliScratch scratch;
    const fs::path lockFile = scratch.Dir() / "language.enu.lock";
    LockHolder otherProgram(scratch.Dir() / "language.enu");
    ASSERT_TRUE(otherProgram.Holding());
    const CliScratch::Started run = scratch.Start(SignatureOnState(scratch));
    ASSERT_TRUE(Eventually([&] { return HasOpen(run.Pid, lockFile); }));
    const CliResult result = StopRun(scratch, run, SIGINT, otherProgram);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out, "Signature OK\n");
    EXPECT_FALSE(fs::exists(scratch.Dir() / "language.enu")) << "written without its lock";
}

}  // namespace
