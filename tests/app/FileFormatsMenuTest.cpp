// The File menu with the toolchain's own files: an ELF program fills the code and EEPROM views,
// the fuse boxes and the lock level; S-records and binary files are loaded and saved.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <QTest>

#include "WindowFixture.h"
#include "app/FileFilters.h"
#include "app/MainStatusBar.h"
#include "device/MemoryImages.h"
#include "hexfile/HexFile.h"

namespace {

using FileFormatsMenuTest = WindowFixture;

std::string ElfFixture(const std::string& name) {
    return std::string(PELORIX_SOURCE_DIR) + "/tests/hexfile/fixtures/elf/" + name;
}

// The memory image avr-objcopy split out of the firmware ELF, length bytes.
std::vector<std::uint8_t> ObjcopySplit(const std::string& hexName, std::size_t length) {
    std::vector<std::uint8_t> image(length, 0xFF);
    EXPECT_TRUE(ReadHexFile(ElfFixture(hexName), image.data(), static_cast<int>(length)).Ok()) << hexName;
    return image;
}

TEST_F(FileFormatsMenuTest, AnElfProgramFillsBothViewsTheFuseBoxesAndTheLockLevel) {
    StartWindow(true);
    ChooseDevice("ATmega328P");
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    ChosenFile = ElfFixture("firmware.elf");

    Form->mnCodeLoad->trigger();
    EXPECT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(CodeBuffer, ObjcopySplit("firmware-code.hex", CodeBuffer.size()));
    EXPECT_EQ(DataBuffer, ObjcopySplit("firmware-eeprom.hex", DataBuffer.size()));
    EXPECT_TRUE(Form->DMemo->toPlainText().startsWith("0000: C0 FF EE 00 12 34 56 78 - FF"));
    EXPECT_EQ(Config->edLFuse->text(), "E2");
    EXPECT_EQ(Config->edHFuse->text(), "D9");
    EXPECT_EQ(Config->edEFuse->text(), "FD");
    EXPECT_EQ(Config->cbProtect->currentIndex(), 2);

    // As if typed: Program asks before it writes them (answered No here).
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Questions, std::vector<std::string>{"Write these fuse values to the chip?\nLow fuse: E2\n"
                                                           "High fuse: D9\nExtended fuse: FD"});
}

// The fuses and lock level an ELF program gives are said at load (in the status bar, which does
// not stop the loop of edit, build, program), and the question names the file where the byte
// written is not the file's.
TEST_F(FileFormatsMenuTest, FusesFromAProgramAreSaidAtLoadAndNamedInTheQuestion) {
    StartWindow(true);
    ChooseDevice("ATmega328P");
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    ChosenFile = ElfFixture("firmware.elf");
    Form->mnCodeLoad->trigger();
    EXPECT_EQ(Form->StatusBar->Note(), "The fuse boxes and the lock level were taken from firmware.elf; Program asks "
                                       "before it writes the fuses.");
    EXPECT_EQ(Config->FuseSource(1), "firmware.elf");
    // A high fuse that would shut serial programming out (SPIEN unprogrammed) is sent guarded.
    Config->SetFuseFromFile(1, "F9", "firmware.elf");
    Form->ProgBtn->click();
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_NE(Recorder.Questions[0].find("High fuse: D9 (from firmware.elf: F9)"), std::string::npos)
        << Recorder.Questions[0];
    // Typed over, the value is the user's.
    QTest::keyClicks(Config->edHFuse, "F");
    EXPECT_EQ(Config->FuseSource(1), "");
    Config->edHFuse->setText("F9");
    Recorder.Questions.clear();
    Form->ProgBtn->click();
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_NE(Recorder.Questions[0].find("High fuse: D9 (typed F9)"), std::string::npos) << Recorder.Questions[0];
}

// The program is loaded all the same; what the file asks for in vain is said at once.
TEST_F(FileFormatsMenuTest, WhatAProgramAsksForInVainIsSaidAtLoad) {
    const struct {
        const char* Device;
        const char* File;
        const char* Message;
    } cases[] = {
        // The ATmega328 has the ATmega328P's sizes but not its signature.
        {"ATmega328", "firmware.elf",
         "The ELF program was built for another device: its signature is not the selected device's"},
        {"ATmega328P", "boot-locked.elf",
         "The program's lock byte asks for lock bits that none of the three lock levels writes"},
    };
    StartWindow(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        ChooseDevice(c.Device);
        Config->cbProtect->setCurrentIndex(0);
        Recorder.Messages.clear();
        ChosenFile = ElfFixture(c.File);
        Form->mnCodeLoad->trigger();
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{c.Message});
        EXPECT_EQ(CodeBuffer, ObjcopySplit("firmware-code.hex", CodeBuffer.size()));
        EXPECT_EQ(Config->cbProtect->currentIndex(), std::string(c.File) == "firmware.elf" ? 2 : 0);
    }
}

