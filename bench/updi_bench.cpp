// The modelled time of writing and verifying the whole flash of a UPDI chip on a SerialUPDI
// adapter, on the virtual chip: start (breaks, SYNCH, SIB, key, reset), chip erase, write,
// verify, end; against the floor of each (the data bytes on the line at 12 bits a frame, and the
// NVM's own write times where they cannot overlap the line).
#include <cstdio>
#include <string>
#include <vector>

#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/UpdiDeviceFile.h"
#include "platform/Clock.h"
#include "sim/UpdiSimulatorPort.h"
#include "updi/UpdiChipAccess.h"

namespace {

class BenchHost final : public ChipHost {
public:
    explicit BenchHost(ProgrammingSession& session) : ChipHost(session) {}
    std::string ComPortText() const override { return SerialUpdiSimulatedPortName; }
};

struct Phase {
    const char* Name;
    double Seconds = 0;
    std::uint64_t FramesOut = 0, FramesIn = 0;
};

const DeviceRecord* Find(const std::vector<DeviceRecord>& records, const std::string& name)
{
    for (const DeviceRecord& record : records)
        if (record.Name == name) return &record;
    return nullptr;
}

}  // namespace

int main()
{
    const UpdiDeviceFileLoad load = LoadUpdiDeviceFile(std::string(PELORIX_SOURCE_DIR) + "/resources/DeviceUpdi.ini");
    std::printf("Whole flash written (after a chip erase) and verified, modelled time on the virtual chip\n");
    std::printf("%-11s %7s %9s %9s %7s  %s\n", "part", "baud", "time s", "floor s", "over", "where the time goes");
    for (const char* name : {"ATtiny1614", "ATmega4809", "AVR128DA28"}) {
        const DeviceRecord* record = Find(load.Records, name);
        if (!record) {
            std::printf("%s: not in the device file\n", name);
            return 1;
        }
        for (int baud : {115200, 230400, 460800}) {
            VirtualClock clock;
            TDeviceParams params;
            std::optional<FuseLayout> layout;
            std::vector<std::uint8_t> code, data;
            ProgrammingSession session(params, layout, code, data, &clock);
            BenchHost host(session);
            UpdiSimulatorPort port(clock);
            UpdiVirtualChip& chip = *port.ChipFor(name);
            chip.SetRules(UpdiDataSheetRules());
            UpdiChipAccess access(*record, baud, [&] { return port.StreamFor(SerialUpdiSimulatedPortName, name); });
            session.UseChipAccess(&access);

            const MemoryInfo& flash = *record->Find(Memory::Code);
            std::vector<std::uint8_t> image(flash.Size);
            unsigned state = 1;
            for (auto& b : image) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);

            Phase phases[] = {{"start"}, {"erase"}, {"write"}, {"verify"}, {"end"}};
            Outcome failed = Outcome::Done;
            const auto run = [&](Phase& phase, auto step) {
                const auto t0 = clock.NowMicroseconds();
                const auto out0 = chip.Counters().BytesFromHost, in0 = chip.Counters().BytesToHost;
                const Outcome outcome = step();
                if (outcome != Outcome::Done && failed == Outcome::Done) failed = outcome;
                phase.Seconds = (clock.NowMicroseconds() - t0) / 1e6;
                phase.FramesOut = chip.Counters().BytesFromHost - out0;
                phase.FramesIn = chip.Counters().BytesToHost - in0;
            };
            run(phases[0], [&] { return access.Begin(host); });
            run(phases[1], [&] { return access.Erase(host); });
            run(phases[2], [&] {
                return access.WriteMemory(host, Memory::Code, image.data(), static_cast<int>(image.size()),
                                          [] { return true; });
            });
            run(phases[3], [&] { return access.VerifyMemory(host, Memory::Code, image.data(), static_cast<int>(image.size())); });
            run(phases[4], [&] {
                access.End(host);
                return Outcome::Done;
            });
            if (failed != Outcome::Done || chip.Flash() != image) {
                std::printf("%s at %d: failed (outcome %d)\n", name, baud, static_cast<int>(failed));
                return 1;
            }

            // The floor: every data byte once each way at 12 bits a frame; the chip erase; version
            // 0's page writes, which the line waits for; version 2's word writes, which overlap
            // the line (the slower of the two counts).
            const UpdiChipFacts facts = *FindUpdiChip(name);
            const double frame = 12.0 / baud;
            const double onLine = flash.Size * frame;
            const double pages = static_cast<double>(flash.Size / flash.PageSize);
            const double writeFloor = facts.NvmVersion == 0
                                          ? onLine + pages * facts.PageWriteUs / 1e6
                                          : std::max(onLine, flash.Size / 2 * facts.PageWriteUs / 1e6);
            const double floor = facts.ChipEraseUs / 1e6 + writeFloor + onLine;
            double total = 0;
            for (const Phase& p : phases) total += p.Seconds;
            std::printf("%-11s %7d %9.3f %9.3f %6.1f%%  ", name, baud, total, floor, (total / floor - 1) * 100);
            for (const Phase& p : phases)
                std::printf("%s %.3f s (%llu+%llu frames)  ", p.Name, p.Seconds, static_cast<unsigned long long>(p.FramesOut),
                            static_cast<unsigned long long>(p.FramesIn));
            std::printf("\n");
        }
    }
    return 0;
}
