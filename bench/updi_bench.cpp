// The modelled time of writing and verifying the whole flash of a UPDI chip on a SerialUPDI
// adapter, on the virtual chip, through the programmer as the window and pelorix-cli open it
// (chip/OpenProgrammer on "SerialUPDI (simulated)"), against the floor of each (the data bytes on
// the line at 12 bits a frame, and the NVM's own write times where they cannot overlap the line).
// Each job twice: by the chip access in one stay in programming mode (start: breaks, SYNCH, SIB,
// key, reset; chip erase; write; verify; end), and as the Program command runs it (signature,
// erase, write, verify; no blank check, no EEPROM), which holds one stay for a UPDI part's steps.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chip/ChipAccess.h"
#include "chip/ChipHost.h"
#include "chip/OpenProgrammer.h"
#include "chip/ProgrammingSession.h"
#include "chip/SimulatedProgrammers.h"
#include "commands/Commands.h"
#include "commands/ProgrammerHost.h"
#include "device/ClassicParams.h"
#include "device/UpdiDeviceFile.h"
#include "platform/Clock.h"
#include "sim/SimulatorPort.h"
#include "sim/UpdiChipFacts.h"
#include "sim/UpdiSimulatorPort.h"

namespace {

// The window as the Program command needs it: nothing shown or asked, the steps' labels noted
// with the time they came at, so that the run is cut into its phases.
class BenchHost final : public ProgrammerHost {
public:
    BenchHost(ProgrammingSession& session, Clock& clock) : ProgrammerHost(session), Time(clock) {}
    std::string ComPortText() const override { return SerialUpdiSimulatedPortName; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    void SetProgLbl(const std::string&) override {}
    void SetModeLbl(const std::string& text) override {
        if (Labels.empty() || Labels.back().first != text) Labels.emplace_back(text, Time.NowMicroseconds());
    }
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override {
        ProgramSettings settings;
        settings.BankCheck = false;
        settings.WriteData = false;
        settings.WriteFuse = false;
        return settings;
    }
    std::string FuseText(int) const override { return {}; }
    Clock& Time;
    std::vector<std::pair<std::string, std::int64_t>> Labels;
};

struct Phase {
    const char* Name = "";
    double Seconds = 0;
    std::uint64_t FramesOut = 0, FramesIn = 0;
};

const DeviceRecord* Find(const std::vector<DeviceRecord>& records, const std::string& name)
{
    for (const DeviceRecord& record : records)
        if (record.Name == name) return &record;
    return nullptr;
}

// One job: the phases it went through, and whether it left the chip as asked.
struct Job {
    std::vector<Phase> Phases;
    double Total = 0;
    std::uint64_t Stays = 1;
    std::uint64_t FramesOut = 0, FramesIn = 0;  // the whole run's, where the phases do not tell theirs
    bool Ok = false;
};

Job RunJob(const DeviceRecord& record, int baud, bool oneStay)
{
    VirtualClock clock;
    TDeviceParams params = ClassicParamsOf(record);
    std::optional<FuseLayout> layout;
    std::vector<std::uint8_t> code(static_cast<std::size_t>(params.CodeMemory), 0xFF);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(params.DataMemory), 0xFF);
    ProgrammingSession session(params, layout, code, data, &clock);
    session.Record = &record;
    BenchHost host(session, clock);
    SimulatorPort classicChips(clock);
    SimulatedProgrammers simulated(classicChips, clock);
    UpdiVirtualChip& chip = *simulated.Updi().ChipFor(record.Name);
    chip.SetRules(UpdiDataSheetRules());
    ProgrammerEnvironment environment;
    environment.Simulated = &simulated;
    environment.SessionClock = &clock;
    environment.Baud = baud;
    const std::unique_ptr<Programmer> programmer =
        OpenProgrammer(ProgrammerKind::SerialUpdi, SerialUpdiSimulatedPortName, session, environment);
    ChipAccess& access = session.Chip();

    const MemoryInfo& flash = *record.Find(Memory::Code);
    std::vector<std::uint8_t> image(flash.Size);
    unsigned state = 1;
    for (auto& b : image) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);

