#pragma once
// TMainForm: the main window. Tool bar with the six commands, the port and device selectors with
// the progress display, the hex views of the code and EEPROM images, the status bar with the
// device. It is the programmer host of the instruction layer and the commands.
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandProgress.h"
#include "chip/Programmer.h"
#include "chip/ProgrammerKind.h"
#include "chip/SimulatedProgrammers.h"
#include "commands/Commands.h"
#include "commands/ProgrammerHost.h"
#include "device/DeviceCatalogue.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "lang/CMultiLang.h"
#include "lang/qt/QtFormComponents.h"

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QResizeEvent;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;
class ImageFileWatch;
class IniFile;
class MainStatusBar;
class RecentFiles;
class SimulatorPort;
class SimStateKeeper;
class TConfigForm;
class TProductionForm;

class TMainForm : public QMainWindow, public ProgrammerHost {
    Q_OBJECT
public:
    // Builds the controls and Lang; FormCreate runs separately (after construction).
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void FormCreate();
    void FormDestroy();
    void ClearBuffers(int selector);
    void ShowBuffers();
    void DeviceNameChange();
    // The user chose a device in the list: DeviceNameChange, asked first when the images hold a
    // Read that no file keeps (the new device clears them).
    void DeviceNameChosen();
    // The device list from the catalogue of the device files (the device file in use, then the
    // system's and the user's that add to it); a device file that cannot be one is named, and
    // what is wrong in the files added to it.
    void FillDeviceList();
    // The devices of the list.
    const DeviceCatalogue& DeviceList() const { return Catalogue; }
    // The Device.ini section behind the device list's entry at index, byte for byte (the entry
    // shows it as DisplayText); "" for no entry.
    std::string DeviceSectionAt(int index) const;
    void FillPortList();
    void LoadMainSettings();
    void SaveMainSettings();

    void ReadBtnClick();
    void ProgBtnClick();
    void VerifyBtnClick();
    void BuffClrBtnClick();
    void DevEraseBtnClick();
    void BlankCheckBtnClick();
    void mnConfigClick();
    // Tool > Detect Device: reads the chip's signature and selects the device that has it.
    void mnDetectClick();
    // Tool > Production: shows the Production window (made on first use).
    void mnProductionClick();
    // Asks the running command to stop (the Stop button); nothing without one.
    void StopBtnClick();
    // Esc: stops the running command like Stop, but only when no menu, popup or dialog is open
    // (there Esc closes that), and asks first on a command that writes to the chip.
    void StopKeyPress();
    void mnCodeLoadClick();
    void LoadEEPROMData1Click();
    void mnSaveCodeMemClick();
    void mnSaveDataMemClick();
    // File > Open Device File: the devices of another file in place of the shipped Device.ini
    // for this run (the system's and the user's files still add to it); the loaded device stays
    // when the file has it unchanged.
    void mnOpenDeviceFileClick();
    // File > Reload: the files last loaded into the images, loaded again.
    void mnReloadClick();
    // Help > User Guide: the installed README in the desktop's viewer; Help > About.
    void mnUserGuideClick();
    void mnAboutClick();

    // Loads an image file as File > Load does, without a dialog (`pelorix FILE`, a file dropped
    // on the window, a recent file): into the EEPROM image when eeprom, else into the code image
    // (an ELF program fills both). True when the image now holds the file.
    bool OpenImageFile(const std::string& fileName, bool eeprom);
    // Whether a file goes to the EEPROM image when nothing else says: a name ending in .eep.
    static bool IsEepromFileName(const std::string& fileName);
    // The file an image holds (selector 1 code, 2 EEPROM): the one it was loaded from or saved
    // to; "" once something else filled it (a Read, Buffer Clear, another device).
    std::string ImageFile(int selector) const;
    // The window's caption as the language file gives it, without the files' names.
    QString BaseCaption() const { return Caption; }

