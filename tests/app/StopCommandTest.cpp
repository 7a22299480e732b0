// Stopping a command from the window: the Stop button and Esc work exactly while a command runs,
// the command ends at the next byte with the chip out of reset and the message "Stopped", and
// while the chip is in programming mode only the controls that start something are disabled.
// Also: the window's default is the classic sequence, and the option turns fast transfers on.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/SerialLine.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

class StopCommandTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartWindow(true);
        ChooseDevice("ATmega328P");
        Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
        ASSERT_EQ(Form->ComPortText(), "Simulator");
    }

    VirtualTarget& Chip() { return Form->SimulatedChips().TargetFor("ATmega328P", DeviceParams); }

    // Runs action once, when the running command's progress first reaches position.
    void WhenProgressReaches(int position, std::function<void()> action) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(Form->ProgBar, &QProgressBar::valueChanged, Form.get(), [=, this](int value) {
            if (*done || value < position || !Form->CommandRunning()) return;
            *done = true;
            action();
        });
    }

    void ExpectTargetReleased() {
        EXPECT_FALSE(Form->InProgMode);
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_FALSE(Chip().IsOpen());
        EXPECT_FALSE(Form->CommandRunning());
        EXPECT_FALSE(Form->StopBtn->isEnabled());
    }
};

TEST_F(StopCommandTest, EscStopsARead) {
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    std::fill(Chip().Flash().begin(), Chip().Flash().end(), 0x12);
    EXPECT_FALSE(Form->StopBtn->isEnabled());

    struct Seen {
        bool Read, Device, Menu, Stop, Window, Dialog;
    } seen{};
    WhenProgressReaches(100, [&] {
        seen = {Form->ReadBtn->isEnabled(),     Form->DeviceName->isEnabled(), Form->MainMenu->isEnabled(),
                Form->StopBtn->isEnabled(),     Form->isEnabled(),             Config->isEnabled()};
        QTest::keyClick(Form.get(), Qt::Key_Escape);
    });
    Form->ReadBtn->click();

    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Stopped: nothing was written"});
    // With the chip in programming mode: nothing that starts something, but Stop and the dialog.
    EXPECT_FALSE(seen.Read);
    EXPECT_FALSE(seen.Device);
    EXPECT_FALSE(seen.Menu);
    EXPECT_TRUE(seen.Stop);
    EXPECT_TRUE(seen.Window);
    EXPECT_TRUE(seen.Dialog);
    // The read went no further than the byte it was at; the images were cleared before it. Its
    // bar is gone with it.
    EXPECT_EQ(Form->ProgBar->value(), 0);
    EXPECT_EQ(CodeBuffer[200], 0xFF);
    EXPECT_TRUE(Form->ReadBtn->isEnabled());
    ExpectTargetReleased();
}

TEST_F(StopCommandTest, StopEndsAProgramBeforeAnythingIsWritten) {
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i);
    QString stoppedAt;
    WhenProgressReaches(1000, [&] {
        stoppedAt = Form->ModeLbl->text();
        Form->StopBtn->click();
    });
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Stopped: the chip was erased"});
    EXPECT_EQ(stoppedAt, "Blank-checking code memory");
    EXPECT_TRUE(std::all_of(Chip().Flash().begin(), Chip().Flash().end(), [](std::uint8_t b) { return b == 0xFF; }))
        << "a step after the stop wrote the chip";
    ExpectTargetReleased();

    // The request ends with its command: the next one runs to its end.
    Recorder.Messages.clear();
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Program End (fuses left as they were)"});
    EXPECT_EQ(Chip().Flash(), CodeBuffer);
}

// A chip that never answers costs four attempts at programming mode, seconds on a real line:
// Stop (a click waiting in the window's queue as the command starts) ends them at the next send,
// and the command, Detect Device too, ends with "Stopped: nothing was written" alone.
TEST_F(StopCommandTest, StopEndsTheAttemptsAtProgrammingMode) {
    Chip().FailProgrammingEnables(-1);
    for (QAction* command : {Form->mnRead, Form->mnDetect}) {
        Recorder.Messages.clear();
        Chip().ResetCounters();
        QTimer::singleShot(0, Form->StopBtn, &QToolButton::click);
        command->trigger();
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Stopped: nothing was written"}) << command->text().toStdString();
        EXPECT_EQ(Chip().Counters().Opens, 1u) << "a further attempt after the stop";
        EXPECT_LE(Chip().Counters().Instructions, 2u);
        ExpectTargetReleased();
    }
}

// Esc during a command, pressed as the command first lets the window handle its messages: a
// command that only reads stops at once; one that writes asks first, and No lets it go on.
TEST_F(StopCommandTest, EscAsksBeforeStoppingACommandThatWrites) {
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // Asked before anything may have been written: it says what a stop may leave, not that the
    // chip is being written.
    const std::string question =
        "The command is programming or erasing the chip: a stop in the middle of a write leaves the chip partly "
        "written. Stop it?";
    struct Case {
        QAction* Command;
        bool Writes;
        bool Answer;
        std::string Outcome;
    };
    const std::string nothing = "Stopped: nothing was written";
    for (const Case& c : {Case{Form->mnRead, false, false, nothing}, Case{Form->mnVerify, false, false, nothing},
                          Case{Form->mnBlankCheck, false, false, nothing},
                          Case{Form->mnProgram, true, false, "Program End (fuses left as they were)"},
                          Case{Form->mnProgram, true, true, "Stopped: the chip was erased"}}) {
        const std::string name = c.Command->text().toStdString() + (c.Answer ? " / Yes" : " / No");
        Recorder.Messages.clear();
        Recorder.Questions.clear();
        Recorder.Answer = c.Answer;
        QTimer::singleShot(0, Form.get(), [&] { QTest::keyClick(Form.get(), Qt::Key_Escape); });
        c.Command->trigger();
        ASSERT_FALSE(Recorder.Messages.empty()) << name;
        EXPECT_EQ(Recorder.Messages.front(), c.Outcome) << name;
        EXPECT_EQ(Recorder.Questions, c.Writes ? std::vector<std::string>{question} : std::vector<std::string>{})
            << name;
        ExpectTargetReleased();
    }
}

