// What programming through an FTDI adapter in synchronous bit-bang mode costs: USB round trips,
// pin states clocked onto the bus, pauses, and the time those would take at 1 ms per round trip
// and the backend's bit-bang clock. The real FTDI backend runs on the fake FTDI chip of
// tests/support, wired to the virtual chip of sim/ and advancing a virtual clock by exactly
// that model, so the modelled time is the virtual time a run took. Each run is checked.
//
// Two ways for each run: the designed sequence through the real commands (one CTS read, so one
// round trip, per bit), and the bit pattern of fast transfers (SCK up alone, a CTS sample queued
// only where an answer is used, SCK down with the next MOSI bit, reads flushed in chunks),
// driven on the backend by a small driver below until the option that sends it exists.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "link/FtdiAdapters.h"
#include "link/FtdiLineBackend.h"
#include "link/IspInstructions.h"
#include "link/ProgrammerHost.h"
#include "link/SerialLine.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiChip.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

struct BenchHost final : ProgrammerHost {
    bool IsEnabled = true;
    std::string ComPortText() const override { return Adapter; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string&) override {}
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override { return ProgramSettings{}; }
    std::string FuseText(int) const override { return ""; }
};

std::uint8_t ByteOf(std::int32_t value, int k) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

// The fast bit pattern for whole instructions, and the whole-memory steps of a default Program
// and of a Read built from it, with the waits of fast transfers: no wait after a page load,
// the ready poll repeated (a round trip each) until the chip is ready.
class FastDriver {
public:
    static constexpr int ReadChunk = 256;  // instructions read per flush: 16 KiB of pin states

    explicit FastDriver(const std::string& port) : Port(port) {}

    bool Program(const std::vector<std::uint8_t>& code, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> read;
        const std::vector<std::uint8_t> erasedCode(code.size(), 0xFF), erasedData(data.size(), 0xFF);
        return Signature() && Erase() && ReadMemory(false, read) && read == erasedCode &&
               ReadMemory(true, read) && read == erasedData && WriteCode(code) && WriteData(data) &&
               ReadMemory(false, read) && read == code && ReadMemory(true, read) && read == data;
    }

    // The EEPROM when eeprom, else the code memory, in one stay in programming mode.
    bool ReadMemory(bool eeprom, std::vector<std::uint8_t>& image) {
        const int size = eeprom ? DeviceParams.DataMemory : DeviceParams.CodeMemory;
        image.clear();
        if (!Enter()) return false;
        for (int first = 0; first < size; first += ReadChunk) {
            for (int address = first; address < std::min(size, first + ReadChunk); ++address) {
                if (eeprom) {
                    Send({ByteOf(DeviceParams.ReadEEPROM, 0), Hi(address), Lo(address), 0x00}, 3);
                } else {
                    ExtendedAddressFor(address / 2);
                    const int word = address / 2;
                    Send({static_cast<std::uint8_t>(ByteOf(DeviceParams.ReadProgram, 0) | (address % 2 ? 0x08 : 0)),
                          Hi(word), Lo(word), 0x00},
                         3);
                }
            }
            const std::vector<std::uint8_t> answers = Answers();
            image.insert(image.end(), answers.begin(), answers.end());
        }
        return Leave() && static_cast<int>(image.size()) == size;
    }

private:
    static std::uint8_t Hi(int value) { return static_cast<std::uint8_t>(value >> 8); }
    static std::uint8_t Lo(int value) { return static_cast<std::uint8_t>(value); }

    bool Signature() {
        if (!Enter()) return false;
        for (std::uint8_t n = 0; n < 3; ++n) Send({ByteOf(DeviceParams.ReadSignature, 0), 0x00, n, 0x00}, 3);
        const std::vector<std::uint8_t> s = Answers();
        return Leave() && s.size() == 3 && (s[0] | s[1] << 8 | s[2] << 16) == DeviceParams.Signature;
    }

    bool Erase() {
        return Enter() && (Send({ByteOf(DeviceParams.ChipErase, 0), ByteOf(DeviceParams.ChipErase, 1), 0, 0}), true) &&
               PollReady() && Leave();
    }

