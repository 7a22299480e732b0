#pragma once
// The user's and the system's configuration folders ($XDG_CONFIG_HOME and $PELORIX_SYSCONFDIR)
// pointed at scratch folders for as long as an instance lives, so that the device files a test
// puts there are the ones the programs read (in the process and in the programs it starts), and
// the real ~/.config and /etc never are.
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/ScratchDirectory.h"

// Sets an environment variable and puts back what was there when it goes.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* Name;
    std::optional<std::string> Old;
};

class ScratchConfigFolders {
public:
    ScratchConfigFolders();

    // <config home>/pelorix/Device.ini and <etc>/pelorix/Device.ini; their folders exist.
    std::filesystem::path UserDeviceFile() const { return Scratch.File("home") / "pelorix" / "Device.ini"; }
    std::filesystem::path SystemDeviceFile() const { return Scratch.File("etc") / "pelorix" / "Device.ini"; }

private:
    ScratchDirectory Scratch;
    EnvironmentVariable Home;
    EnvironmentVariable Etc;
};