// Esc that reaches the window while a menu or a dialog is open closes that, never the command.
TEST_F(StopCommandTest, EscWithAMenuOrDialogOpenLeavesTheCommandRunning) {
    auto* escape = Form->findChild<QAction*>(QStringLiteral("StopKey"));
    ASSERT_NE(escape, nullptr);
    QMenu popup(Form.get());
    popup.addAction(QStringLiteral("entry"));
    struct Case {
        const char* Open;
        std::function<void()> Show, Hide;
    };
    for (const Case& c : {Case{"menu", [&] { popup.popup(Form->mapToGlobal(QPoint(10, 10))); }, [&] { popup.hide(); }},
                          Case{"dialog", [&] { Config->show(); }, [&] { Config->hide(); }}}) {
        Recorder.Messages.clear();
        bool wasOpen = false;
        WhenProgressReaches(100, [&] {
            c.Show();
            wasOpen = popup.isVisible() || Config->isVisible();
            escape->trigger();
            c.Hide();
        });
        Form->ReadBtn->click();
        EXPECT_TRUE(wasOpen) << c.Open;
        EXPECT_TRUE(Recorder.Messages.empty()) << c.Open << ": " << Recorder.Messages.front();
        ExpectTargetReleased();
    }
    // With nothing open the same key stops the command.
    WhenProgressReaches(100, [&] { escape->trigger(); });
    Form->ReadBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Stopped: nothing was written"});
}

// Closing the window during a command asks; Yes stops it at the next byte and the window closes
// once the chip is released, No lets the command go on and the window stays.
TEST_F(StopCommandTest, ClosingDuringACommandAsksToStopItAndClose) {
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i);
    for (const bool yes : {false, true}) {
        Form->show();
        Recorder.Messages.clear();
        Recorder.Questions.clear();
        Recorder.Answer = yes;
        bool closedAtOnce = true;
        WhenProgressReaches(100, [&] {
            Form->close();
            closedAtOnce = !Form->isVisible();
        });
        Form->ProgBtn->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(closedAtOnce) << "the window went before the command ended";
        EXPECT_EQ(Recorder.Questions, std::vector<std::string>{"A command is running. Stop it and close?"});
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{yes ? "Stopped: the chip was erased"
                                                                   : "Program End (fuses left as they were)"});
        EXPECT_EQ(Form->isVisible(), !yes);
        ExpectTargetReleased();
    }
}

// The same while a fuse Read of the configuration dialog waits on a chip that does not answer:
// the question; Yes stops the Read where it waits and the window closes, the dialog with it, once
// the line is let go; No lets the Read run to its end and the window stays.
TEST_F(StopCommandTest, ClosingDuringAFuseOperationAsksToStopItAndClose) {
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator (no chip)"));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Form->show();
        Config->show();
        Recorder.Messages.clear();
        Recorder.Questions.clear();
        Recorder.Answer = yes;
        bool closedAtOnce = true;
        bool heldDuringQuestion = false;
        // Comes as the Read waits for the chip's answer, when the window's messages are handled.
        QTimer::singleShot(0, Form.get(), [&] {
            heldDuringQuestion = Config->FuseOperationRunning();
            Form->close();
            closedAtOnce = !Form->isVisible();
        });
        Config->LFReadBtn->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(heldDuringQuestion) << "the close came after the Read";
        EXPECT_FALSE(closedAtOnce) << "the window went before the Read ended";
        EXPECT_EQ(Recorder.Questions, std::vector<std::string>{"A command is running. Stop it and close?"});
        ASSERT_EQ(Recorder.Messages.size(), 1u);
        if (yes)
            EXPECT_EQ(Recorder.Messages[0], "Stopped");
        else
            EXPECT_EQ(Recorder.Messages[0].substr(0, Recorder.Messages[0].find('\n')), "Fuse Read Error");
        EXPECT_EQ(Form->isVisible(), !yes);
        EXPECT_EQ(Config->isVisible(), !yes);
        EXPECT_FALSE(Config->FuseOperationRunning());
        EXPECT_FALSE(Form->InProgMode);
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_FALSE(Form->StopRequested()) << "the stop request outlived its operation";
    }
    // Closed by the user, not stopped: it closes at once.
    Form->show();
    Recorder.Questions.clear();
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(Recorder.Questions.empty());
}

TEST_F(StopCommandTest, StopOutsideACommandDoesNothing) {
    Form->StopBtnClick();
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    Form->VerifyBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Verify OK"});
}

TEST_F(StopCommandTest, TheClassicSequenceUnlessTheOptionIsOn) {
    Form->ReadBtn->click();
    EXPECT_EQ(Chip().Counters().DtrRtsSets, 0u);
    const auto classic = Chip().Counters().LineOperations;

    Config->chFastTransfers->setChecked(true);
    EXPECT_TRUE(Form->FastTransfers());
    Chip().ResetCounters();
    Form->ReadBtn->click();
    EXPECT_GT(Chip().Counters().DtrRtsSets, 0u);
    EXPECT_LT(Chip().Counters().LineOperations * 2, classic);
    EXPECT_EQ(Chip().Counters().OrderViolations, 0u);
    EXPECT_TRUE(Recorder.Messages.empty());
}

}  // namespace
