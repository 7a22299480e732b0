// What the chip access says when it cannot reach the chip or the chip fails it: the outcome, the
// link's diagnosis and its words.
#include <gtest/gtest.h>

#include "UpdiFixture.h"
#include "commands/OutcomeText.h"

namespace {

void ExpectTold(const UpdiBench& bench, LinkTrouble trouble, const std::string& words)
{
    EXPECT_EQ(bench.Host.LastLinkDiagnosis.Trouble, trouble);
    EXPECT_NE(DiagnosisMessageFor(bench.Host).find(words), std::string::npos) << DiagnosisMessageFor(bench.Host);
    EXPECT_FALSE(bench.Host.Held);
    EXPECT_FALSE(bench.Host.InProgMode);
}

TEST(UpdiErrors, NoEchoIsTxAndRxNotJoinedOrTheWrongPort)
{
    UpdiBench bench("ATtiny1614");
    bench.Chip->SetTxRxJoined(false);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::NoEcho);
    ExpectTold(bench, LinkTrouble::UpdiNoEcho, "TX and RX are not joined");
    EXPECT_FALSE(bench.Chip->IsOpen());
}

TEST(UpdiErrors, TheBreaksBytesComingLateAreNoWrongEcho)
{
    UpdiBench bench("ATtiny1614");
    bench.Chip->SetBreakByteDelay(50);  // before the first echo
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::Done) << DiagnosisMessageFor(bench.Host);
    bench.Access->End(bench.Host);
}

TEST(UpdiErrors, AWrongEchoIsAWiringFault)
{
    UpdiBench bench("AVR128DA28");
    bench.Chip->SetEchoCorrupted(true);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::NoEcho);
    ExpectTold(bench, LinkTrouble::UpdiWrongEcho, "a wiring fault");
}

TEST(UpdiErrors, AnEchoWithoutAnAnswerIsThePinNotReached)
{
    UpdiBench bench("ATmega4809", DefaultUpdiBaud, SerialUpdiSimulatedNoChipPortName);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::NoEcho);
    ExpectTold(bench, LinkTrouble::UpdiNoAnswer, "the UPDI pin is not reached");
}

TEST(UpdiErrors, AFasterRateTheChipCannotTakeIsSaid)
{
    UpdiBench bench("ATtiny1614", 460800);
    bench.Chip->SetClockRaiseIgnored(true);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::NoEcho);
    ExpectTold(bench, LinkTrouble::UpdiFastBaudNotTaken, "choose a lower baud rate");
    // At the rate of the default clock the same chip answers.
    UpdiBench slower("ATtiny1614", 115200);
    slower.Chip->SetClockRaiseIgnored(true);
    EXPECT_EQ(slower.Access->Begin(slower.Host), Outcome::Done);
    slower.Access->End(slower.Host);
}

TEST(UpdiErrors, ARateAboveEveryUpdiClockIsRefusedUnsent)
{
    UpdiBench bench("ATtiny1614", 1000000);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::UsageError);
    EXPECT_EQ(bench.Chip->Counters().Opens, 0u);
}

TEST(UpdiErrors, AChipOfAnotherFamilyIsNotTheOneSelected)
{
    // The socket holds an AVR128DA28; the device selected is an ATtiny1614.
    UpdiBench bench("AVR128DA28");
    auto access = bench.AccessFor(ShippedUpdiRecord("ATtiny1614"), DefaultUpdiBaud);
    EXPECT_EQ(access->Begin(bench.Host), Outcome::SignatureMismatch);
    ExpectTold(bench, LinkTrouble::UpdiOtherChip, "it is not the chip selected");
    EXPECT_FALSE(bench.Chip->InNvmProgramming());
}

TEST(UpdiErrors, AChipOfTheSameFamilyShowsItsOwnSignature)
{
    UpdiBench bench("ATtiny814");
    auto access = bench.AccessFor(ShippedUpdiRecord("ATtiny1614"), DefaultUpdiBaud);
    const auto signature = access->ReadSignature(bench.Host);
    ASSERT_TRUE(signature.Ok());
    EXPECT_EQ(*signature, 0x22931Eu);
    EXPECT_NE(static_cast<std::int32_t>(*signature), access->Device().Signature);
}

TEST(UpdiErrors, AnNvmControllerThatStaysBusyIsSaid)
{
    UpdiBench bench("ATtiny1614");
    bench.Chip->SetNvmSlowdown(1000);
    const std::uint8_t value = 0x12;
    EXPECT_EQ(bench.Access->WriteFuse(bench.Host, 0, value), Outcome::ChipBusyTooLong);
    ExpectTold(bench, LinkTrouble::UpdiNvmBusy, "still busy");
}

TEST(UpdiErrors, AnNvmErrorIsSaid)
{
    for (const char* device : {"ATtiny1614", "AVR64DD32"}) {
        UpdiBench bench(device);
        ASSERT_EQ(bench.Access->Begin(bench.Host), Outcome::Done);
        bench.Chip->FailNextNvmOperation();
        const std::vector<std::uint8_t> data{1, 2, 3, 4};
        EXPECT_EQ(bench.Access->WriteMemory(bench.Host, Memory::Data, data.data(), 4, {}), Outcome::NvmFailed) << device;
        EXPECT_EQ(bench.Host.LastLinkDiagnosis.Trouble, LinkTrouble::UpdiNvmError);
        bench.Access->End(bench.Host);
        EXPECT_FALSE(bench.Chip->IsOpen());
    }
}

TEST(UpdiErrors, AnAdapterUnpluggedMidTransferIsALineFailure)
{
    UpdiBench bench("AVR128DA28");
    ASSERT_EQ(bench.Access->Begin(bench.Host), Outcome::Done);
    bench.Chip->FailAfter(40);
    std::vector<std::uint8_t> image(131072, 0x00);
    EXPECT_EQ(bench.Access->WriteMemory(bench.Host, Memory::Code, image.data(), 131072, {}), Outcome::LineFailed);
    EXPECT_EQ(bench.Host.LastLinkDiagnosis.Trouble, LinkTrouble::LineFailed);
    bench.Access->End(bench.Host);
    EXPECT_FALSE(bench.Chip->IsOpen());
    EXPECT_FALSE(bench.Host.Held);
}

TEST(UpdiErrors, APortThatDoesNotOpenIsSaidAsForEveryPort)
{
    UpdiBench bench("ATtiny1614");
    bench.Chip->RefuseOpen(true);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::PortBusy);
    EXPECT_EQ(bench.Host.LastLinkDiagnosis.Trouble, LinkTrouble::PortNotOpened);
    EXPECT_EQ(bench.Host.LastLinkDiagnosis.OpenFailure, PortOpenFailure::InUse);
}

TEST(UpdiErrors, AnAvrEaPartIsListedAndRefusedInWordsWithNothingSent)
{
    UpdiBench bench("AVR64EA48");
    EXPECT_FALSE(bench.Access->Can().ReadSignature);
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::NotSupported);
    ExpectTold(bench, LinkTrouble::UpdiNvmNotSupported, "AVR EA");
    EXPECT_EQ(bench.Chip->Counters().Opens, 0u);
}

TEST(UpdiErrors, AStopRequestSendsNothing)
{
    UpdiBench bench("ATtiny1614");
    bench.Session.RequestStop();
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::Stopped);
    EXPECT_EQ(bench.Access->Erase(bench.Host), Outcome::Stopped);
    EXPECT_EQ(bench.Chip->Counters().Opens, 0u);
}

}  // namespace
