// The Production window over simulated sockets: a job loaded and checked, the sockets of a
// folder chosen, a run started that programs the chips in them while the window shows each
// adapter's row and the log's last lines, and stopped; a refused job, and closing during a run.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>

#include <QDir>
#include <QProgressBar>
#include <QScrollBar>

#include "WindowFixture.h"
#include "app/ProductionForm.h"
#include "hexfile/HexFile.h"
#include "platform/FileReplacement.h"
#include "production/ProductionLog.h"
#include "production/ProductionLogLine.h"
#include "sim/SimChipFolder.h"
#include "sim/SimStateFile.h"
#include "tests/cli/CliRun.h"
#include "tests/support/LockHolder.h"

namespace {

// One page of code: four bytes, Intel HEX.
constexpr const char* FirmwareHex = ":0400000001020304F2\n:00000001FF\n";

class ProductionFormTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The devices the program ships, the UPDI parts with them.
        UseShippedUpdiDevices();
        StartWindow();
        WriteFile("firmware.hex", FirmwareHex);
        WriteJob("job.ini", "ATtiny13");
        std::filesystem::create_directory(Dir / "chips");
        Form->mnProduction->trigger();
        Production = Form->Production;
        ASSERT_NE(Production, nullptr);
        ASSERT_TRUE(Production->isVisible());
    }

    void WriteJob(const std::string& name, const std::string& device) const {
        WriteFile(name, "[Job]\nDevice=" + device +
                            "\nCodeFile=firmware.hex\nLogFile=log.csv\n[SerialNumber]\nMemory=EEPROM\nAddress=0x10\n"
                            "Width=4\nForm=little-endian\nFirst=1000\nLast=9999\nCounterFile=serial.txt\n");
    }

    void Plug(int socket, const std::string& chip = "ATtiny13") const {
        ASSERT_EQ(ReplaceFileContents(Dir / "chips" / (std::to_string(socket) + ".chip"), *NewChipStateText(chip)).Error, 0);
    }
    // A chip that was programmed before: code at 0x100, which a blank check finds.
    void PlugUsed(int socket) const {
        std::optional<SimState> state = ParseSimState(*NewChipStateText("ATtiny13"));
        ASSERT_TRUE(state);
        state->Flash = {{0x100, {0x12, 0x34}}};
        ASSERT_EQ(ReplaceFileContents(Dir / "chips" / (std::to_string(socket) + ".chip"), FormatSimState(*state)).Error, 0);
    }
    void Pull(int socket) const { std::filesystem::remove(Dir / "chips" / (std::to_string(socket) + ".chip")); }

    // The log's lines as the window shows them.
    QStringList LogViewLines() const {
        const QString text = Production->LogView->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split('\n');
    }

    void LoadJob(const std::string& name) {
        ChosenFile = (Dir / name).string();
        Production->LoadJobBtn->click();
    }

    void ChooseSockets() {
        ChosenFile = (Dir / "chips").string();
        Production->SimSocketsBtn->click();
    }

    QStringList CheckedPorts() const {
        QStringList checked;
        for (int i = 0; i < Production->PortList->count(); ++i)
            if (Production->PortList->item(i)->checkState() == Qt::Checked) checked << Production->PortList->item(i)->text();
        return checked;
    }

    // Processes events (the window's timer among them) until done() holds; a minute at most, so
    // that a run that never gets there fails instead of hanging.
    template <class Done>
    bool WaitFor(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Until the window has shown the run's end (its Stop off again).
    bool WaitForRunEnd() {
        return WaitFor([&] { return !Production->RunGoing() && !Production->StopBtn->isEnabled(); });
    }

    TProductionForm* Production = nullptr;
};

