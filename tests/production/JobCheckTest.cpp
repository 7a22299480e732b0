// Production jobs checked before anything is sent: the job file's form, then the device and the
// files it names. Refused jobs name the entry or file at fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chip/OpenProgrammer.h"
#include "commands/FuseText.h"
#include "device/DeviceFiles.h"
#include "device/FuseLayout.h"
#include "hexfile/ElfReadMessage.h"
#include "hexfile/HexReadMessage.h"
#include "platform/FileRead.h"
#include "production/JobCheck.h"
#include "production/JobImage.h"
#include "production/ProductionLog.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

const fs::path Resources = fs::path(PELORIX_SOURCE_DIR) / "resources";
const fs::path ElfFixtures = fs::path(PELORIX_SOURCE_DIR) / "tests" / "hexfile" / "fixtures" / "elf";

// One Intel HEX data record.
std::string Record(unsigned address, const std::vector<std::uint8_t>& bytes) {
    unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(bytes.size()), address);
    std::string record = text;
    for (const std::uint8_t byte : bytes) {
        std::snprintf(text, sizeof text, "%02X", byte);
        record += text;
        sum += byte;
    }
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + text;
}

const std::string EndRecord = ":00000001FF\n";

// The README's sample job.
const std::string SampleJob = R"(; Every chip of the batch: firmware, settings, fuses, lock, a serial number.
[Job]
Device=ATmega328P
CodeFile=firmware.hex
EepromFile=settings.hex
Erase=yes
BlankCheck=no
Verify=yes
LockLevel=1
LogFile=production.csv

[Fuses]
Low=E2
High=D9
Extended=FD
Bits=+CKDIV8

[SerialNumber]
Memory=EEPROM
Address=0x3F0
Width=4
Form=little-endian
First=1000
Step=1
Last=9999
CounterFile=serial.txt
OverlapImage=no
)";

std::string With(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class JobCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The job lies in a folder of its own, and the test runs elsewhere: paths are the job's.
        fs::create_directory(Folder);
        WriteText(Folder / "firmware.hex", Record(0x0000, Firmware) + EndRecord);
        WriteText(Folder / "settings.hex", Record(0x0000, {0x01, 0x02, 0x03, 0x04}) + EndRecord);
    }

    JobCheck Check(const std::string& text) {
        WriteText(Job, text);
        return CheckJob(Job, Resources / "Device.ini", Resources / "FuseBits.ini");
    }
    // With the UPDI parts the program ships besides.
    JobCheck CheckUpdi(const std::string& text) {
        WriteText(Job, text);
        return CheckJob(Job, LoadDeviceCatalogue({Resources / "Device.ini", {}, Resources / "FuseBits.ini",
                                                  Resources / "DeviceUpdi.ini"}));
    }

    ScratchDirectory Scratch;
    fs::path Folder = Scratch.File("batch");
    fs::path Job = Folder / "job.ini";
    std::vector<std::uint8_t> Firmware{0x0C, 0x94, 0x34, 0x00, 0x0C, 0x94, 0x3E, 0x00,
                                       0x11, 0x24, 0x1F, 0xBE, 0xCF, 0xEF, 0xD8, 0xE0};
};

TEST_F(JobCheckTest, TheSampleJobHoldsWhatItSays) {
    const JobCheck check = Check(SampleJob);
    ASSERT_TRUE(check.Job) << ProductionProblemText(check.Problem, [](const std::string& s) { return s; });
    const ProductionJob& job = *check.Job;
    EXPECT_EQ(job.DeviceName, "ATmega328P");
    EXPECT_EQ(job.Device.CodeMemory, 32768);
    ASSERT_TRUE(job.FuseBits);
    EXPECT_EQ(job.CodeFile, Folder / "firmware.hex");
    ASSERT_EQ(job.Code.size(), 32768u);
    EXPECT_TRUE(std::equal(Firmware.begin(), Firmware.end(), job.Code.begin()));
    EXPECT_EQ(job.Code[16], 0xFF) << "erased where the file gives nothing";
    ASSERT_EQ(job.Eeprom.size(), 1024u);
    EXPECT_EQ(job.Eeprom[3], 0x04);
    EXPECT_TRUE(job.WriteCode);
    EXPECT_TRUE(job.WriteEeprom);
    EXPECT_TRUE(job.Erase);
    EXPECT_FALSE(job.BlankCheck);
    EXPECT_TRUE(job.Verify);
    EXPECT_EQ(job.LockLevel, 1);
    EXPECT_EQ(job.FuseValues, (std::array<std::optional<std::uint8_t>, 3>{0xE2, 0xD9, 0xFD}));
    EXPECT_FALSE(JobNeedsChipFuses(job));
    EXPECT_EQ(JobFuseValues(job, {0xFF, 0xFF, 0xFF}), (std::array<std::optional<std::uint8_t>, 3>{0x62, 0xD9, 0xFD}))
        << "+CKDIV8 programs bit 7 of the low fuse";
    ASSERT_TRUE(job.SerialNumber);
    EXPECT_EQ(job.SerialNumber->Place.Memory, SerialMemory::Eeprom);
    EXPECT_EQ(job.SerialNumber->Place.Address, 0x3F0u);
    EXPECT_EQ(job.SerialNumber->Place.Width, 4);
    EXPECT_EQ(job.SerialNumber->Place.Form, SerialForm::LittleEndian);
    EXPECT_EQ(job.SerialNumber->Range.First, 1000u);
    EXPECT_EQ(job.SerialNumber->Range.Last, 9999u);
    EXPECT_EQ(job.SerialNumber->CounterFile, Folder / "serial.txt");
    EXPECT_EQ(job.LogFile, Folder / "production.csv");
    EXPECT_FALSE(fs::exists(Folder / "serial.txt")) << "checking reserves no number";
    EXPECT_FALSE(fs::exists(Folder / "production.csv")) << "nor starts the log";

    const ChipImages chip = ImagesForChip(job, 1000);
    EXPECT_EQ(std::vector<std::uint8_t>(chip.Eeprom.begin() + 0x3F0, chip.Eeprom.begin() + 0x3F4),
              (std::vector<std::uint8_t>{0xE8, 0x03, 0x00, 0x00}));
}

