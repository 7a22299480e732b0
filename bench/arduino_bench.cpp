// The modelled time of the random 32 KiB ATmega328P job (erase, write, verify) through an
// Arduino running the ISP sketch at 19200 baud: the real channel (isp/ArduinoIsp) over the
// Simulator's model of the board and its sketch, on a virtual clock; a board that DTR resets
// (the time waiting for the sketch counts) and one that it does not. Printed for each step: the
// modelled time, the bytes each way on the UART, the sketch's SPI time and its own waits; and the
// floor, the time of every byte the job put on the UART at that rate. Each run is checked (the
// chip holds the image, the verify read it back, the sketch lost no byte and overran no buffer)
// and marked ok or MISMATCH, so that a figure from a run that went wrong is not trusted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/RandomBytes.h"
#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "isp/ArduinoIsp.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/SimulatedArduinoIsp.h"

namespace {

constexpr int Baud = 19200;
constexpr double ByteSeconds = 10.0 / Baud;

class BenchHost final : public ChipHost {
public:
    using ChipHost::ChipHost;
    std::string ComPortText() const override { return ArduinoIspSimulatorPortName; }
};

struct Step {
    const char* Name;
    double Seconds = 0;
    ArduinoBoardCounters Board;
};

struct Run {
    std::vector<Step> Steps;
    double SyncSeconds = 0;
    bool Ok = false;
};

Run JobOn(const TDeviceParams& device, bool autoReset) {
    VirtualClock clock;
    ArduinoBoardSetup setup;
    setup.AutoReset = autoReset;
    SimulatedArduinoIsp port(clock, setup);
    ArduinoIspSketch& board = port.BoardFor("ATmega328P", device);
    ArduinoIsp channel(device, port.StreamsFor("ATmega328P", device), Baud);

    std::optional<FuseLayout> noLayout;
    std::vector<std::uint8_t> code, data;
    TDeviceParams record = device;
    ProgrammingSession session(record, noLayout, code, data, &clock);
    BenchHost host(session);
    IspEntry entry;
    entry.Port = host.ComPortText();
    entry.Device = &record;

    const std::vector<std::uint8_t> image = RandomBytes(static_cast<std::size_t>(device.CodeMemory), 328);
    std::vector<std::uint8_t> readBack(image.size());
    const int block = channel.Traits().MaxBlock;
    bool ok = true;

    Run run;
    auto step = [&](const char* name, const std::function<void()>& work) {
        board.ResetCounters();
        const std::int64_t start = clock.NowMicroseconds();
        work();
        run.Steps.push_back({name, (clock.NowMicroseconds() - start) / 1e6, board.Counters()});
    };
    step("open, wait for the sketch, enter", [&] { ok = channel.Enter(host, entry) == Outcome::Done && ok; });
    run.SyncSeconds = channel.LastSyncMicros() / 1e6;
    step("signature", [&] {
        std::vector<std::uint32_t> answers;
        for (std::uint8_t i = 0; i < 3; ++i) channel.Queue({0x30, 0x00, i, 0x00}, FourthByteAnswer);
        ok = channel.TakeAnswers(answers) && answers.size() == 3 && answers[0] == 0x1E && answers[1] == 0x95 &&
             answers[2] == 0x0F && ok;
    });
    step("erase", [&] {
        channel.Queue({0xAC, 0x80, 0x00, 0x00}, NoAnswer);
        channel.Pause(static_cast<unsigned>(device.wtErase));
        ok = !channel.Failed() && ok;
    });
    step("write 32 KiB", [&] {
        for (int at = 0; at < static_cast<int>(image.size()); at += block)
            ok = channel.WriteBlock(Memory::Code, static_cast<std::uint32_t>(at), image.data() + at, block,
                                    {at == 0, at + block >= static_cast<int>(image.size())}) == Outcome::Done && ok;
    });
    step("verify 32 KiB", [&] {
        for (int at = 0; at < static_cast<int>(image.size()); at += block)
            ok = channel.ReadBlock(Memory::Code, static_cast<std::uint32_t>(at), readBack.data() + at, block) ==
                     Outcome::Done && ok;
        ok = readBack == image && ok;
    });
    step("leave", [&] { channel.Leave(); });

    const ArduinoBoardCounters& c = board.Counters();
    ok = ok && board.Target().Flash() == image && board.Target().Counters().LostWrites == 0 &&
         c.ReceiveOverruns == 0 && c.BufferOverruns == 0 && c.Hangs == 0;
    run.Ok = ok;
    return run;
}

void Print(const char* title, const Run& run) {
    std::printf("\n%s  [%s]\n", title, run.Ok ? "ok" : "MISMATCH");
    std::printf("%-34s %10s %12s %12s %10s %12s\n", "step", "modelled", "UART out", "UART back", "SPI", "sketch waits");
    double total = 0, out = 0, back = 0;
    for (const Step& s : run.Steps) {
        const double o = s.Board.UartToBoardMicros / 1e6, b = s.Board.UartToHostMicros / 1e6;
        std::printf("%-34s %9.2f s %10.2f s %10.2f s %8.2f s %10.2f s\n", s.Name, s.Seconds, o, b,
                    s.Board.SpiMicros / 1e6, s.Board.SketchWaitMicros / 1e6);
        total += s.Seconds;
        out += o;
        back += b;
    }
    const double floor = out + back;
    const double imageFloor = 2 * 32768 * ByteSeconds;
    std::printf("total %.2f s, of it %.2f s waiting for the sketch to answer in step\n", total, run.SyncSeconds);
    std::printf("floor: every byte of the job on the UART, %.0f out + %.0f back = %.2f s: modelled / floor = %.3f\n",
                out / ByteSeconds, back / ByteSeconds, floor, total / floor);
    std::printf("the image alone, 32 KiB each way: %.2f s: modelled / that = %.3f\n", imageFloor, total / imageFloor);
}

}  // namespace

int main() {
    const IniFile deviceIni(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini");
    const TDeviceParams device = LoadDeviceSection(deviceIni, "ATmega328P");
    const auto wallStart = std::chrono::steady_clock::now();
    const Run reset = JobOn(device, true);
    const Run noReset = JobOn(device, false);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("Arduino as ISP, ATmega328P, random 32 KiB: erase, write, verify at %d baud\n", Baud);
    Print("a board that DTR resets (an Uno), boot 2.0 s", reset);
    Print("a board that DTR does not reset", noReset);
    std::printf("\nwall time of both runs on this machine: %.2f s\n", wall);
    return reset.Ok && noReset.Ok ? 0 : 1;
}
