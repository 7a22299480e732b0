#pragma once
// What the dialog tests share: a scratch directory standing for the executable's directory (so
// the settings and language files are the test's own), the main window's Lang, a host whose
// "Simulator" port carries a virtual ATmega328P, and a recorder for message boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/ProgrammerHost.h"
#include "config/Config.h"
#include "lang/CMultiLang.h"
#include "lang/qt/MessageBox.h"
#include "platform/Clock.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ProgramWideSession.h"
#include "tests/support/ScratchDirectory.h"

class DialogHost final : public ProgrammerHost {
public:
    DialogHost() : ProgrammerHost(OwnSession) {}
    ProgramWideSession OwnSession;
    std::string Port = "Simulator";
    bool IsEnabled = true;

    std::string ComPortText() const override { return Port; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string&) override {}
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return "T(" + english + ")"; }
    ProgramSettings Options() const override { return {}; }
    std::string FuseText(int) const override { return {}; }
};

class MessageRecorder final : public MessageBoxSink {
public:
    void Show(const std::string& text) override { Shown.push_back(text); }
    std::vector<std::string> Shown;
};

class ConfigTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Creates the dialog as the program does at start-up (FormCreate runs).
    TConfigForm& CreateForm();
    // Destroys it as at program exit (FormDestroy saves).
    void DestroyForm();
    std::filesystem::path SettingsFile() const;
    // The "ProgramSetting" section as written, in file order.
    std::vector<std::pair<std::string, std::string>> WrittenSection() const;
    void WriteSetting(const std::string& key, const std::string& value);

    ScratchDirectory Scratch;
    VirtualClock Clock;
    std::unique_ptr<VirtualTarget> Target;
    DialogHost Host;
    MessageRecorder Messages;
    std::unique_ptr<CMultiLang> Lang;
    std::unique_ptr<TConfigForm> Form;
};