TEST_F(ProductionFormTest, TwoSocketsProgramTheirChipsAndTheRowsAndLogSayPass) {
    Plug(1);
    Plug(2);
    LoadJob("job.ini");
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(Production->DeviceValue->text(), "ATtiny13");
    EXPECT_TRUE(Production->FilesValue->text().contains("firmware.hex"));
    EXPECT_TRUE(Production->SerialValue->text().startsWith("1000 - 9999"));
    ChooseSockets();
    ASSERT_EQ(Requests.back().Mode, FileDialogMode::Folder);
    // The listed ports stay unchecked: only the sockets run.
    EXPECT_EQ(CheckedPorts(), (QStringList{"Simulator 1", "Simulator 2"}));
    EXPECT_EQ(Production->PortList->count(), 5);

    Production->StartBtn->click();
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    ASSERT_TRUE(Production->RunGoing());
    EXPECT_FALSE(Production->StartBtn->isEnabled());
    EXPECT_FALSE(Production->LoadJobBtn->isEnabled());
    // The main window keeps off the ports while the run goes.
    EXPECT_FALSE(Form->ReadBtn->isEnabled());
    EXPECT_FALSE(Form->mnProgram->isEnabled());
    EXPECT_FALSE(Form->mnConfig->isEnabled());

    const auto& rows = Production->Rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(WaitFor([&] {
        return rows[0].Sign->text() == "PASS" && rows[1].Sign->text() == "PASS" &&
               Production->LogView->toPlainText().count("pass") == 2;
    }));
    QStringList serials;
    for (const auto& row : rows) {
        EXPECT_EQ(row.Passed->text(), "1");
        EXPECT_EQ(row.Failed->text(), "0");
        EXPECT_EQ(row.State->text(), "Passed: take the chip out");
        // No "0%" beside the PASS: the bar is empty between chips.
        EXPECT_FALSE(row.Progress->isTextVisible());
        serials << row.Serial->text();
    }
    serials.sort();
    EXPECT_EQ(serials, (QStringList{"1000", "1001"}));
    EXPECT_EQ(rows[0].Port->text(), "Simulator 1");
    const QStringList logLines = Production->LogView->toPlainText().split('\n');
    ASSERT_EQ(logLines.size(), 2);
    for (const QString& line : logLines) {
        EXPECT_TRUE(line.contains(", ATtiny13, 0x1E9007, 100")) << line.toStdString();
        EXPECT_TRUE(line.contains(", pass, ")) << line.toStdString();
    }

    Production->StopBtn->click();
    ASSERT_TRUE(WaitFor([&] { return !Production->StopBtn->isEnabled(); }));
    EXPECT_FALSE(Production->RunGoing());
    EXPECT_EQ(Production->RunEndLbl->text(), "Stopped");
    EXPECT_EQ(rows[0].State->text(), "Stopped");
    EXPECT_EQ(rows[0].Sign->text(), "PASS");  // the last chip's result stays shown
    EXPECT_TRUE(Production->StartBtn->isEnabled());
    EXPECT_TRUE(Form->ReadBtn->isEnabled());
    EXPECT_TRUE(Form->mnConfig->isEnabled());
    // No chip was in hand: the log has the two chips only.
    EXPECT_EQ(Production->LogView->toPlainText().split('\n').size(), 2);
    EXPECT_TRUE(Recorder.Messages.empty());
}

// A job for USBasps runs on the sockets through a simulated USBasp each, as it would on a bench's
// USBasps; the summary names the programmer.
TEST_F(ProductionFormTest, AJobOfAnotherProgrammerRunsOnTheSocketsThroughItsKind) {
    LoadJob("job.ini");
    EXPECT_EQ(Production->ProgrammerValue->text(), "as each port's name implies (the serial cable for a serial port)");
    WriteFile("usbasp.ini", "[Job]\nDevice=ATtiny13\nCodeFile=firmware.hex\nLogFile=log.csv\nProgrammer=usbasp\n"
                            "[SerialNumber]\nMemory=EEPROM\nAddress=0x10\nWidth=4\nForm=little-endian\nFirst=1000\n"
                            "Last=9999\nCounterFile=serial.txt\n");
    Plug(1);
    Plug(2);
    LoadJob("usbasp.ini");
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(Production->ProgrammerValue->text(), "USBasp");
    ChooseSockets();
    Production->StartBtn->click();
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    const auto& rows = Production->Rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return rows[0].Sign->text() == "PASS" && rows[1].Sign->text() == "PASS"; }));
    QStringList serials{rows[0].Serial->text(), rows[1].Serial->text()};
    serials.sort();
    EXPECT_EQ(serials, (QStringList{"1000", "1001"}));
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
    // What each USBasp wrote is in its socket's chip.
    for (int socket = 1; socket <= 2; ++socket) {
        const std::optional<SimState> chip =
            ParseSimState(ReadText(Dir / "chips" / (std::to_string(socket) + ".chip")));
        ASSERT_TRUE(chip);
        ASSERT_FALSE(chip->Eeprom.empty());
        EXPECT_EQ(chip->Eeprom[0].Bytes[0x11], 0x03) << "1000 or 1001, little-endian, at 0x10";
    }
}

