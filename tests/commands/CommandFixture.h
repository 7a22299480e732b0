#pragma once
// What the command tests share: the program clock made virtual, a device record loaded from the
// shipped Device.ini, a virtual chip on the "Simulator" port and a host that records what the
// window would have shown.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/ProgrammerHost.h"
#include "platform/Clock.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ProgramWideSession.h"

class RecordingHost final : public ProgrammerHost {
public:
    RecordingHost() : ProgrammerHost(OwnSession) {}
    ProgramWideSession OwnSession;
    std::string Port = "Simulator";
    bool IsEnabled = true;
    ProgramSettings Settings;
    std::array<std::string, 3> FuseTexts;
    std::array<bool, 3> Typed{};          // the boxes the user typed since a Read or emptying
    bool Answer = false;                  // the answer to every question
    std::vector<std::string> Questions;   // every question asked, in order
    std::vector<std::string> ModeLabels;  // every text put in ModeLbl, in order
    std::vector<std::string> ProgLabels;  // every text put in ProgLbl, in order
    // Called with every ProgLbl text, for faults that must strike one memory's transfer.
    std::function<void(const std::string&)> OnProgLbl;

    std::string ComPortText() const override { return Port; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string& text) override {
        ProgLabels.push_back(text);
        if (OnProgLbl) OnProgLbl(text);
    }
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    void SetModeLbl(const std::string& text) override { ModeLabels.push_back(text); }
    // Marks the text so a test can tell that the labels went through the translation.
    std::string Translate(const std::string& english) override { return "T(" + english + ")"; }
    ProgramSettings Options() const override { return Settings; }
    std::string FuseText(int fuse) const override { return FuseTexts.at(fuse); }
    bool FuseTyped(int fuse) const override { return Typed.at(fuse); }
    bool AskYesNo(const std::string& question) override {
        Questions.push_back(question);
        if (OnQuestion) OnQuestion();
        return Answer;
    }
    std::function<void()> OnQuestion;
    bool FastTransfers() const override { return Settings.FastTransfers; }
    int ChipClockKHz() const override { return Settings.ChipClockKHz; }
};

class CommandTest : public ::testing::Test {
public:  // the case tables arrange and check through the fixture
    void SetUp() override;
    void TearDown() override;

    // Selects a device of the shipped Device.ini (DeviceParams, images all 0xFF) and puts the
    // catalogue chip of chipName (the same device unless given) on the Simulator port.
    void SelectDevice(const std::string& device, const std::string& chipName = "");
    VirtualTarget& Chip() { return *Target; }

    // Fills an image with a reproducible pattern. No byte is 0xFF, so every byte is written, and
    // none is 0x7F or 0x80, the values older chips answer while an EEPROM write runs (the
    // round-trip test writes those on purpose, in one place).
    static void FillPattern(std::vector<std::uint8_t>& image, unsigned seed);
    static bool AllErased(const std::vector<std::uint8_t>& bytes);

    VirtualClock Clock;
    std::unique_ptr<VirtualTarget> Target;
    RecordingHost Host;
};

// "T(text)": what the recording host shows for an English text.
std::string Shown(const std::string& english);