// The README shows the sample job that the test above checks.
TEST(JobReadmeTest, TheReadmesSampleJobIsTheOneChecked) {
    const std::string readme = ReadText(fs::path(PELORIX_SOURCE_DIR) / "README.md");
    std::size_t at = readme.find("\n    ; Every chip of the batch");
    ASSERT_NE(at, std::string::npos);
    std::string sample;
    for (++at; at < readme.size();) {
        const std::size_t end = readme.find('\n', at);
        const std::string line = readme.substr(at, end - at);
        if (!line.empty() && !line.starts_with("    ")) break;
        sample += (line.empty() ? line : line.substr(4)) + "\n";
        at = end + 1;
    }
    while (sample.ends_with("\n\n")) sample.pop_back();
    EXPECT_EQ(sample, SampleJob);
}

TEST_F(JobCheckTest, NamesAndWordsAreTakenWithoutRegardToCase) {
    const JobCheck check = Check("[job]\ndevice=atmega328p\nlogfile=log.csv\nverify=NO\n[FUSES]\nbits=-ckdiv8\n");
    ASSERT_TRUE(check.Job) << check.Problem.Message;
    EXPECT_EQ(check.Job->DeviceName, "ATmega328P") << "as Device.ini spells it";
    EXPECT_FALSE(check.Job->Verify);
    EXPECT_FALSE(check.Job->WriteCode);
    // Bits alone change what the chip holds.
    EXPECT_TRUE(JobNeedsChipFuses(*check.Job));
    EXPECT_EQ(JobFuseValues(*check.Job, {0x62, 0xD9, 0xFF}),
              (std::array<std::optional<std::uint8_t>, 3>{0xE2, std::nullopt, std::nullopt}));
}

struct RefusedJob {
    std::string Name;
    std::string Text;
    const char* Message;
    std::string About;            // the message names it
    const char* Reason = nullptr;
    std::string Detail{};
};

