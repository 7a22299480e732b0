// Detecting the device: the virtual chip's signature looked up among Device.ini's sections.
#include <gtest/gtest.h>

#include "CommandFixture.h"
#include "commands/DeviceDetection.h"
#include "commands/OutcomeText.h"
#include "device/DeviceFiles.h"
#include "device/DeviceParams.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class DeviceDetectionTest : public CommandTest {
protected:
    // The chip on the line, with no device selected (the built-in record).
    void PutChip(const std::string& chipName) {
        DeviceParams = TDeviceParams{};
        Target = std::make_unique<VirtualTarget>(FindCatalogueChip(chipName).value(), Clock);
    }
    DeviceDetection Detect(const std::string& selected = "") {
        return DetectDevice(Host, Shipped, Shipped.ReadSections(), selected);
    }

    const IniFile Shipped{std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini"};
};

TEST_F(DeviceDetectionTest, FindsTheSectionOfAnotherChipThanTheSelectedOne) {
    SelectDevice("ATmega8", "ATmega328P");
    const DeviceDetection detection = Detect("ATmega8");
    ASSERT_TRUE(detection.SignatureRead);
    EXPECT_EQ(detection.Signature, 0x0F951Eu);
    EXPECT_EQ(detection.Devices, std::vector<std::string>{"ATmega328P"});
    EXPECT_EQ(DetectionText(Host, detection), Shown("Device detected") + ": ATmega328P (1E 95 0F)");
    EXPECT_FALSE(Chip().IsOpen());
}

TEST_F(DeviceDetectionTest, SeveralSectionsWithTheSignatureAreNamed) {
    PutChip("ATtiny13");
    const DeviceDetection first = Detect();
    EXPECT_EQ(first.Devices, (std::vector<std::string>{"ATtiny13", "ATtiny13A"}));
    EXPECT_EQ(DetectionText(Host, first), Shown("Device detected") + ": ATtiny13 (1E 90 07)\n" +
                                              Shown("Other devices with this signature") + ": ATtiny13A");
    // The selected device stays the choice among those that cannot be told apart.
    EXPECT_EQ(Detect("ATtiny13A").Devices, (std::vector<std::string>{"ATtiny13A", "ATtiny13"}));
    EXPECT_EQ(Detect("ATmega8").Devices, (std::vector<std::string>{"ATtiny13", "ATtiny13A"}));
}

TEST_F(DeviceDetectionTest, ASignatureNoSectionHasIsToldWithItsBytes) {
    PutChip("ATtiny13");
    const DeviceDetection detection = DetectDevice(Host, Shipped, {"AT90S1200", "ATmega8"}, "");
    ASSERT_TRUE(detection.SignatureRead);
    EXPECT_TRUE(detection.Devices.empty());
    EXPECT_EQ(DetectionText(Host, detection), Shown("No device of Device.ini has this signature") + ": 1E 90 07");
}

TEST_F(DeviceDetectionTest, ADeviceWithoutReadSignatureStillDetectsWithTheBuiltInInstruction) {
    SelectDevice("ATmega8");
    DeviceParams.ReadSignature = 0;
    EXPECT_EQ(Detect().Devices, (std::vector<std::string>{"ATmega8", "ATmega8A"}));
}

TEST_F(DeviceDetectionTest, ASectionThatCannotBeUsedIsLeftOut) {
    ScratchDirectory dir;
    WriteText(dir.File("Device.ini"), "[Broken]\nCodeMemory=-5\nSignature=$1E,$90,$07\n"
                                      "[Good]\nCodeMemory=1024\nSignature=$1E,$90,$07\n");
    const IniFile deviceIni(dir.File("Device.ini"));
    PutChip("ATtiny13");
    EXPECT_EQ(DetectDevice(Host, deviceIni, deviceIni.ReadSections(), "").Devices,
              std::vector<std::string>{"Good"});
}

// Among the catalogue's devices: a user's device with the chip's signature is named after the
// shipped ones, in list order, and a user's one that replaces a shipped one is found in its place.
TEST_F(DeviceDetectionTest, TheCatalogueFindsTheUsersDevicesToo) {
    ScratchDirectory dir;
    WriteText(dir.File("user.ini"), "[My tiny]\nSignature=$1E,$90,$07\n[ATtiny13A]\nSignature=$1E,$90,$07\n"
                                    "[Broken tiny]\nSignature=$1E,$90,$07\nCodeMemory=-1\n");
    const DeviceCatalogue devices = LoadDeviceCatalogue(
        {std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini", {dir.File("user.ini")}, dir.File("FuseBits.ini")});
    PutChip("ATtiny13");
    EXPECT_EQ(DetectDevice(Host, devices, "My tiny").Devices,
              (std::vector<std::string>{"My tiny", "ATtiny13", "ATtiny13A"}));
    EXPECT_EQ(devices.Find("ATtiny13A")->Record.SourceFile, dir.File("user.ini").string());
}

// A section name saved in Windows-1252 is found by its bytes and named as the device list shows it.
TEST_F(DeviceDetectionTest, ASectionNameThatIsNotUtf8IsFoundByItsBytesAndShownDecoded) {
    ScratchDirectory dir;
    WriteText(dir.File("Device.ini"), "[Ger\xE4t]\nCodeMemory=1024\nSignature=$1E,$90,$07\n"
                                      "[Ger\xE4t A]\nCodeMemory=1024\nSignature=$1E,$90,$07\n");
    const IniFile deviceIni(dir.File("Device.ini"));
    PutChip("ATtiny13");
    const DeviceDetection detection = DetectDevice(Host, deviceIni, deviceIni.ReadSections(), "");
    EXPECT_EQ(detection.Devices, (std::vector<std::string>{"Ger\xE4t", "Ger\xE4t A"}));
    EXPECT_EQ(DetectionText(Host, detection), Shown("Device detected") + ": Ger\xC3\xA4t (1E 90 07)\n" +
                                                  Shown("Other devices with this signature") + ": Ger\xC3\xA4t A");
}

TEST_F(DeviceDetectionTest, AChipThatDoesNotAnswerIsDiagnosed) {
    PutChip("ATmega328P");
    Chip().SetStuckMiso(true);
    const DeviceDetection detection = Detect();
    EXPECT_FALSE(detection.SignatureRead);
    EXPECT_TRUE(detection.Devices.empty());
    EXPECT_EQ(WithDiagnosis(Host, DetectionText(Host, detection)),
              Shown("The signature could not be read") + "\n" +
                  Shown(DiagnosisMessage({LinkTrouble::MisoAlwaysHigh})));
    EXPECT_FALSE(Chip().IsOpen());
}

}  // namespace