    bool WriteCode(const std::vector<std::uint8_t>& code) {
        const int page = DeviceParams.CodePageSize;
        if (!Enter()) return false;
        for (int first = 0; first < static_cast<int>(code.size()); first += page) {
            if (std::all_of(code.begin() + first, code.begin() + first + page, [](std::uint8_t b) { return b == 0xFF; }))
                continue;
            ExtendedAddressFor(first / 2);
            for (int address = first; address < first + page; ++address) {
                const int word = (address - first) / 2;
                Send({static_cast<std::uint8_t>(ByteOf(DeviceParams.WriteProgram, 0) | (address % 2 ? 0x08 : 0)),
                      Hi(word), Lo(word), code[static_cast<std::size_t>(address)]});
            }
            Send({ByteOf(DeviceParams.WriteProgramPage, 0), Hi(first / 2), Lo(first / 2), 0x00});
            if (!PollReady()) return false;
        }
        return Leave();
    }

    bool WriteData(const std::vector<std::uint8_t>& data) {
        const int page = DeviceParams.DataPageSize;
        if (!Enter()) return false;
        for (int first = 0; first < static_cast<int>(data.size()); first += page) {
            for (int address = first; address < first + page; ++address)
                Send({ByteOf(DeviceParams.LoadEEPROMPage, 0), 0x00, Lo(address - first), data[static_cast<std::size_t>(address)]});
            Send({ByteOf(DeviceParams.WriteEEPROMPage, 0), Hi(first), Lo(first), 0x00});
            if (!PollReady()) return false;
        }
        return Leave();
    }

    // Load Extended Address where the part has it and the 64 Ki-word bank changes.
    void ExtendedAddressFor(int word) {
        if (DeviceParams.CodeMemory <= 128 * 1024 || (word >> 16) == Bank) return;
        Bank = word >> 16;
        Send({ByteOf(DeviceParams.ExtAdress, 0), 0x00, static_cast<std::uint8_t>(Bank), 0x00});
    }

    bool PollReady() {
        constexpr int MaxPolls = 200;  // far beyond the data sheets' longest write at 1 ms a poll
        for (int poll = 0; poll < MaxPolls; ++poll) {
            Send({ByteOf(DeviceParams.Polling, 0), ByteOf(DeviceParams.Polling, 1), 0x00, 0x00}, 3);
            const std::vector<std::uint8_t> answer = Answers();
            if (SerialLine.Failed() || answer.size() != 1) return false;
            if ((answer[0] & 0x01) == 0) return true;
        }
        return false;
    }

    bool Enter() {
        CloseLink();
        ProgramClock().SleepMs(20);
        Bank = -1;
        if (!OpenLink(Port)) return false;
        const std::array<std::uint8_t, 4> enable{ByteOf(DeviceParams.ProgramEnable, 0),
                                                 ByteOf(DeviceParams.ProgramEnable, 1), 0x00, 0x00};
        Send(enable, 2);
        const std::vector<std::uint8_t> echo = Answers();
        return echo.size() == 1 && echo[0] == enable[1];
    }

    bool Leave() {
        const bool healthy = !SerialLine.Failed();
        CloseLink();
        ProgramClock().SleepMs(20);
        return healthy;
    }

    // One instruction; the bits of byte answerByte (0..3) are sampled, none when -1.
    void Send(const std::array<std::uint8_t, 4>& bytes, int answerByte = -1) {
        auto bitAt = [&bytes](int bit) { return ((bytes[bit / 8] >> (7 - bit % 8)) & 1) != 0; };
        SerialLine.SetDtrRts(bitAt(0), false);
        for (int bit = 0; bit < 32; ++bit) {
            SerialLine.SetRts(true);
            if (bit / 8 == answerByte) SerialLine.QueueCtsSample();
            SerialLine.SetDtrRts(bit < 31 && bitAt(bit + 1), false);
        }
    }

    std::vector<std::uint8_t> Answers() {
        std::vector<bool> samples;
        SerialLine.TakeSamples(samples);
        std::vector<std::uint8_t> bytes(samples.size() / 8);
        for (std::size_t k = 0; k < samples.size(); ++k)
            if (samples[k]) bytes[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
        return bytes;
    }

    std::string Port;
    int Bank = -1;
};

// One device behind the adapter, and what a run cost.
struct Rig {
    Rig(const IniFile& deviceIni, const std::string& device)
        : Chip(*FindCatalogueChip(device), Clock), Fake(Chip, &Clock), Backend(Fake) {
        DeviceParams = LoadDeviceSection(deviceIni, device);
        AllocateImages();
        SetProgramClock(&Clock);
        SerialLine.SetBackendResolver([this](const std::string&) -> LineBackend* { return &Backend; });
    }
    ~Rig() {
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
    }