    // ProgrammerHost
    std::string ComPortText() const override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    void SetProgLbl(const std::string& text) override;
    void SetProgBarMax(int maximum) override;
    void SetProgBarPosition(int position) override;
    void ProcessMessages() override;
    void SetModeLbl(const std::string& text) override;
    std::string Translate(const std::string& english) override;
    ProgramSettings Options() const override;
    std::string FuseText(int fuse) const override;
    bool FuseTyped(int fuse) const override;
    std::string FuseSource(int fuse) const override;
    bool AskYesNo(const std::string& question) override;
    bool FastTransfers() const override;
    int ChipClockKHz() const override;
    bool StopRequested() const override { return StopAsked; }
    void ReceiveStopRequest() override;

    // True from the start of a toolbar command to its end (the target may be between two
    // steps, out of programming mode, but the command is not over).
    bool CommandRunning() const { return RunningCommand; }
    // True while a toolbar command or a fuse Read or Write of the configuration dialog runs.
    bool OperationRunning() const;
    // The chips behind the "Simulator" port (their memories last as long as the window).
    SimulatorPort& SimulatedChips() { return *Simulator; }
    // The simulated programmers beyond the bit-bang line ("USBasp (simulated)", "Arduino as ISP
    // (simulated)", ...), on those chips and the Arduino's own.
    SimulatedProgrammers& SimulatedOtherProgrammers() { return *SimulatedOthers; }
    // pelorix --sim-state FILE: the Simulator port holds the chip kept in file until the window
    // closes, written back after every command that changed it. A file that cannot be used is
    // said in a message box and the Simulator stays as it is without a file. True when the file is held.
    bool HoldSimState(const std::filesystem::path& file);

    CMultiLang Lang;
    TConfigForm* Config = nullptr;  // set by the entry point after the dialog is created
    TProductionForm* Production = nullptr;  // made by mnProductionClick; a child window

    // Controls, in the order of the form's definition.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ReadBtn = nullptr;
    QToolButton* ProgBtn = nullptr;
    QToolButton* VerifyBtn = nullptr;
    QAction* ToolButton1 = nullptr;  // the separator
    QToolButton* BuffClrBtn = nullptr;
    QToolButton* DevEraseBtn = nullptr;
    QToolButton* BlankCheckBtn = nullptr;
    QAction* StopSeparator = nullptr;
    QToolButton* StopBtn = nullptr;  // usable only while a command runs
    QWidget* Panel1 = nullptr;
    QComboBox* ComPort = nullptr;
    // The kind of programmer on the port: a port name cannot say whether a tty is the bit-bang
    // cable or another programmer. The serial cable by design.
    QComboBox* cbProgrammer = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DeviceName = nullptr;
    QLabel* ModeLbl = nullptr;
    QLabel* ProgLbl = nullptr;
    QProgressBar* ProgBar = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPlainTextEdit* DMemo = nullptr;
    MainStatusBar* StatusBar = nullptr;
    QMenuBar* MainMenu = nullptr;
    QMenu* File1 = nullptr;
    QAction* mnCodeLoad = nullptr;
    QAction* LoadEEPROMData1 = nullptr;
    QAction* mnSaveCodeMem = nullptr;
    QAction* mnSaveDataMem = nullptr;
    QAction* mnOpenDeviceFile = nullptr;
    QAction* mnReload = nullptr;
    QMenu* mnRecent = nullptr;
    QAction* N3 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Tool1 = nullptr;
    QAction* mnRead = nullptr;
    QAction* mnProgram = nullptr;
    QAction* mnVerify = nullptr;
    QAction* N2 = nullptr;
    QAction* mnBufClear = nullptr;
    QAction* mnDevErase = nullptr;
    QAction* mnBlankCheck = nullptr;
    QAction* mnDetect = nullptr;
    QAction* mnProduction = nullptr;
    QAction* N1 = nullptr;
    QAction* mnConfig = nullptr;
    QMenu* Help1 = nullptr;
    QAction* mnUserGuide = nullptr;
    QAction* mnAbout = nullptr;
    FileDialogSetting OpenDlg;
    FileDialogSetting EpOpenDlg;
    FileDialogSetting SaveCodeDlg;
    FileDialogSetting SaveDataDlg;
    FileDialogSetting DeviceFileDlg;

