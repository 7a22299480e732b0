// Fuses and lock bits through the executable, against the simulated chip in a state file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/CliRun.h"

namespace {

// The names after the values: the bits the ATmega328P has programmed, low fuse first, bit 7
// first.
constexpr const char* Mega328PFactory = "low=62 high=D9 ext=FF CKDIV8 SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ1 BOOTSZ0\n";

TEST(CliFuses, WrittenFusesReadBackInLaterRuns) {
    CliScratch scratch;
    const CliResult before = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_EQ(before.Status, 0) << before.Err;
    // The factory settings of the ATmega328P.
    EXPECT_EQ(before.Out, Mega328PFactory);

    // Any subset; the texts are read as the fuse panel reads its boxes.
    const CliResult write = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "low=0xe2", "ext=-1"});
    EXPECT_EQ(write.Status, 0) << write.Err;
    EXPECT_EQ(write.Out, "low=E2 high=D9 ext=FF SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ1 BOOTSZ0\n");

    // The Arduino boot-loader setting: BOOTRST programmed, written and read back as given.
    const CliResult boot = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "high=DE"});
    EXPECT_EQ(boot.Status, 0) << boot.Err;
    EXPECT_EQ(boot.Out, "low=E2 high=DE ext=FF SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTRST\n");

    // SPIEN stays programmed whatever is asked, and the changed value is printed as written.
    const CliResult high = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "high=FF"});
    EXPECT_EQ(high.Status, 0) << high.Err;
    EXPECT_EQ(high.Out, "high=FF -> DF: changed so that the chip stays programmable\n"
                        "low=E2 high=DF ext=FF SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN\n");

    const CliResult after = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_EQ(after.Out, "low=E2 high=DF ext=FF SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN\n");
}

TEST(CliFuses, BitsByNameChangeTheValueGivenOrTheOneRead) {
    CliScratch scratch;
    struct Step {
        std::vector<std::string> Arguments;
        const char* Out;
    };
    const Step steps[] = {
        // On the value read (62): CKDIV8 unprogrammed, CKOUT programmed; options may follow.
        {{"fuse", "write", "-CKDIV8", "+CKOUT", "--no-signature"},
         "low=A2 high=D9 ext=FF CKOUT SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ1 BOOTSZ0\n"},
        // On the value given, names in any case after "+".
        {{"fuse", "write", "low=E2", "+ckdiv8", "-BOOTSZ1"},
         "low=62 high=DD ext=FF CKDIV8 SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ0\n"},
        // SPIEN cannot be unprogrammed by name either.
        {{"fuse", "write", "-SPIEN"},
         "high=FD -> DD: changed so that the chip stays programmable\n"
         "low=62 high=DD ext=FF CKDIV8 SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ0\n"},
    };
    for (const Step& step : steps) {
        const CliResult result = scratch.RunOnSimulator("ATmega328P", step.Arguments);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out, step.Out);
    }
}

// On the ATtiny13 SPIEN is bit 7 of the low fuse: FF there is written as 7F, and the chip keeps it.
TEST(CliFuses, TheAttiny13KeepsSerialProgrammingThroughItsLowFuse) {
    CliScratch scratch;
    const CliResult write = scratch.RunOnSimulator("ATtiny13", {"fuse", "write", "low=FF", "high=00"});
    EXPECT_EQ(write.Status, 0) << write.Err;
    EXPECT_TRUE(write.Out.starts_with("low=FF -> 7F: changed so that the chip stays programmable\n"
                                      "high=00 -> 09: changed so that the chip stays programmable\n"
                                      "low=7F high=09 "))
        << write.Out;
    EXPECT_TRUE(scratch.RunOnSimulator("ATtiny13", {"fuse", "read"}).Out.starts_with("low=7F high=09 "));
}