    template <typename Run>
    void Measure(const char* label, const char* mode, Run run) {
        Fake.ResetCounters();
        const std::int64_t startUs = Clock.NowMicroseconds();
        const std::int64_t startSlept = Clock.TotalSleptMs();
        const auto wallStart = std::chrono::steady_clock::now();
        const bool ok = run();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const FakeFtdiCounters& c = Fake.Counters();
        const double busSeconds = static_cast<double>(c.BytesWritten) / Fake.BytesPerSecond();
        std::printf("%-26s %-9s %11llu %13llu %9.1f s %9.1f s %9.1f s %11.1f s %7.1f s  %s\n", label, mode,
                    static_cast<unsigned long long>(c.RoundTrips()), static_cast<unsigned long long>(c.BytesWritten),
                    static_cast<double>(c.RoundTrips()) * FakeFtdiChip::RoundTripMicroseconds / 1e6, busSeconds,
                    static_cast<double>(Clock.TotalSleptMs() - startSlept) / 1e3,
                    static_cast<double>(Clock.NowMicroseconds() - startUs) / 1e6, wall,
                    ok && c.SetupViolations == 0 && c.StalledWrites == 0 ? "ok" : "MISMATCH");
        std::fflush(stdout);
    }

    VirtualClock Clock;
    VirtualTarget Chip;
    FakeFtdiChip Fake;
    FtdiLineBackend Backend;
};

std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

void Device(const IniFile& deviceIni, const std::string& device, unsigned seed) {
    if (deviceIni.ReadSection(device).empty() || !FindCatalogueChip(device)) {
        std::printf("%s: missing from Device.ini or the chip catalogue\n", device.c_str());
        return;
    }
    BenchHost host;
    for (const bool fast : {false, true}) {
        Rig rig(deviceIni, device);
        const auto code = RandomBytes(CodeBuffer.size(), seed);
        const auto data = RandomBytes(DataBuffer.size(), seed + 1);
        CodeBuffer = code;
        DataBuffer = data;
        const auto holdsImages = [&] { return rig.Chip.Flash() == code && rig.Chip.Eeprom() == data; };
        const std::string program = device + " Program";
        const std::string read = device + " Read";
        FastDriver driver(Adapter);
        if (fast) {
            rig.Measure(program.c_str(), "fast*", [&] { return driver.Program(code, data) && holdsImages(); });
            std::vector<std::uint8_t> flash, eeprom;
            rig.Measure(read.c_str(), "fast*", [&] {
                return driver.ReadMemory(false, flash) && driver.ReadMemory(true, eeprom) && flash == code &&
                       eeprom == data;
            });
        } else {
            rig.Measure(program.c_str(), "designed",
                        [&] { return ProgramCommand(host).Message == "Program End" && holdsImages(); });
            ClearImages(0);
            rig.Measure(read.c_str(), "designed",
                        [&] { return ReadCommand(host).Succeeded && CodeBuffer == code && DataBuffer == data; });
        }
    }
}

}  // namespace

int main() {
    const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    std::printf("FTDI synchronous bit-bang: %d bytes a second on the bus, %lld us per USB round trip\n",
                FtdiLineBackend::MaxBytesPerSecond, static_cast<long long>(FakeFtdiChip::RoundTripMicroseconds));
    std::printf("Program: default options (signature, erase, blank check, code, EEPROM, verify) of random "
                "images filling both memories; Read: both memories.\n");
    std::printf("%-26s %-9s %11s %13s %11s %11s %11s %13s %9s\n", "run", "mode", "round trips", "bytes on bus",
                "round trips", "bus time", "pauses", "modelled time", "wall");
    Device(deviceIni, "ATmega328P", 1);
    Device(deviceIni, "ATmega2560", 3);
    std::printf("fast*: the bit pattern of fast transfers driven on the backend by this benchmark's own driver "
                "(the fast-transfers option does not exist yet).\n");
    ReleaseImages();
    return 0;
}
