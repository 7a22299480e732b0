// The files pelorix-cli reads and writes besides the HEX files: the simulator's state file, the
// device file, the language file, and the images it saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "hexfile/HexFile.h"
#include "tests/cli/CliRun.h"
#include "tests/support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;

// Runs on one state file at the same time take turns: each one's change is there at the end.
// Each programs a page of its own into the chip, leaving the rest alone.
TEST(CliStateFile, RunsAtTheSameTimeLoseNoChange) {
    constexpr int Runs = 6;
    constexpr int Page = 32;  // the ATtiny13's flash page
    CliScratch scratch;
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"erase"}).Status, 0);
    std::vector<std::uint8_t> expected(1024, 0xFF);
    for (int run = 0; run < Runs; ++run) {
        std::vector<std::uint8_t> image(1024, 0xFF);
        for (int i = 0; i < Page; ++i)
            expected[run * Page + i] = image[run * Page + i] = static_cast<std::uint8_t>(run + 1);
        scratch.WriteHex("page" + std::to_string(run) + ".hex", image);
    }
    std::vector<CliScratch::Started> started;
    for (int run = 0; run < Runs; ++run) {
        started.push_back(scratch.Start({"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "-d",
                                         "ATtiny13", "--sim-state", scratch.PathOf("chip.state"), "--no-erase",
                                         "--no-blank-check", "--no-verify", "program",
                                         "page" + std::to_string(run) + ".hex"}));
    }
    for (const CliScratch::Started& run : started) {
        const CliResult result = scratch.Wait(run);
        EXPECT_EQ(result.Status, 0) << result.Err;
    }
    const CliResult read = scratch.RunOnSimulator("ATtiny13", {"read", "back.hex"});
    ASSERT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(scratch.ReadHex("back.hex", 1024), expected);
}

TEST(CliStateFile, ALinkIsWrittenThroughAndAReadingRunLeavesTheFileAsItWas) {
    CliScratch scratch;
    fs::create_directory(scratch.Dir() / "chips");
    // A state file as a person may write it: blank lines, small hex digits.
    const std::string handWritten =
        "Pelorix simulated chip 1\n\nchip ATtiny13\nfuses 6a ff ff\nlock ff\nflash 000000 0c94\n\nend\n";
    scratch.WriteText("chips/real.state", handWritten);
    fs::create_symlink("chips/real.state", scratch.Dir() / "chip.state");

    for (const std::vector<std::string>& reading : {std::vector<std::string>{"signature"},
                                                    std::vector<std::string>{"read", "out.hex"},
                                                    std::vector<std::string>{"fuse", "read"}}) {
        const CliResult result = scratch.RunOnSimulator("ATtiny13", reading);
        EXPECT_EQ(result.Status, 0) << reading[0] << ": " << result.Err;
        EXPECT_EQ(ReadText(scratch.Dir() / "chips" / "real.state"), handWritten) << reading[0];
    }
    EXPECT_EQ(scratch.ReadHex("out.hex", 1024)[1], 0x94);

    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"erase"}).Status, 0);
    EXPECT_TRUE(fs::is_symlink(scratch.Dir() / "chip.state"));
    const std::string erased = ReadText(scratch.Dir() / "chips" / "real.state");
    EXPECT_NE(erased, handWritten);
    EXPECT_EQ(erased.find("flash"), std::string::npos) << erased;
    // Nothing left beside it, not even its lock file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.Dir() / "chips")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"real.state"}));
}

TEST(CliStateFile, AFileThatCannotBeAStateFileSaysWhy) {
    CliScratch scratch;
    fs::create_directory(scratch.Dir() / "folder.state");
    fs::create_symlink("loop-b.state", scratch.Dir() / "loop-a.state");
    fs::create_symlink("loop-a.state", scratch.Dir() / "loop-b.state");
    struct Case {
        std::string State;
        std::string Message;
    };
    const Case cases[] = {
        {scratch.PathOf("folder.state"), scratch.PathOf("folder.state") + ": this is a folder, not a file\n"},
        {"/dev/null", "/dev/null: this is not a regular file\n"},
        {scratch.PathOf("loop-a.state"),
         scratch.PathOf("loop-a.state") + ": the file cannot be read: Too many levels of symbolic links\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "-d",
                                              "ATtiny13", "--sim-state", c.State, "erase"});
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(result.Err, "pelorix-cli: " + c.Message);
    }
    EXPECT_FALSE(fs::exists("/dev/null.lock"));
    EXPECT_TRUE(fs::is_directory(scratch.Dir() / "folder.state"));
}

