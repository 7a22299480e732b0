// pelorix-cli with the system's and the user's device files on top of the device file: their
// devices listed with the file each came from and programmed like the shipped ones; what is
// wrong in them said on stderr, the shipped devices still all there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "platform/IniFile.h"
#include "tests/support/ScratchConfigFolders.h"

namespace {

class CliDeviceFilesTest : public ::testing::Test {
protected:
    // The device list without the files on top: the scratch copy of the shipped Device.ini.
    std::vector<std::string> Shipped() const { return IniFile(Scratch.Dir() / "Device.ini").ReadSections(); }

    ScratchConfigFolders Folders;  // before the runs, which inherit the environment
    CliScratch Scratch;
};

TEST_F(CliDeviceFilesTest, TheUsersAndTheSystemsDevicesAreListedWithTheirFiles) {
    WriteText(Folders.SystemDeviceFile(), "[ATmega8]\nCodeMemory=8192\nDataMemory=512\nCodePageSize=64\n"
                                          "Signature=$1E,$93,$07\n");
    WriteText(Folders.UserDeviceFile(), "[My board]\nCodeMemory=32768\nDataMemory=1024\nCodePageSize=128\n"
                                        "DataPageSize=4\nSignature=$1E,$95,$0F\n");
    std::string expected;
    for (const std::string& name : Shipped())
        expected += name + (name == "ATmega8" ? "\t" + Folders.SystemDeviceFile().string() : "") + "\n";
    expected += "My board\t" + Folders.UserDeviceFile().string() + "\n";

    const CliResult listed = Scratch.Run({"devices"});
    EXPECT_EQ(listed.Status, 0);
    EXPECT_EQ(listed.Err, "");
    EXPECT_EQ(listed.Out, expected);

    // The user's device is one to program like the others, named in any case.
    const CliResult signature = Scratch.Run({"-P", "Simulator", "-d", "MY BOARD", "signature"});
    EXPECT_EQ(signature.Status, 0) << signature.Err;
    EXPECT_EQ(signature.Out, "Signature OK\n");

    // --device-file takes the shipped file's place; the files on top still add to it.
    Scratch.WriteText("mine.ini", "[Second]\n[First]\n");
    EXPECT_EQ(Scratch.Run({"--device-file", "mine.ini", "devices"}).Out,
              "Second\nFirst\nATmega8\t" + Folders.SystemDeviceFile().string() + "\nMy board\t" +
                  Folders.UserDeviceFile().string() + "\n");
}

TEST_F(CliDeviceFilesTest, AMistakeInTheUsersFileIsSaidAndHidesNoShippedDevice) {
    WriteText(Folders.UserDeviceFile(), "[ATtiny13]\nCodeMemory=-1\n[My board]\nCodeMemory 32768\n");
    const std::string file = Folders.UserDeviceFile().string();
    const std::string told = "pelorix-cli: " + file + ": [ATtiny13] CodeMemory=-1: This device cannot be used: its "
                                                      "memory or page sizes in Device.ini are not valid.\n"
                             "pelorix-cli: " + file + ": CodeMemory 32768: this line is not read\n";
    const CliResult listed = Scratch.Run({"devices"});
    EXPECT_EQ(listed.Status, 0);
    EXPECT_EQ(listed.Err, told);
    std::string expected;
    for (const std::string& name : Shipped()) expected += name + "\n";
    EXPECT_EQ(listed.Out, expected + "My board\t" + file + "\n");

    // A chip command says it too, and the shipped ATtiny13 stays the one programmed.
    const CliResult signature = Scratch.Run({"-P", "Simulator", "-d", "ATtiny13", "signature"});
    EXPECT_EQ(signature.Status, 0) << signature.Err;
    EXPECT_EQ(signature.Err, told);

    // A file that cannot be read is named; the shipped devices are all there.
    std::filesystem::remove(Folders.UserDeviceFile());
    std::filesystem::create_directory(Folders.UserDeviceFile());
    const CliResult folder = Scratch.Run({"devices"});
    EXPECT_EQ(folder.Status, 0);
    EXPECT_EQ(folder.Err, "pelorix-cli: " + file + ": this is a folder, not a file\n");
    EXPECT_EQ(folder.Out, expected);
}

}  // namespace