// The ATtiny13 has a low and a high fuse only: no third value is shown as if it were one, and
// a value for it is refused before anything reaches the chip.
TEST(CliFuses, AChipWithTwoFusesShowsAndTakesTwo) {
    CliScratch scratch;
    const CliResult read = scratch.RunOnSimulator("ATtiny13", {"fuse", "read"});
    EXPECT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(read.Out, "low=6A high=FF SPIEN CKDIV8 SUT0 CKSEL0\n");

    const CliResult write = scratch.RunOnSimulator("ATtiny13", {"fuse", "write", "low=6B", "ext=00"});
    EXPECT_EQ(write.Status, 2);
    EXPECT_EQ(write.Out, "");
    EXPECT_EQ(write.Err, "pelorix-cli: This device has no such fuse: ext\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"fuse", "read"}).Out, read.Out) << "a fuse was written";
}

TEST(CliFuses, ADeviceWithoutFuseBitsTakesValuesButNoNames) {
    CliScratch scratch;
    // A chip the fuse bits file does not know, modelled on its Device.ini record.
    scratch.WriteText("Device.ini", "[Mystery]\nSignature=$1E,$7F,$01\nReadSignature=$30\n");
    const CliResult read = scratch.RunOnSimulator("Mystery", {"fuse", "read"});
    EXPECT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(read.Out, "low=FF high=FF ext=FF\n");
    // The classic forcing of the high fuse, said as for any other guard.
    const CliResult high = scratch.RunOnSimulator("Mystery", {"fuse", "write", "high=DE"});
    EXPECT_EQ(high.Out, "high=DE -> DF: changed so that the chip stays programmable\nlow=FF high=DF ext=FF\n");
    const CliResult named = scratch.RunOnSimulator("Mystery", {"fuse", "write", "+CKDIV8"});
    EXPECT_EQ(named.Status, 2);
    EXPECT_EQ(named.Err, "pelorix-cli: No fuse bits by name are known for this device\n");
}

TEST(CliFuses, AWrongChipKeepsItsFuses) {
    CliScratch scratch;
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"fuse", "read"}).Out, Mega328PFactory);
    const CliResult wrong = scratch.RunOnSimulator("ATmega168", {"fuse", "write", "low=E2"});
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_EQ(wrong.Err, "pelorix-cli: Signature Error: the chip's signature is 1E 95 0F (ATmega328P)\n"
                         "pelorix-cli: pelorix-cli detect finds the device of the chip\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATmega328P", {"fuse", "read"}).Out, Mega328PFactory);
}

// A fuse that reads back other than the byte sent was not written: here the lock bits protect
// the fuses. The read-back is shown; the run fails.
TEST(CliFuses, AFuseThatDoesNotTakeItsValueFails) {
    CliScratch scratch;
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"lock", "1"}).Status, 0);
    const CliResult write = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "low=34", "high=FF"});
    EXPECT_EQ(write.Status, 1);
    // The guard keeps SPIEN programmed (FF is sent as DF); neither fuse takes its value.
    EXPECT_EQ(write.Out, "high=FF -> DF: changed so that the chip stays programmable\n"
                         "low=62 high=D9 ext=FF CKDIV8 SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ1 BOOTSZ0\n");
    EXPECT_EQ(write.Err, "pelorix-cli: Fuse Write Error: low high\n");
}

// Where the chip's fuse bits are not known every bit is compared, and the failure says that a bit
// the chip lacks may read 1.
TEST(CliFuses, AFailureOnAChipOfUnknownFuseBitsSaysThatMissingBitsReadOne) {
    CliScratch scratch;
    scratch.WriteText("Device.ini", "[Mystery]\nSignature=$1E,$7F,$01\nReadSignature=$30\nWriteLockBit=$AC,$E0\n");
    ASSERT_EQ(scratch.RunOnSimulator("Mystery", {"lock", "1"}).Status, 0);
    const CliResult write = scratch.RunOnSimulator("Mystery", {"fuse", "write", "low=34"});
    EXPECT_EQ(write.Status, 1);
    EXPECT_EQ(write.Out, "low=FF high=FF ext=FF\n");
    EXPECT_EQ(write.Err, "pelorix-cli: Fuse Write Error: low (bits that the chip does not have may read 1)\n");
}

// Without a FuseBits.ini that can be read beside the program, the fuse guard still knows the
// chip: RSTDISBL stays unprogrammed (59 would take the reset pin for good). A file that is there
// but cannot be read is said.
TEST(CliFuses, TheGuardHoldsWithoutAReadableFuseBitsFile) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "missing");
        CliScratch scratch;
        std::filesystem::remove(scratch.PathOf("FuseBits.ini"));
        if (pipe) {
            ASSERT_EQ(mkfifo(scratch.PathOf("FuseBits.ini").c_str(), 0600), 0);
        }
        const CliResult write = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "high=59"});
        EXPECT_EQ(write.Status, 0) << write.Err;
        EXPECT_EQ(write.Out, "high=59 -> D9: changed so that the chip stays programmable\n"
                             "low=62 high=D9 ext=FF CKDIV8 SUT0 CKSEL3 CKSEL2 CKSEL0 SPIEN BOOTSZ1 BOOTSZ0\n");
        const std::string told =
            pipe ? "pelorix-cli: FuseBits.ini cannot be read; the fuse bits built into the program are used. " +
                       scratch.PathOf("FuseBits.ini") + ": this is not a regular file\n"
                 : "";
        EXPECT_EQ(write.Err, told);
    }
}