TEST_F(ProductionFormTest, ARefusedJobShowsItsProblemAndEnablesNoStart) {
    EXPECT_FALSE(Production->StartBtn->isEnabled());
    // Start also needs an adapter to run on.
    Production->PortList->item(0)->setCheckState(Qt::Checked);
    LoadJob("job.ini");
    EXPECT_TRUE(Production->StartBtn->isEnabled());

    WriteJob("bad.ini", "ATnothing");
    LoadJob("bad.ini");
    ASSERT_EQ(Recorder.Messages.size(), 1u);
    EXPECT_NE(Recorder.Messages[0].find("Device.ini has no device of this name"), std::string::npos)
        << Recorder.Messages[0];
    EXPECT_FALSE(Production->StartBtn->isEnabled());
    EXPECT_EQ(Production->DeviceValue->text(), "None");
    EXPECT_EQ(Production->JobOpenDlg.Filter, "Production Job(*.ini)|*.ini|All files|*");
}

// Closing asks first: No keeps the run going; Yes stops it and has its workers ended before the
// window closes, and the main window's commands are back.
TEST_F(ProductionFormTest, ClosingDuringARunAsksFirst) {
    WriteFile("chips/1.chip", "chip none\n");
    LoadJob("job.ini");
    ChooseSockets();
    Production->StartBtn->click();
    ASSERT_TRUE(Production->RunGoing());

    Recorder.Answer = false;
    EXPECT_FALSE(Production->close());
    EXPECT_TRUE(Production->RunGoing());
    EXPECT_FALSE(Form->ReadBtn->isEnabled());
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_EQ(Recorder.Questions[0], "A production run is going. Stop it and close?");

    Recorder.Answer = true;
    EXPECT_TRUE(Production->close());
    EXPECT_FALSE(Production->RunGoing());
    EXPECT_FALSE(Production->isVisible());
    EXPECT_TRUE(Form->ReadBtn->isEnabled());
    EXPECT_EQ(Production->RunEndLbl->text(), "Stopped");
}