// A device file that is a folder or a device is refused with its cause; a device is never read
// (a character device once was, until memory ran out).
TEST(CliDeviceFile, AFolderOrADeviceIsRefusedWithItsCause) {
    CliScratch scratch;
    fs::create_directory(scratch.Dir() / "devices.ini");
    struct Case {
        std::string File;
        std::string Message;
    };
    const Case cases[] = {
        {scratch.PathOf("devices.ini"), scratch.PathOf("devices.ini") + ": this is a folder, not a file\n"},
        {"/dev/zero", "/dev/zero: this is not a regular file\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--device-file", c.File, "devices"},
              std::vector<std::string>{"--device-file", c.File, "-P", "Simulator", "-d", "ATtiny13", "erase"}}) {
            const CliResult result = scratch.Run(arguments);
            EXPECT_EQ(result.Status, 2);
            EXPECT_TRUE(result.Err.starts_with("pelorix-cli: " + c.Message)) << result.Err;
        }
    }
}

// A Device.ini saved as Windows-1252: the name is listed readable (UTF-8), found as typed, and
// its own record is used, not the built-in one.
TEST(CliDeviceFile, ASectionNameInWindows1252SelectsItsOwnRecord) {
    CliScratch scratch;
    scratch.WriteText("legacy.ini",
                      "[ATtiny13]\r\n"
                      "[Ger\xE4t]\r\nCodeMemory=2048\r\nDataMemory=128\r\nCodePageSize=32\r\nDataPageSize=4\r\n"
                      "Signature=$1E,$91,$0A\r\nPolling=$F0,$00\r\n");
    const CliResult devices = scratch.Run({"--device-file", "legacy.ini", "devices"});
    EXPECT_EQ(devices.Status, 0);
    EXPECT_EQ(devices.Out, "ATtiny13\nGer\xC3\xA4t\n");

    // The last bytes of 2 KiB: beyond the built-in device's 1 KiB.
    std::vector<std::uint8_t> image(2048, 0xFF);
    image[2047] = 0x42;
    scratch.WriteHex("top.hex", image);
    for (const char* name : {"ger\xC3\xA4t", "Ger\xE4t"}) {
        const CliResult result = scratch.Run({"--device-file", "legacy.ini", "-P", "Simulator", "-d", name,
                                              "--sim-state", "chip.state", "program", "top.hex"});
        EXPECT_EQ(result.Status, 0) << name << ": " << result.Err;
    }
    // The window saves the name as the file has it; pelorix-cli finds it from there as well.
    scratch.WriteText("pelorix.ini", "[MainSetting]\nDevice=Ger\xE4t\nPort=Simulator\n");
    const CliResult saved = scratch.Run({"--device-file", "legacy.ini", "--sim-state", "chip.state", "verify", "top.hex"});
    EXPECT_EQ(saved.Status, 0) << saved.Err;
}

// The language file follows the locale Qt reports, the same rule as the window's.
TEST(CliLanguage, TheLocaleChoosesTheLanguageFile) {
    CliScratch scratch;
    fs::copy_file(fs::path(PELORIX_SOURCE_DIR) / "resources" / "language.jpn", scratch.Dir() / "language.jpn");
    const std::string japaneseOk = "\xE3\x82\xB7\xE3\x82\xB0\xE3\x83\x8D\xE3\x83\x81\xE3\x83\xA3OK\n";
    struct Case {
        std::vector<std::string> Locale;
        bool Japanese;
    };
    const Case cases[] = {
        {{"LANG=ja_JP.UTF-8"}, true},
        {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, true},
        {{"LANG=de_DE.UTF-8"}, false},
        {{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, false},
    };
    for (const Case& c : cases) {
        const CliResult result = scratch.RunWithLocale(
            c.Locale, {"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "-d", "ATtiny13", "signature"});
        EXPECT_EQ(result.Status, 0) << c.Locale[0] << ": " << result.Err;
        EXPECT_EQ(result.Out == japaneseOk, c.Japanese) << c.Locale[0] << ": " << result.Out;
    }
}

TEST(CliLanguage, ALanguageFileThatIsAFolderIsNamedAndTheRunGoesOnInEnglish) {
    CliScratch scratch;
    fs::create_directory(scratch.Dir() / "language.enu");
    const CliResult result = scratch.RunOnSimulator("ATtiny13", {"signature"});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out, "Signature OK\n");
    EXPECT_EQ(result.Err, "pelorix-cli: " + scratch.PathOf("language.enu") + ": this is a folder, not a file\n");
}

// Reading a chip into a file that holds a good image, on a disk that fills up: the read fails
// and the good image is still there.
TEST(CliImageFiles, AReadThatCannotBeSavedLeavesTheOldFileWhole) {
    CliScratch scratch;
    const auto image = PatternImage(1024, 1024, 0x10);
    scratch.WriteHex("code.hex", image);
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex"}).Status, 0);
    const auto old = PatternImage(1024, 200, 0x77);
    scratch.WriteHex("keep.hex", old);
    const std::string before = ReadText(scratch.Dir() / "keep.hex");
    const int status = RunWithFileSizeLimit(before.size(), [&] {
        return scratch.RunOnSimulator("ATtiny13", {"read", "keep.hex"}).Status;
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ReadText(scratch.Dir() / "keep.hex"), before);
}

}  // namespace