TEST_F(JobCheckTest, ABadJobIsRefusedNamingTheEntryAtFault) {
    WriteText(Folder / "damaged.hex", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF01\n" + EndRecord);
    WriteText(Folder / "beyond.hex", ":020000040001F9\n" + Record(0x0000, {0x01}) + EndRecord);
    WriteText(Folder / "notes.txt", "firmware, version 2\n");
    fs::create_directory(Folder / "logs");
    const std::string tiny = "[Job]\nDevice=ATtiny13\nLogFile=log.csv\n";

    const RefusedJob cases[] = {
        {"unknown key", With(SampleJob, "Verify=yes", "Verfy=yes"), JobUnknownKeyMessage, "[Job] Verfy=yes"},
        {"unknown section", With(SampleJob, "[Fuses]", "[Fuse]"), JobUnknownSectionMessage, "[Fuse]"},
        {"key twice", With(SampleJob, "Verify=yes\n", "Verify=yes\nverify=no\n"), JobKeyTwiceMessage, "[Job] Verify"},
        {"section twice", SampleJob + "[Fuses]\nLow=FF\n", JobLineNotReadMessage, "[Fuses]"},
        {"line without =", With(SampleJob, "Erase=yes", "Erase yes"), JobLineNotReadMessage, "Erase yes"},
        {"entry before a section", "Device=ATmega328P\n" + SampleJob, JobLineNotReadMessage, "Device=ATmega328P"},
        {"no device", With(SampleJob, "Device=ATmega328P\n", ""), JobMissingKeyMessage, "[Job] Device"},
        {"empty device", With(SampleJob, "Device=ATmega328P", "Device="), JobMissingKeyMessage, "[Job] Device"},
        {"no log", With(SampleJob, "LogFile=production.csv\n", ""), JobMissingKeyMessage, "[Job] LogFile"},
        {"no job section", "[Fuses]\nLow=E2\n", JobMissingKeyMessage, "[Job] Device"},
        {"yes or no", With(SampleJob, "Verify=yes", "Verify=perhaps"), JobNotYesNoMessage, "[Job] Verify=perhaps"},
        {"lock level", With(SampleJob, "LockLevel=1", "LockLevel=3"), JobNotLockLevelMessage, "[Job] LockLevel=3"},
        {"unknown device", With(SampleJob, "Device=ATmega328P", "Device=ATmega999"), JobUnknownDeviceMessage,
         "[Job] Device=ATmega999"},
        {"missing code file", With(SampleJob, "firmware.hex", "missing.hex"), JobImageUnreadableMessage,
         "[Job] CodeFile=missing.hex", FileIsMissingMessage},
        {"code file is a folder", With(SampleJob, "firmware.hex", "logs"), JobImageUnreadableMessage,
         "[Job] CodeFile=logs", FileIsFolderMessage},
        {"damaged code file", With(SampleJob, "firmware.hex", "damaged.hex"), JobImageDamagedMessage,
         "[Job] CodeFile=damaged.hex"},
        {"code beyond the device", With(SampleJob, "firmware.hex", "beyond.hex"), JobImageBeyondDeviceMessage,
         "[Job] CodeFile=beyond.hex"},
        {"no image at all", With(SampleJob, "settings.hex", "notes.txt"), NotIntelHexMessage,
         "[Job] EepromFile=notes.txt"},
        {"ELF for another device",
         With(SampleJob, "Device=ATmega328P\nCodeFile=firmware.hex", "Device=ATmega8\nCodeFile=" + (ElfFixtures / "firmware.elf").string()),
         ElfForOtherDeviceMessage, "[Job] CodeFile="},
        {"ELF for no AVR", With(SampleJob, "CodeFile=firmware.hex", "CodeFile=" + (ElfFixtures / "not-avr.elf").string()),
         ElfNotAvrMessage, "not-avr.elf"},
        {"fuse value", With(SampleJob, "High=D9", "High=G1"), JobNotFuseValueMessage, "[Fuses] High=G1"},
        {"fuse value too wide", With(SampleJob, "High=D9", "High=0x1D9"), JobNotFuseValueMessage, "[Fuses] High=0x1D9"},
        {"unknown bit", With(SampleJob, "Bits=+CKDIV8", "Bits=+CKDIV8 +NOSUCH"), UnknownFuseBitMessage,
         "[Fuses] Bits=+CKDIV8 +NOSUCH", nullptr, "NOSUCH"},
        {"bit without sign", With(SampleJob, "Bits=+CKDIV8", "Bits=CKDIV8"), JobNotFuseBitMessage, "[Fuses] Bits=CKDIV8",
         nullptr, "CKDIV8"},
        {"bit twice", With(SampleJob, "Bits=+CKDIV8", "Bits=+CKDIV8,-CKDIV8"), FuseBitTwiceMessage, "[Fuses] Bits"},
        {"SPIEN unprogrammed", With(SampleJob, "High=D9", "High=F9"), JobFuseShutsOutMessage, "[Fuses] High=F9"},
        {"reset disabled by name", With(SampleJob, "Bits=+CKDIV8", "Bits=+RSTDISBL"), JobFuseShutsOutMessage,
         "[Fuses] Bits=+RSTDISBL"},
        {"SPIEN by name alone", tiny + "[Fuses]\nBits=-SPIEN\n", JobFuseShutsOutMessage, "[Fuses] Bits=-SPIEN"},
        {"fuse the chip lacks", tiny + "[Fuses]\nExtended=FF\n", JobNoSuchFuseMessage, "[Fuses] Extended=FF"},
        {"fuses the device cannot write", "[Job]\nDevice=AT90S1200\nLogFile=log.csv\n[Fuses]\nLow=FF\n",
         FusesNotWritableMessage, "[Fuses] Low=FF"},
        {"no lock bits", "[Job]\nDevice=ATtiny26\nLogFile=log.csv\nLockLevel=1\n", JobNoLockBitsMessage,
         "[Job] LockLevel=1"},
        {"serial past the end", With(SampleJob, "Address=0x3F0", "Address=0x3FD"), JobSerialOutsideMemoryMessage,
         "[SerialNumber] Address=0x3FD"},
        {"serial far past the end", With(SampleJob, "Address=0x3F0", "Address=0xFFFFFFFF"), JobSerialOutsideMemoryMessage,
         "[SerialNumber] Address=0xFFFFFFFF"},
        {"address beyond 32 bits", With(SampleJob, "Address=0x3F0", "Address=0x100000000"), JobNumberTooLargeMessage,
         "[SerialNumber] Address"},
        {"serial over the settings", With(SampleJob, "Address=0x3F0", "Address=2"), JobSerialOverlapsImageMessage,
         "[SerialNumber] Address=2", nullptr, "0x2"},
        {"serial over the code",
         With(With(SampleJob, "Memory=EEPROM", "Memory=Code"), "Address=0x3F0", "Address=0xC"),
         JobSerialOverlapsImageMessage, "[SerialNumber] Address=0xC", nullptr, "0xC"},
        {"serial just past a small EEPROM", tiny + "[SerialNumber]\nMemory=EEPROM\nAddress=64\nWidth=1\n"
                                                     "Form=decimal\nFirst=1\nLast=9\nCounterFile=c.txt\n",
         JobSerialOutsideMemoryMessage, "[SerialNumber] Address=64"},
        {"width", With(SampleJob, "Width=4", "Width=9"), JobSerialWidthMessage, "[SerialNumber] Width=9"},
        {"decimal width", With(With(SampleJob, "Width=4", "Width=20"), "little-endian", "decimal"), JobSerialWidthMessage,
         "[SerialNumber] Width=20"},
        {"last too wide", With(SampleJob, "Width=4", "Width=1"), JobSerialLastTooWideMessage, "[SerialNumber] Last=9999",
         nullptr, "<= 255"},
        {"last too wide in decimal", With(With(SampleJob, "Width=4", "Width=3"), "little-endian", "DECIMAL"),
         JobSerialLastTooWideMessage, "[SerialNumber] Last=9999", nullptr, "<= 999"},
        {"empty range", With(SampleJob, "Last=9999", "Last=999"), JobSerialRangeEmptyMessage, "[SerialNumber] Last=999"},
        {"step 0", With(SampleJob, "Step=1", "Step=0"), JobSerialStepMessage, "[SerialNumber] Step=0"},
        {"number too large", With(SampleJob, "First=1000", "First=9223372036854775808"), JobNumberTooLargeMessage,
         "[SerialNumber] First=9223372036854775808"},
        {"number beyond 64 bits", With(SampleJob, "Last=9999", "Last=99999999999999999999"), JobNumberTooLargeMessage,
         "[SerialNumber] Last"},
        {"not a number", With(SampleJob, "First=1000", "First=1e3"), JobNotNumberMessage, "[SerialNumber] First=1e3"},
        {"negative", With(SampleJob, "First=1000", "First=-1"), JobNotNumberMessage, "[SerialNumber] First=-1"},
        {"memory", With(SampleJob, "Memory=EEPROM", "Memory=RAM"), JobNotMemoryMessage, "[SerialNumber] Memory=RAM"},
        {"form", With(SampleJob, "Form=little-endian", "Form=ascii"), JobNotFormMessage, "[SerialNumber] Form=ascii"},
        {"no counter file", With(SampleJob, "CounterFile=serial.txt\n", ""), JobMissingKeyMessage,
         "[SerialNumber] CounterFile"},
        {"log is a folder", With(SampleJob, "LogFile=production.csv", "LogFile=logs"), ProductionLogNotWrittenMessage,
         "[Job] LogFile=logs", FileIsFolderMessage},
        {"log in no folder", With(SampleJob, "LogFile=production.csv", "LogFile=none/production.csv"),
         ProductionLogNotWrittenMessage, "[Job] LogFile=none/production.csv"},
        {"nothing to write", "[Job]\nDevice=ATmega328P\nLogFile=log.csv\nVerify=yes\n", JobWritesNothingMessage,
         Job.string()},
    };
    for (const RefusedJob& c : cases) {
        const JobCheck check = Check(c.Text);
        ASSERT_FALSE(check.Job) << c.Name;
        EXPECT_STREQ(check.Problem.Message, c.Message) << c.Name << ": " << check.Problem.About;
        EXPECT_NE(check.Problem.About.find(c.About), std::string::npos) << c.Name << ": " << check.Problem.About;
        if (c.Reason) {
            EXPECT_STREQ(check.Problem.Reason, c.Reason) << c.Name;
        }
        if (!c.Detail.empty()) {
            EXPECT_EQ(check.Problem.Detail, c.Detail) << c.Name;
        }
    }
}

// The counter file is read at the check: a damaged one or a used-up range stops the job before
// its first chip.
TEST_F(JobCheckTest, TheCounterFileIsCheckedWithTheJob) {
    const std::pair<const char*, const char*> cases[] = {
        {"oops\n", SerialCounterMalformedMessage},
        {"10000\n", SerialNumbersExhaustedMessage},
    };
    for (const auto& [counter, message] : cases) {
        WriteText(Folder / "serial.txt", counter);
        const JobCheck check = Check(SampleJob);
        ASSERT_FALSE(check.Job) << counter;
        EXPECT_STREQ(check.Problem.Message, message);
        EXPECT_EQ(check.Problem.About, (Folder / "serial.txt").string());
        EXPECT_EQ(ReadText(Folder / "serial.txt"), counter) << "left as it is";
    }
    WriteText(Folder / "serial.txt", "9999\n");
    EXPECT_TRUE(Check(SampleJob).Job) << "the last number is still there";
}

TEST_F(JobCheckTest, AMissingJobFileIsSaidAsSuch) {
    const JobCheck check = CheckJob(Folder / "none.ini", Resources / "Device.ini", Resources / "FuseBits.ini");
    ASSERT_FALSE(check.Job);
    EXPECT_STREQ(check.Problem.Message, JobFileUnreadableMessage);
    EXPECT_STREQ(check.Problem.Reason, FileIsMissingMessage);
    EXPECT_EQ(check.Problem.About, (Folder / "none.ini").string());
    const JobCheck noDevices = [&] {
        WriteText(Job, SampleJob);
        return CheckJob(Job, Folder / "Device.ini", Resources / "FuseBits.ini");
    }();
    EXPECT_STREQ(noDevices.Problem.Message, JobDeviceFileUnreadableMessage);
}

TEST_F(JobCheckTest, ADeviceThatCannotReadItsSignatureIsRefused) {
    // A worker would wait for a chip it can never recognise.
    WriteText(Folder / "Device.ini", "[Mute328]\nCodeMemory=32768\nDataMemory=1024\nReadSignature=0\n");
    WriteText(Job, With(SampleJob, "Device=ATmega328P", "Device=Mute328"));
    const JobCheck check = CheckJob(Job, Folder / "Device.ini", Resources / "FuseBits.ini");
    ASSERT_FALSE(check.Job);
    EXPECT_STREQ(check.Problem.Message, JobNoSignatureMessage);
    EXPECT_EQ(check.Problem.About, "[Job] Device=Mute328");
}

// A serial number may cover bytes of the image where the job says so: the image's bytes there
// are a placeholder the number replaces.
TEST_F(JobCheckTest, OverlapImageLetsTheNumberReplaceImageBytes) {
    const JobCheck check = Check(With(With(SampleJob, "Address=0x3F0", "Address=2"), "OverlapImage=no", "OverlapImage=yes"));
    ASSERT_TRUE(check.Job) << check.Problem.Message;
    const ChipImages chip = ImagesForChip(*check.Job, 0x01020304);
    EXPECT_EQ(std::vector<std::uint8_t>(chip.Eeprom.begin(), chip.Eeprom.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0x02, 0x04, 0x03, 0x02, 0x01}));
}