// Everything the job writes into each chip without asking, before a run starts.
TEST_F(ProductionFormTest, TheJobSummaryListsEverythingTheJobWrites) {
    WriteFile("locked.ini", "[Job]\nDevice=ATtiny13\nCodeFile=firmware.hex\nErase=yes\nBlankCheck=yes\nVerify=no\n"
                            "LockLevel=2\nLogFile=log.csv\n[Fuses]\nLow=6A\nBits=-CKDIV8\n[SerialNumber]\n"
                            "Memory=EEPROM\nAddress=0x10\nWidth=4\nForm=big-endian\nFirst=1000\nLast=9999\n"
                            "CounterFile=serial.txt\n");
    LoadJob("locked.ini");
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(Production->FusesValue->text(), "Low 6A; bits -CKDIV8");
    EXPECT_EQ(Production->LockValue->text(), "level 2: program and verify disable");
    EXPECT_EQ(Production->SerialValue->text().toStdString(),
              "1000 - 9999, in EEPROM at 0x10, 4 bytes, big-endian (counter file: " + (Dir / "serial.txt").string() + ")");
    EXPECT_EQ(Production->StepsValue->text(), "erase, blank check, write");
    EXPECT_EQ(Production->LogFileValue->text().toStdString(), (Dir / "log.csv").string());
    EXPECT_EQ(Production->ChipClockValue->text(), "1 MHz (the configuration's)");

    LoadJob("job.ini");
    EXPECT_EQ(Production->FusesValue->text(), "left as they are");
    EXPECT_EQ(Production->LockValue->text(), "left as they are");
    EXPECT_EQ(Production->StepsValue->text(), "erase, write, verify");

    // A UPDI part's fuses by the record's names, in the order of its list, and its user row.
    WriteFile("updi.ini", "[Job]\nDevice=ATtiny1614\nLogFile=log.csv\nProgrammer=serialupdi\nLockLevel=1\n"
                          "[Fuses]\nsyscfg0=F7\nCodeSize=20\nOSCCFG=01\n[SerialNumber]\nMemory=UserRow\nAddress=4\n"
                          "Width=4\nForm=little-endian\nFirst=1\nLast=99\nCounterFile=serial.txt\n");
    LoadJob("updi.ini");
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(Production->FusesValue->text(), "OSCCFG 01, SYSCFG0 F7, APPEND 20");
    EXPECT_EQ(Production->SerialValue->text().toStdString(),
              "1 - 99, in the user row at 0x4, 4 bytes, little-endian (counter file: " + (Dir / "serial.txt").string() + ")");
    EXPECT_EQ(Production->StepsValue->text(), "erase, write, verify");
}

TEST_F(ProductionFormTest, StartIsOffUntilAnAdapterIsCheckedAndTheWindowPointsToSimulatedSockets) {
    LoadJob("job.ini");
    EXPECT_FALSE(Production->StartBtn->isEnabled()) << "no adapter is checked";
    EXPECT_TRUE(Production->PortHintLbl->isVisible());
    EXPECT_TRUE(Production->PortHintLbl->text().contains("Simulated sockets..."));
    Production->PortList->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(Production->StartBtn->isEnabled());
    EXPECT_FALSE(Production->PortHintLbl->isVisible());
    Production->PortList->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Production->StartBtn->isEnabled());
}

TEST_F(ProductionFormTest, DialogsOpenInTheHomeFolderThenWhereAJobWasLoaded) {
    ChosenFile.clear();
    Production->LoadJobBtn->click();
    Production->SimSocketsBtn->click();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].InitialDir, QDir::homePath().toStdString());
    EXPECT_EQ(Requests[1].InitialDir, QDir::homePath().toStdString());

    std::filesystem::create_directory(Dir / "jobs");
    WriteFile("jobs/firmware.hex", FirmwareHex);
    std::filesystem::copy_file(Dir / "job.ini", Dir / "jobs" / "job.ini");
    LoadJob("jobs/job.ini");
    ChosenFile.clear();
    Production->LoadJobBtn->click();
    Production->SimSocketsBtn->click();
    EXPECT_EQ(Requests[Requests.size() - 2].InitialDir, (Dir / "jobs").string());
    EXPECT_EQ(Requests.back().InitialDir, (Dir / "jobs").string());
}

