// Two adapters, two chips, two threads: each programming session has its own line, device
// record, images, clock and transfer state, so that sessions run at once without meeting, and a
// stop asked of one leaves the other to finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "chip/ProgrammingSession.h"
#include "commands/Commands.h"
#include "commands/ProgrammerHost.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "isp/BitBangProgrammer.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"

namespace {

// One adapter with its chip: everything a session needs, owned here and nowhere else.
class Station final : public ProgrammerHost {
public:
    Station(const std::string& device, bool fast, unsigned seed, int patternBytes)
        : ProgrammerHost(OwnSession), Device(DeviceRecord(device)), Code(Device.CodeMemory, 0xFF),
          Data(Device.DataMemory, 0xFF) {
        Settings.FastTransfers = fast;
        std::mt19937 random(seed);
        for (int i = 0; i < patternBytes && i < Device.CodeMemory; ++i)
            Code[i] = static_cast<std::uint8_t>(random() % 0xFF);
        for (std::uint8_t& byte : Data) byte = static_cast<std::uint8_t>(random() % 0xFF);
        Chip = std::make_unique<VirtualTarget>(*FindCatalogueChip(device), Time);
        Line.SetBackendResolver([this](const std::string& port) -> LineBackend* {
            return port == "Simulator" ? Chip.get() : nullptr;
        });
    }

    std::string ComPortText() const override { return "Simulator"; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string&) override {}
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int position) override {
        Progress.store(position);
        if (OnProgress) OnProgress(position);
    }
    void ProcessMessages() override {}
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override { return Settings; }
    std::string FuseText(int) const override { return {}; }
    bool FastTransfers() const override { return Settings.FastTransfers; }

    static TDeviceParams DeviceRecord(const std::string& device) {
        return LoadDeviceSection(IniFile(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini"), device);
    }

    ProgramSettings Settings;
    bool IsEnabled = true;
    std::atomic<int> Progress{-1};
    std::function<void(int)> OnProgress;

    VirtualClock Time;
    TDeviceParams Device;
    std::optional<FuseLayout> Layout;
    std::vector<std::uint8_t> Code;
    std::vector<std::uint8_t> Data;
    std::unique_ptr<VirtualTarget> Chip;
    TSerialLine Line;
    ProgrammingSession OwnSession{Device, Layout, Code, Data, &Time};
    BitBangProgrammer Bits{OwnSession, Line, &Time};
};

TEST(TwoSessions, TwoChipsAreWrittenAndVerifiedAtOnceOnTwoThreads) {
    // Different devices and different transfer ways, so that any state the sessions shared
    // (the policy, the bank, the queue, the device record) would write one chip wrong.
    Station mega("ATmega2560", true, 1, 4096);
    Station tiny("ATtiny13", false, 2, 1024);
    // Code past the first 64 Ki words: the bank the mega's session selects must stay its own.
    for (int i = 0x20000; i < 0x20000 + 512; ++i) mega.Code[i] = static_cast<std::uint8_t>(i * 7 % 0xFF);

    CommandOutcome megaProgram, megaVerify, tinyProgram, tinyVerify;
    std::thread first([&] {
        megaProgram = ProgramCommand(mega);
        megaVerify = VerifyCommand(mega);
    });
    std::thread second([&] {
        tinyProgram = ProgramCommand(tiny);
        tinyVerify = VerifyCommand(tiny);
    });
    first.join();
    second.join();

    EXPECT_EQ(megaProgram.Message, "Program End");
    EXPECT_EQ(megaVerify.Message, "Verify OK");
    EXPECT_EQ(tinyProgram.Message, "Program End");
    EXPECT_EQ(tinyVerify.Message, "Verify OK");
    EXPECT_EQ(mega.Chip->Flash(), mega.Code);
    EXPECT_EQ(mega.Chip->Eeprom(), mega.Data);
    EXPECT_EQ(tiny.Chip->Flash(), tiny.Code);
    EXPECT_EQ(tiny.Chip->Eeprom(), tiny.Data);
    for (const Station* station : {&mega, &tiny}) {
        EXPECT_FALSE(station->Chip->IsOpen());
        EXPECT_FALSE(station->Chip->InProgrammingMode());
    }
}

TEST(TwoSessions, AStopAskedOfOneSessionLetsTheOtherFinish) {
    Station stopped("ATmega328P", true, 3, 8192);
    Station finished("ATmega328P", true, 4, 8192);

    // The stopped session's write waits part-way until the stop has been asked from the main
    // thread, so that the stop arrives in the middle of a transfer on another thread.
    std::atomic<bool> halfway{false};
    stopped.OnProgress = [&](int position) {
        if (position != 2048 || halfway.exchange(true)) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stopped.Session().StopRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };

    CommandOutcome stoppedProgram, finishedProgram, finishedVerify;
    std::thread first([&] { stoppedProgram = ProgramCommand(stopped); });
    std::thread second([&] {
        finishedProgram = ProgramCommand(finished);
        finishedVerify = VerifyCommand(finished);
    });
    while (!halfway.load()) std::this_thread::yield();
    stopped.Session().RequestStop();
    first.join();
    second.join();

    EXPECT_FALSE(stoppedProgram.Succeeded);
    EXPECT_NE(stopped.Chip->Flash(), stopped.Code) << "the stopped chip holds only part of its image";
    EXPECT_FALSE(stopped.Chip->IsOpen()) << "the stopped session let go of its line";
    EXPECT_FALSE(stopped.Chip->InProgrammingMode());

    EXPECT_FALSE(finished.Session().StopRequested());
    EXPECT_EQ(finishedProgram.Message, "Program End");
    EXPECT_EQ(finishedVerify.Message, "Verify OK");
    EXPECT_EQ(finished.Chip->Flash(), finished.Code);
    EXPECT_EQ(finished.Chip->Eeprom(), finished.Data);
}

}  // namespace
