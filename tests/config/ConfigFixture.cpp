#include "ConfigFixture.h"

#include "device/SelectedFuseLayout.h"
#include "line/SerialLine.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"

void ConfigTest::SetUp()
{
    OverrideExecutablePath(Scratch.File("pelorix"));
    SelectedFuseLayout.reset();

    SetProgramClock(&Clock);
    Target = std::make_unique<VirtualTarget>(*FindCatalogueChip("ATmega328P"), Clock);
    // Only the virtual chip answers; any other port name cannot be opened. Never the tty.
    SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
        return port == "Simulator" ? Target.get() : nullptr;
    });
    SetMessageBoxSink(&Messages);
    Lang = std::make_unique<CMultiLang>(Scratch.File("pelorix"), std::uint16_t{0x0409});
}

void ConfigTest::TearDown()
{
    Form.reset();
    SetMessageBoxSink(nullptr);
    SerialLine.Close();
    SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
    SetProgramClock(nullptr);
    Lang.reset();
    SelectedFuseLayout.reset();
    OverrideExecutablePath({});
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
    return Scratch.File("pelorix.ini");
}

std::vector<std::pair<std::string, std::string>> ConfigTest::WrittenSection() const
{
    return IniFile(SettingsFile()).ReadSectionValues("ProgramSetting");
}

void ConfigTest::WriteSetting(const std::string& key, const std::string& value)
{
    IniFile(SettingsFile()).WriteString("ProgramSetting", key, value);
}