// The AT90S parts: the AT90S4433's five fuse bits go in the instruction's second byte; the
// AT90S1200 has no serial fuse instruction, and nothing is sent to it.
TEST(CliFuses, TheClassicPartsTakeTheirOwnFuseFormsOrNone) {
    CliScratch scratch;
    const CliResult write = scratch.RunOnSimulator("AT90S4433", {"fuse", "write", "low=DA"});
    EXPECT_EQ(write.Status, 0) << write.Err;
    EXPECT_EQ(write.Out, "low=DA SPIEN CKSEL2 CKSEL0\n");
    EXPECT_EQ(scratch.RunOnSimulator("AT90S4433", {"fuse", "read"}).Out, "low=DA SPIEN CKSEL2 CKSEL0\n");

    const CliResult none = scratch.RunOnSimulator("AT90S1200", {"fuse", "write", "low=FF", "--no-signature"});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Err, "pelorix-cli: This device's fuses cannot be written: low\n");
    const CliResult read = scratch.RunOnSimulator("AT90S1200", {"fuse", "read"});
    EXPECT_EQ(read.Status, 1);
    EXPECT_EQ(read.Err, "pelorix-cli: This device's fuses cannot be read\n");
}

// Lock bits are read back and compared with the level asked for where the device can read
// them; lock bits are cleared only by a chip erase.
TEST(CliLock, LockBitsAreReadBackWhereTheDeviceCan) {
    CliScratch scratch;
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"lock", "1"}).Status, 0);
    const CliResult unlock = scratch.RunOnSimulator("ATtiny13", {"lock", "0"});
    EXPECT_EQ(unlock.Status, 1);
    EXPECT_EQ(unlock.Out, "");
    EXPECT_EQ(unlock.Err,
              "pelorix-cli: Lock Bits Error: the lock bits read back are not those of the level asked for: 0\n");
    const CliResult more = scratch.RunOnSimulator("ATtiny13", {"lock", "2"});
    EXPECT_EQ(more.Status, 0) << more.Err;
    EXPECT_EQ(more.Out, "Lock bits written: 2\n");

    // The AT90S2313 cannot report its lock bits: sent, and said to be unchecked.
    CliScratch classic;
    const CliResult unchecked = classic.RunOnSimulator("AT90S2313", {"lock", "1"});
    EXPECT_EQ(unchecked.Status, 0) << unchecked.Err;
    EXPECT_EQ(unchecked.Out, "Lock bits sent; the device cannot read them back, so they were not checked: 1\n");
}

// The ATtiny26's record defines no lock instruction: a program run that was asked to lock the
// chip and could not fails, after programming it.
TEST(CliLock, ProgramThatCannotLockFails) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(2048, 64, 0x05));
    const CliResult program = scratch.RunOnSimulator("ATtiny26", {"--lock", "2", "program", "code.hex"});
    EXPECT_EQ(program.Status, 1);
    EXPECT_EQ(program.Out, "");
    EXPECT_EQ(program.Err, "pelorix-cli: Lock Bits Error\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny26", {"verify", "code.hex"}).Status, 0);
}

// Lock level 2 forbids reading back, so a verify fails; a chip erase clears the lock bits.
TEST(CliLock, LockedChipFailsVerifyUntilErased) {
    CliScratch scratch;
    const auto code = PatternImage(1024, 64, 0x09);
    scratch.WriteHex("code.hex", code);

    const CliResult program = scratch.RunOnSimulator("ATtiny13", {"--lock", "2", "program", "code.hex"});
    EXPECT_EQ(program.Status, 0) << program.Err;
    EXPECT_EQ(program.Out, "Program End (fuses left as they were)\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"verify", "code.hex"}).Status, 1);

    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"erase"}).Status, 0);
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex"}).Status, 0);
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"verify", "code.hex"}).Status, 0);

    const CliResult lock = scratch.RunOnSimulator("ATtiny13", {"lock", "2"});
    EXPECT_EQ(lock.Status, 0) << lock.Err;
    EXPECT_EQ(lock.Out, "Lock bits written: 2\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"verify", "code.hex"}).Status, 1);
}

}  // namespace