// The row says why its chip failed, beside the FAIL, still once the chip is out; the last serial
// number is the last chip's that passed, not the number spent on the failed one. The log view
// shows the result and the failure.
TEST_F(ProductionFormTest, ARowSaysWhyItsChipFailedAndShowsTheLastNumberThatPassed) {
    WriteFile("used.ini", "[Job]\nDevice=ATtiny13\nCodeFile=firmware.hex\nErase=no\nBlankCheck=yes\nLogFile=log.csv\n"
                          "[SerialNumber]\nMemory=EEPROM\nAddress=0x10\nWidth=4\nForm=little-endian\nFirst=1000\n"
                          "Last=9999\nCounterFile=serial.txt\n");
    Plug(1);
    PlugUsed(2);
    LoadJob("used.ini");
    ChooseSockets();
    Production->StartBtn->click();
    const auto& rows = Production->Rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return rows[0].Sign->text() == "PASS" && rows[1].Sign->text() == "FAIL"; }));
    EXPECT_TRUE(rows[1].Reason->text().startsWith("Blank Check Error!")) << rows[1].Reason->text().toStdString();
    EXPECT_EQ(rows[1].Failed->text(), "1");
    EXPECT_TRUE(rows[1].Serial->text().isEmpty()) << "no chip passed there";
    EXPECT_FALSE(rows[0].Serial->text().isEmpty());
    EXPECT_TRUE(rows[0].Reason->text().isEmpty());
    EXPECT_TRUE(rows[1].State->text().startsWith("Failed: take the chip out\nThe next chip is taken once the socket"))
        << rows[1].State->text().toStdString();

    Pull(2);
    ASSERT_TRUE(WaitFor([&] { return rows[1].State->text().startsWith("Waiting for a chip"); }));
    EXPECT_EQ(rows[1].Sign->text(), "FAIL");
    EXPECT_TRUE(rows[1].Reason->text().startsWith("Blank Check Error!")) << "the reason stays with its FAIL";
    ASSERT_TRUE(WaitFor([&] { return LogViewLines().size() == 2; }));
    EXPECT_EQ(LogViewLines().filter(", fail, Blank Check Error!").size(), 1) << Production->LogView->toPlainText().toStdString();
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
}

// A chip long enough to be seen in progress: its row says the step in the main window's words,
// and a stop counts it as stopped, not failed.
TEST_F(ProductionFormTest, AChipInProgressShowsTheMainWindowsWordsAndAStopCountsAsStopped) {
    std::vector<std::uint8_t> code(256 * 1024);
    for (std::size_t k = 0; k < code.size(); ++k) code[k] = static_cast<std::uint8_t>(k * 131 + (k >> 8));
    ASSERT_TRUE(WriteHexFile((Dir / "big.hex").string(), code.data(), static_cast<int>(code.size())));
    WriteFile("big.ini", "[Job]\nDevice=ATmega2560\nCodeFile=big.hex\nLogFile=log.csv\n");
    Plug(1, "ATmega2560");
    LoadJob("big.ini");
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    ChooseSockets();
    Production->StartBtn->click();
    const auto& rows = Production->Rows();
    ASSERT_EQ(rows.size(), 1u);
    // The row is refreshed from a snapshot, which may come between the memory's label and its
    // first progress: the first refresh with progress is waited for.
    ASSERT_TRUE(WaitFor([&] {
        return (rows[0].State->text() == "Programming: Writing code memory" && rows[0].Progress->value() > 0) ||
               !rows[0].Sign->text().isEmpty();
    }));
    ASSERT_EQ(rows[0].State->text(), "Programming: Writing code memory") << "the chip was done before it was seen";
    EXPECT_GT(rows[0].Progress->value(), 0);
    EXPECT_TRUE(rows[0].Progress->isTextVisible());
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(rows[0].Sign->text(), "STOP");
    EXPECT_EQ(rows[0].Stopped->text(), "1");
    EXPECT_EQ(rows[0].Failed->text(), "0");
    EXPECT_EQ(rows[0].Passed->text(), "0");
    EXPECT_TRUE(rows[0].Reason->text().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return LogViewLines().size() == 1; }));
    EXPECT_TRUE(LogViewLines()[0].contains(", stopped, Stopped")) << LogViewLines()[0].toStdString();
}

TEST_F(ProductionFormTest, ALostAdapterLosesItsPassSign) {
    Plug(1);
    LoadJob("job.ini");
    ChooseSockets();
    Production->StartBtn->click();
    const auto& rows = Production->Rows();
    ASSERT_TRUE(WaitFor([&] { return rows[0].Sign->text() == "PASS"; }));
    WriteFile("chips/1.unplugged", "\n");
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(rows[0].State->text().startsWith("Adapter lost")) << rows[0].State->text().toStdString();
    EXPECT_EQ(rows[0].Sign->text(), "");
    EXPECT_EQ(rows[0].Passed->text(), "1");
    EXPECT_EQ(Production->RunEndLbl->text(), "Every adapter of the run has failed");
}