// An ELF program gives the EEPROM bytes too, where the job names no EEPROM file; its fuses and
// lock byte are not taken.
TEST_F(JobCheckTest, AnElfProgramGivesItsEepromBytes) {
    const JobCheck check = Check("[Job]\nDevice=ATmega328P\nCodeFile=" + (ElfFixtures / "firmware.elf").string() +
                                 "\nLogFile=log.csv\n");
    ASSERT_TRUE(check.Job) << check.Problem.Message;
    EXPECT_TRUE(check.Job->WriteCode);
    EXPECT_TRUE(check.Job->WriteEeprom);
    EXPECT_EQ(check.Job->EepromFile, ElfFixtures / "firmware.elf");
    JobImageLoad eeprom = LoadJobImage(ElfFixtures / "firmware-eeprom.hex", SerialMemory::Eeprom, 1024, "");
    ASSERT_FALSE(eeprom.Problem);
    EXPECT_EQ(check.Job->Eeprom, eeprom.Bytes);
    EXPECT_EQ(check.Job->FuseValues, (std::array<std::optional<std::uint8_t>, 3>{}));
    EXPECT_FALSE(check.Job->LockLevel);

    const JobCheck codeOnly = Check("[Job]\nDevice=ATmega328P\nCodeFile=" + (ElfFixtures / "code-only.elf").string() +
                                    "\nLogFile=log.csv\n");
    ASSERT_TRUE(codeOnly.Job);
    EXPECT_FALSE(codeOnly.Job->WriteEeprom) << "a program without EEPROM bytes leaves the EEPROM alone";
}

// Whatever the job file holds, the check gives a job or a message, and never fails otherwise:
// every cut of the sample, and bytes at random.
TEST_F(JobCheckTest, AnyJobFileGivesAJobOrAMessage) {
    for (std::size_t length = 0; length <= SampleJob.size(); ++length) {
        const JobCheck check = Check(SampleJob.substr(0, length));
        EXPECT_TRUE(check.Job || *check.Problem.Message != '\0') << length;
    }
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string text = SampleJob;
        for (int change = 0; change < 4; ++change)
            text[random() % text.size()] = static_cast<char>(random() % 256);
        const JobCheck check = Check(text);
        EXPECT_TRUE(check.Job || *check.Problem.Message != '\0') << round;
    }
}

