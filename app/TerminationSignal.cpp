#include "app/TerminationSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <csignal>

#include <pthread.h>

#include "lang/qt/MessageBox.h"

namespace {

constexpr std::array<int, 3> Signals = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may do next to nothing: it writes a byte into a pipe, and the event loop
// reads it and closes the window.
int Pipe[2] = {-1, -1};
struct sigaction Former[Signals.size()];

void WriteToPipe(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(Pipe[1], &byte, 1);
}

sigset_t SignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Signals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void HoldTerminationSignals() {
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CloseOnTerminationSignal::CloseOnTerminationSignal(QWidget& window) : CloseOnTerminationSignal() { Window = &window; }

CloseOnTerminationSignal::CloseOnTerminationSignal() {
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The signals then end the program as they do without this.
        const sigset_t set = SignalSet();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    Notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(Pipe[0], bytes, sizeof bytes) > 0) {
        }
        Signalled();
    });
    struct sigaction action = {};
    action.sa_handler = WriteToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signals.size(); ++i) sigaction(Signals[i], &action, &Former[i]);
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void CloseOnTerminationSignal::Signalled() {
    if (Window) {
        Window->close();
        return;
    }
    // Still starting: a box shown by the start (a file that could not be read, an argument
    // refused) waits for an answer inside the start; it closes, and nothing more is asked.
    Ended = true;
    EndMessageBoxes();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
    }
}

CloseOnTerminationSignal::~CloseOnTerminationSignal() {
    if (!Notifier) return;
    for (std::size_t i = 0; i < Signals.size(); ++i) sigaction(Signals[i], &Former[i], nullptr);
    delete Notifier;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}