    // Lets the chip go, telling nobody: for the way out of the program.
    void LetGoOfChip() {
        if (WindowProgrammer) WindowProgrammer->LetGo();
    }

protected:
    // While a command runs, asks whether to stop it and close; the window closes once it ended.
    void closeEvent(QCloseEvent* event) override;
    // An image file dropped on the window is loaded: on the EEPROM view into the EEPROM image,
    // elsewhere as its name says.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The progress display keeps to the window's right edge as the window is resized.
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildToolBar();
    void BuildSelectorPanel();
    void BuildViews();
    void BuildMenu();
    void BuildFileDialogSettings();
    void ConnectHandlers();
    void RouteSerialLine();
    // The programmer kind the selector shows.
    ProgrammerKind SelectedProgrammerKind() const;
    void SelectProgrammerKind(ProgrammerKind kind);
    void cbProgrammerChange();
    void FillProgrammerList();
    // Widens the port selector to its longest name and moves the controls right of it along.
    void FitPortSelector();
    // Stop and Esc work exactly while a command runs.
    void SetStopUsable(bool usable);
    // The same for the device selector.
    void FitDeviceSelector();
    // Widens the window when the selectors have pushed the progress bar past its right edge.
    void KeepProgressInside();
    // Widens each command button whose caption needs more than the design's width.
    void FitCommandButtons();
    int FindDeviceItem(const std::string& savedSection) const;
    // Makes devices the list's and tells what was wrong in their files.
    void ShowDeviceList(DeviceCatalogue devices);

    // Runs a handler; an exception that escapes it becomes a message box and the program goes on.
    void Guarded(void (TMainForm::*handler)());
    // Whether a command changes the chip: an accidental Esc must not cut a write short unasked.
    enum class CommandWrites { No, Yes };
    // How a command went: whether it ran at all (not while another runs), its outcome, whether
    // the user stopped it, and how long it took on the program clock.
    struct CommandRun {
        bool Ran = false;
        bool Stopped = false;
        CommandOutcome Outcome;
        std::int64_t Micros = 0;
    };
    // Whether the window tells the command's outcome, or the command's handler composes its own
    // message afterwards (detection names the devices found); a stopped command is told either way.
    enum class Telling { Outcome, ComposedAfterwards };
    CommandRun RunCommand(const std::function<CommandOutcome(ProgrammerHost&)>& command,
                          CommandWrites access = CommandWrites::No, Telling telling = Telling::Outcome);
    // The message box of a handler: the translated text of an English message.
    void ShowTranslated(const std::string& english);
    // Writes the chip held for --sim-state back when a command changed it; the message that says
    // it could not be written, or "" (written, or nothing to write).
    std::string KeepSimState();
    // The step, the percentage and the time left of the running command, as Progress has them.
    void ShowProgress();
    // A Program expected to take more than a few minutes on this line: says so and names the
    // ways out; true to start it all the same.
    bool ConfirmLongProgram();
    // The user agreed to stop a fuse operation of the configuration dialog and close: once it
    // has ended, the dialog and the window close.
    void CloseAfterFuseOperation();
    // While a production run goes, the commands that reach a chip (the tool bar's, the Tool
    // menu's and the configuration with its fuse panel) are not offered: the run may be using
    // the port selected here.
    void BlockChipCommands(bool blocked);

    // Selector 1 the code image, 2 the EEPROM image.
    void LoadImageFile(const FileDialogSetting& dialog, int selector);
    // The one load of a file: a file that cannot be read as an image changes nothing and says why.
    bool LoadImageFrom(const std::string& fileName, int selector);
    // An ELF program: selector 1 takes everything it has, 2 only its EEPROM bytes.
    bool LoadElfProgram(const std::string& fileName, int selector);
    void SaveImageFile(const FileDialogSetting& dialog, int selector);

