// program, verify and read with the toolchain's own files: AVR ELF programs, S-records and raw
// binary, against the simulated chip.
#include <gtest/gtest.h>

#include <filesystem>

#include "hexfile/BinaryFile.h"
#include "hexfile/HexFile.h"
#include "hexfile/SRecordFile.h"
#include "tests/cli/CliRun.h"

namespace {

std::filesystem::path ElfFixture(const std::string& name) {
    return std::filesystem::path(PELORIX_SOURCE_DIR) / "tests" / "hexfile" / "fixtures" / "elf" / name;
}

// The memory image avr-objcopy split out of the firmware ELF.
std::vector<std::uint8_t> ObjcopySplit(const std::string& hexName, int length) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(length), 0xFF);
    EXPECT_TRUE(ReadHexFile(ElfFixture(hexName).string(), image.data(), length).Ok()) << hexName;
    return image;
}

constexpr int Flash = 32768;   // ATmega328P, which the firmware is built for
constexpr int Eeprom = 1024;

TEST(CliElf, ProgramWritesCodeAndEepromOfTheProgramAndVerifyAgreesWithIt) {
    CliScratch scratch;
    std::filesystem::copy_file(ElfFixture("firmware.elf"), scratch.PathOf("firmware.elf"));

    const CliResult program = scratch.RunOnSimulator("ATmega328P", {"program", "firmware.elf"});
    ASSERT_EQ(program.Status, 0) << program.Err;
    EXPECT_EQ(program.Out, "Program End (fuses left as they were)\n");

    const CliResult verify = scratch.RunOnSimulator("ATmega328P", {"verify", "firmware.elf"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
    EXPECT_EQ(verify.Out, "Verify OK\n");

    const CliResult read = scratch.RunOnSimulator("ATmega328P", {"read", "back.hex", "back.eep"});
    ASSERT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(scratch.ReadHex("back.hex", Flash), ObjcopySplit("firmware-code.hex", Flash));
    EXPECT_EQ(scratch.ReadHex("back.eep", Eeprom), ObjcopySplit("firmware-eeprom.hex", Eeprom));
}

// The signature a program was built for is the selected device's or nothing is written: an
// ATmega328 (1E 95 14) has the ATmega328P's sizes, so only the signature tells them apart.
TEST(CliElf, ProgramBuiltForAnotherDeviceFailsBeforeTheChipIsTouched) {
    CliScratch scratch;
    std::filesystem::copy_file(ElfFixture("firmware.elf"), scratch.PathOf("firmware.elf"));
    const auto before = PatternImage(Flash, 512, 0x33);
    scratch.WriteHex("before.hex", before);
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328", {"program", "before.hex"}).Status, 0);

    for (const char* command : {"program", "verify"}) {
        SCOPED_TRACE(command);
        const CliResult refused = scratch.RunOnSimulator("ATmega328", {command, "firmware.elf"});
        EXPECT_EQ(refused.Status, 1);
        EXPECT_NE(refused.Err.find("built for another device"), std::string::npos) << refused.Err;
        EXPECT_NE(refused.Err.find("1E 95 0F"), std::string::npos) << refused.Err;
        EXPECT_EQ(refused.Out, "");
    }
    const CliResult verify = scratch.RunOnSimulator("ATmega328", {"verify", "before.hex"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
}

TEST(CliElf, FilesThatAreNoAvrProgramAreRefusedWithTheirReason) {
    CliScratch scratch;
    const struct {
        const char* File;
        const char* Reason;
    } cases[] = {
        {"not-avr.elf", "not a program for the AVR"},
        {"avr-64bit.elf", "64-bit"},
        {"no-contents.elf", "nothing to load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::filesystem::copy_file(ElfFixture(c.File), scratch.PathOf(c.File));
        const CliResult result = scratch.RunOnSimulator("ATmega328P", {"program", c.File});
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Err.find(c.Reason), std::string::npos) << result.Err;
    }
}

// Fuses or a signature alone, as avr-objcopy -j .fuse leaves a program, would have the chip
// erased and "Program End" said: the file is refused before the chip is touched.
TEST(CliElf, ProgramOfAFileThatHoldsNoCodeIsRefusedAndTheChipKept) {
    CliScratch scratch;
    const auto before = PatternImage(Flash, 512, 0x44);
    scratch.WriteHex("before.hex", before);
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"program", "before.hex"}).Status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"program", "fuse-only.elf"}, {"program", "signature-only.elf"}, {"program", "--fuses-from-file", "fuse-only.elf"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        if (!std::filesystem::exists(scratch.PathOf(command.back())))
            std::filesystem::copy_file(ElfFixture(command.back()), scratch.PathOf(command.back()));
        const CliResult refused = scratch.RunOnSimulator("ATmega328P", command);
        EXPECT_EQ(refused.Status, 1);
        EXPECT_NE(refused.Err.find(command.back() + ": the file holds no code"), std::string::npos) << refused.Err;
        EXPECT_EQ(refused.Out, "");
    }
    const CliResult verify = scratch.RunOnSimulator("ATmega328P", {"verify", "before.hex"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
}

// read writes each file in the format its name says; program and verify take each of them back
// by what it holds.
TEST(CliFormats, ReadSavesByNameAndEachFileProgramsAndVerifies) {
    CliScratch scratch;
    const auto code = PatternImage(Flash, 900, 0x5A);
    const auto data = PatternImage(Eeprom, 300, 0x07);
    scratch.WriteHex("code.hex", code);
    scratch.WriteHex("data.eep", data);
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"program", "code.hex", "data.eep"}).Status, 0);

    const struct {
        const char* Code;
        const char* Data;
    } names[] = {{"back.srec", "back-eeprom.s19"}, {"back.s28", "back-eeprom.s37"}, {"back.bin", "back-eeprom.bin"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.Code);
        const CliResult read = scratch.RunOnSimulator("ATmega328P", {"read", n.Code, n.Data});
        ASSERT_EQ(read.Status, 0) << read.Err;

        std::vector<std::uint8_t> codeBack(Flash, 0xFF);
        std::vector<std::uint8_t> dataBack(Eeprom, 0xFF);
        const bool binary = std::string(n.Code).ends_with(".bin");
        const HexReadResult codeResult = binary ? ReadBinaryFile(scratch.PathOf(n.Code), codeBack.data(), Flash)
                                                : ReadSRecordFile(scratch.PathOf(n.Code), codeBack.data(), Flash);
        const HexReadResult dataResult = binary ? ReadBinaryFile(scratch.PathOf(n.Data), dataBack.data(), Eeprom)
                                                : ReadSRecordFile(scratch.PathOf(n.Data), dataBack.data(), Eeprom);
        EXPECT_TRUE(codeResult.Ok());
        EXPECT_TRUE(dataResult.Ok());
        EXPECT_EQ(codeBack, code);
        EXPECT_EQ(dataBack, data);

        const CliResult verify = scratch.RunOnSimulator("ATmega328P", {"verify", n.Code, n.Data});
        EXPECT_EQ(verify.Status, 0) << verify.Err;
        EXPECT_EQ(verify.Out, "Verify OK\n");
    }
}