// A control character would cut a path short (a NUL byte) or hide in a value; the message names
// the line and the byte, never the character.
TEST_F(JobCheckTest, AControlCharacterIsRefusedWhereverItIs) {
    const std::pair<std::string, std::string> cases[] = {
        {With(SampleJob, "CounterFile=serial.txt", std::string("CounterFile=serial.txt\0.bak", 27)), "0x00"},
        {With(SampleJob, "LogFile=production.csv", "LogFile=produc\x01tion.csv"), "0x01"},
        {With(SampleJob, "Device=ATmega328P", "Dev\x1Bice=ATmega328P"), "0x1B"},
        {With(SampleJob, "[Fuses]", "[Fu\x7Fses]"), "0x7F"},
    };
    for (const auto& [text, byte] : cases) {
        const JobCheck check = Check(text);
        ASSERT_FALSE(check.Job) << byte;
        EXPECT_STREQ(check.Problem.Message, JobControlCharacterMessage) << byte;
        EXPECT_EQ(check.Problem.Detail, byte);
        EXPECT_EQ(check.Problem.About.find_first_of(std::string("\0\x01\x1B\x7F", 4)), std::string::npos);
        EXPECT_FALSE(fs::exists(Folder / "serial.txt.lock")) << "no file was made under a cut name";
    }
    const JobCheck nul = Check(With(SampleJob, "CounterFile=serial.txt", std::string("CounterFile=serial.txt\0.bak", 27)));
    EXPECT_EQ(nul.Problem.About, Job.string() + ": 26") << "the line of the counter file";
    // A tab separates fuse bits, and CR LF ends lines written on other systems.
    EXPECT_TRUE(Check(With(With(SampleJob, "Bits=+CKDIV8", "Bits=+CKDIV8\t-EESAVE"), "\n", "\r\n")).Job);
}

TEST_F(JobCheckTest, EveryFileOfTheJobIsADifferentFile) {
    fs::create_directory(Folder / "sub");
    fs::create_symlink(Folder / "firmware.hex", Folder / "link.hex");
    const RefusedJob cases[] = {
        {"log is the firmware", With(SampleJob, "LogFile=production.csv", "LogFile=firmware.hex"), JobFileTwiceMessage,
         "[Job] CodeFile=firmware.hex, [Job] LogFile=firmware.hex"},
        {"log through a link", With(SampleJob, "LogFile=production.csv", "LogFile=link.hex"), JobFileTwiceMessage,
         "[Job] CodeFile=firmware.hex, [Job] LogFile=link.hex"},
        {"log as another spelling", With(SampleJob, "LogFile=production.csv", "LogFile=sub/../settings.hex"),
         JobFileTwiceMessage, "[Job] EepromFile=settings.hex, [Job] LogFile=sub/../settings.hex"},
        {"counter is the log, neither there yet",
         With(SampleJob, "CounterFile=serial.txt", "CounterFile=./production.csv"), JobFileTwiceMessage,
         "[Job] LogFile=production.csv, [SerialNumber] CounterFile=./production.csv"},
        {"counter is the log's lock file", With(SampleJob, "CounterFile=serial.txt", "CounterFile=production.csv.lock"),
         JobFileTwiceMessage, "[SerialNumber] CounterFile=production.csv.lock"},
        {"log is the job", With(SampleJob, "LogFile=production.csv", "LogFile=job.ini"), JobFileTwiceMessage,
         "[Job] LogFile=job.ini"},
        {"code is the EEPROM", With(SampleJob, "settings.hex", "firmware.hex"), JobFileTwiceMessage,
         "[Job] CodeFile=firmware.hex, [Job] EepromFile=firmware.hex"},
    };
    for (const RefusedJob& c : cases) {
        const std::string before = ReadText(Folder / "firmware.hex");
        const JobCheck check = Check(c.Text);
        ASSERT_FALSE(check.Job) << c.Name;
        EXPECT_STREQ(check.Problem.Message, c.Message) << c.Name << ": " << check.Problem.About;
        EXPECT_NE(check.Problem.About.find(c.About), std::string::npos) << c.Name << ": " << check.Problem.About;
        EXPECT_EQ(ReadText(Folder / "firmware.hex"), before);
        EXPECT_FALSE(fs::exists(Folder / "production.csv.lock")) << c.Name << ": refused before any file is touched";
        EXPECT_FALSE(fs::exists(Folder / "serial.txt.lock")) << c.Name;
    }
}

// An ELF of fuses or of a signature alone, as avr-objcopy -j .fuse makes, would have every chip
// erased and logged "pass".
TEST_F(JobCheckTest, AnImageFileWithNothingToProgramIsRefused) {
    WriteText(Folder / "end-only.hex", EndRecord);
    const RefusedJob cases[] = {
        {"fuses alone", With(SampleJob, "CodeFile=firmware.hex", "CodeFile=" + (ElfFixtures / "fuse-only.elf").string()),
         JobImageUnusableMessage, "fuse-only.elf", NoCodeInFileMessage},
        {"signature alone",
         With(SampleJob, "CodeFile=firmware.hex", "CodeFile=" + (ElfFixtures / "signature-only.elf").string()),
         JobImageUnusableMessage, "signature-only.elf", NoCodeInFileMessage},
        {"an end record alone", With(SampleJob, "CodeFile=firmware.hex", "CodeFile=end-only.hex"),
         JobImageUnusableMessage, "[Job] CodeFile=end-only.hex", NoCodeInFileMessage},
        {"no EEPROM data", With(SampleJob, "EepromFile=settings.hex", "EepromFile=end-only.hex"),
         JobImageUnusableMessage, "[Job] EepromFile=end-only.hex", JobNoEepromMessage},
        {"an ELF's EEPROM named as the EEPROM file, without any",
         With(SampleJob, "EepromFile=settings.hex", "EepromFile=" + (ElfFixtures / "code-only.elf").string()),
         JobImageUnusableMessage, "code-only.elf", JobNoEepromMessage},
    };
    for (const RefusedJob& c : cases) {
        const JobCheck check = Check(c.Text);
        ASSERT_FALSE(check.Job) << c.Name;
        EXPECT_STREQ(check.Problem.Message, c.Message) << c.Name;
        EXPECT_NE(check.Problem.About.find(c.About), std::string::npos) << c.Name << ": " << check.Problem.About;
        EXPECT_STREQ(check.Problem.Reason, c.Reason) << c.Name;
    }
    EXPECT_TRUE(Check(With(SampleJob, "EepromFile=settings.hex", "EepromFile=" + (ElfFixtures / "firmware.elf").string())).Job)
        << "an ELF program's EEPROM bytes serve as the EEPROM file";
}

