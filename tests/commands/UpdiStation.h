#pragma once
// A UPDI part on the simulated SerialUPDI adapter, reached through the commands as the front ends
// reach it: its record from the shipped DeviceUpdi.ini, a session of its own on the chips'
// virtual clock, the programmer made by OpenProgrammer, and a host that records what the window
// would show and answers its questions as told.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip/ChipAccess.h"
#include "chip/Programmer.h"
#include "chip/ProgrammingSession.h"
#include "chip/SimulatedProgrammers.h"
#include "commands/ProgrammerHost.h"
#include "device/DeviceRecord.h"
#include "platform/Clock.h"
#include "sim/SimulatorPort.h"
#include "sim/UpdiSimulatorPort.h"

// Every record of the shipped UPDI device file, in file order.
const std::vector<DeviceRecord>& ShippedUpdiParts();
const DeviceRecord& ShippedUpdiPart(const std::string& name);

class UpdiStation final : public ProgrammerHost {
public:
    // device: the part selected and in the socket; baud: -b.
    explicit UpdiStation(const std::string& device, int baud = 115200);

    // The programmer opened again, as a front end does when the device changes; record nullptr
    // opens the one that reaches any UPDI part (a detection).
    void Select(const DeviceRecord* record);
    UpdiVirtualChip& Chip() { return *Sims.Updi().ChipFor(SocketPart); }
    // Another part put in the socket, the selected device's record kept: the session's access
    // then reaches that chip (the simulated port always holds the selected part).
    void PutInSocket(const std::string& part);

    std::string ComPortText() const override { return Port; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    void SetProgLbl(const std::string& text) override {
        ProgLabels.push_back(text);
        if (OnProgLbl) OnProgLbl(text);
    }
    void SetModeLbl(const std::string&) override {}
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override { return Settings; }
    std::string FuseText(int fuse) const override {
        return fuse >= 0 && fuse < static_cast<int>(FuseTexts.size()) ? FuseTexts[static_cast<std::size_t>(fuse)]
                                                                       : std::string();
    }
    bool FuseTyped(int fuse) const override { return !FuseText(fuse).empty(); }
    bool AskYesNo(const std::string& question) override {
        Questions.push_back(question);
        return Answer;
    }
    std::vector<std::uint8_t>* UserRowImage() override { return UserRow ? &*UserRow : nullptr; }

    std::string Port = SerialUpdiSimulatedPortName;
    std::string SocketPart;
    VirtualClock Clock;
    SimulatorPort ClassicChips{Clock};
    SimulatedProgrammers Sims{ClassicChips, Clock};
    DeviceRecord Record;
    TDeviceParams Params;
    std::optional<FuseLayout> NoLayout;
    std::vector<std::uint8_t> Code, Data;
    ProgrammingSession OwnSession{Params, NoLayout, Code, Data, &Clock};
    int Baud;
    std::unique_ptr<Programmer> Opened;
    std::unique_ptr<ChipAccess> Swapped;

    ProgramSettings Settings;
    std::vector<std::string> FuseTexts;
    bool Answer = false;
    std::vector<std::string> Questions;
    std::vector<std::string> ProgLabels;
    // Called with every ProgLbl text, for what must happen at one memory's transfer.
    std::function<void(const std::string&)> OnProgLbl;
    std::optional<std::vector<std::uint8_t>> UserRow;
};

// The bytes of a test image: a pattern over the first used bytes (no 0xFF among them), the rest
// erased.
std::vector<std::uint8_t> UpdiPattern(std::size_t size, std::size_t used, unsigned seed);
