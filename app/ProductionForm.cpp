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
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <set>

#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "app/PortLister.h"
#include "commands/CommandOutcome.h"
#include "production/JobCheck.h"
#include "production/ProductionLogLine.h"
#include "production/ProductionStation.h"
#include "device/SelectedFuseLayout.h"
#include "device/DeviceFiles.h"
#include "lang/CMultiLang.h"
#include "lang/qt/MessageBox.h"
#include "sim/SimChipFolder.h"

namespace {

constexpr const char* JobFilter = "Production Job(*.ini)|*.ini|All files|*";
constexpr const char* NoneText = "None";
constexpr const char* CodeText = "Code file";
constexpr const char* EepromText = "EEPROM file";
constexpr const char* CounterFileText = "counter file";
constexpr const char* NoSocketsMessage =
    "This folder holds no simulated socket: put a chip file 1.chip in it for each socket ('chip none' for an "
    "empty socket)";
constexpr const char* NoPortCheckedMessage = "Check the ports to run on";
constexpr const char* PortTwiceMessage = "This port is checked twice";
constexpr const char* NotASocketMessage =
    "A run goes either on simulated sockets or on adapters: uncheck the adapters, or close the window and open "
    "it again without simulated sockets";
constexpr const char* MainWindowBusyMessage = "A command of the main window is running; start the run when it has ended";
constexpr const char* CloseDuringRunQuestion = "A production run is going. Stop it and close?";
constexpr const char* RunGoingText = "The run is going";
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

// The sign is read from across the bench: large, bold, white on a strong colour, and a word
// that says the result without the colour.
constexpr int SignPixels = 28;
constexpr const char* PassStyle = "QLabel { background: #1a7f37; color: white; padding: 2px 10px; }";
constexpr const char* FailStyle = "QLabel { background: #c62828; color: white; padding: 2px 10px; }";
constexpr const char* StoppedStyle = "QLabel { background: #6e6e6e; color: white; padding: 2px 10px; }";
// A log is read from its end; a tail this long holds the lines shown, however long the log.
constexpr std::streamoff LogTailBytes = 64 * 1024;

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

// The records of the log's last part: read from a line's start, or from the file's start
// where the tail cut a quoted field (a failure may hold line breaks).
std::vector<std::vector<std::string>> LogRecords(const std::filesystem::path& file, long long size) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::streamoff start = std::max<std::streamoff>(0, size - LogTailBytes);
    auto read = [&](std::streamoff from) {
        in.clear();
        in.seekg(from);
        std::string text(static_cast<std::size_t>(size - from), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    };
    if (start > 0) {
        std::string tail = read(start);
        const std::size_t lineEnd = tail.find("\r\n");
        if (lineEnd != std::string::npos)
            if (auto records = ReadCsvRecords(std::string_view(tail).substr(lineEnd + 2))) return *records;
    }
    const auto records = ReadCsvRecords(read(0));
    return records ? *records : std::vector<std::vector<std::string>>{};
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
    for (QLabel* label : {JobLbl, DeviceLbl, FilesLbl, SerialLbl})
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
    for (QLabel* label : {PortHead, StateHead, ProgressHead, PassedHead, FailedHead, SerialHead, ResultHead})
        Components->AddWidget(ComponentKind::Label, label);
    Components->AddWidget(ComponentKind::GroupBox, LogBox);
    Components->AddFileDialog(&JobOpenDlg);
    Lang.ApplyToForm(*Components);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("RefreshTimer"));
    Timer->setInterval(RefreshMs);
    connect(Timer, &QTimer::timeout, this, [this] { RefreshStatus(); });