// Another program holds the counter file's lock while it reserves a number: the check says it
// waits and ends on a stop, or does not wait at all for a front end that must not.
TEST_F(JobCheckTest, AWaitForTheCounterFilesLockIsToldAndEndsOnAStop) {
    LockHolder otherRun(Folder / "serial.txt");
    ASSERT_TRUE(otherRun.Holding());

    const JobCheck refused = [&] {
        WriteText(Job, SampleJob);
        return CheckJob(Job, Resources / "Device.ini", Resources / "FuseBits.ini", {LockWait::Refuse, {}, {}});
    }();
    ASSERT_FALSE(refused.Job);
    EXPECT_EQ(refused.Problem.Lock, LockProblem::Held);
    EXPECT_STREQ(refused.Problem.Message, FileLockHeldMessage);
    EXPECT_EQ(refused.Problem.About, (Folder / "serial.txt").string());

    int told = 0;
    int asked = 0;
    JobLockWait wait;
    wait.FoundHeld = [&](const fs::path& file) {
        EXPECT_EQ(file, Folder / "serial.txt");
        ++told;
    };
    wait.GiveUp = [&] { return ++asked == 3; };
    const JobCheck stopped = CheckJob(Job, Resources / "Device.ini", Resources / "FuseBits.ini", wait);
    ASSERT_FALSE(stopped.Job);
    EXPECT_EQ(told, 1) << "said once";
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(stopped.Problem.Lock, LockProblem::WaitGivenUp);
    EXPECT_EQ(stopped.Problem.About, (Folder / "serial.txt").string());

    otherRun.Release();
    EXPECT_EQ(otherRun.Result(), 0);
    EXPECT_TRUE(CheckJob(Job, Resources / "Device.ini", Resources / "FuseBits.ini", {LockWait::Refuse, {}, {}}).Job);
}

TEST(ProductionProblemTextTest, PartsAreTranslatedAndJoined) {
    const auto translate = [](const std::string& text) { return "<" + text + ">"; };
    EXPECT_EQ(ProductionProblemText({"M", "[Job] A=b", "R", "gone"}, translate), "<M>: [Job] A=b (<R>: gone)");
    EXPECT_EQ(ProductionProblemText({"M", "", nullptr, "gone"}, translate), "<M> (gone)");
    EXPECT_EQ(ProductionProblemText({"M", "f", nullptr, ""}, translate), "<M>: f");
}

}  // namespace

namespace {

// A job looks its device up in the catalogue the front end gives: a user's own device, or a
// user's record in place of a shipped one, with the fuse bits of its signature; a device that
// is only in a device file that cannot be read is said as before.
TEST_F(JobCheckTest, TheDeviceComesFromTheCatalogueWithTheUsersFilesOnTop) {
    WriteText(Folder / "user.ini", "[My board]\nCodeMemory=32768\nDataMemory=1024\nCodePageSize=128\n"
                                   "DataPageSize=4\nSignature=$1E,$95,$0F\n[ATmega328P]\nCodeMemory=16384\n"
                                   "DataMemory=1024\nCodePageSize=128\nDataPageSize=4\nSignature=$1E,$95,$0F\n");
    WriteText(Job, With(SampleJob, "Device=ATmega328P", "Device=my board"));
    const DeviceCatalogue devices =
        LoadDeviceCatalogue({Resources / "Device.ini", {Folder / "user.ini"}, Resources / "FuseBits.ini"});
    const JobCheck mine = CheckJob(Job, devices);
    ASSERT_TRUE(mine.Job) << mine.Problem.Message;
    EXPECT_EQ(mine.Job->DeviceName, "My board");
    ASSERT_TRUE(mine.Job->FuseBits);
    EXPECT_TRUE(mine.Job->FuseBits->Find("CKDIV8")) << "the job's Bits=+CKDIV8 names a bit of its signature's chip";

    WriteText(Job, SampleJob);
    const JobCheck replaced = CheckJob(Job, devices);
    ASSERT_TRUE(replaced.Job) << replaced.Problem.Message;
    EXPECT_EQ(replaced.Job->Device.CodeMemory, 16384);

    const JobCheck unread =
        CheckJob(Job, LoadDeviceCatalogue({Folder / "missing.ini", {Folder / "user.ini"}, Resources / "FuseBits.ini"}));
    ASSERT_TRUE(unread.Job) << "the device of a file on top needs no device file";
    WriteText(Job, With(SampleJob, "Device=ATmega328P", "Device=ATmega8"));
    const JobCheck missing =
        CheckJob(Job, LoadDeviceCatalogue({Folder / "missing.ini", {Folder / "user.ini"}, Resources / "FuseBits.ini"}));
    ASSERT_FALSE(missing.Job);
    EXPECT_STREQ(missing.Problem.Message, JobDeviceFileUnreadableMessage);
    EXPECT_EQ(missing.Problem.About, (Folder / "missing.ini").string());
    EXPECT_STREQ(missing.Problem.Reason, FileIsMissingMessage);
}

// The job's programmer, and what a run makes of it for each port: the port's own, the job's, or
// what the port's name implies; a run's -c and -b over all of them.
TEST_F(JobCheckTest, TheProgrammerOfEveryPortAndOfPortsOfTheirOwn) {
    const JobCheck check = Check(With(SampleJob, "LogFile=production.csv\n",
                                      "LogFile=production.csv\nProgrammer=Arduino-ISP\nBaud=57600\n"
                                      "Programmer.usb:A=usbasp\nProgrammer./dev/ttyACM1=cable\n"
                                      "Baud./dev/ttyACM2=115200\n"));
    ASSERT_TRUE(check.Job) << ProductionProblemText(check.Problem, [](const std::string& s) { return s; });
    const JobProgrammerSettings& programmer = check.Job->Programmer;
    EXPECT_EQ(programmer.Kind, ProgrammerKind::ArduinoIsp);
    EXPECT_EQ(programmer.Baud, 57600);
    ASSERT_EQ(programmer.Ports.size(), 3u);
    EXPECT_EQ(programmer.Ports[0].Port, "usb:A") << "the port as the job spells it";

    struct Port {
        const char* Name;
        ProgrammerKind Kind;
        int Baud;
    };
    const Port ports[] = {
        {"/dev/ttyACM0", ProgrammerKind::ArduinoIsp, 57600},  // the job's
        {"usb:A", ProgrammerKind::UsbAsp, 57600},             // its own kind, the job's rate
        {"/dev/ttyACM1", ProgrammerKind::SerialCable, 57600},
        {"/dev/ttyACM2", ProgrammerKind::ArduinoIsp, 115200},  // its own rate
    };
    for (const Port& port : ports) {
        const PortProgrammer chosen = ProgrammerOfPort(programmer, port.Name, std::nullopt, std::nullopt);
        EXPECT_EQ(chosen.Kind, port.Kind) << port.Name;
        EXPECT_EQ(chosen.Baud, port.Baud) << port.Name;
    }
    // The run's kind and rate hold for every port.
    const PortProgrammer run = ProgrammerOfPort(programmer, "usb:A", ProgrammerKind::SerialCable, 9600);
    EXPECT_EQ(run.Kind, ProgrammerKind::SerialCable);
    EXPECT_EQ(run.Baud, 9600);
    // Without Programmer=, a port's name says the kind, as on the command line.
    const JobCheck plain = Check(SampleJob);
    ASSERT_TRUE(plain.Job);
    EXPECT_EQ(ProgrammerOfPort(plain.Job->Programmer, "FTDI FT232R A1", std::nullopt, std::nullopt).Kind,
              ProgrammerKind::FtdiBitBang);
    const PortProgrammer tty = ProgrammerOfPort(plain.Job->Programmer, "/dev/ttyUSB0", std::nullopt, std::nullopt);
    EXPECT_EQ(tty.Kind, ProgrammerKind::SerialCable);
    EXPECT_FALSE(tty.KindGiven);
    EXPECT_EQ(tty.Baud, 0) << "the kind's own";
}

// A UPDI part's job: the serial number in its user row, written whole; its record kept with the
// job for the workers' programmers.
TEST_F(JobCheckTest, AUpdiPartsJobHoldsItsRecordAndItsUserRow) {
    const JobCheck check = CheckUpdi("[Job]\nDevice=ATtiny1614\nCodeFile=firmware.hex\nLogFile=log.csv\n"
                                     "Programmer=serialupdi\nBaud=230400\nLockLevel=2\n[SerialNumber]\nMemory=UserRow\n"
                                     "Address=0x1C\nWidth=4\nForm=big-endian\nFirst=1\nLast=99\n"
                                     "CounterFile=serial.txt\n");
    ASSERT_TRUE(check.Job) << ProductionProblemText(check.Problem, [](const std::string& s) { return s; });
    const ProductionJob& job = *check.Job;
    EXPECT_TRUE(job.Updi());
    EXPECT_EQ(job.Record.Name, "ATtiny1614");
    EXPECT_EQ(job.Device.CodeMemory, 16384);
    EXPECT_EQ(job.Device.Signature, 0x22941E);
    EXPECT_TRUE(job.WriteCode);
    EXPECT_FALSE(job.WriteEeprom);
    EXPECT_TRUE(job.WriteUserRow);
    ASSERT_EQ(job.UserRow.size(), 32u);
    EXPECT_TRUE(JobLeavesChipsReadLocked(job));
    const ChipImages images = ImagesForChip(job, 0x0102);
    EXPECT_EQ(std::vector<std::uint8_t>(images.UserRow.begin() + 0x1C, images.UserRow.end()),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x02}));
    EXPECT_EQ(images.UserRow[0], 0xFF);
    EXPECT_EQ(images.Eeprom, job.Eeprom) << "the number is in the user row only";
}

