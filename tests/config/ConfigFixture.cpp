#include "ConfigFixture.h"

#include <atomic>
#include <unistd.h>

#include "link/SerialLine.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"

namespace {
std::atomic<int> ScratchCounter{0};
}

void ConfigTest::SetUp()
{
    Directory = std::filesystem::temp_directory_path() /
                ("pelorix-config-" + std::to_string(::getpid()) + "-" + std::to_string(ScratchCounter++));
    std::filesystem::remove_all(Directory);
    std::filesystem::create_directories(Directory);
    OverrideExecutablePath(Directory / "pelorix");

    SetProgramClock(&Clock);
    Target = std::make_unique<VirtualTarget>(*FindCatalogueChip("ATmega328P"), Clock);
    // Only the virtual chip answers; any other port name cannot be opened. Never the tty.
    SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
        return port == "Simulator" ? Target.get() : nullptr;
    });
    SetMessageBoxSink(&Messages);
    Lang = std::make_unique<CMultiLang>(Directory / "pelorix", std::uint16_t{0x0409});
}

void ConfigTest::TearDown()
{
    Form.reset();
    SetMessageBoxSink(nullptr);
    SerialLine.Close();
    SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
    SetProgramClock(nullptr);
    Lang.reset();
    OverrideExecutablePath({});
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
}

TConfigForm& ConfigTest::CreateForm()
{
    Form = std::make_unique<TConfigForm>(*Lang, Host);
    return *Form;
}

void ConfigTest::DestroyForm()
{
    Form.reset();
}

std::filesystem::path ConfigTest::SettingsFile() const
{
    return Directory / "pelorix.ini";
}

std::vector<std::pair<std::string, std::string>> ConfigTest::WrittenSection() const
{
    return IniFile(SettingsFile()).ReadSectionValues("ProgramSetting");
}

void ConfigTest::WriteSetting(const std::string& key, const std::string& value)
{
    IniFile(SettingsFile()).WriteString("ProgramSetting", key, value);
}
