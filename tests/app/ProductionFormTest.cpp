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

#include "WindowFixture.h"
#include "app/ProductionForm.h"
#include "platform/FileReplacement.h"
#include "sim/SimChipFolder.h"

namespace {

// One page of code: four bytes, Intel HEX.
constexpr const char* FirmwareHex = ":0400000001020304F2\n:00000001FF\n";

class ProductionFormTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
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

TEST_F(ProductionFormTest, ARefusedJobShowsItsProblemAndEnablesNoStart) {
    EXPECT_FALSE(Production->StartBtn->isEnabled());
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

}  // namespace
