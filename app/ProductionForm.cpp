#include "app/ProductionForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "app/CommandProgress.h"
#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "app/PortLister.h"
#include "chip/ChipClockSetting.h"
#include "commands/CommandOutcome.h"
#include "device/DeviceFiles.h"
#include "device/SelectedFuseLayout.h"
#include "lang/CMultiLang.h"
#include "lang/qt/MessageBox.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "platform/TextPlaceholder.h"
#include "production/JobCheck.h"
#include "production/ProductionLogLine.h"
#include "production/ProductionStation.h"
#include "sim/SimChipFolder.h"

namespace {

constexpr const char* JobFilter = "Production Job(*.ini)|*.ini|All files|*";
constexpr const char* NoneText = "None";
constexpr const char* CodeText = "Code file";
constexpr const char* EepromText = "EEPROM file";
constexpr const char* CounterFileText = "counter file";
constexpr const char* SerialPlaceText = "in %1 at %2, %3";
constexpr const char* CodeMemoryText = "code memory";
constexpr const char* UserRowText = "the user row";
constexpr const char* KindOfPortNameText = "as each port's name implies (the serial cable for a serial port)";
constexpr const char* BaudText = "%1 baud";
constexpr const char* BytesLittleEndianText = "%1 bytes, little-endian";
constexpr const char* BytesBigEndianText = "%1 bytes, big-endian";
constexpr const char* DecimalDigitsText = "%1 decimal digits";
constexpr const char* LeftAsTheyAreText = "left as they are";
constexpr const char* FuseBitsText = "bits";
constexpr const char* LockLevel1Text = "level 1: program disable";
constexpr const char* LockLevel2Text = "level 2: program and verify disable";
constexpr const char* LockLevel0Text = "level 0: none";
constexpr const char* EraseText = "erase";
constexpr const char* BlankCheckText = "blank check";
constexpr const char* WriteText = "write";
constexpr const char* VerifyText = "verify";
constexpr const char* MhzText = "%1 MHz (the configuration's)";
constexpr const char* NoSocketsMessage =
    "This folder holds no simulated socket: put a chip file 1.chip in it for each socket ('chip none' for an "
    "empty socket)";
constexpr const char* NoPortCheckedMessage = "Check the ports to run on";
constexpr const char* PortHintText =
    "Check the adapters to run on; without hardware, Simulated sockets... gives a folder of simulated chips";
constexpr const char* PortTwiceMessage = "This port is checked twice";
constexpr const char* NotASocketMessage =
    "A run goes either on simulated sockets or on adapters: uncheck the adapters, or close the window and open "
    "it again without simulated sockets";
constexpr const char* MainWindowBusyMessage = "A command of the main window is running; start the run when it has ended";
constexpr const char* CloseDuringRunQuestion = "A production run is going. Stop it and close?";
constexpr const char* RunGoingText = "The run is going";
constexpr const char* LockWaitStopText = "Stop gives up the wait";
constexpr const char* StartingText = "Starting";
constexpr const char* WaitingForChipText = "Waiting for a chip";
constexpr const char* ProgrammingText = "Programming";
constexpr const char* PassedTakeOutText = "Passed: take the chip out";
constexpr const char* FailedTakeOutText = "Failed: take the chip out";
constexpr const char* AdapterLostText = "Adapter lost";
constexpr const char* RunEndedText = "Run ended";
constexpr const char* PassSignText = "PASS";
constexpr const char* FailSignText = "FAIL";
constexpr const char* StoppedSignText = "STOP";

// Where the window keeps its last job in the settings file.
constexpr const char* ProductionSettingSection = "ProductionSetting";
constexpr const char* JobFileKey = "JobFile";

// The sign is read from across the bench: large, bold, white on a strong colour, and a word
// that says the result without the colour.
constexpr int SignPixels = 28;
constexpr const char* PassStyle = "QLabel { background: #1a7f37; color: white; padding: 2px 10px; }";
constexpr const char* FailStyle = "QLabel { background: #c62828; color: white; padding: 2px 10px; }";
constexpr const char* StoppedStyle = "QLabel { background: #6e6e6e; color: white; padding: 2px 10px; }";
constexpr const char* ReasonStyle = "QLabel { color: #c62828; }";
// A log is read from its end; a tail this long holds the lines shown, however long the log.
constexpr std::streamoff LogTailBytes = 256 * 1024;
// The columns of a log line the view shows, in this order: which chip, and how it went. The
// file has the rest (CRCs, fuses, lock byte, time taken).
constexpr std::size_t LogViewColumns[] = {0, 1, 2, 3, 4, 11, 13};

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption = "") {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QGroupBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The bytes of the file from from to size.
std::string ReadPart(const std::filesystem::path& file, long long from, long long size) {
    std::ifstream in(file, std::ios::binary);
    if (!in || size <= from) return {};
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Where the records of a log's tail begin: after the first line end past from, or at the file's
// start where the tail cut a quoted field (a failure may hold line breaks).
long long TailStart(const std::filesystem::path& file, long long size) {
    const long long from = std::max<long long>(0, size - LogTailBytes);
    if (from == 0) return 0;
    const std::string tail = ReadPart(file, from, size);
    const std::size_t lineEnd = tail.find("\r\n");
    if (lineEnd == std::string::npos) return 0;
    const long long start = from + static_cast<long long>(lineEnd) + 2;
    return ReadCsvRecords(std::string_view(tail).substr(lineEnd + 2)) ? start : 0;
}

}  // namespace

TProductionForm::TProductionForm(CMultiLang& lang, ProductionWindowHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), Lang(lang), Host(std::move(host)) {
    setObjectName(QStringLiteral("ProductionForm"));
    setWindowTitle(QStringLiteral("Production"));
    setProperty("charset", CharsetShiftJis);
    BuildControls();
    JobOpenDlg = {"JobOpenDlg", JobFilter, "ini"};
    SimSocketsDlg = {"SimSocketsDlg", "", ""};

    Components = std::make_unique<QtFormComponents>(this);
    for (QLabel* label :
         {JobLbl, DeviceLbl, FilesLbl, SerialLbl, FusesLbl, LockLbl, StepsLbl, LogFileLbl, ProgrammerLbl, ChipClockLbl})
        Components->AddWidget(ComponentKind::Label, label);
    Components->AddWidget(ComponentKind::Button, LoadJobBtn);
    Components->AddWidget(ComponentKind::GroupBox, PortsBox);
    Components->AddWidget(ComponentKind::Other, PortList);
    Components->AddWidget(ComponentKind::Button, RefreshPortsBtn);
    Components->AddWidget(ComponentKind::Button, SimSocketsBtn);
    Components->AddWidget(ComponentKind::CheckBox, CountChk);
    Components->AddWidget(ComponentKind::Other, CountBox);
    Components->AddWidget(ComponentKind::Button, StartBtn);
    Components->AddWidget(ComponentKind::Button, StopBtn);
    Components->AddWidget(ComponentKind::GroupBox, RunBox);
    for (QLabel* label :
         {PortHead, StateHead, ProgressHead, PassedHead, FailedHead, StoppedHead, SerialHead, ResultHead})
        Components->AddWidget(ComponentKind::Label, label);
    Components->AddWidget(ComponentKind::GroupBox, LogBox);
    Components->AddFileDialog(&JobOpenDlg);
    Lang.ApplyToForm(*Components);
    PortHintLbl->setText(QString::fromStdString(Translate(PortHintText)));

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("RefreshTimer"));
    Timer->setInterval(RefreshMs);
    connect(Timer, &QTimer::timeout, this, [this] { RefreshStatus(); });
    RetryTimer = new QTimer(this);
    RetryTimer->setObjectName(QStringLiteral("LockRetryTimer"));
    RetryTimer->setInterval(LockRetryMs);
    connect(RetryTimer, &QTimer::timeout, this, [this] {
        if (Waiting == PendingWait::JobCheck) TryCheckJob();
        else if (Waiting == PendingWait::RunStart) TryStart();
    });

    connect(LoadJobBtn, &QPushButton::clicked, this, [this] { LoadJobBtnClick(); });
    connect(SimSocketsBtn, &QPushButton::clicked, this, [this] { SimSocketsBtnClick(); });
    connect(RefreshPortsBtn, &QPushButton::clicked, this, [this] { RefreshPortsBtnClick(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(CountChk, &QCheckBox::toggled, CountBox, &QWidget::setEnabled);
    connect(PortList, &QListWidget::itemChanged, this, [this] { SetRunControls(RunGoing()); });

    ShowJob();
    FillPortList();
    SetRunControls(false);

    // The job of the last time, checked again as Load Job checks it.
    try {
        const std::string last = IniFile(SettingsFilePath()).ReadString(ProductionSettingSection, JobFileKey, "");
        if (!last.empty() && std::filesystem::is_regular_file(last)) LoadJob(last);
    } catch (const std::exception&) {
        // Settings that cannot be read leave the window without a job.
    }
}

// The station waits for its workers as it goes, whatever closed the window.
TProductionForm::~TProductionForm() = default;

void TProductionForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* jobRow = new QHBoxLayout;
    JobLbl = MakeLabel(this, "JobLbl", "Job");
    JobFileEdit = new QLineEdit(this);
    JobFileEdit->setObjectName(QStringLiteral("JobFileEdit"));
    JobFileEdit->setReadOnly(true);
    LoadJobBtn = MakeButton(this, "LoadJobBtn", "Load Job...");
    jobRow->addWidget(JobLbl);
    jobRow->addWidget(JobFileEdit, 1);
    jobRow->addWidget(LoadJobBtn);
    layout->addLayout(jobRow);

    // Everything the job writes into a chip, none of it asked again at a chip.
    auto* jobGrid = new QGridLayout;
    DeviceLbl = MakeLabel(this, "DeviceLbl", "Device");
    DeviceValue = MakeLabel(this, "DeviceValue");
    FilesLbl = MakeLabel(this, "FilesLbl", "Files");
    FilesValue = MakeLabel(this, "FilesValue");
    SerialLbl = MakeLabel(this, "SerialLbl", "Serial numbers");
    SerialValue = MakeLabel(this, "SerialValue");
    FusesLbl = MakeLabel(this, "FusesLbl", "Fuses");
    FusesValue = MakeLabel(this, "FusesValue");
    LockLbl = MakeLabel(this, "LockLbl", "Lock bits");
    LockValue = MakeLabel(this, "LockValue");
    StepsLbl = MakeLabel(this, "StepsLbl", "Steps");
    StepsValue = MakeLabel(this, "StepsValue");
    LogFileLbl = MakeLabel(this, "LogFileLbl", "Log file");
    LogFileValue = MakeLabel(this, "LogFileValue");
    ProgrammerLbl = MakeLabel(this, "ProgrammerLbl", "Programmer");
    ProgrammerValue = MakeLabel(this, "ProgrammerValue");
    ChipClockLbl = MakeLabel(this, "ChipClockLbl", "Chip clock");
    ChipClockValue = MakeLabel(this, "ChipClockValue");
    int line = 0;
    for (auto [caption, value] :
         {std::pair{DeviceLbl, DeviceValue}, std::pair{FilesLbl, FilesValue}, std::pair{SerialLbl, SerialValue},
          std::pair{FusesLbl, FusesValue}, std::pair{LockLbl, LockValue}, std::pair{StepsLbl, StepsValue},
          std::pair{LogFileLbl, LogFileValue}, std::pair{ProgrammerLbl, ProgrammerValue},
          std::pair{ChipClockLbl, ChipClockValue}}) {
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        jobGrid->addWidget(caption, line, 0, Qt::AlignTop);
        jobGrid->addWidget(value, line++, 1);
    }
    jobGrid->setColumnStretch(1, 1);
    layout->addLayout(jobGrid);

    PortsBox = MakeGroupBox(this, "PortsBox", "Adapters");
    auto* portsLayout = new QGridLayout(PortsBox);
    PortList = new QListWidget(PortsBox);
    PortList->setObjectName(QStringLiteral("PortList"));
    PortList->setMaximumHeight(110);
    auto* portButtons = new QVBoxLayout;
    RefreshPortsBtn = MakeButton(PortsBox, "RefreshPortsBtn", "Refresh");
    SimSocketsBtn = MakeButton(PortsBox, "SimSocketsBtn", "Simulated sockets...");
    portButtons->addWidget(RefreshPortsBtn);
    portButtons->addWidget(SimSocketsBtn);
    portButtons->addStretch(1);
    PortHintLbl = MakeLabel(PortsBox, "PortHintLbl");
    PortHintLbl->setWordWrap(true);
    portsLayout->addWidget(PortList, 0, 0);
    portsLayout->addLayout(portButtons, 0, 1);
    portsLayout->addWidget(PortHintLbl, 1, 0, 1, 2);
    portsLayout->setColumnStretch(0, 1);
    layout->addWidget(PortsBox);

    auto* startRow = new QHBoxLayout;
    CountChk = new QCheckBox(QStringLiteral("Stop when this many chips have passed"), this);
    CountChk->setObjectName(QStringLiteral("CountChk"));
    CountBox = new QSpinBox(this);
    CountBox->setObjectName(QStringLiteral("CountBox"));
    CountBox->setRange(1, 1000000);
    CountBox->setValue(1);
    CountBox->setEnabled(false);
    StartBtn = MakeButton(this, "StartBtn", "Start");
    StopBtn = MakeButton(this, "StopBtn", "Stop");
    startRow->addWidget(CountChk);
    startRow->addWidget(CountBox);
    startRow->addStretch(1);
    startRow->addWidget(StartBtn);
    startRow->addWidget(StopBtn);
    layout->addLayout(startRow);
    LockWaitLbl = MakeLabel(this, "LockWaitLbl");
    LockWaitLbl->setWordWrap(true);
    LockWaitLbl->hide();
    layout->addWidget(LockWaitLbl);

    // The rows scroll inside the run's box: however many there are and however long their texts,
    // nothing above them moves.
    RunBox = MakeGroupBox(this, "RunBox", "Run");
    auto* runLayout = new QVBoxLayout(RunBox);
    RowsArea = new QScrollArea(RunBox);
    RowsArea->setObjectName(QStringLiteral("RowsArea"));
    RowsArea->setWidgetResizable(true);
    RowsArea->setFrameShape(QFrame::NoFrame);
    RowsArea->setMinimumHeight(150);
    RowsWidget = new QWidget(RowsArea);
    RowsGrid = new QGridLayout(RowsWidget);
    PortHead = MakeLabel(RowsWidget, "PortHead", "Port");
    StateHead = MakeLabel(RowsWidget, "StateHead", "State");
    ProgressHead = MakeLabel(RowsWidget, "ProgressHead", "Progress");
    PassedHead = MakeLabel(RowsWidget, "PassedHead", "Passed");
    FailedHead = MakeLabel(RowsWidget, "FailedHead", "Failed");
    StoppedHead = MakeLabel(RowsWidget, "StoppedHead", "Stopped");
    SerialHead = MakeLabel(RowsWidget, "SerialHead", "Last serial number");
    ResultHead = MakeLabel(RowsWidget, "ResultHead", "Result");
    int column = 0;
    for (QLabel* head : {PortHead, StateHead, ProgressHead, PassedHead, FailedHead, StoppedHead, SerialHead, ResultHead})
        RowsGrid->addWidget(head, 0, column++);
    RowsGrid->setColumnStretch(1, 1);
    RowsGrid->setRowStretch(1, 1);
    RowsArea->setWidget(RowsWidget);
    runLayout->addWidget(RowsArea, 1);
    RunEndLbl = MakeLabel(RunBox, "RunEndLbl");
    RunEndLbl->setWordWrap(true);
    runLayout->addWidget(RunEndLbl);
    layout->addWidget(RunBox, 2);

    LogBox = MakeGroupBox(this, "LogBox", "Log");
    auto* logLayout = new QVBoxLayout(LogBox);
    LogView = new QPlainTextEdit(LogBox);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setReadOnly(true);
    LogView->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogView->setMaximumBlockCount(LogLinesShown);
    logLayout->addWidget(LogView);
    layout->addWidget(LogBox, 1);

    resize(820, 760);
}

std::string TProductionForm::Translate(const std::string& english) { return Lang.Translate(english, "Default"); }

bool TProductionForm::RunGoing() const { return Station && Station->Running(); }

void TProductionForm::LoadJobBtnClick() {
    // First in the home folder, then where a job was last loaded.
    FileDialogSetting opened = JobOpenDlg;
    opened.InitialDir = DialogStartFolder(JobOpenDlg);
    const std::string file = ActiveFileNameChooser()(this, opened, FileDialogMode::Open);
    if (file.empty()) return;
    LoadJob(file);
}

void TProductionForm::LoadJob(const std::string& file) {
    EndLockWait();
    JobOpenDlg.InitialDir = std::filesystem::path(file).parent_path().string();
    // The rows of an earlier run belong to its job.
    Station.reset();
    MakeRows();
    RunEndLbl->clear();
    Job.reset();
    JobFile = file;
    JobFileEdit->setText(QString::fromStdString(file));
    TryCheckJob();
}

void TProductionForm::TryCheckJob() {
    // Never a wait on this thread: a counter that another program holds is tried again later.
    const JobLockWait noWait{LockWait::Refuse, {}, {}};
    const JobCheck check = Host.Devices ? CheckJob(JobFile, Host.Devices(), noWait)
                                        : CheckJob(JobFile, LoadDeviceCatalogue(DeviceFilePlacesOfThisSystem()), noWait);
    if (check.Problem.Lock == LockProblem::Held) {
        if (Waiting != PendingWait::JobCheck) WaitForLock(PendingWait::JobCheck, check.Problem.About);
        return;
    }
    EndLockWait();
    if (check.Job) {
        Job = *check.Job;
        try {
            IniFile(SettingsFilePath()).WriteString(ProductionSettingSection, JobFileKey, JobFile);
        } catch (const std::exception&) {
            // A settings file that cannot be written loses the job for the next time only.
        }
    }
    ShowJob();
    SetRunControls(false);
    if (!check.Job) ShowMessage(ProductionProblemText(check.Problem, [this](const std::string& english) {
        return Translate(english);
    }));
}

void TProductionForm::WaitForLock(PendingWait what, const std::string& file) {
    Waiting = what;
    LockWaitLbl->setText(QString::fromStdString(WithPlaceholder(Translate(WaitingForLockMessage), file) + "\n" +
                                                Translate(LockWaitStopText)));
    LockWaitLbl->show();
    RetryTimer->start();
    SetRunControls(false);
}

void TProductionForm::EndLockWait() {
    Waiting = PendingWait::None;
    RetryTimer->stop();
    LockWaitLbl->clear();
    LockWaitLbl->hide();
    PendingStation.reset();
    // The lines hold the simulated adapters of the sockets, which must not outlive their folder.
    PendingLines.clear();
}

namespace {

std::string FusesText(const ProductionJob& job, const std::function<std::string(const std::string&)>& translate) {
    static const char* const names[] = {"Low", "High", "Extended"};
    std::string text;
    for (std::size_t fuse = 0; fuse < job.FuseValues.size(); ++fuse)
        if (job.FuseValues[fuse])
            text += (text.empty() ? "" : ", ") + std::string(names[fuse]) + " " + Hex(*job.FuseValues[fuse], 2);
    // A UPDI part's, by the record's names, in the order of its list.
    for (std::size_t place = 0; place < job.NamedFuseValues.size() && place < job.Record.Fuses.size(); ++place)
        if (job.NamedFuseValues[place])
            text += (text.empty() ? "" : ", ") + job.Record.Fuses[place].Name + " " + Hex(*job.NamedFuseValues[place], 2);
    if (!job.FuseBitTexts.empty()) {
        std::string bits;
        for (const std::string& change : job.FuseBitTexts) bits += (bits.empty() ? "" : " ") + change;
        text += (text.empty() ? "" : "; ") + translate(FuseBitsText) + " " + bits;
    }
    return text.empty() ? translate(LeftAsTheyAreText) : text;
}

std::string SerialText(const JobSerialSettings& serial, const std::function<std::string(const std::string&)>& translate) {
    const SerialNumberPlace& place = serial.Place;
    const char* form = place.Form == SerialForm::Decimal       ? DecimalDigitsText
                       : place.Form == SerialForm::BigEndian ? BytesBigEndianText
                                                             : BytesLittleEndianText;
    std::string where = translate(SerialPlaceText);
    const std::string memory = place.Memory == SerialMemory::Code      ? translate(CodeMemoryText)
                               : place.Memory == SerialMemory::UserRow ? translate(UserRowText)
                                                                       : "EEPROM";
    const std::string address = "0x" + Hex(place.Address, 0);
    const std::string width = WithPlaceholder(translate(form), std::to_string(place.Width));
    std::string shown;
    for (std::size_t at = 0; at < where.size(); ++at) {
        if (where[at] == '%' && at + 1 < where.size() && where[at + 1] >= '1' && where[at + 1] <= '3') {
            shown += where[at + 1] == '1' ? memory : where[at + 1] == '2' ? address : width;
            ++at;
        } else {
            shown += where[at];
        }
    }
    std::string text = std::to_string(serial.Range.First) + " - " + std::to_string(serial.Range.Last);
    if (serial.Range.Step != 1) text += " (+" + std::to_string(serial.Range.Step) + ")";
    return text + ", " + shown + " (" + translate(CounterFileText) + ": " + serial.CounterFile.string() + ")";
}

// The programmer of every port and of the ports of their own, with their rates.
std::string ProgrammerText(const JobProgrammerSettings& programmer,
                           const std::function<std::string(const std::string&)>& translate) {
    const auto kindText = [&](const std::optional<ProgrammerKind>& kind, const std::optional<int>& baud,
                              const char* otherwise) {
        std::string text = kind ? translate(InfoOf(*kind).Label) : translate(otherwise);
        if (baud) text += ", " + WithPlaceholder(translate(BaudText), std::to_string(*baud));
        return text;
    };
    std::string text = kindText(programmer.Kind, programmer.Baud, KindOfPortNameText);
    for (const JobPortProgrammer& port : programmer.Ports) {
        const PortProgrammer chosen = ProgrammerOfPort(programmer, port.Port, std::nullopt, std::nullopt);
        const std::optional<int> baud = chosen.BaudGiven ? std::optional<int>(chosen.Baud) : std::nullopt;
        text += "; " + port.Port + ": " + kindText(chosen.Kind, baud, KindOfPortNameText);
    }
    return text;
}

}  // namespace

void TProductionForm::ShowJob() {
    const QString none = QString::fromStdString(Translate(NoneText));
    LogReadTo = -1;
    LogView->clear();
    if (!Job) {
        for (QLabel* value : {DeviceValue, FilesValue, SerialValue, FusesValue, LockValue, StepsValue, LogFileValue,
                              ProgrammerValue, ChipClockValue})
            value->setText(none);
        return;
    }
    const auto translate = [this](const std::string& english) { return Translate(english); };
    DeviceValue->setText(QString::fromStdString(Job->DeviceName));
    QStringList files;
    if (!Job->CodeFile.empty())
        files << QString::fromStdString(Translate(CodeText) + ": " + Job->CodeFile.string());
    if (!Job->EepromFile.empty())
        files << QString::fromStdString(Translate(EepromText) + ": " + Job->EepromFile.string());
    FilesValue->setText(files.isEmpty() ? none : files.join(QStringLiteral(", ")));
    SerialValue->setText(Job->SerialNumber ? QString::fromStdString(SerialText(*Job->SerialNumber, translate)) : none);
    FusesValue->setText(QString::fromStdString(FusesText(*Job, translate)));
    const char* lock = !Job->LockLevel         ? LeftAsTheyAreText
                       : *Job->LockLevel == 2 ? LockLevel2Text
                       : *Job->LockLevel == 1 ? LockLevel1Text
                                              : LockLevel0Text;
    LockValue->setText(QString::fromStdString(Translate(lock)));
    std::vector<std::string> steps;
    if (Job->Erase) steps.push_back(Translate(EraseText));
    if (Job->BlankCheck) steps.push_back(Translate(BlankCheckText));
    if (Job->WriteCode || Job->WriteEeprom || Job->WriteUserRow) steps.push_back(Translate(WriteText));
    if (Job->Verify) steps.push_back(Translate(VerifyText));
    std::string stepsText;
    for (const std::string& step : steps) stepsText += (stepsText.empty() ? "" : ", ") + step;
    StepsValue->setText(stepsText.empty() ? none : QString::fromStdString(stepsText));
    LogFileValue->setText(QString::fromStdString(Job->LogFile.string()));
    ProgrammerValue->setText(QString::fromStdString(ProgrammerText(Job->Programmer, translate)));
    ShowChipClock();
    ShowLogTail();
}

void TProductionForm::ShowChipClock() {
    if (!Job) return;
    const int chipClock = Host.ChipClockKHz ? Host.ChipClockKHz() : FactoryChipClockKHz;
    ChipClockValue->setText(QString::fromStdString(WithPlaceholder(Translate(MhzText), ChipClockMHzText(chipClock))));
}

void TProductionForm::FillPortList() {
    std::set<QString> listed;
    std::set<QString> checked;
    for (int i = 0; i < PortList->count(); ++i) {
        listed.insert(PortList->item(i)->text());
        if (PortList->item(i)->checkState() == Qt::Checked) checked.insert(PortList->item(i)->text());
    }
    const QSignalBlocker blocker(PortList);
    PortList->clear();
    QStringList names;
    try {
        for (const std::string& name : ActivePortLister()()) names << QString::fromStdString(name);
    } catch (const std::exception&) {
        // Ports that cannot be listed leave the simulated sockets.
    }
    if (Sockets)
        for (int k = 1; k <= Sockets->SocketCount(); ++k) names << QString::fromStdString(SimChipFolder::PortName(k));
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, PortList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A port keeps its check; a socket new to the list is offered checked, since a folder
        // of sockets is chosen to be run on.
        const bool newSocket = name.startsWith(QLatin1String(SimSocketPortPrefix)) && listed.count(name) == 0;
        item->setCheckState(checked.count(name) != 0 || newSocket ? Qt::Checked : Qt::Unchecked);
    }
}

bool TProductionForm::AnyPortChecked() const {
    for (int i = 0; i < PortList->count(); ++i)
        if (PortList->item(i)->checkState() == Qt::Checked) return true;
    return false;
}

void TProductionForm::RefreshPortsBtnClick() {
    FillPortList();
    SetRunControls(RunGoing());
}

void TProductionForm::SimSocketsBtnClick() {
    // Where sockets were last chosen, else where a job was last loaded, else the home folder.
    FileDialogSetting opened = SimSocketsDlg;
    opened.InitialDir = !SocketsFolder.empty() ? SocketsFolder : DialogStartFolder(JobOpenDlg);
    const std::string folder = ActiveFileNameChooser()(this, opened, FileDialogMode::Folder);
    if (folder.empty()) return;
    SocketsFolder = folder;
    const int count = SimChipFolder::SocketsIn(folder);
    if (count == 0) {
        ShowMessage(Translate(NoSocketsMessage));
        return;
    }
    // The rows of an earlier run show ports of the earlier folder.
    Station.reset();
    MakeRows();
    Sockets = std::make_unique<SimChipFolder>(folder, count);
    FillPortList();
    {
        const QSignalBlocker blocker(PortList);
        for (int i = 0; i < PortList->count(); ++i)
            if (PortList->item(i)->text().startsWith(QLatin1String(SimSocketPortPrefix)))
                PortList->item(i)->setCheckState(Qt::Checked);
    }
    SetRunControls(false);
}

void TProductionForm::SetRunControls(bool running) {
    const bool waiting = WaitingForLock();
    for (QWidget* control : std::initializer_list<QWidget*>{PortList, RefreshPortsBtn, SimSocketsBtn, CountChk})
        control->setEnabled(!running && !waiting);
    // Another job may be chosen while one waits for its counter.
    LoadJobBtn->setEnabled(!running && Waiting != PendingWait::RunStart);
    CountBox->setEnabled(!running && !waiting && CountChk->isChecked());
    const bool portChecked = AnyPortChecked();
    StartBtn->setEnabled(!running && !waiting && Job.has_value() && portChecked);
    StopBtn->setEnabled(running || waiting);
    PortHintLbl->setVisible(!running && !portChecked);
}

void TProductionForm::StartBtnClick() {
    if (!Job || RunGoing() || WaitingForLock()) return;
    if (Host.OperationRunning && Host.OperationRunning()) {
        ShowMessage(Translate(MainWindowBusyMessage));
        return;
    }
    std::vector<std::string> ports;
    for (int i = 0; i < PortList->count(); ++i)
        if (PortList->item(i)->checkState() == Qt::Checked) ports.push_back(PortList->item(i)->text().toStdString());
    RunLines lines = ProductionLines(ports, Sockets.get(), *Job);
    if (Host.ChipClockKHz)
        for (WorkerLine& line : lines.Lines) line.ChipClockKHz = Host.ChipClockKHz();
    switch (lines.Problem) {
    case RunPortsProblem::None:
        break;
    case RunPortsProblem::NoPort:
        ShowMessage(Translate(NoPortCheckedMessage));
        return;
    case RunPortsProblem::PortTwice:
        ShowMessage(Translate(PortTwiceMessage) + ": " + lines.Port);
        return;
    case RunPortsProblem::NotASocket:
        ShowMessage(Translate(NotASocketMessage) + ": " + lines.Port);
        return;
    case RunPortsProblem::Programmer:
        ShowMessage(Translate(lines.Message) + ": " + lines.Port);
        return;
    }
    // The chip clock the run goes with, as the configuration has it now.
    ShowChipClock();
    Station.reset();
    MakeRows();
    RunEndLbl->clear();
    PendingStation = std::make_unique<ProductionStation>(*Job);
    PendingLines = lines.Lines;
    PendingCount = CountChk->isChecked() ? std::optional<int>(CountBox->value()) : std::nullopt;
    TryStart();
}

void TProductionForm::TryStart() {
    if (!PendingStation) return;
    // Never a wait on this thread: a log that another program holds is tried again later.
    const std::optional<ProductionProblem> problem = PendingStation->Start(PendingLines, PendingCount, {}, LockWait::Refuse);
    if (problem && problem->Lock == LockProblem::Held) {
        if (Waiting != PendingWait::RunStart) WaitForLock(PendingWait::RunStart, problem->About);
        return;
    }
    std::unique_ptr<ProductionStation> station = std::move(PendingStation);
    EndLockWait();
    if (problem) {
        SetRunControls(false);
        ShowMessage(ProductionProblemText(*problem, [this](const std::string& english) { return Translate(english); }));
        return;
    }
    Station = std::move(station);
    EndShown = false;
    if (Host.RunGoing) Host.RunGoing(true);
    MakeRows();
    RunEndLbl->setText(QString::fromStdString(Translate(RunGoingText)));
    SetRunControls(true);
    Timer->start();
    RefreshStatus();
}

void TProductionForm::StopBtnClick() {
    if (WaitingForLock()) {
        // The wait is given up; nothing was checked or started.
        const bool checking = Waiting == PendingWait::JobCheck;
        EndLockWait();
        if (checking) {
            Job.reset();
            ShowJob();
        }
        RunEndLbl->setText(QString::fromStdString(Translate(StoppedMessage)));
        SetRunControls(false);
        return;
    }
    if (Station) Station->RequestStop();
}

void TProductionForm::MakeRows() {
    for (const AdapterRow& row : AdapterRows)
        for (QWidget* cell : std::initializer_list<QWidget*>{row.Port, row.State, row.Progress, row.Passed, row.Failed,
                                                             row.Stopped, row.Serial, row.Sign, row.Reason})
            delete cell;
    AdapterRows.clear();
    // The stretch stays below the last row.
    for (int line = 0; line < RowsGrid->rowCount(); ++line) RowsGrid->setRowStretch(line, 0);
    if (!Station) {
        RowsGrid->setRowStretch(1, 1);
        return;
    }
    QFont signFont = font();
    signFont.setPixelSize(SignPixels);
    signFont.setBold(true);
    for (std::size_t k = 0; k < Station->WorkerCount(); ++k) {
        AdapterRow row;
        row.Port = new QLabel(QString::fromStdString(Station->Worker(k).Port()), RowsWidget);
        row.State = new QLabel(RowsWidget);
        row.State->setWordWrap(true);
        row.Progress = new QProgressBar(RowsWidget);
        row.Progress->setRange(0, 1);
        row.Progress->setValue(0);
        row.Passed = new QLabel(QStringLiteral("0"), RowsWidget);
        row.Failed = new QLabel(QStringLiteral("0"), RowsWidget);
        row.Stopped = new QLabel(QStringLiteral("0"), RowsWidget);
        row.Serial = new QLabel(RowsWidget);
        row.Sign = new QLabel(RowsWidget);
        row.Sign->setFont(signFont);
        row.Sign->setAlignment(Qt::AlignCenter);
        row.Sign->setMinimumWidth(150);
        row.Reason = new QLabel(RowsWidget);
        row.Reason->setWordWrap(true);
        row.Reason->setStyleSheet(QString::fromLatin1(ReasonStyle));
        row.Reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const int line = 2 * static_cast<int>(k) + 1;
        int column = 0;
        for (QWidget* cell : std::initializer_list<QWidget*>{row.Port, row.State, row.Progress, row.Passed, row.Failed,
                                                             row.Stopped, row.Serial, row.Sign})
            RowsGrid->addWidget(cell, line, column++);
        RowsGrid->addWidget(row.Reason, line + 1, 1, 1, column - 1);
        AdapterRows.push_back(row);
    }
    RowsGrid->setRowStretch(2 * static_cast<int>(Station->WorkerCount()) + 1, 1);
}

void TProductionForm::ShowRow(std::size_t index) {
    const AdapterRow& row = AdapterRows[index];
    const WorkerStatus status = Station->Worker(index).Status();
    const auto translate = [this](const std::string& english) { return Translate(english); };
    const std::string notice = WorkerNoticeText(status.Notice, translate);
    std::string state;
    switch (status.State) {
    case WorkerState::Starting: state = Translate(StartingText); break;
    case WorkerState::WaitingForChip:
        state = Translate(WaitingForChipText) + (notice.empty() ? "" : ": " + notice);
        break;
    case WorkerState::Programming: {
        // In the main window's words for the step ("Writing code memory").
        CommandProgress step(translate);
        if (!status.Mode.empty()) step.SetMode(Translate(status.Mode));
        if (!status.Memory.empty()) step.SetMemory(Translate(status.Memory));
        state = Translate(ProgrammingText);
        if (!step.StepText().empty()) state += ": " + step.StepText();
        if (!notice.empty()) state += "\n" + notice;
        break;
    }
    case WorkerState::WaitingForRemoval:
        if (status.LastResult == ChipResult::Pass)
            state = Translate(PassedTakeOutText);
        else if (status.LastResult == ChipResult::Fail)
            state = Translate(FailedTakeOutText);
        else
            state = Translate(StoppedMessage);
        if (!notice.empty()) state += "\n" + notice;
        break;
    case WorkerState::ChipNotTaken: state = notice; break;
    case WorkerState::AdapterLost:
        state = Translate(AdapterLostText) + (status.LastFailure.empty() ? "" : ": " + Translate(status.LastFailure));
        break;
    case WorkerState::Finished:
        state = Translate(Station->Run().Reason() == RunEnd::Stopped ? StoppedMessage : RunEndedText);
        break;
    }
    if (row.State->text().toStdString() != state) row.State->setText(QString::fromStdString(state));
    const bool programming = status.State == WorkerState::Programming;
    row.Progress->setRange(0, std::max(status.ProgressMax, 1));
    row.Progress->setValue(programming ? std::clamp(status.Progress, 0, std::max(status.ProgressMax, 1)) : 0);
    // A "0%" beside a PASS would read as a chip not written: between chips the bar is empty.
    row.Progress->setTextVisible(programming);
    row.Passed->setText(QString::number(status.Passed));
    row.Failed->setText(QString::number(status.Failed));
    row.Stopped->setText(QString::number(status.Stopped));
    row.Serial->setText(status.LastPassedSerial ? QString::number(*status.LastPassedSerial) : QString());

    // The sign tells the last chip's result until the next chip starts; an adapter lost has
    // none, for no chip goes on there.
    const char* sign = "";
    const char* style = "";
    const bool lost = status.State == WorkerState::AdapterLost;
    if (!programming && !lost && status.LastResult) {
        switch (*status.LastResult) {
        case ChipResult::Pass: sign = PassSignText; style = PassStyle; break;
        case ChipResult::Fail: sign = FailSignText; style = FailStyle; break;
        case ChipResult::Stopped: sign = StoppedSignText; style = StoppedStyle; break;
        }
    }
    const QString signText = *sign != '\0' ? QString::fromStdString(Translate(sign)) : QString();
    if (row.Sign->text() != signText) {
        row.Sign->setText(signText);
        row.Sign->setStyleSheet(QString::fromLatin1(style));
    }
    // Why the last chip failed, beside its FAIL.
    const bool failed = !programming && !lost && status.LastResult == ChipResult::Fail && !status.LastFailure.empty();
    const QString reason = failed ? QString::fromStdString(Translate(status.LastFailure)) : QString();
    if (row.Reason->text() != reason) row.Reason->setText(reason);
    row.Reason->setVisible(!reason.isEmpty());
}

void TProductionForm::RefreshStatus() {
    if (!Station) return;
    // Looked at before the rows: a run seen ended has its last snapshots shown.
    const bool ended = !Station->Running();
    for (std::size_t k = 0; k < AdapterRows.size(); ++k) ShowRow(k);
    ShowLogTail();
    if (ended && !EndShown) RunEnded();
}

void TProductionForm::RunEnded() {
    // Every worker's thread has ended: this waits on nothing.
    Station->Wait();
    EndShown = true;
    Timer->stop();
    for (std::size_t k = 0; k < AdapterRows.size(); ++k) ShowRow(k);
    ShowLogTail();
    RunEndLbl->setText(QString::fromStdString(
        RunEndText(Station->Run(), [this](const std::string& english) { return Translate(english); })));
    SetRunControls(false);
    if (Host.RunGoing) Host.RunGoing(false);
}

void TProductionForm::ShowLogTail() {
    if (!Job) return;
    std::error_code error;
    const auto size = static_cast<long long>(std::filesystem::file_size(Job->LogFile, error));
    if (error || size == LogReadTo) return;
    // A log made anew or cut since: shown from its tail again.
    if (size < LogReadTo) {
        LogView->clear();
        LogReadTo = -1;
    }
    const long long from = LogReadTo < 0 ? TailStart(Job->LogFile, size) : LogReadTo;
    const std::string text = ReadPart(Job->LogFile, from, size);
    // Only whole records: up to the last line end after which the text parses.
    const std::size_t end = text.rfind("\r\n");
    if (end == std::string::npos) return;
    const std::string whole = text.substr(0, end + 2);
    std::optional<std::vector<std::vector<std::string>>> records = ReadCsvRecords(whole);
    if (!records) return;  // a record cut in the middle of a quoted field: the rest comes later
    LogReadTo = from + static_cast<long long>(whole.size());
    const auto header = ReadCsvRecords(ProductionLogHeader());
    if (from == 0 && !records->empty() && header && !header->empty() && records->front() == header->front())
        records->erase(records->begin());
    if (records->empty()) return;

    QScrollBar* vertical = LogView->verticalScrollBar();
    QScrollBar* horizontal = LogView->horizontalScrollBar();
    const bool atEnd = vertical->value() >= vertical->maximum();
    const int kept = vertical->value();
    const int keptAcross = horizontal->value();
    for (const std::vector<std::string>& record : *records) {
        QStringList fields;
        for (const std::size_t column : LogViewColumns)
            fields << (column < record.size() ? QString::fromStdString(record[column]).simplified() : QString());
        LogView->appendPlainText(fields.join(QStringLiteral(", ")));
    }
    // The newest line in view, unless the operator scrolled back to read an older one.
    vertical->setValue(atEnd ? vertical->maximum() : kept);
    horizontal->setValue(keptAcross);
}

void TProductionForm::closeEvent(QCloseEvent* event) {
    if (RunGoing()) {
        if (!AskQuestion(Translate(CloseDuringRunQuestion))) {
            event->ignore();
            return;
        }
        // The workers finish the chip in hand (logged "stopped") and let the chips go before
        // the window goes.
        Station->RequestStop();
        Station->Wait();
        RefreshStatus();
    }
    EndLockWait();
    QWidget::closeEvent(event);
}
