// The outcomes the link gives: a line diagnosis as an outcome (an FTDI adapter's reasons through
// the shared port reasons), and each transfer, the chip erase and the lock bits telling why they
// did not get done, with the link closed whatever it was.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "chip/LinkDiagnosis.h"
#include "commands/MemoryRoutines.h"
#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

TEST(LinkDiagnosisOutcome, EachTroubleAndReasonHasItsOutcome) {
    const struct {
        LinkDiagnosis Diagnosis;
        Outcome Expected;
    } cases[] = {
        {{}, Outcome::Done},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort}, Outcome::PortMissing},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::PermissionDenied}, Outcome::PermissionDenied},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::InUse}, Outcome::PortBusy},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::Other}, Outcome::PortNotOpened},
        // An FTDI adapter's own reasons come through the shared ones its backend maps them to;
        // only its USB failure keeps an outcome of its own.
        {{LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort, FtdiOpenFailure::NotFound}, Outcome::PortMissing},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::PermissionDenied, FtdiOpenFailure::NotPermitted},
         Outcome::PermissionDenied},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::InUse, FtdiOpenFailure::Busy}, Outcome::PortBusy},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::Other, FtdiOpenFailure::NoBitBang}, Outcome::PortNotOpened},
        {{LinkTrouble::PortNotOpened, PortOpenFailure::Other, FtdiOpenFailure::UsbError}, Outcome::UsbError},
        {{LinkTrouble::MisoAlwaysHigh}, Outcome::NoEcho},
        {{LinkTrouble::MisoAlwaysLow}, Outcome::NoEcho},
        {{LinkTrouble::NoEcho}, Outcome::NoEcho},
        {{LinkTrouble::LineFailed}, Outcome::LineFailed},
        // A line that failed at once after opening: a line failure, whatever reset did.
        {{LinkTrouble::LineFailed, PortOpenFailure::None, FtdiOpenFailure::None, true}, Outcome::LineFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutcomeOf(c.Diagnosis), c.Expected) << static_cast<int>(c.Diagnosis.Trouble) << " "
                                                      << static_cast<int>(c.Diagnosis.OpenFailure) << " "
                                                      << static_cast<int>(c.Diagnosis.AdapterFailure);
}

struct OutcomeCase {
    const char* What;
    std::function<void(FakeLine&, FakeHost&)> Arrange;
    std::function<Outcome(FakeHost&)> Run;
    Outcome Expected;
    bool Sends = true;  // false: nothing may reach the line
};

// The chip behind the fake line holds 0x00 everywhere.
std::vector<std::uint8_t> Image(std::uint8_t value = 0x00) { return std::vector<std::uint8_t>(1024, value); }

Outcome ReadCode(FakeHost& host) {
    std::vector<std::uint8_t> image = Image();
    return ReadMemory(host, Memory::Code, image.data(), 1024);
}
Outcome WriteCode(FakeHost& host) {
    const std::vector<std::uint8_t> image = Image(0x12);
    return WriteMemory(host, Memory::Code, image.data(), 1024);
}
Outcome VerifyCode(FakeHost& host, std::uint8_t value) {
    const std::vector<std::uint8_t> image = Image(value);
    return VerifyMemory(host, Memory::Code, image.data(), 1024);
}

// Fast transfers on a chip that polls, and whose poll always answers busy.
void StaysBusy(FakeLine& line, FakeHost& host) {
    host.Settings.FastTransfers = true;
    DeviceParams.Polling = 0xF0;
    line.Answer = [](const Instruction& i) -> std::uint8_t { return i[0] == 0xF0 ? 0x01 : 0x00; };
}

