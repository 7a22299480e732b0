// The device catalogue: the device file, then the system's and the user's files on top, each
// adding devices or replacing one of the same name whole; what is wrong in a file on top is
// told and never takes a device away; lookups by name and signature, also of a record without
// a classic record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/DeviceCatalogue.h"
#include "device/DeviceFiles.h"
#include "device/IspDeviceFile.h"
#include "tests/support/ScratchConfigFolders.h"
#include "tests/support/ScratchDirectory.h"

namespace {

std::vector<std::string> Names(const DeviceCatalogue& catalogue) {
    std::vector<std::string> names;
    for (const CatalogueDevice& device : catalogue.Devices()) names.push_back(device.Record.Name);
    return names;
}

std::vector<std::string> ProblemTexts(const DeviceCatalogue& catalogue) {
    std::vector<std::string> texts;
    for (const DeviceFileProblem& problem : catalogue.Problems()) texts.push_back(DeviceFileProblemText(problem, {}));
    return texts;
}

class DeviceCatalogueTest : public ::testing::Test {
protected:
    DeviceCatalogue Load(const std::vector<std::filesystem::path>& added) const {
        return LoadDeviceCatalogue({Base, added, Scratch.File("FuseBits.ini")});
    }

    ScratchDirectory Scratch;
    std::filesystem::path Base = Scratch.File("Device.ini");
    std::filesystem::path System = Scratch.File("etc.ini");
    std::filesystem::path User = Scratch.File("user.ini");
};

TEST_F(DeviceCatalogueTest, FilesOnTopAddDevicesOrReplaceThemWholeInTheirPlace) {
    WriteText(Base, "[Alpha]\nCodeMemory=2048\nDataMemory=128\n[Beta]\nCodeMemory=4096\n[Broken]\nCodePageSize=48\n");
    WriteText(System, "[BETA]\nCodeMemory=8192\n[Delta]\n");
    WriteText(User, "[alpha]\nCodeMemory=16384\nSignature=$1E,$95,$0F\n[Epsilon]\nCodeMemory=512\n");
    const DeviceCatalogue catalogue = Load({System, User});

    EXPECT_EQ(Names(catalogue), (std::vector<std::string>{"alpha", "BETA", "Broken", "Delta", "Epsilon"}));
    const std::vector<std::string> from{User.string(), System.string(), Base.string(), System.string(), User.string()};
    const std::vector<std::int32_t> sizes{16384, 8192, 1024, 1024, 512};
    for (std::size_t k = 0; k < from.size(); ++k) {
        const DeviceRecord& record = catalogue.Devices()[k].Record;
        SCOPED_TRACE(record.Name);
        EXPECT_EQ(record.SourceFile, from[k]);
        ASSERT_TRUE(record.Isp);
        EXPECT_EQ(record.Isp->CodeMemory, sizes[k]);
    }
    // Replaced whole: nothing of the base's Alpha is left (its EEPROM size neither), and the
    // fuse bits are those of the replacing record's signature (three fuses, not the one of the
    // AT90S1200 signature the base's Alpha has).
    EXPECT_EQ(catalogue.Find("ALPHA")->Record.Isp->DataMemory, 64);
    ASSERT_TRUE(catalogue.Find("Alpha")->FuseBits());
    EXPECT_EQ(catalogue.Find("Alpha")->FuseBits()->Fuses.size(), 3u);
    EXPECT_EQ(catalogue.Find("Alpha")->Record.Fuses.size(), 3u);
    EXPECT_EQ(catalogue.Find("Nothing"), nullptr);
    // The device file's own device that cannot be used stays listed, with its refusal.
    EXPECT_EQ(catalogue.Find("Broken")->Refusal, std::optional<std::string>(DeviceRefusalMessage));
    EXPECT_TRUE(catalogue.Problems().empty());
    EXPECT_EQ(catalogue.Files(), (std::vector<std::filesystem::path>{Base, System, User}));
    EXPECT_EQ(catalogue.BaseFile(), Base);
}

// A user's mistake is told by file, section and entry (or the line), and the device of the file
// before stays: a section that cannot be used neither replaces nor adds a device.
TEST_F(DeviceCatalogueTest, AMistakeInAFileOnTopIsToldAndTakesNoDeviceAway) {
    WriteText(Base, "junk before\n[Alpha]\nCodeMemory=2048\n[Beta]\n[Odd]\nCodeMemory=-1\n");
    WriteText(User, "top=1\n[Alpha]\nCodeMemory=-5\n[Gamma]\nDataMemory=6\nDataPageSize=4\n[Beta]\nCodeMemory 4096\n"
                    "[Form]\nReadFuseLow=0101 0000\n[Beta]\nCodeMemory=8192\n");
    const DeviceCatalogue catalogue = Load({User});

    EXPECT_EQ(Names(catalogue), (std::vector<std::string>{"Alpha", "Beta", "Odd"}));
    EXPECT_EQ(catalogue.Find("Alpha")->Record.SourceFile, Base.string());
    EXPECT_EQ(catalogue.Find("Alpha")->Record.Isp->CodeMemory, 2048);
    // A line not read leaves the rest of its section a device.
    EXPECT_EQ(catalogue.Find("Beta")->Record.SourceFile, User.string());
    const std::string user = User.string() + ": ";
    const std::string sizes = "This device cannot be used: its memory or page sizes in Device.ini are not valid.";
    EXPECT_EQ(ProblemTexts(catalogue),
              (std::vector<std::string>{
                  user + "[Alpha] CodeMemory=-5: " + sizes,
                  user + "[Gamma] DataPageSize=4: " + sizes,
                  user + "[Form] ReadFuseLow=0101 0000: This device cannot be used: its fuse instructions in "
                         "Device.ini are not valid.",
                  user + "top=1: this line is not read",
                  user + "CodeMemory 4096: this line is not read",
                  user + "[Beta]: this line is not read",
              }));
}

TEST_F(DeviceCatalogueTest, FilesThatCannotBeReadAreToldAndMissingOnesOnTopAreNot) {
    WriteText(Base, "[Alpha]\n");
    std::filesystem::create_directory(System);
    WriteText(User, "[Mine]\n");
    const std::filesystem::path missing = Scratch.File("missing.ini");
    EXPECT_EQ(ProblemTexts(Load({System, missing, User})),
              std::vector<std::string>{System.string() + ": this is a folder, not a file"});
    EXPECT_EQ(Names(Load({System, missing, User})), (std::vector<std::string>{"Alpha", "Mine"}));

    if (geteuid() != 0) {  // root reads any file
        ::chmod(User.c_str(), 0);
        EXPECT_EQ(ProblemTexts(Load({User})),
                  std::vector<std::string>{User.string() + ": the file cannot be read: Permission denied"});
        ::chmod(User.c_str(), 0644);
    }

    // A missing device file is the base's problem, for the front end to word; the files on top
    // still give their devices.
    std::filesystem::remove(Base);
    const DeviceCatalogue withoutBase = Load({User});
    ASSERT_NE(withoutBase.BaseFileProblem(), nullptr);
    EXPECT_EQ(withoutBase.BaseFileProblem()->Read, FileReadProblem::Missing);
    EXPECT_EQ(withoutBase.BaseFileProblem()->File, Base);
    EXPECT_EQ(Names(withoutBase), std::vector<std::string>{"Mine"});
    EXPECT_EQ(Load({}).BaseFileProblem()->Read, FileReadProblem::Missing);
}

// The lookups read the record's own name and signature, so that a part from another loader (a
// UPDI part, with no classic record) is found like the others; a device that cannot be used is
// never found by its signature.
TEST_F(DeviceCatalogueTest, LookupsFindRecordsWithoutAClassicRecordToo) {
    WriteText(Base, "[First]\nSignature=$1E,$93,$07\n[Refused]\nSignature=$1E,$93,$07\nCodeMemory=-1\n"
                    "[Second]\nSignature=$1E,$93,$07\n[Other]\nDataMemory=0\n");
    DeviceCatalogue catalogue = Load({});
    DeviceSource updi;
    updi.File = Scratch.File("updi.ini");
    CatalogueDevice part;
    part.Record.Name = "ATtiny416";
    part.Record.SourceFile = updi.File.string();
    part.Record.Interface = ProgrammingInterface::Updi;
    part.Record.Signature = 0x21921E;
    part.Record.Memories = {{Memory::Code, 4096, 64, 0x8000}};
    part.Record.Updi = UpdiFacts{};
    updi.Devices.push_back(part);
    catalogue.AddOnTop(updi);

    ASSERT_NE(catalogue.Find("attiny416"), nullptr);
    EXPECT_FALSE(catalogue.Find("attiny416")->Record.Isp);
    EXPECT_EQ(catalogue.NamesWithSignature(0x21921E), std::vector<std::string>{"ATtiny416"});
    EXPECT_EQ(catalogue.NamesWithSignature(0x07931E), (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(catalogue.NamesWithSignature(0x07931E | 0x01000000).empty()) << "a fourth byte matches nothing";
    EXPECT_EQ(catalogue.WithSignature(0x01901E).front(), catalogue.Find("Other")) << "the built-in signature";
    // A memory of size 0 is none the chip has; the classic record keeps its size, as always.
    EXPECT_EQ(catalogue.Find("Other")->Record.Find(Memory::Data), nullptr);
    EXPECT_EQ(catalogue.Find("Other")->Record.Isp->DataMemory, 0);
    ASSERT_NE(catalogue.Find("Other")->Record.Find(Memory::Code), nullptr);
}

TEST(DeviceFilePlaces, TheSystemsFileThenTheUsersOnTopOfTheDeviceFile) {
    EXPECT_EQ(AddedDeviceFilesOf("/etc/pelorix", "/home/ann/.config/pelorix"),
              (std::vector<std::filesystem::path>{"/etc/pelorix/Device.ini", "/home/ann/.config/pelorix/Device.ini"}));
    EXPECT_EQ(AddedDeviceFilesOf("/etc/pelorix", ""), std::vector<std::filesystem::path>{"/etc/pelorix/Device.ini"});

    const ScratchConfigFolders folders;
    const DeviceFilePlaces places = DeviceFilePlacesOfThisSystem();
    EXPECT_EQ(places.DeviceFile, ShippedDeviceFile());
    EXPECT_EQ(places.AddedFiles, (std::vector<std::filesystem::path>{folders.SystemDeviceFile(), folders.UserDeviceFile()}));
    EXPECT_EQ(DeviceFilePlacesOfThisSystem("/tmp/other.ini").DeviceFile, "/tmp/other.ini");

    ScratchDirectory scratch;
    WriteText(scratch.File("Device.ini"), "[Shipped]\n");
    WriteText(folders.SystemDeviceFile(), "[Site]\n");
    WriteText(folders.UserDeviceFile(), "[Mine]\n[Shipped]\nCodeMemory=2048\n");
    const DeviceCatalogue catalogue = LoadDeviceCatalogue(DeviceFilePlacesOfThisSystem(scratch.File("Device.ini")));
    EXPECT_EQ(Names(catalogue), (std::vector<std::string>{"Shipped", "Site", "Mine"}));
    EXPECT_EQ(catalogue.Find("Shipped")->Record.SourceFile, folders.UserDeviceFile().string());
}

}  // namespace
