#pragma once
// What every link test shares: a fake line behind SerialLine, a virtual program clock, the
// built-in device record and a host that records what the window would have shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/ProgrammerHost.h"
#include "device/DeviceParams.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "tests/support/FakeLine.h"
#include "tests/support/ProgramWideSession.h"

class FakeHost final : public ProgrammerHost {
public:
    FakeHost() : ProgrammerHost(OwnSession) {}
    ProgramWideSession OwnSession;
    std::string Port = "ttyFAKE0";
    bool IsEnabled = true;
    std::vector<bool> EnabledChanges;
    std::string ProgLbl = "(untouched)";
    int ProgBarMax = -1;
    int ProgBarPosition = -1;
    std::vector<int> Positions;
    // The progress position at each ProcessMessages call.
    std::vector<int> ProcessedAt;
    ProgramSettings Settings;
    mutable int OptionReads = 0;

    std::string ComPortText() const override { return Port; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override {
        IsEnabled = enabled;
        EnabledChanges.push_back(enabled);
    }
    void SetProgLbl(const std::string& text) override { ProgLbl = text; }
    void SetProgBarMax(int maximum) override { ProgBarMax = maximum; }
    void SetProgBarPosition(int position) override {
        ProgBarPosition = position;
        Positions.push_back(position);
    }
    void ProcessMessages() override { ProcessedAt.push_back(ProgBarPosition); }
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return "<" + english + ">"; }
    ProgramSettings Options() const override {
        ++OptionReads;
        return Settings;
    }
    std::string FuseText(int) const override { return ""; }
    bool FastTransfers() const override { return Settings.FastTransfers; }
    // Asked at every byte of a transfer; empty never stops.
    std::function<bool()> Stop;
    bool StopRequested() const override { return Stop && Stop(); }
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceParams = TDeviceParams{};
        SetProgramClock(&Clock);
        Line.Time = &Clock;
        SerialLine.SetBackendResolver([this](const std::string&) { return &Line; });
    }
    void TearDown() override {
        SerialLine.Close();
        // Never fall back to the real tty backend, not even after a test.
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
    }

    VirtualClock Clock;
    FakeLine Line;
    FakeHost Host;
};