TEST(CliFormats, BinaryAtAnOffsetLandsThere) {
    CliScratch scratch;
    scratch.WriteText("boot.bin", std::string("\x0c\x94\x34\x12\xAA\x55", 6));
    const CliResult program = scratch.RunOnSimulator("ATmega328P", {"program", "--offset", "0x7E00", "boot.bin"});
    ASSERT_EQ(program.Status, 0) << program.Err;
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"read", "back.hex"}).Status, 0);
    std::vector<std::uint8_t> expected(Flash, 0xFF);
    const std::uint8_t boot[] = {0x0c, 0x94, 0x34, 0x12, 0xAA, 0x55};
    std::copy(std::begin(boot), std::end(boot), expected.begin() + 0x7E00);
    EXPECT_EQ(scratch.ReadHex("back.hex", Flash), expected);

    // Placed past the end of the chip's memory, it is not programmed at all.
    const CliResult beyond = scratch.RunOnSimulator("ATmega328P", {"verify", "--offset=32766", "boot.bin"});
    EXPECT_EQ(beyond.Status, 1);
    EXPECT_NE(beyond.Err.find("beyond the device's code memory"), std::string::npos) << beyond.Err;
}

TEST(CliFormats, MistakesAreUsageErrors) {
    CliScratch scratch;
    scratch.WriteText("boot.bin", "x");
    scratch.WriteHex("code.hex", PatternImage(Flash, 16, 0x01));
    const struct {
        std::vector<std::string> Arguments;
        const char* Said;
    } cases[] = {
        {{"program", "--offset", "12k", "boot.bin"}, "is not a number"},
        {{"program", "--offset", "0x", "boot.bin"}, "is not a number"},
        {{"read", "--offset", "16", "back.bin"}, "--offset applies to program and verify only"},
        {{"read", "back.elf"}, "An ELF file cannot be written"},
        {{"program", "--offset", "16", "code.hex"}, "--offset applies to a binary (.bin) code file only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments[0] + " " + c.Arguments[1]);
        const CliResult result = scratch.RunOnSimulator("ATmega328P", c.Arguments);
        EXPECT_EQ(result.Status, 2);
        EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.PathOf("back.elf")));
}

}  // namespace