    Job job;
    Outcome failed = Outcome::Done;
    const auto run = [&](const char* name, auto step) {
        Phase phase{name};
        const auto t0 = clock.NowMicroseconds();
        const auto out0 = chip.Counters().BytesFromHost, in0 = chip.Counters().BytesToHost;
        const Outcome outcome = step();
        if (outcome != Outcome::Done && failed == Outcome::Done) failed = outcome;
        phase.Seconds = (clock.NowMicroseconds() - t0) / 1e6;
        phase.FramesOut = chip.Counters().BytesFromHost - out0;
        phase.FramesIn = chip.Counters().BytesToHost - in0;
        job.Phases.push_back(phase);
        job.Total += phase.Seconds;
    };
    const auto write = [&] {
        return access.WriteMemory(host, Memory::Code, image.data(), static_cast<int>(image.size()), [] { return true; });
    };
    const auto verify = [&] { return access.VerifyMemory(host, Memory::Code, image.data(), static_cast<int>(image.size())); };
    if (oneStay) {
        run("start", [&] { return access.Begin(host); });
        run("erase", [&] { return access.Erase(host); });
        run("write", write);
        run("verify", verify);
        run("end", [&] {
            access.End(host);
            return Outcome::Done;
        });
    } else {
        code = image;
        const auto t0 = clock.NowMicroseconds();
        const auto out0 = chip.Counters().BytesFromHost, in0 = chip.Counters().BytesToHost;
        const CommandOutcome programmed = ProgramCommand(host);
        if (!programmed.Succeeded) failed = programmed.Code;
        const auto t1 = clock.NowMicroseconds();
        // The phases by the labels: up to "Program Device" the stay's start, the signature and
        // the erase; then the write; from "Verify Device" the verify and the stay's end.
        std::int64_t writeAt = t1, verifyAt = t1;
        for (const auto& [label, at] : host.Labels) {
            if (label == "Program Device") writeAt = at;
            if (label == "Verify Device") verifyAt = at;
        }
        job.Phases = {{"start, signature, erase", (writeAt - t0) / 1e6},
                      {"write", (verifyAt - writeAt) / 1e6},
                      {"verify, end", (t1 - verifyAt) / 1e6}};
        job.FramesOut = chip.Counters().BytesFromHost - out0;
        job.FramesIn = chip.Counters().BytesToHost - in0;
        job.Total = (t1 - t0) / 1e6;
        job.Stays = chip.Counters().Opens;
    }
    job.Ok = failed == Outcome::Done && chip.Flash() == image && !chip.IsOpen() && chip.Counters().Garbage == 0;
    return job;
}

}  // namespace

int main()
{
    const UpdiDeviceFileLoad load = LoadUpdiDeviceFile(std::string(PELORIX_SOURCE_DIR) + "/resources/DeviceUpdi.ini");
    for (const bool oneStay : {true, false}) {
        std::printf(oneStay ? "Whole flash written (after a chip erase) and verified in one stay, modelled time on the "
                              "virtual chip\n"
                            : "\nThe same by the Program command (signature, erase, write, verify; no blank check, no "
                              "EEPROM)\n");
        std::printf("%-11s %7s %9s %9s %7s  %s\n", "part", "baud", "time s", "floor s", "over", "where the time goes");
        for (const char* name : {"ATtiny1614", "ATmega4809", "AVR128DA28"}) {
            const DeviceRecord* record = Find(load.Records, name);
            if (!record) {
                std::printf("%s: not in the device file\n", name);
                return 1;
            }
            for (int baud : {115200, 230400, 460800}) {
                const Job job = RunJob(*record, baud, oneStay);
                if (!job.Ok) {
                    std::printf("%s at %d: failed\n", name, baud);
                    return 1;
                }
                // The floor: every data byte once each way at 12 bits a frame; the chip erase;
                // version 0's page writes, which the line waits for; version 2's word writes,
                // which overlap the line (the slower of the two counts).
                const UpdiChipFacts facts = *FindUpdiChip(name);
                const MemoryInfo& flash = *record->Find(Memory::Code);
                const double frame = 12.0 / baud;
                const double onLine = flash.Size * frame;
                const double pages = static_cast<double>(flash.Size / flash.PageSize);
                const double writeFloor = facts.NvmVersion == 0
                                              ? onLine + pages * facts.PageWriteUs / 1e6
                                              : std::max(onLine, flash.Size / 2 * facts.PageWriteUs / 1e6);
                const double floor = facts.ChipEraseUs / 1e6 + writeFloor + onLine;
                std::printf("%-11s %7d %9.3f %9.3f %6.1f%%  ", name, baud, job.Total, floor,
                            (job.Total / floor - 1) * 100);
                for (const Phase& p : job.Phases) {
                    std::printf("%s %.3f s", p.Name, p.Seconds);
                    if (p.FramesOut + p.FramesIn > 0)
                        std::printf(" (%llu+%llu frames)", static_cast<unsigned long long>(p.FramesOut),
                                    static_cast<unsigned long long>(p.FramesIn));
                    std::printf("  ");
                }
                if (job.FramesOut + job.FramesIn > 0)
                    std::printf("frames %llu+%llu  ", static_cast<unsigned long long>(job.FramesOut),
                                static_cast<unsigned long long>(job.FramesIn));
                std::printf("stays %llu\n", static_cast<unsigned long long>(job.Stays));
            }
        }
    }
    return 0;
}
