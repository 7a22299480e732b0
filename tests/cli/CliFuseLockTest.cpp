// Fuses and lock bits through the executable, against the simulated chip in a state file.
#include <gtest/gtest.h>

#include "tests/cli/CliRun.h"

namespace {

TEST(CliFuses, WrittenFusesReadBackInLaterRuns) {
    CliScratch scratch;
    const CliResult before = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_EQ(before.Status, 0) << before.Err;
    // The factory settings of the ATmega328P.
    EXPECT_EQ(before.Out, "low=62 high=D9 ext=FF\n");

    // Any subset; the texts are read as the fuse panel reads its boxes.
    const CliResult write = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "low=0xe2", "ext=-1"});
    EXPECT_EQ(write.Status, 0) << write.Err;
    EXPECT_EQ(write.Out, "low=E2 high=D9 ext=FF\n");

    // The link keeps SPIEN programmed and bit 0 of the high fuse unprogrammed whatever is asked.
    const CliResult high = scratch.RunOnSimulator("ATmega328P", {"fuse", "write", "high=FF"});
    EXPECT_EQ(high.Status, 0) << high.Err;
    EXPECT_EQ(high.Out, "low=E2 high=DF ext=FF\n");

    const CliResult after = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_EQ(after.Out, "low=E2 high=DF ext=FF\n");
}

TEST(CliFuses, AWrongChipKeepsItsFuses) {
    CliScratch scratch;
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"fuse", "read"}).Out, "low=62 high=D9 ext=FF\n");
    const CliResult wrong = scratch.RunOnSimulator("ATmega168", {"fuse", "write", "low=E2"});
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_EQ(wrong.Err, "pelorix-cli: Signature Error\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATmega328P", {"fuse", "read"}).Out, "low=62 high=D9 ext=FF\n");
}

// Lock level 2 forbids reading back, so a verify fails; a chip erase clears the lock bits.
TEST(CliLock, LockedChipFailsVerifyUntilErased) {
    CliScratch scratch;
    const auto code = PatternImage(1024, 64, 0x09);
    scratch.WriteHex("code.hex", code);

    const CliResult program = scratch.RunOnSimulator("ATtiny13", {"--lock", "2", "program", "code.hex"});
    EXPECT_EQ(program.Status, 0) << program.Err;
    EXPECT_EQ(program.Out, "Program End\n");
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