// A UPDI part's fuses go by its record's names and aliases, as fuse write takes them, without
// regard to case, at their places in the record's list; a job of fuses alone writes something.
TEST_F(JobCheckTest, AUpdiPartsFusesGoByTheRecordsNamesAndAliases) {
    struct Case {
        const char* Device;  // NVM version 0, 2
        std::string Fuses;   // the [Fuses] section's lines
        std::vector<std::pair<const char*, std::uint8_t>> Written;  // by the record's names
    };
    const Case cases[] = {
        {"ATtiny1614", "OSCCFG=01\nsyscfg0=0xF7\nCodeSize=$10\n", {{"OSCCFG", 0x01}, {"SYSCFG0", 0xF7}, {"APPEND", 0x10}}},
        {"ATmega4809", "BOOTEND=02\nWDTCFG=00\n", {{"WDTCFG", 0x00}, {"BOOTEND", 0x02}}},
        {"AVR128DA28", "append=08\nBOOTSIZE=04\nSYSCFG0=C8\n", {{"SYSCFG0", 0xC8}, {"CODESIZE", 0x08}, {"BOOTSIZE", 0x04}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device);
        const JobCheck check = CheckUpdi(std::string("[Job]\nDevice=") + c.Device +
                                         "\nLogFile=log.csv\nProgrammer=serialupdi\n[Fuses]\n" + c.Fuses);
        ASSERT_TRUE(check.Job) << ProductionProblemText(check.Problem, [](const std::string& s) { return s; });
        const ProductionJob& job = *check.Job;
        EXPECT_FALSE(job.WriteCode);
        EXPECT_EQ(job.FuseValues, (std::array<std::optional<std::uint8_t>, 3>{})) << "no classic fuse";
        std::vector<std::optional<std::uint8_t>> expected(job.Record.Fuses.size());
        for (const auto& [name, value] : c.Written) {
            const std::optional<int> place = FuseOfKey(&job.Record, name);
            ASSERT_TRUE(place) << name;
            EXPECT_EQ(job.Record.Fuses[static_cast<std::size_t>(*place)].Name, name) << "the record's own name";
            expected[static_cast<std::size_t>(*place)] = value;
        }
        EXPECT_EQ(job.NamedFuseValues, expected);
        EXPECT_EQ(JobFuseWrites(job, {0xFF, 0xFF, 0xFF}), expected);
    }
}

TEST_F(JobCheckTest, AProgrammerThatCannotServeThePortOrTheDeviceIsRefused) {
    const std::string tiny = "[Job]\nDevice=ATtiny13\nCodeFile=firmware.hex\nLogFile=log.csv\n";
    const std::string updi = "[Job]\nDevice=ATtiny1614\nCodeFile=firmware.hex\nLogFile=log.csv\n";
    const std::string updiJob = updi + "Programmer=serialupdi\n";
    const std::string userRow = "[SerialNumber]\nMemory=UserRow\nAddress=0x1E\nWidth=4\nForm=little-endian\n"
                                "First=1\nLast=99\nCounterFile=serial.txt\n";
    struct Case {
        const char* Name;
        std::string Text;
        const char* Message;
        std::string About;
        std::string Detail{};  // where the refusal names what it is about besides the entry
    };
    const Case cases[] = {
        {"unknown kind", tiny + "Programmer=stk500\n", JobNotProgrammerMessage, "[Job] Programmer=stk500"},
        {"unknown kind of a port", tiny + "Programmer./dev/ttyUSB0=avrisp\n", JobNotProgrammerMessage,
         "[Job] Programmer./dev/ttyUSB0=avrisp"},
        {"baud too slow", tiny + "Programmer=arduino-isp\nBaud=299\n", JobNotBaudMessage, "[Job] Baud=299"},
        {"baud too fast", tiny + "Programmer=arduino-isp\nBaud=4000001\n", JobNotBaudMessage, "[Job] Baud=4000001"},
        {"baud not a number", tiny + "Programmer=arduino-isp\nBaud=fast\n", JobNotBaudMessage, "[Job] Baud=fast"},
        {"baud of a port", tiny + "Baud./dev/ttyACM0=-5\n", JobNotBaudMessage, "[Job] Baud./dev/ttyACM0=-5"},
        {"baud for a USBasp", tiny + "Programmer=usbasp\nBaud=19200\n", BaudNotForKindMessage, "[Job] Baud=19200"},
        {"baud without a kind", tiny + "Baud=19200\n", BaudNotForKindMessage, "[Job] Baud=19200"},
        {"baud of a port whose kind takes none", tiny + "Baud./dev/ttyUSB0=57600\n", BaudNotForKindMessage,
         "[Job] Baud./dev/ttyUSB0=57600"},
        {"a classic part on SerialUPDI", tiny + "Programmer=serialupdi\n", IspNotThroughSerialUpdiMessage,
         "[Job] Programmer=serialupdi"},
        {"a classic part on SerialUPDI at a port", tiny + "Programmer./dev/ttyUSB0=serialupdi\n",
         IspNotThroughSerialUpdiMessage, "[Job] Programmer./dev/ttyUSB0=serialupdi"},
        {"a UPDI part on a USBasp", updi + "Programmer=usbasp\n", UpdiNeedsSerialUpdiMessage,
         "[Job] Programmer=usbasp"},
        {"a USBasp's name for another kind", tiny + "Programmer.usb:A1=arduino-isp\n", PortIsUsbAspMessage,
         "[Job] Programmer.usb:A1=arduino-isp"},
        {"an FTDI adapter for the cable", tiny + "Programmer.FTDI FT232R A1=cable\n", PortIsFtdiAdapterMessage,
         "[Job] Programmer.FTDI FT232R A1=cable"},
        {"a tty for a USBasp", tiny + "Programmer./dev/ttyUSB0=usbasp\n", UsbAspNeedsUsbAspMessage,
         "[Job] Programmer./dev/ttyUSB0=usbasp"},
        {"a tty for FTDI bit-bang", tiny + "Programmer./dev/ttyUSB0=ftdi\n", FtdiNeedsAdapterMessage,
         "[Job] Programmer./dev/ttyUSB0=ftdi"},
        {"a port's kind given twice", tiny + "Programmer.usb:A=usbasp\nprogrammer.USB:A=usbasp\n", JobKeyTwiceMessage,
         "[Job] programmer.USB:A"},
        {"a classic fuse of a UPDI part", updiJob + "[Fuses]\nLow=E2\n", JobNoSuchFuseMessage, "[Fuses] Low=E2"},
        {"a fuse the UPDI part lacks", updiJob + "[Fuses]\nHFUSE=01\n", JobNoSuchFuseMessage, "[Fuses] HFUSE=01"},
        {"fuse bits of a UPDI part", updiJob + "[Fuses]\nBits=+EESAVE\n", JobUpdiFuseBitsMessage,
         "[Fuses] Bits=+EESAVE"},
        {"a fuse by its name and by its alias", updiJob + "[Fuses]\nAPPEND=02\nOSCCFG=01\nCodeSize=03\n",
         JobFuseTwiceMessage, "[Fuses] APPEND=02, [Fuses] CodeSize=03"},
        {"a fuse's name twice in two cases", updiJob + "[Fuses]\nOSCCFG=01\nosccfg=02\n", JobKeyTwiceMessage,
         "[Fuses] osccfg"},
        {"a SYSCFG0 that gives the UPDI pin away", updiJob + "[Fuses]\nSYSCFG0=FF\n", JobFuseShutsOutMessage,
         "[Fuses] SYSCFG0=FF", "RSTPINCFG"},
        {"a UPDI fuse's name for a classic part", tiny + "[Fuses]\nOSCCFG=01\n", JobNoSuchFuseMessage,
         "[Fuses] OSCCFG=01"},
        {"a fuse value by name that is no byte", updiJob + "[Fuses]\nOSCCFG=100\n", JobNotFuseValueMessage,
         "[Fuses] OSCCFG=100"},
        {"no lock level 0 on a UPDI part", updiJob + "LockLevel=0\n", JobUpdiLockLevelMessage, "[Job] LockLevel=0"},
        {"a classic part has no user row", tiny + userRow, JobUserRowNotWritableMessage,
         "[SerialNumber] Memory=UserRow"},
        {"a serial number past the user row", updiJob + userRow, JobSerialOutsideMemoryMessage,
         "[SerialNumber] Address=0x1E"},
    };
    for (const Case& c : cases) {
        const JobCheck check = CheckUpdi(c.Text);
        ASSERT_FALSE(check.Job) << c.Name;
        EXPECT_STREQ(check.Problem.Message, c.Message) << c.Name << ": " << check.Problem.About;
        EXPECT_NE(check.Problem.About.find(c.About), std::string::npos) << c.Name << ": " << check.Problem.About;
        if (!c.Detail.empty()) {
            EXPECT_EQ(check.Problem.Detail, c.Detail) << c.Name;
        }
    }
}

}  // namespace
