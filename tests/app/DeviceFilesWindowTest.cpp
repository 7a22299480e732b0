// The window's device list from every device file: the user's and the system's devices beside
// the shipped ones, each entry naming its file; a mistake in the user's file told in one message,
// every shipped device still there; File > Open Device File in place of the shipped one.
#include <QAction>
#include <QComboBox>

#include <QLabel>
#include <QPushButton>

#include "WindowFixture.h"
#include "app/FileFilters.h"
#include "app/ProductionForm.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "platform/IniFile.h"
#include "tests/support/ScratchConfigFolders.h"

namespace {

class DeviceFilesWindowTest : public WindowFixture {
protected:
    std::vector<std::string> Shipped() const { return IniFile(Dir / "Device.ini").ReadSections(); }
    QString ToolTipOf(const QString& device) const {
        return Form->DeviceName->itemData(DeviceIndexOf(device), Qt::ToolTipRole).toString();
    }
    QString Text(const std::filesystem::path& file) const { return QString::fromStdString(file.string()); }

    ScratchConfigFolders Folders;
};

TEST_F(DeviceFilesWindowTest, TheUsersDevicesAreListedWithTheirFileAndLoadLikeTheOthers) {
    WriteText(Folders.UserDeviceFile(), "[My board]\nCodeMemory=2048\nSignature=$1E,$95,$0F\n"
                                        "[ATmega8]\nCodeMemory=4096\nDataMemory=512\nSignature=$1E,$93,$07\n");
    StartWindow();
    EXPECT_TRUE(Recorder.Messages.empty());
    const std::vector<std::string> shipped = Shipped();
    ASSERT_EQ(Form->DeviceName->count(), static_cast<int>(shipped.size()) + 1);
    EXPECT_EQ(Form->DeviceName->itemText(Form->DeviceName->count() - 1), "My board");
    EXPECT_EQ(Form->DeviceName->itemText(0).toStdString(), shipped.front()) << "the first device still loads first";
    EXPECT_EQ(ToolTipOf("ATtiny13"), Text(Dir / "Device.ini"));
    EXPECT_EQ(ToolTipOf("My board"), Text(Folders.UserDeviceFile()));
    EXPECT_EQ(ToolTipOf("ATmega8"), Text(Folders.UserDeviceFile()));
    EXPECT_EQ(Form->DeviceName->toolTip(), Text(Dir / "Device.ini"));

    ChooseDevice("My board");
    EXPECT_EQ(StatusText(0), "My board");
    EXPECT_EQ(StatusText(1), "2048");
    EXPECT_EQ(StatusText(3), "0F951E");
    EXPECT_EQ(CodeBuffer.size(), 2048u);
    EXPECT_EQ(Form->DeviceName->toolTip(), Text(Folders.UserDeviceFile()));
    // Its fuse bits are those of its signature's chip.
    ASSERT_TRUE(SelectedFuseLayout);
    EXPECT_TRUE(SelectedFuseLayout->Find("BOOTRST"));

    // The user's record replaces the shipped one whole.
    ChooseDevice("ATmega8");
    EXPECT_EQ(StatusText(1), "4096");
    EXPECT_EQ(DeviceParams.CodePageSize, 0);
    EXPECT_TRUE(Recorder.Messages.empty());
}

TEST_F(DeviceFilesWindowTest, AMistakeInTheUsersFileIsToldOnceAndEveryShippedDeviceStays) {
    WriteText(Folders.UserDeviceFile(), "[ATtiny13]\nCodeMemory=-1\nnot an entry\n[Mine]\n");
    StartWindow();
    const std::string file = Folders.UserDeviceFile().string();
    EXPECT_EQ(Recorder.Messages,
              std::vector<std::string>{file + ": [ATtiny13] CodeMemory=-1: This device cannot be used: its memory or "
                                              "page sizes in Device.ini are not valid.\n" +
                                       file + ": not an entry: this line is not read"});
    EXPECT_EQ(Form->DeviceName->count(), static_cast<int>(Shipped().size()) + 1);
    EXPECT_EQ(ToolTipOf("ATtiny13"), Text(Dir / "Device.ini"));
    StopWindow();

    // A file that cannot be read is named; a long list of problems is cut short.
    std::filesystem::remove(Folders.UserDeviceFile());
    std::filesystem::create_directory(Folders.UserDeviceFile());
    std::string junk;
    for (int line = 0; line < 25; ++line) junk += "junk " + std::to_string(line) + "\n";
    WriteText(Folders.SystemDeviceFile(), junk);
    Recorder.Messages.clear();
    StartWindow();
    ASSERT_EQ(Recorder.Messages.size(), 1u);
    const std::string& told = Recorder.Messages[0];
    EXPECT_TRUE(told.starts_with(Folders.SystemDeviceFile().string() + ": junk 0: this line is not read\n")) << told;
    EXPECT_NE(told.find(": junk 18: "), std::string::npos);
    EXPECT_EQ(told.find(": junk 20: "), std::string::npos);
    EXPECT_TRUE(told.ends_with("\nMore problems in the device files: 6")) << told;
    EXPECT_EQ(Form->DeviceName->count(), static_cast<int>(Shipped().size()));
}

// Another file in place of the shipped one, for this run: the loaded device and its images stay
// where the file has it as it was; otherwise the device of that name, or the first, is loaded.
TEST_F(DeviceFilesWindowTest, OpenDeviceFileTakesTheShippedFilesPlace) {
    WriteText(Folders.UserDeviceFile(), "[Mine]\n");
    StartWindow(true);
    ChooseDevice("ATtiny13");
    CodeBuffer[0] = 0x12;
    Form->ShowBuffers();

    // The shipped devices and one more: ATtiny13 as it was, its image kept.
    WriteText(Dir / "more.ini", ReadFile("Device.ini") + "[Extra]\nCodeMemory=2048\n");
    ChosenFile = (Dir / "more.ini").string();
    Form->mnOpenDeviceFile->trigger();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Name, "DeviceFileDlg");
    EXPECT_EQ(Requests[0].Filter, DeviceFileFilter);
    EXPECT_EQ(Requests[0].Mode, FileDialogMode::Open);
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(Form->DeviceName->count(), static_cast<int>(Shipped().size()) + 2);
    EXPECT_EQ(Form->DeviceName->itemText(Form->DeviceName->count() - 1), "Mine") << "the user's file still on top";
    EXPECT_EQ(Form->DeviceName->currentText(), "ATtiny13");
    EXPECT_EQ(ToolTipOf("ATtiny13"), Text(Dir / "more.ini"));
    EXPECT_EQ(Form->DeviceName->toolTip(), Text(Dir / "more.ini"));
    EXPECT_EQ(CodeBuffer[0], 0x12);

