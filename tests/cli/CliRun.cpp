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

// The caller's environment without its locale, so the messages are the English ones.
std::vector<std::string> EnglishEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.starts_with("LC_ALL=") || variable.starts_with("LC_MESSAGES=") || variable.starts_with("LANG="))
            continue;
        variables.push_back(variable);
    }
    variables.push_back("LANG=C.UTF-8");
    return variables;
}

}  // namespace

CliScratch::CliScratch() {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_BIN_DIR) / "pelorix-cli", Scratch.File("pelorix-cli"));
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini",
                               Scratch.File("Device.ini"));
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "FuseBits.ini",
                               Scratch.File("FuseBits.ini"));
}

CliResult CliScratch::Run(const std::vector<std::string>& arguments) const {
    CliResult result = RunWithStdoutTo(PathOf("stdout.txt"), arguments);
    result.Out = ReadText(PathOf("stdout.txt"));
    return result;
}

CliResult CliScratch::RunWithStdoutTo(const std::string& outFile, const std::vector<std::string>& arguments) const {
    const std::string program = PathOf("pelorix-cli");
    const std::string errFile = PathOf("stderr.txt");

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = EnglishEnvironment();
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, Scratch.Path().c_str());

    CliResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.Err = std::string("cannot start pelorix-cli: ") + std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    result.Err = ReadText(errFile);
    return result;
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