// However many rows a run has and however long their texts, the buttons above them stay where
// they were, and the window keeps its size.
TEST_F(ProductionFormTest, StartAndStopKeepTheirPlaceWhileRowsGrow) {
    constexpr int Sockets = 8;
    for (int k = 1; k <= Sockets; ++k) Plug(k, "ATmega328P");
    LoadJob("job.ini");
    ChooseSockets();
    QTest::qWait(50);
    const QPoint start = Production->StartBtn->mapTo(Production, QPoint(0, 0));
    const QPoint stop = Production->StopBtn->mapTo(Production, QPoint(0, 0));
    const QSize size = Production->size();
    Production->StartBtn->click();
    const auto& rows = Production->Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Sockets));
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(rows.begin(), rows.end(), [](const auto& row) {
            return row.State->text().contains("ATmega328P (1E 95 0F) in the socket, not the job's ATtiny13");
        });
    }));
    QTest::qWait(50);
    EXPECT_EQ(Production->StartBtn->mapTo(Production, QPoint(0, 0)), start);
    EXPECT_EQ(Production->StopBtn->mapTo(Production, QPoint(0, 0)), stop);
    EXPECT_EQ(Production->size(), size);
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Production->StartBtn->mapTo(Production, QPoint(0, 0)), start);
}

// The view follows the newest line while it is at its end, and stays where the operator
// scrolled back to while lines come in.
TEST_F(ProductionFormTest, TheLogViewShowsTheNewestLineAndKeepsTheScrollPosition) {
    ProductionLog log;
    ASSERT_FALSE(log.Open(Dir / "log.csv"));
    ProductionLogEntry entry;
    entry.Port = "Simulator 9";
    entry.Device = "ATtiny13";
    entry.Result = ChipResult::Pass;
    for (int k = 0; k < 100; ++k) {
        entry.SerialNumber = 500 + k;
        ASSERT_FALSE(log.Append(entry));
    }
    WriteFile("chips/1.chip", "chip none\n");
    LoadJob("job.ini");
    QScrollBar* scroll = Production->LogView->verticalScrollBar();
    ASSERT_EQ(LogViewLines().size(), 100);
    QTest::qWait(20);
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum()) << "the newest line in view";
    ChooseSockets();
    Production->StartBtn->click();
    ASSERT_TRUE(Production->RunGoing());

    entry.SerialNumber = 600;
    entry.Result = ChipResult::Fail;
    entry.Failure = "Verify Error!";
    ASSERT_FALSE(log.Append(entry));
    ASSERT_TRUE(WaitFor([&] { return LogViewLines().size() == 101; }));
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_TRUE(LogViewLines().back().endsWith(", Simulator 9, ATtiny13, , 600, fail, Verify Error!"))
        << LogViewLines().back().toStdString();

    scroll->setValue(10);
    entry.SerialNumber = 601;
    ASSERT_FALSE(log.Append(entry));
    ASSERT_TRUE(WaitFor([&] { return LogViewLines().size() == 102; }));
    EXPECT_EQ(scroll->value(), 10) << "the operator's place kept";
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
}

// Stop, then Start: the chips still in their sockets passed in the first run, and are not
// programmed again with new numbers.
TEST_F(ProductionFormTest, StopThenStartLeavesTheChipsOfTheLastRunAlone) {
    Plug(1);
    Plug(2);
    LoadJob("job.ini");
    ChooseSockets();
    Production->StartBtn->click();
    const auto* rows = &Production->Rows();
    ASSERT_TRUE(WaitFor([&] { return (*rows)[0].Sign->text() == "PASS" && (*rows)[1].Sign->text() == "PASS"; }));
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());

    Production->StartBtn->click();
    rows = &Production->Rows();
    ASSERT_TRUE(WaitFor([&] {
        return (*rows)[0].State->text().startsWith("This chip passed in an earlier run, with the serial number ") &&
               (*rows)[1].State->text().startsWith("This chip passed in an earlier run, with the serial number ");
    }));
    EXPECT_TRUE((*rows)[0].State->text().endsWith(": take it out"));
    QTest::qWait(500);
    EXPECT_EQ(ReadCsvRecords(ReadFile("log.csv"))->size(), 3u) << "the header and the two chips of the first run";
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
}

