// The port list and the device and port kept across runs in "MainSetting" of the settings file.
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <exception>

#include "app/Mainfrm.h"
#include "app/PortLister.h"
#include "chip/ProgrammerKind.h"
#include "chip/SimulatedProgrammers.h"
#include "platform/AsciiCase.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "platform/TextCodecs.h"
#include "sim/SimulatorPort.h"

namespace {

constexpr const char* MainSettingSection = "MainSetting";
constexpr const char* ClassicDefaultPort = "/dev/ttyS0";
// The folders the file dialogs open in: where a code file and an EEPROM file were last chosen.
constexpr const char* CodeFolderKey = "CodeFolder";
constexpr const char* EepromFolderKey = "EEPROMFolder";
// The kind of programmer on the port, by the name pelorix-cli's -c takes.
constexpr const char* ProgrammerKey = "Programmer";

// Ascending without regard to case, character by character, so that COM10 comes before COM2.
bool PortNameLess(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// First item equal to text without regard to case, or -1.
int FindItem(const QComboBox* box, const QString& text) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The port a first start selects: the first serial port, the classic cable's, where the list has
// it (only ports that exist and can be opened are listed); else the first FTDI adapter, which is
// plugged in for this; else the first entry.
int DefaultPortIndex(const QStringList& names) {
    const int classic = names.indexOf(QLatin1String(ClassicDefaultPort));
    if (classic >= 0) return classic;
    for (int i = 0; i < names.size(); ++i)
        if (ImpliedProgrammerKind(names[i].toStdString()) == ProgrammerKind::FtdiBitBang) return i;
    return names.isEmpty() ? -1 : 0;
}

}  // namespace

void TMainForm::FillPortList() {
    // The ports of the programmer chosen: the bit-bang cable's (the design's list: the serial
    // ports, the FTDI adapters and the Simulator), a USBasp's, or the serial ports an Arduino or a
    // SerialUPDI adapter sits on; each kind with its simulated port.
    const ProgrammerKind kind = SelectedProgrammerKind();
    const bool bitBang = kind == ProgrammerKind::SerialCable || kind == ProgrammerKind::FtdiBitBang;
    const QString kept = ComPort->currentText();
    const QSignalBlocker blocker(ComPort);
    ComPort->clear();
    QStringList names;
    try {
        for (const std::string& name : ActivePortLister()()) {
            const ProgrammerKind implied = ImpliedProgrammerKind(name);
            const bool fits = kind == ProgrammerKind::UsbAsp ? implied == ProgrammerKind::UsbAsp
                              : bitBang                      ? implied != ProgrammerKind::UsbAsp
                                                             : implied == ProgrammerKind::SerialCable;
            if (fits) names << QString::fromStdString(name);
        }
    } catch (const std::exception&) {
        // A system whose ports cannot be listed still has the simulator.
    }
    if (bitBang) {
        names << QLatin1String(SimulatorPortName) << QLatin1String(SimulatorNoChipPortName);
    } else {
        for (const std::string& simulated : SimulatedProgrammers::PortNames())
            if (ImpliedProgrammerKind(simulated) == kind) names << QString::fromStdString(simulated);
    }
    std::stable_sort(names.begin(), names.end(), PortNameLess);
    ComPort->addItems(names);
    // The port chosen before stays chosen where this kind's list has it.
    if (const int same = names.indexOf(kept); same >= 0)
        ComPort->setCurrentIndex(same);
    else if (const int chosen = DefaultPortIndex(names); chosen >= 0)
        ComPort->setCurrentIndex(chosen);
    FitPortSelector();
    // Device paths are longer than the selector's design width: the open list shows them whole.
    QAbstractItemView* list = ComPort->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// The saved device: the entry whose section has the saved bytes, or, should the file have been
// saved in another encoding since, the entry that shows the same name.
int TMainForm::FindDeviceItem(const std::string& saved) const {
    for (int i = 0; i < DeviceName->count(); ++i)
        if (SameIgnoringAsciiCase(DeviceSectionAt(i), saved)) return i;
    return FindItem(DeviceName, QString::fromStdString(DisplayText(saved)));
}

void TMainForm::LoadMainSettings() {
    try {
        const IniFile settings(SettingsFilePath());
        const std::string device = settings.ReadString(MainSettingSection, "Device", "");
        if (!device.empty()) {
            const int index = FindDeviceItem(device);
            if (index >= 0) {
                const QSignalBlocker blocker(DeviceName);
                DeviceName->setCurrentIndex(index);
            }
            // Also when it was not found: the device selected before is loaded again.
            DeviceNameChange();
        }
        // The programmer first: the port list is its ports.
        const std::string programmer = settings.ReadString(MainSettingSection, ProgrammerKey, "");
        if (const std::optional<ProgrammerKind> kind = ProgrammerKindNamed(programmer)) SelectProgrammerKind(*kind);
        const std::string port = settings.ReadString(MainSettingSection, "Port", "");
        if (!port.empty()) {
            const int index = FindItem(ComPort, QString::fromStdString(port));
            if (index >= 0) ComPort->setCurrentIndex(index);
        }
        const std::string codeFolder = settings.ReadString(MainSettingSection, CodeFolderKey, "");
        const std::string eepromFolder = settings.ReadString(MainSettingSection, EepromFolderKey, "");
        OpenDlg.InitialDir = SaveCodeDlg.InitialDir = codeFolder;
        EpOpenDlg.InitialDir = SaveDataDlg.InitialDir = eepromFolder;
        LoadDesktopSettings(settings);
    } catch (const std::exception&) {
        // Settings that cannot be read leave the first device and port selected.
    }
}

void TMainForm::SaveMainSettings() {
    try {
        IniFile settings(SettingsFilePath());
        // Device first: when it cannot be written, Port is not tried.
        // The section's own bytes, which find it again also when they are not UTF-8.
        settings.WriteString(MainSettingSection, "Device", DeviceSectionAt(DeviceName->currentIndex()));
        settings.WriteString(MainSettingSection, "Port", PortBeforeSimState.value_or(ComPort->currentText()).toStdString());
        settings.WriteString(MainSettingSection, ProgrammerKey, InfoOf(SelectedProgrammerKind()).Name);
        settings.WriteString(MainSettingSection, CodeFolderKey, OpenDlg.InitialDir);
        settings.WriteString(MainSettingSection, EepromFolderKey, EpOpenDlg.InitialDir);
        SaveDesktopSettings(settings);
    } catch (const std::exception&) {
        // A settings file that cannot be written loses the selections without a message.
    }
}
