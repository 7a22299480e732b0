// A termination signal closes the window as its close button does, and not while the chip is in
// programming mode; the signals' former handling comes back afterwards.
#include <QTest>
#include <csignal>

#include "WindowFixture.h"
#include "app/TerminationSignal.h"

namespace {

using TerminationSignalTest = WindowFixture;

// The handler now installed for signal.
void (*HandlerOf(int signal))(int) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST_F(TerminationSignalTest, ASignalClosesTheWindowButNotInProgrammingMode) {
    StartWindow();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        void (*former)(int) = HandlerOf(signal);
        {
            const CloseOnTerminationSignal closeOnSignal(*Form);
            Form->show();
            Form->InProgMode = true;
            std::raise(signal);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(Form->isVisible()) << "the chip is in programming mode";

            Form->InProgMode = false;
            std::raise(signal);
            EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isVisible(); }));
        }
        EXPECT_EQ(HandlerOf(signal), former);
    }
}

// A signal that comes while the program starts waits for the window, and then closes it.
TEST_F(TerminationSignalTest, ASignalHeldBackAtStartClosesTheWindowOnceItStands) {
    StartWindow();
    Form->show();
    HoldTerminationSignals();
    std::raise(SIGTERM);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
    const CloseOnTerminationSignal closeOnSignal(*Form);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isVisible(); }));
}

}  // namespace
