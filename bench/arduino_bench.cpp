// The modelled time of the random 32 KiB ATmega328P job (signature, erase, write, verify) through
// an Arduino running the ISP sketch at 19200 baud, as the commands run it: the ISP chip access
// (isp/IspChipAccess, each step a stay in programming mode of its own, the code memory written
// and verified in the blocks the commands' transfers cut) over the real Arduino channel
// (isp/ArduinoIsp) and the real tty byte stream (serial/PosixByteStream), on the tests' fake
// kernel whose /dev/ttyACM0 is the Simulator's model of the board and its sketch, on a virtual
// clock; a board that DTR resets (the time waiting for the sketch counts) and one that it does
// not. Printed for each step: the modelled time, the bytes each way on the UART, the sketch's SPI
// time and its own waits; and the floor, the time of every byte the job put on the UART at that
// rate. Each run is checked (the chip holds the image, the verify read it back, the sketch lost
// no byte and overran no buffer) and marked ok or MISMATCH, so that a figure from a run that went
// wrong is not trusted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/RandomBytes.h"
#include "chip/ChipAccess.h"
#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "isp/ArduinoIsp.h"
#include "isp/ChannelProgrammer.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "serial/ByteStreamFactory.h"
#include "sim/ArduinoIspSketch.h"
#include "sim/ChipCatalogue.h"
#include "tests/support/SketchTty.h"

namespace {

constexpr int Baud = 19200;
constexpr double ByteSeconds = 10.0 / Baud;
constexpr const char* Tty = "/dev/ttyACM0";

class BenchHost final : public ChipHost {
public:
    using ChipHost::ChipHost;
    std::string ComPortText() const override { return Tty; }
    bool FastTransfers() const override { return true; }
};

struct Step {
    const char* Name;
    double Seconds = 0;
    ArduinoBoardCounters Board;
};

struct Run {
    std::vector<Step> Steps;
    double SyncSeconds = 0;
    std::uint64_t Entries = 0;  // ENTER_PROGMODE the sketch took
    bool Ok = false;
};

Run JobOn(const TDeviceParams& device, bool autoReset) {
    VirtualClock clock;
    ArduinoBoardSetup setup;
    setup.AutoReset = autoReset;
    ArduinoIspSketch board(*FindCatalogueChip("ATmega328P"), clock, setup);
    SketchTty ttys;
    ttys.Attach(Tty, board);

    std::optional<FuseLayout> noLayout;
    std::vector<std::uint8_t> code(static_cast<std::size_t>(device.CodeMemory), 0xFF);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(device.DataMemory), 0xFF);
    TDeviceParams record = device;
    ProgrammingSession session(record, noLayout, code, data, &clock);
    BenchHost host(session);
    auto owned = std::make_unique<ArduinoIsp>(record, PosixByteStreams(ttys), Baud);
    ArduinoIsp& channel = *owned;
    ChannelProgrammer programmer(session, std::move(owned));
    ChipAccess& chip = programmer.Access();

    const std::vector<std::uint8_t> image = RandomBytes(static_cast<std::size_t>(device.CodeMemory), 328);
    bool ok = true;

    Run run;
    auto step = [&](const char* name, const std::function<bool()>& work) {
        board.ResetCounters();
        const std::int64_t start = clock.NowMicroseconds();
        ok = work() && !chip.Failed() && ok;
        run.Steps.push_back({name, (clock.NowMicroseconds() - start) / 1e6, board.Counters()});
        run.Entries += board.Counters().ProgrammingModeEntries;
    };
    step("signature (open, wait for sketch)", [&] {
        const Result<std::uint32_t> signature = chip.ReadSignature(host);
        return signature && *signature == static_cast<std::uint32_t>(device.Signature);
    });
    run.SyncSeconds = channel.LastSyncMicros() / 1e6;
    step("erase", [&] { return chip.Erase(host) == Outcome::Done; });
    step("write 32 KiB", [&] {
        return chip.WriteMemory(host, Memory::Code, image.data(), static_cast<int>(image.size()),
                                [] { return true; }) == Outcome::Done;
    });
    step("verify 32 KiB", [&] {
        return chip.VerifyMemory(host, Memory::Code, image.data(), static_cast<int>(image.size())) == Outcome::Done;
    });
    step("close", [&] {
        programmer.LetGo();
        return true;
    });

    const ArduinoBoardCounters& c = board.Counters();
    ok = ok && board.Target().Flash() == image && board.Target().Counters().LostWrites == 0 && c.ReceiveOverruns == 0 &&
         c.BufferOverruns == 0 && c.Hangs == 0 && !board.IsOpen() && !board.Target().InProgrammingMode();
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
    std::printf("total %.2f s, of it %.2f s waiting for the sketch to answer in step; %llu entries into "
                "programming mode\n",
                total, run.SyncSeconds, static_cast<unsigned long long>(run.Entries));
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
    std::printf("Arduino as ISP, ATmega328P, random 32 KiB: signature, erase, write, verify at %d baud\n", Baud);
    Print("a board that DTR resets (an Uno), boot 2.0 s", reset);
    Print("a board that DTR does not reset", noReset);
    std::printf("\nwall time of both runs on this machine: %.2f s\n", wall);
    return reset.Ok && noReset.Ok ? 0 : 1;
}