const OutcomeCase OutcomeCases[] = {
    {"a read", [](FakeLine&, FakeHost&) {}, ReadCode, Outcome::Done},
    {"a write", [](FakeLine&, FakeHost&) {}, WriteCode, Outcome::Done},
    {"a verify of equal bytes", [](FakeLine&, FakeHost&) {}, [](FakeHost& h) { return VerifyCode(h, 0x00); },
     Outcome::Done},
    {"a verify of a byte that differs", [](FakeLine&, FakeHost&) {}, [](FakeHost& h) { return VerifyCode(h, 0x01); },
     Outcome::VerifyMismatch},
    {"a blank check of a chip holding 0x00", [](FakeLine&, FakeHost&) {},
     [](FakeHost& h) { return VerifyMemory(h, Memory::Data, nullptr, 64); }, Outcome::VerifyMismatch},
    {"an erase", [](FakeLine&, FakeHost&) {}, EraseChipOutcome, Outcome::Done},
    {"lock level 1", [](FakeLine&, FakeHost&) {}, [](FakeHost& h) { return WriteLockBitsOutcome(h, 1); }, Outcome::Done},

    {"a read without a read instruction", [](FakeLine&, FakeHost&) { DeviceParams.ReadProgram = 0; }, ReadCode,
     Outcome::NotSupported, false},
    {"an EEPROM verify without an EEPROM read instruction", [](FakeLine&, FakeHost&) { DeviceParams.ReadEEPROM = 0; },
     [](FakeHost& h) { return VerifyMemory(h, Memory::Data, nullptr, 64); }, Outcome::NotSupported, false},
    {"a write without a write instruction", [](FakeLine&, FakeHost&) { DeviceParams.WriteProgram = 0; }, WriteCode,
     Outcome::NotSupported, false},
    {"an erase without an erase instruction", [](FakeLine&, FakeHost&) { DeviceParams.ChipErase = 0; }, EraseChipOutcome,
     Outcome::NotSupported, false},
    {"lock bits without a lock instruction", [](FakeLine&, FakeHost&) { DeviceParams.WriteLockBit = 0; },
     [](FakeHost& h) { return WriteLockBitsOutcome(h, 1); }, Outcome::NotSupported, false},
    {"a lock level the protect list lacks", [](FakeLine&, FakeHost&) {},
     [](FakeHost& h) { return WriteLockBitsOutcome(h, 3); }, Outcome::NotSupported, false},

    {"a port that does not open", [](FakeLine& line, FakeHost&) { line.RefuseOpen = true; }, WriteCode,
     Outcome::PortNotOpened, false},
    {"MISO always 1", [](FakeLine& line, FakeHost&) { line.StuckCts = true; },
     [](FakeHost& h) { return VerifyCode(h, 0x00); }, Outcome::NoEcho},
    {"a chip that never echoes", [](FakeLine& line, FakeHost&) { line.EchoFromSend = 0; }, EraseChipOutcome,
     Outcome::NoEcho},
    {"a line that dies in the middle of a read", [](FakeLine& line, FakeHost&) { line.FailAfterOps = 3000; }, ReadCode,
     Outcome::LineFailed},
    {"a line that dies in the middle of a write", [](FakeLine& line, FakeHost&) { line.FailAfterOps = 3000; }, WriteCode,
     Outcome::LineFailed},

    {"a stop asked for before the start", [](FakeLine&, FakeHost& host) { host.Stop = [] { return true; }; }, ReadCode,
     Outcome::Stopped, false},
    {"a stop asked for in the middle of a write",
     [](FakeLine&, FakeHost& host) {
         host.Stop = [&host] { return host.ProcessedAt.size() >= 10; };
     },
     WriteCode, Outcome::Stopped},

    {"a code write to a chip that stays busy", StaysBusy, WriteCode, Outcome::ChipBusyTooLong},
    {"an erase of a chip that stays busy", StaysBusy, EraseChipOutcome, Outcome::ChipBusyTooLong},
    {"lock bits to a chip that stays busy", StaysBusy, [](FakeHost& h) { return WriteLockBitsOutcome(h, 2); },
     Outcome::ChipBusyTooLong},
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.What; }

class TransferOutcomes : public LinkTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(TransferOutcomes, EachRoutineTellsWhyWithTheLinkClosed) {
    const OutcomeCase& c = GetParam();
    DeviceParams.CodePageSize = 32;
    Host.Settings.ChipErase = false;
    c.Arrange(Line, Host);
    EXPECT_EQ(c.Run(Host), c.Expected);
    EXPECT_EQ(Line.Instructions.empty(), !c.Sends);
    EXPECT_FALSE(Line.IsOpen());
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_FALSE(Host.InProgMode);
}

INSTANTIATE_TEST_SUITE_P(Link, TransferOutcomes, ::testing::ValuesIn(OutcomeCases));

// The count and bool forms stay what they were: a memory the device cannot read shows no
// difference to a verify, and every other outcome but Done is a failure.
using TransferForms = LinkTest;

TEST_F(TransferForms, FollowTheOutcome) {
    std::vector<std::uint8_t> image = Image();
    EXPECT_EQ(ReadCodeMemory(Host, image.data(), 1024), 1024);
    EXPECT_TRUE(VerifyCodeMemory(Host, image.data(), 1024));
    image[5] = 0x01;
    EXPECT_FALSE(VerifyCodeMemory(Host, image.data(), 1024));
    DeviceParams.ReadProgram = 0;
    EXPECT_EQ(VerifyMemory(Host, Memory::Code, image.data(), 1024), Outcome::NotSupported);
    EXPECT_TRUE(VerifyCodeMemory(Host, image.data(), 1024));
    EXPECT_EQ(ReadCodeMemory(Host, image.data(), 1024), 0);
    Line.RefuseOpen = true;
    EXPECT_EQ(WriteDataMemory(Host, image.data(), 64), 0);
    EXPECT_FALSE(EraseChip(Host));
    EXPECT_FALSE(WriteLockBits(Host, 0));
}

}  // namespace