namespace {

// The fuses and lock byte of an ELF program are written only when asked for, after the
// memories, as fuse write and lock write them.
TEST(CliElfFuses, WrittenOnlyWithFusesFromFileAndThenReadBack) {
    CliScratch scratch;
    std::filesystem::copy_file(ElfFixture("firmware.elf"), scratch.PathOf("firmware.elf"));

    const CliResult without = scratch.RunOnSimulator("ATmega328P", {"program", "firmware.elf"});
    ASSERT_EQ(without.Status, 0) << without.Err;
    EXPECT_NE(without.Err.find("fuses and lock byte were not written"), std::string::npos) << without.Err;
    const CliResult factory = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    ASSERT_EQ(factory.Status, 0) << factory.Err;
    EXPECT_NE(factory.Out.rfind("low=E2 high=D9 ext=FD", 0), 0u) << factory.Out;

    const CliResult with = scratch.RunOnSimulator("ATmega328P", {"program", "--fuses-from-file", "firmware.elf"});
    ASSERT_EQ(with.Status, 0) << with.Err;
    // "Program End" comes last, once it can say which fuses were written.
    EXPECT_EQ(with.Out.rfind("low=E2 high=D9 ext=FD ", 0), 0u) << with.Out;
    const std::string end = "\nLock bits written: 2\nProgram End (fuses written: low=E2 high=D9 ext=FD)\n";
    ASSERT_GE(with.Out.size(), end.size());
    EXPECT_EQ(with.Out.substr(with.Out.size() - end.size()), end) << with.Out;

    const CliResult after = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_EQ(after.Out.rfind("low=E2 high=D9 ext=FD", 0), 0u) << after.Out;
}

TEST(CliElfFuses, TheGuardKeepsTheChipProgrammable) {
    CliScratch scratch;
    std::filesystem::copy_file(ElfFixture("no-spien.elf"), scratch.PathOf("no-spien.elf"));
    const CliResult result = scratch.RunOnSimulator("ATmega328P", {"program", "--fuses-from-file", "no-spien.elf"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("high=F9 -> D9: changed so that the chip stays programmable"), std::string::npos)
        << result.Out;
    const CliResult after = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_EQ(after.Out.rfind("low=E2 high=D9 ext=FD", 0), 0u) << after.Out;
}

// What cannot be done as the file asks is refused before the chip's memory is touched.
TEST(CliElfFuses, RequestsThatCannotBeKeptLeaveTheChipAlone) {
    CliScratch scratch;
    for (const char* file : {"boot-locked.elf", "firmware.elf"})
        std::filesystem::copy_file(ElfFixture(file), scratch.PathOf(file));
    scratch.WriteHex("code.hex", PatternImage(Flash, 300, 0x44));
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"program", "code.hex"}).Status, 0);

    const struct {
        std::vector<std::string> Arguments;
        int Status;
        const char* Said;
    } cases[] = {
        {{"program", "--fuses-from-file", "boot-locked.elf"}, 1, "none of the three lock levels writes (EF)"},
        {{"program", "--fuses-from-file", "code.hex"}, 2, "no ELF program with fuses or a lock byte"},
        {{"program", "--fuses-from-file", "--lock", "1", "firmware.elf"}, 2, "both ask for the lock bits"},
        {{"verify", "--fuses-from-file", "firmware.elf"}, 2, "applies to program only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        const CliResult result = scratch.RunOnSimulator("ATmega328P", c.Arguments);
        EXPECT_EQ(result.Status, c.Status);
        EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
    }
    const CliResult verify = scratch.RunOnSimulator("ATmega328P", {"verify", "code.hex"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
    const CliResult fuses = scratch.RunOnSimulator("ATmega328P", {"fuse", "read"});
    EXPECT_NE(fuses.Out.rfind("low=E2", 0), 0u) << fuses.Out;
}

}  // namespace

namespace {

// With -d auto the files are loaded only once the chip has told which device it is: the ELF's
// EEPROM bytes, fuses and lock level are still taken, and its signature still checked.
TEST(CliElfDetected, TheDetectedDeviceTakesTheWholeProgram) {
    CliScratch scratch;
    std::filesystem::copy_file(ElfFixture("firmware.elf"), scratch.PathOf("firmware.elf"));

    ASSERT_EQ(scratch.RunOnSimulator("ATmega328", {"erase"}).Status, 0);
    const CliResult refused = scratch.RunOnSimulator("auto", {"program", "firmware.elf"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("built for another device"), std::string::npos) << refused.Err;

    std::filesystem::remove(scratch.Dir() / "chip.state");
    ASSERT_EQ(scratch.RunOnSimulator("ATmega328P", {"erase"}).Status, 0);
    const CliResult program = scratch.RunOnSimulator("auto", {"program", "firmware.elf"});
    ASSERT_EQ(program.Status, 0) << program.Err;
    const CliResult read = scratch.RunOnSimulator("ATmega328P", {"read", "back.hex", "back.eep"});
    ASSERT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(scratch.ReadHex("back.hex", Flash), ObjcopySplit("firmware-code.hex", Flash));
    EXPECT_EQ(scratch.ReadHex("back.eep", Eeprom), ObjcopySplit("firmware-eeprom.hex", Eeprom));

    const CliResult fuses = scratch.RunOnSimulator("auto", {"program", "--fuses-from-file", "firmware.elf"});
    ASSERT_EQ(fuses.Status, 0) << fuses.Err;
    EXPECT_NE(fuses.Out.find("low=E2 high=D9 ext=FD"), std::string::npos) << fuses.Out;
    EXPECT_NE(fuses.Out.find("Lock bits written: 2"), std::string::npos) << fuses.Out;
}

}  // namespace
