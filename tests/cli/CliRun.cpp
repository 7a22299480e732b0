#include "tests/cli/CliRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "hexfile/HexFile.h"

extern char** environ;

namespace {

// The caller's environment with its locale replaced by locale ("LANG=C.UTF-8" for English).
std::vector<std::string> EnvironmentWithLocale(const std::vector<std::string>& locale) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.starts_with("LC_ALL=") || variable.starts_with("LC_MESSAGES=") || variable.starts_with("LANG=") ||
            variable.starts_with("LANGUAGE="))
            continue;
        variables.push_back(variable);
    }
    variables.insert(variables.end(), locale.begin(), locale.end());
    return variables;
}

const std::vector<std::string> EnglishLocale{"LANG=C.UTF-8"};

}  // namespace

CliScratch::CliScratch() {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_BIN_DIR) / "pelorix-cli", Scratch.File("pelorix-cli"));
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini",
                               Scratch.File("Device.ini"));
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "FuseBits.ini",
                               Scratch.File("FuseBits.ini"));
}

namespace {

CliScratch::Started StartProgram(const std::string& program, const std::filesystem::path& directory,
                                 const std::vector<std::string>& arguments, const std::vector<std::string>& locale,
                                 const std::string& stdoutPath = {}) {
    // Each run has output files of its own, so that runs at the same time keep theirs apart.
    static int runs = 0;
    ++runs;
    CliScratch::Started started;
    started.OwnOut = stdoutPath.empty();
    started.OutFile = started.OwnOut ? (directory / ("stdout-" + std::to_string(runs) + ".txt")).string() : stdoutPath;
    started.ErrFile = (directory / ("stderr-" + std::to_string(runs) + ".txt")).string();

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = EnvironmentWithLocale(locale);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, started.OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, started.ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::WriteText(started.ErrFile, std::string("cannot start pelorix-cli: ") + std::strerror(spawned));
        return started;
    }
    started.Pid = pid;
    return started;
}

}  // namespace

CliScratch::Started CliScratch::Start(const std::vector<std::string>& arguments) const {
    return StartProgram(PathOf("pelorix-cli"), Scratch.Path(), arguments, EnglishLocale);
}

CliResult CliScratch::Wait(const Started& run) const {
    CliResult result;
    int status = 0;
    if (run.Pid > 0) {
        while (waitpid(run.Pid, &status, 0) < 0) {
            if (errno != EINTR)
                return result;
        }
        if (WIFEXITED(status))
            result.Status = WEXITSTATUS(status);
    }
    if (run.OwnOut) {
        result.Out = ReadText(run.OutFile);
        std::filesystem::remove(run.OutFile);
    }
    result.Err = ReadText(run.ErrFile);
    std::filesystem::remove(run.ErrFile);
    return result;
}

CliResult CliScratch::Run(const std::vector<std::string>& arguments) const {
    return Wait(Start(arguments));
}

CliResult CliScratch::RunWithStdoutTo(const std::string& stdoutPath, const std::vector<std::string>& arguments) const {
    return Wait(StartProgram(PathOf("pelorix-cli"), Scratch.Path(), arguments, EnglishLocale, stdoutPath));
}

CliResult CliScratch::RunWithLocale(const std::vector<std::string>& locale,
                                    const std::vector<std::string>& arguments) const {
    return Wait(StartProgram(PathOf("pelorix-cli"), Scratch.Path(), arguments, locale));
}

CliResult CliScratch::RunOnSimulator(const std::string& device, std::vector<std::string> arguments) const {
    std::vector<std::string> all{"--device-file", PathOf("Device.ini"), "-P", "Simulator", "-d", device,
                                 "--sim-state", PathOf("chip.state")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Run(all);
}

void CliScratch::WriteHex(const std::string& name, const std::vector<std::uint8_t>& image) const {
    if (!WriteHexFile(PathOf(name), image.data(), static_cast<int>(image.size())))
        throw std::runtime_error("cannot write " + name);
}

std::vector<std::uint8_t> CliScratch::ReadHex(const std::string& name, int length) const {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(length), 0xFF);
    if (!ReadHexFile(PathOf(name), image.data(), length).Ok())
        throw std::runtime_error("cannot read " + name);
    return image;
}

void CliScratch::WriteText(const std::string& name, const std::string& text) const {
    ::WriteText(Scratch.File(name), text);
}

std::vector<std::uint8_t> PatternImage(int length, int used, std::uint8_t seed) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(length), 0xFF);
    for (int i = 0; i < used && i < length; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed + i * 7);
    return image;
}
