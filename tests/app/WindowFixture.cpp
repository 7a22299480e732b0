#include "WindowFixture.h"

#include <QComboBox>

#include "app/MainStatusBar.h"
#include "app/PortLister.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/SerialLine.h"
#include "platform/ExecutablePath.h"

void WindowFixture::SetUp() {
    OverrideExecutablePath(Dir / "pelorix");
    UseShippedDeviceIni();

    // Program-wide state as at program start.
    DeviceParams = TDeviceParams{};
    ReleaseImages();
    SetProgramClock(&Clock);
    SetMessageBoxSink(&Recorder);
    ActivePortLister() = [this] { return Ports; };
    SetActivePosixSyscalls(&Ttys);
    SetActiveSerialSyscalls(&SerialTtys);
    SetUsbCallsFactory(Usb.Factory());
    ActiveFileNameChooser() = [this](QWidget*, const FileDialogSetting& setting, FileDialogMode mode) {
        Requests.push_back({setting.Name, setting.Filter, setting.DefaultExt, mode, setting.InitialDir});
        return ChosenFile;
    };
}

void WindowFixture::TearDown() {
    if (Form) StopWindow();
    ActiveFileNameChooser() = ChooseFileWithQt;
    // Never the system's lister in a test: an empty list stands in until the next SetUp.
    ActivePortLister() = [] { return std::vector<std::string>{}; };
    SetMessageBoxSink(nullptr);
    SetProgramClock(nullptr);
    SerialLine.SetBackendResolver(nullptr);
    OverrideExecutablePath({});
    SetActivePosixSyscalls(nullptr);
    SetActiveSerialSyscalls(nullptr);
    SetUsbCallsFactory({});
    EXPECT_EQ(Ttys.Opens, 0) << "a window test reached for a tty";
    EXPECT_EQ(SerialTtys.Opens, 0) << "a window test reached for a tty";
    EXPECT_EQ(*Usb.Made, 0) << "a window test reached for USB";
}

void WindowFixture::StartWindow(bool withConfig) {
    Form = std::make_unique<TMainForm>();
    MainForm = Form.get();
    Form->FormCreate();
    if (withConfig) {
        Config = new TConfigForm(Form->Lang, *Form, Form.get());
        Form->Config = Config;
    }
}

void WindowFixture::StopWindow() {
    Form->FormDestroy();
    Form->Config = nullptr;
    delete Config;
    Config = nullptr;
    Form.reset();
}

void WindowFixture::UseShippedDeviceIni() const {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini",
                               Dir / "Device.ini", std::filesystem::copy_options::overwrite_existing);
}

void WindowFixture::UseShippedUpdiDevices() const {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "DeviceUpdi.ini",
                               Dir / "DeviceUpdi.ini", std::filesystem::copy_options::overwrite_existing);
}

void WindowFixture::RemoveDeviceIni() const { std::filesystem::remove(Dir / "Device.ini"); }

int WindowFixture::DeviceIndexOf(const QString& name) const { return Form->DeviceName->findText(name); }

void WindowFixture::ChooseDevice(const QString& name) {
    const int index = DeviceIndexOf(name);
    ASSERT_GE(index, 0) << name.toStdString();
    Form->DeviceName->setCurrentIndex(index);
    emit Form->DeviceName->activated(index);
}

QString WindowFixture::StatusText(int panel) const { return Form->StatusBar->PanelText(panel); }

int WindowFixture::LineCount(const QString& text) {
    return text.isEmpty() ? 0 : static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
}