    connect(LoadJobBtn, &QPushButton::clicked, this, [this] { LoadJobBtnClick(); });
    connect(SimSocketsBtn, &QPushButton::clicked, this, [this] { SimSocketsBtnClick(); });
    connect(RefreshPortsBtn, &QPushButton::clicked, this, [this] { RefreshPortsBtnClick(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(CountChk, &QCheckBox::toggled, CountBox, &QWidget::setEnabled);

    ShowJob();
    FillPortList();
    SetRunControls(false);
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

    auto* jobGrid = new QGridLayout;
    DeviceLbl = MakeLabel(this, "DeviceLbl", "Device");
    DeviceValue = MakeLabel(this, "DeviceValue");
    FilesLbl = MakeLabel(this, "FilesLbl", "Files");
    FilesValue = MakeLabel(this, "FilesValue");
    SerialLbl = MakeLabel(this, "SerialLbl", "Serial numbers");
    SerialValue = MakeLabel(this, "SerialValue");
    int line = 0;
    for (auto [caption, value] : {std::pair{DeviceLbl, DeviceValue}, std::pair{FilesLbl, FilesValue},
                                  std::pair{SerialLbl, SerialValue}}) {
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        jobGrid->addWidget(caption, line, 0);
        jobGrid->addWidget(value, line++, 1);
    }
    jobGrid->setColumnStretch(1, 1);
    layout->addLayout(jobGrid);

    PortsBox = MakeGroupBox(this, "PortsBox", "Adapters");
    auto* portsLayout = new QHBoxLayout(PortsBox);
    PortList = new QListWidget(PortsBox);
    PortList->setObjectName(QStringLiteral("PortList"));
    PortList->setMaximumHeight(110);
    auto* portButtons = new QVBoxLayout;
    RefreshPortsBtn = MakeButton(PortsBox, "RefreshPortsBtn", "Refresh");
    SimSocketsBtn = MakeButton(PortsBox, "SimSocketsBtn", "Simulated sockets...");
    portButtons->addWidget(RefreshPortsBtn);
    portButtons->addWidget(SimSocketsBtn);
    portButtons->addStretch(1);
    portsLayout->addWidget(PortList, 1);
    portsLayout->addLayout(portButtons);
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

    RunBox = MakeGroupBox(this, "RunBox", "Run");
    auto* runLayout = new QVBoxLayout(RunBox);
    RowsGrid = new QGridLayout;
    PortHead = MakeLabel(RunBox, "PortHead", "Port");
    StateHead = MakeLabel(RunBox, "StateHead", "State");
    ProgressHead = MakeLabel(RunBox, "ProgressHead", "Progress");
    PassedHead = MakeLabel(RunBox, "PassedHead", "Passed");
    FailedHead = MakeLabel(RunBox, "FailedHead", "Failed");
    SerialHead = MakeLabel(RunBox, "SerialHead", "Last serial number");
    ResultHead = MakeLabel(RunBox, "ResultHead", "Result");
    int column = 0;
    for (QLabel* head : {PortHead, StateHead, ProgressHead, PassedHead, FailedHead, SerialHead, ResultHead})
        RowsGrid->addWidget(head, 0, column++);
    RowsGrid->setColumnStretch(1, 1);
    runLayout->addLayout(RowsGrid);
    RunEndLbl = MakeLabel(RunBox, "RunEndLbl");
    RunEndLbl->setWordWrap(true);
    runLayout->addWidget(RunEndLbl);
    layout->addWidget(RunBox);

    LogBox = MakeGroupBox(this, "LogBox", "Log");
    auto* logLayout = new QVBoxLayout(LogBox);
    LogView = new QPlainTextEdit(LogBox);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setReadOnly(true);
    LogView->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLayout->addWidget(LogView);
    layout->addWidget(LogBox, 1);

    resize(760, 620);
}

std::string TProductionForm::Translate(const std::string& english) { return Lang.Translate(english, "Default"); }

bool TProductionForm::RunGoing() const { return Station && Station->Running(); }

void TProductionForm::LoadJobBtnClick() {
    const std::string file = ActiveFileNameChooser()(this, JobOpenDlg, FileDialogMode::Open);
    if (file.empty()) return;
    JobOpenDlg.InitialDir = std::filesystem::path(file).parent_path().string();
    // The rows of an earlier run belong to its job.
    Station.reset();
    MakeRows();
    RunEndLbl->clear();
    Job.reset();
    JobFileEdit->setText(QString::fromStdString(file));
    const JobCheck check = Host.Devices ? CheckJob(file, Host.Devices())
                                        : CheckJob(file, LoadDeviceCatalogue(DeviceFilePlacesOfThisSystem()));
    if (check.Job) Job = *check.Job;
    ShowJob();
    SetRunControls(false);
    if (!check.Job) ShowMessage(ProductionProblemText(check.Problem, [this](const std::string& english) {
        return Translate(english);
    }));
}

void TProductionForm::ShowJob() {
    const QString none = QString::fromStdString(Translate(NoneText));
    LogSizeShown = -1;
    LogView->clear();
    if (!Job) {
        for (QLabel* value : {DeviceValue, FilesValue, SerialValue}) value->setText(none);
        return;
    }
    DeviceValue->setText(QString::fromStdString(Job->DeviceName));
    QStringList files;
    if (!Job->CodeFile.empty())
        files << QString::fromStdString(Translate(CodeText) + ": " + Job->CodeFile.string());
    if (!Job->EepromFile.empty())
        files << QString::fromStdString(Translate(EepromText) + ": " + Job->EepromFile.string());
    FilesValue->setText(files.isEmpty() ? none : files.join(QStringLiteral(", ")));
    if (const auto& serial = Job->SerialNumber)
        SerialValue->setText(QString::fromStdString(std::to_string(serial->Range.First) + " - " +
                                                    std::to_string(serial->Range.Last) + " (" +
                                                    Translate(CounterFileText) + ": " +
                                                    serial->CounterFile.string() + ")"));
    else
        SerialValue->setText(none);
    ShowLogTail();
}

void TProductionForm::FillPortList() {
    std::set<QString> listed;
    std::set<QString> checked;
    for (int i = 0; i < PortList->count(); ++i) {
        listed.insert(PortList->item(i)->text());
        if (PortList->item(i)->checkState() == Qt::Checked) checked.insert(PortList->item(i)->text());
    }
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

void TProductionForm::RefreshPortsBtnClick() { FillPortList(); }

void TProductionForm::SimSocketsBtnClick() {
    const std::string folder = ActiveFileNameChooser()(this, SimSocketsDlg, FileDialogMode::Folder);
    if (folder.empty()) return;
    SimSocketsDlg.InitialDir = folder;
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
    for (int i = 0; i < PortList->count(); ++i)
        if (PortList->item(i)->text().startsWith(QLatin1String(SimSocketPortPrefix)))
            PortList->item(i)->setCheckState(Qt::Checked);
}

void TProductionForm::SetRunControls(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{LoadJobBtn, PortList, RefreshPortsBtn, SimSocketsBtn, CountChk})
        control->setEnabled(!running);
    CountBox->setEnabled(!running && CountChk->isChecked());
    StartBtn->setEnabled(!running && Job.has_value());
    StopBtn->setEnabled(running);
}

void TProductionForm::StartBtnClick() {
    if (!Job || RunGoing()) return;
    if (Host.OperationRunning && Host.OperationRunning()) {
        ShowMessage(Translate(MainWindowBusyMessage));
        return;
    }
    std::vector<std::string> ports;
    for (int i = 0; i < PortList->count(); ++i)
        if (PortList->item(i)->checkState() == Qt::Checked) ports.push_back(PortList->item(i)->text().toStdString());
    RunLines lines = ProductionLines(ports, Sockets.get());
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
    }

    Station.reset();
    auto station = std::make_unique<ProductionStation>(*Job);
    if (const auto problem = station->Start(lines.Lines, CountChk->isChecked() ? std::optional<int>(CountBox->value())
                                                                               : std::nullopt)) {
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
    if (Station) Station->RequestStop();
}

void TProductionForm::MakeRows() {
    for (const AdapterRow& row : AdapterRows)
        for (QWidget* cell : std::initializer_list<QWidget*>{row.Port, row.State, row.Progress, row.Passed, row.Failed,
                                                             row.Serial, row.Sign})
            delete cell;
    AdapterRows.clear();
    if (!Station) return;
    QFont signFont = font();
    signFont.setPixelSize(SignPixels);
    signFont.setBold(true);
    for (std::size_t k = 0; k < Station->WorkerCount(); ++k) {
        AdapterRow row;
        row.Port = new QLabel(QString::fromStdString(Station->Worker(k).Port()), RunBox);
        row.State = new QLabel(RunBox);
        row.State->setWordWrap(true);
        row.Progress = new QProgressBar(RunBox);
        row.Progress->setRange(0, 1);
        row.Progress->setValue(0);
        row.Passed = new QLabel(QStringLiteral("0"), RunBox);
        row.Failed = new QLabel(QStringLiteral("0"), RunBox);
        row.Serial = new QLabel(RunBox);
        row.Sign = new QLabel(RunBox);
        row.Sign->setFont(signFont);
        row.Sign->setAlignment(Qt::AlignCenter);
        row.Sign->setMinimumWidth(150);
        const int line = static_cast<int>(k) + 1;
        int column = 0;
        for (QWidget* cell : std::initializer_list<QWidget*>{row.Port, row.State, row.Progress, row.Passed, row.Failed,
                                                             row.Serial, row.Sign})
            RowsGrid->addWidget(cell, line, column++);
        AdapterRows.push_back(row);
    }
}

void TProductionForm::ShowRow(std::size_t index) {
    const AdapterRow& row = AdapterRows[index];
    const WorkerStatus status = Station->Worker(index).Status();
    std::string state;
    switch (status.State) {
    case WorkerState::Starting: state = Translate(StartingText); break;
    case WorkerState::WaitingForChip: state = Translate(WaitingForChipText); break;
    case WorkerState::Programming:
        state = Translate(ProgrammingText);
        if (!status.Step.empty()) state += ": " + Translate(status.Step);
        break;
    case WorkerState::WaitingForRemoval:
        if (status.LastResult == ChipResult::Pass)
            state = Translate(PassedTakeOutText);
        else if (status.LastResult == ChipResult::Fail)
            state = Translate(FailedTakeOutText) + (status.LastFailure.empty() ? "" : "\n" + Translate(status.LastFailure));
        else
            state = Translate(StoppedMessage);
        break;
    case WorkerState::AdapterLost:
        state = Translate(AdapterLostText) + (status.LastFailure.empty() ? "" : ": " + Translate(status.LastFailure));
        break;
    case WorkerState::Finished:
        state = Translate(Station->Run().Reason() == RunEnd::Stopped ? StoppedMessage : RunEndedText);
        break;
    }
    row.State->setText(QString::fromStdString(state));
    const bool programming = status.State == WorkerState::Programming;
    row.Progress->setRange(0, std::max(status.ProgressMax, 1));
    row.Progress->setValue(programming ? std::clamp(status.Progress, 0, std::max(status.ProgressMax, 1)) : 0);
    row.Passed->setText(QString::number(status.Passed));
    row.Failed->setText(QString::number(status.Failed));
    row.Serial->setText(status.LastSerial ? QString::number(*status.LastSerial) : QString());

    // The sign tells the last chip's result until the next chip starts.
    const char* sign = "";
    const char* style = "";
    if (!programming && status.LastResult) {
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
    const auto size = std::filesystem::file_size(Job->LogFile, error);
    if (error) return;
    if (static_cast<long long>(size) == LogSizeShown) return;
    LogSizeShown = static_cast<long long>(size);
    auto records = LogRecords(Job->LogFile, LogSizeShown);
    const auto header = ReadCsvRecords(ProductionLogHeader());
    if (!records.empty() && header && !header->empty() && records.front() == header->front())
        records.erase(records.begin());
    const std::size_t first = records.size() > LogLinesShown ? records.size() - LogLinesShown : 0;
    QStringList lines;
    for (std::size_t k = first; k < records.size(); ++k) {
        QStringList fields;
        for (const std::string& field : records[k]) fields << QString::fromStdString(field).simplified();
        lines << fields.join(QStringLiteral(", "));
    }
    LogView->setPlainText(lines.join(QLatin1Char('\n')));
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
    QWidget::closeEvent(event);
}