    // ATtiny13 otherwise: loaded again as a choice loads it.
    WriteText(Dir / "other.ini", "[Only]\nCodeMemory=4096\n[ATtiny13]\nCodeMemory=2048\n");
    ChosenFile = (Dir / "other.ini").string();
    Form->mnOpenDeviceFile->trigger();
    EXPECT_EQ(Form->DeviceName->currentText(), "ATtiny13");
    EXPECT_EQ(StatusText(1), "2048");
    EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(2048, 0xFF));

    // Without it, the first device.
    WriteText(Dir / "third.ini", "[Third]\nCodeMemory=8192\n");
    ChosenFile = (Dir / "third.ini").string();
    Form->mnOpenDeviceFile->trigger();
    EXPECT_EQ(Form->DeviceName->currentText(), "Third");
    EXPECT_EQ(StatusText(0), "Third");
    EXPECT_EQ(StatusText(1), "8192");
    EXPECT_TRUE(Recorder.Messages.empty());

    // A file that cannot be read, or holds no device, changes nothing and says why; a cancelled
    // dialog says nothing.
    std::filesystem::create_directory(Dir / "folder.ini");
    WriteText(Dir / "empty.ini", "; nothing\n");
    for (const char* name : {"folder.ini", "empty.ini", ""}) {
        ChosenFile = *name ? (Dir / name).string() : std::string();
        Form->mnOpenDeviceFile->trigger();
        EXPECT_EQ(Form->DeviceName->count(), 2) << name;
        EXPECT_EQ(StatusText(0), "Third");
    }
    EXPECT_EQ(Recorder.Messages, (std::vector<std::string>{(Dir / "folder.ini").string() + ": this is a folder, not a file",
                                                           (Dir / "empty.ini").string() + ": The file holds no device"}));
}

// The Production window checks a job against the devices the main window lists: those of the
// file opened in place of the shipped one among them.
TEST_F(DeviceFilesWindowTest, AJobsDeviceIsOneOfTheWindowsList) {
    StartWindow();
    WriteText(Dir / "boards.ini", "[My tiny]\nCodeMemory=1024\nDataMemory=64\nSignature=$1E,$90,$07\n");
    ChosenFile = (Dir / "boards.ini").string();
    Form->mnOpenDeviceFile->trigger();
    WriteFile("firmware.hex", ":0400000001020304F2\n:00000001FF\n");
    WriteFile("job.ini", "[Job]\nDevice=My tiny\nCodeFile=firmware.hex\nLogFile=log.csv\n");
    Form->mnProduction->trigger();
    ASSERT_NE(Form->Production, nullptr);
    ChosenFile = (Dir / "job.ini").string();
    Form->Production->LoadJobBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(Form->Production->DeviceValue->text(), "My tiny");
}

}  // namespace