// Another program holds the counter file: Load Job does not hold the window up; it says what
// it waits for, Stop gives the wait up, and the job loads once the file is let go.
TEST_F(ProductionFormTest, LoadJobWaitsForTheCounterWithoutHoldingTheWindow) {
    LockHolder otherRun(Dir / "serial.txt");
    ASSERT_TRUE(otherRun.Holding());
    Production->PortList->item(0)->setCheckState(Qt::Checked);
    LoadJob("job.ini");
    ASSERT_TRUE(Production->WaitingForLock());
    EXPECT_TRUE(Production->LockWaitLbl->text().startsWith(
        QString::fromStdString("Waiting for " + (Dir / "serial.txt").string() + ", held by another program")))
        << Production->LockWaitLbl->text().toStdString();
    EXPECT_TRUE(Production->LockWaitLbl->isVisible());
    EXPECT_FALSE(Production->StartBtn->isEnabled());
    EXPECT_TRUE(Production->StopBtn->isEnabled());
    EXPECT_EQ(Production->DeviceValue->text(), "None");
    QTest::qWait(600);  // tried again meanwhile, held still
    EXPECT_TRUE(Production->WaitingForLock());
    Production->StopBtn->click();
    EXPECT_FALSE(Production->WaitingForLock());
    EXPECT_FALSE(Production->LockWaitLbl->isVisible());
    EXPECT_EQ(Production->RunEndLbl->text(), "Stopped");
    EXPECT_FALSE(Production->StopBtn->isEnabled());
    EXPECT_FALSE(Production->StartBtn->isEnabled());

    LoadJob("job.ini");
    ASSERT_TRUE(Production->WaitingForLock());
    otherRun.Release();
    ASSERT_TRUE(WaitFor([&] { return !Production->WaitingForLock(); }));
    EXPECT_EQ(Production->DeviceValue->text(), "ATtiny13");
    EXPECT_TRUE(Production->StartBtn->isEnabled());
    EXPECT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(otherRun.Result(), 0);
}

// Another program holds the log: Start waits without holding the window up, and Stop gives
// the wait up before anything is started.
TEST_F(ProductionFormTest, StartWaitsForTheLogWithoutHoldingTheWindow) {
    WriteFile("chips/1.chip", "chip none\n");
    LoadJob("job.ini");
    ChooseSockets();
    LockHolder otherRun(Dir / "log.csv");
    ASSERT_TRUE(otherRun.Holding());
    Production->StartBtn->click();
    ASSERT_TRUE(Production->WaitingForLock());
    EXPECT_FALSE(Production->RunGoing());
    EXPECT_TRUE(Production->LockWaitLbl->text().startsWith(
        QString::fromStdString("Waiting for " + (Dir / "log.csv").string() + ", held by another program")));
    EXPECT_TRUE(Form->ReadBtn->isEnabled()) << "no run has started";
    Production->StopBtn->click();
    EXPECT_FALSE(Production->WaitingForLock());
    EXPECT_FALSE(Production->RunGoing());
    EXPECT_FALSE(std::filesystem::exists(Dir / "log.csv"));

    Production->StartBtn->click();
    ASSERT_TRUE(Production->WaitingForLock());
    otherRun.Release();
    ASSERT_TRUE(WaitFor([&] { return Production->RunGoing(); }));
    EXPECT_FALSE(Form->ReadBtn->isEnabled());
    Production->StopBtn->click();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
}

TEST_F(ProductionFormTest, TheWindowRemembersItsLastJob) {
    LoadJob("job.ini");
    ASSERT_EQ(Production->DeviceValue->text(), "ATtiny13");
    StopWindow();
    StartWindow();
    Form->mnProduction->trigger();
    Production = Form->Production;
    ASSERT_NE(Production, nullptr);
    EXPECT_EQ(Production->JobFileEdit->text().toStdString(), (Dir / "job.ini").string());
    EXPECT_EQ(Production->DeviceValue->text(), "ATtiny13");
    EXPECT_TRUE(Recorder.Messages.empty());
}

}  // namespace
