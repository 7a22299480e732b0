// The built window as a user starts it: its help and version on stdout without a display, one
// line instead of Qt's abort when there is no display, and a termination signal that ends it
// while a start-up message box waits for an answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProgramVersion.h"
#include "app/NoDisplayGuard.h"
#include "app/WindowArguments.h"
#include "tests/support/ScratchDirectory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Ended {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// The window copied into its own folder (it writes its settings and language file beside itself)
// and started with environment, which replaces the test's.
class WindowProgram {
public:
    WindowProgram() {
        for (const char* file : {"Device.ini", "FuseBits.ini"})
            fs::copy_file(fs::path(PELORIX_SOURCE_DIR) / "resources" / file, Scratch.File(file));
        fs::copy_file(fs::path(PELORIX_BIN_DIR) / "pelorix", Scratch.File("pelorix"));
    }
    pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        std::vector<std::string> all{Scratch.File("pelorix").string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        env.push_back("HOME=" + Scratch.Path().string());
        env.push_back("PATH=/usr/bin:/bin");
        std::vector<char*> envp;
        for (std::string& variable : env) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, Scratch.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, Scratch.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, all[0].c_str(), &files, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }
    // Waits for pid up to timeout; a program still running then is killed and fails the test.
    Ended Wait(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        Ended run;
        const auto giveUp = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the window did not end";
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadText(Scratch.File("out"));
        run.Err = ReadText(Scratch.File("err"));
        return run;
    }
    ScratchDirectory Scratch;
};

// No display: neither X11 nor Wayland, and no platform asked for.
const std::vector<std::string> NoDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=/tmp"};

TEST(WindowProgramTest, HelpAndVersionNeedNoDisplay) {
    WindowProgram window;
    const Ended help = window.Wait(window.Start({"--help"}, NoDisplay));
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out, WindowUsageText());
    EXPECT_EQ(help.Err, "");
    const Ended version = window.Wait(window.Start({"-V"}, NoDisplay));
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string("pelorix ") + ProgramVersion + "\n");
}

TEST(WindowProgramTest, WithoutADisplayTheWindowSaysSoInOneLine) {
    WindowProgram window;
    const Ended run = window.Wait(window.Start({}, NoDisplay));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "pelorix: " + NoDisplayText("", "") + "\n");
    // A display named that cannot be reached.
    const Ended unreachable = window.Wait(window.Start({}, {"DISPLAY=:9999", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=/tmp"}));
    EXPECT_EQ(unreachable.Status, 1);
    EXPECT_EQ(unreachable.Err, "pelorix: " + NoDisplayText(":9999", "") + "\n");
}

// A start-up box (an argument refused) waits for an answer; a SIGTERM ends it and the program,
// whose settings are saved as at any end.
TEST(WindowProgramTest, ASignalEndsTheStartWhileAStartUpBoxIsOpen) {
    WindowProgram window;
    const pid_t pid = window.Start({"--frobnicate"}, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=/tmp", "LANG=C.UTF-8"});
    // The box's text is looked up, and so recorded in the language file, just before it shows.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadText(window.Scratch.File("language.enu")).find("unknown argument") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const Ended run = window.Wait(pid, std::chrono::seconds(10));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(ReadText(window.Scratch.File("pelorix.ini")).find("[MainSetting]"), std::string::npos);
}

}  // namespace