// Nothing the user had is lost: the images and the fuse boxes stay as they were.
TEST_F(FileFormatsMenuTest, ARefusedElfSaysWhyAndLeavesTheImagesAsTheyWere) {
    StartWindow(true);
    ChooseDevice("ATmega328P");
    const struct {
        const char* File;
        const char* Message;
    } cases[] = {
        {"not-avr.elf", "The ELF file is not a program for the AVR."},
        {"avr-64bit.elf", "The ELF file is a 64-bit file; AVR programs are 32-bit ELF files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        Recorder.Messages.clear();
        std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x11);
        std::fill(DataBuffer.begin(), DataBuffer.end(), 0x22);
        Config->edLFuse->setText("E2");
        ChosenFile = ElfFixture(c.File);
        Form->mnCodeLoad->trigger();
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{c.Message});
        EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(CodeBuffer.size(), 0x11));
        EXPECT_EQ(DataBuffer, std::vector<std::uint8_t>(DataBuffer.size(), 0x22));
        EXPECT_EQ(Config->edLFuse->text(), "E2");
    }
}

// Fuses or a signature alone, as avr-objcopy -j .fuse leaves a program: Program would only erase
// the chip. The file is refused whole, and the images and fuse boxes the user had are kept.
TEST_F(FileFormatsMenuTest, AnElfThatHoldsNoCodeIsRefusedAndTheImagesAreKept) {
    StartWindow(true);
    ChooseDevice("ATmega328P");
    for (const char* file : {"fuse-only.elf", "signature-only.elf"}) {
        SCOPED_TRACE(file);
        Recorder.Messages.clear();
        std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x11);
        std::fill(DataBuffer.begin(), DataBuffer.end(), 0x22);
        Config->edLFuse->setText("FF");
        ChosenFile = ElfFixture(file);
        Form->mnCodeLoad->trigger();
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{ElfFixture(file) + ": the file holds no code"});
        EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(CodeBuffer.size(), 0x11));
        EXPECT_EQ(DataBuffer, std::vector<std::uint8_t>(DataBuffer.size(), 0x22));
        EXPECT_EQ(Config->edLFuse->text(), "FF");
    }
}

// The EEPROM load takes only the program's EEPROM bytes.
TEST_F(FileFormatsMenuTest, TheEepromLoadTakesOnlyTheEepromOfAnElf) {
    StartWindow(true);
    ChooseDevice("ATmega328P");
    std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x11);
    ChosenFile = ElfFixture("firmware.elf");
    Form->LoadEEPROMData1->trigger();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(DataBuffer, ObjcopySplit("firmware-eeprom.hex", DataBuffer.size()));
    EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(CodeBuffer.size(), 0x11));
    EXPECT_TRUE(Config->edLFuse->text().isEmpty());
    EXPECT_EQ(Config->cbProtect->currentIndex(), 0);
}

// Saved in the format the name says and loaded back by what the file holds.
TEST_F(FileFormatsMenuTest, SRecordAndBinaryFilesSaveAndLoadBack) {
    StartWindow();
    for (std::size_t i = 0; i < 300; ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> image = CodeBuffer;
    for (const char* name : {"code.srec", "code.s19", "code.bin"}) {
        SCOPED_TRACE(name);
        ChosenFile = (Dir / name).string();
        Form->mnSaveCodeMem->trigger();
        EXPECT_TRUE(Recorder.Messages.empty());
        EXPECT_EQ(Requests.back().Filter, SaveCodeFilter);
        const std::string saved = ReadFile(name);
        EXPECT_EQ(saved.rfind(std::string(name).ends_with(".bin") ? "\x00\x07\x0E" : "S0", 0), 0u);

        std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x00);
        Form->mnCodeLoad->trigger();
        EXPECT_TRUE(Recorder.Messages.empty());
        EXPECT_EQ(CodeBuffer, image);
    }
}

TEST_F(FileFormatsMenuTest, ADamagedSRecordFileIsReported) {
    StartWindow();
    WriteFile("bad.srec", "S00600004844521B\nS1070000010203046F\nS9030000FC\n");   // wrong checksum
    ChosenFile = (Dir / "bad.srec").string();
    Form->mnCodeLoad->trigger();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"File Open Error"});
    EXPECT_EQ(CodeBuffer[2], 0x03);   // applied all the same, as a HEX record would be
}

}  // namespace