    // Which images a load filled: an ELF program loaded as code fills both.
    enum class ImageFileSet { Code, Eeprom, Both };
    // The images now hold fileName: named in the title and the status bar, watched for changes,
    // added to the recent files, and what File > Reload loads again.
    void ImageLoaded(const std::string& fileName, ImageFileSet set);
    // The image of selector was saved as fileName: it holds that file now.
    void ImageSaved(const std::string& fileName, int selector);
    // The images no longer hold a file (a Read, Buffer Clear, another device); readNotSaved: they
    // hold a Read of the chip that no file keeps.
    void ImagesReplaced(bool readNotSaved);
    // The title, the status bar, the watch and the File menu after a change of the images' files.
    void ShowImageFiles();
    void FillRecentMenu();
    // A file the images hold changed on disk: asks whether to load it again.
    void OfferReload(const std::string& fileName);
    // A choice that clears the images (another device): when they hold a Read that no file
    // keeps, asks first; true to go on.
    bool MayDropUnsavedRead();
    // Lays the progress display out against the panel's right edge.
    void PlaceProgress();
    // The window's size and place, and the recent files, in the settings.
    void LoadDesktopSettings(const IniFile& settings);
    void SaveDesktopSettings(IniFile& settings) const;
    // After the texts of the language file: "..." on the items that open a window, the shortcuts.
    void FinishMenuItems();

    std::unique_ptr<QtFormComponents> Components;
    std::unique_ptr<SimulatorPort> Simulator;
    // The state file the Simulator's chip is kept in; none by design. Declared after Simulator,
    // whose chip it writes back.
    std::unique_ptr<SimStateKeeper> SimStateFile;
    // The port selected before --sim-state chose the Simulator, saved at exit in its place until
    // the user picks a port: the state file is for this run, the port is the user's setting.
    std::optional<QString> PortBeforeSimState;
    // The window's programming session: the program-wide device record, fuse layout and images.
    ProgrammingSession WindowSession{DeviceParams, SelectedFuseLayout, CodeBuffer, DataBuffer};
    // The window's programmer, on the program-wide line: its backends are the Simulator's chips,
    // FTDI adapters and the tty. Declared after the Simulator, whose chips it must not outlive.
    // The Simulator's other programmers, on its chips; declared after it, before the programmer.
    std::unique_ptr<SimulatedProgrammers> SimulatedOthers;
    std::unique_ptr<Programmer> WindowProgrammer;
    // The devices of the list, and the device file they start from: empty for the shipped
    // Device.ini, else the one File > Open Device File chose.
    DeviceCatalogue Catalogue;
    std::filesystem::path DeviceFileInUse;
    // Index in DeviceName of the device whose record and images are loaded; -1 for none. A
    // refused device puts the selection back here.
    int LoadedDeviceIndex = -1;
    // How far FitPortSelector has moved the controls right of the port selector.
    int PortSelectorShift = 0;
    // How far FitDeviceSelector has moved the controls right of the device selector.
    int DeviceSelectorShift = 0;
    bool RunningCommand = false;
    // The host's Enabled: false while the chip is held in programming mode. Only the controls
    // that start something follow it, so that Stop and an open configuration dialog stay usable.
    bool CommandsEnabled = true;
    bool StopAsked = false;
    // The user agreed to stop the running command and close the window; it closes at its end.
    bool CloseAfterCommand = false;
    // What the running command does to the chip.
    CommandWrites RunningAccess = CommandWrites::No;
    QAction* StopKey = nullptr;  // Esc
    // What the running command shows of its progress.
    CommandProgress Progress;
    // The caption as the language file gives it; the title adds the images' files to it.
    QString Caption;
    // The file each image holds (0 code, 1 EEPROM), and the files last loaded into them.
    std::array<std::string, 2> ImageFiles;
    std::array<std::string, 2> LastLoaded;
    // Each image holds a Read of the chip that no file keeps.
    std::array<bool, 2> ReadNotSaved{};
    std::unique_ptr<RecentFiles> Recent;
    ImageFileWatch* Watch = nullptr;
};

extern TMainForm* MainForm;

// Device.ini among the shipped files (beside the executable, or share/pelorix installed).
std::filesystem::path DeviceIniPath();
// The user guide: share/doc/pelorix/README.md of an installed program, else README.md beside the
// executable (as the build puts it).
std::filesystem::path UserGuidePath();
