#include "tests/support/ScratchConfigFolders.h"

#include <cstdlib>

EnvironmentVariable::EnvironmentVariable(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    setenv(name, value.c_str(), 1);
}

EnvironmentVariable::~EnvironmentVariable() {
    if (Old) setenv(Name, Old->c_str(), 1);
    else unsetenv(Name);
}

ScratchConfigFolders::ScratchConfigFolders()
    : Home("XDG_CONFIG_HOME", Scratch.File("home").string()), Etc("PELORIX_SYSCONFDIR", Scratch.File("etc").string()) {
    std::filesystem::create_directories(UserDeviceFile().parent_path());
    std::filesystem::create_directories(SystemDeviceFile().parent_path());
}
