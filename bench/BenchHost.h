#pragma once
// The window as a benchmark needs it: the default options, empty fuse boxes, nothing shown and
// nothing asked; the port and the way of transferring are the benchmark's choice.
#include <string>
#include <utility>

#include "commands/ProgrammerHost.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "isp/BitBangProgrammer.h"
#include "line/SerialLine.h"

struct BenchHost final : ProgrammerHost {
    explicit BenchHost(std::string port) : ProgrammerHost(OwnSession), Port(std::move(port)) {}

    // The window's session: the program-wide device record and images, its programmer on the
    // program-wide line.
    ProgrammingSession OwnSession{DeviceParams, SelectedFuseLayout, CodeBuffer, DataBuffer};
    BitBangProgrammer Bits{OwnSession, SerialLine};

    std::string Port;
    bool IsEnabled = true;
    bool Fast = false;
    bool BlankCheck = true;

    std::string ComPortText() const override { return Port; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string&) override {}
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override {
        ProgramSettings settings;
        settings.FastTransfers = Fast;
        settings.BankCheck = BlankCheck;
        return settings;
    }
    std::string FuseText(int) const override { return ""; }
    bool FastTransfers() const override { return Fast; }
};
