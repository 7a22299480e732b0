#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal it was started from) ask
// the window to close as its close button does: the settings are saved on the way out, and a
// window in the middle of an operation stays open, so no chip is left in reset.
#include <QObject>

class QSocketNotifier;
class QWidget;

// Holds those signals back until a CloseOnTerminationSignal takes them: called first thing, so a
// signal that comes while the program starts closes the window once it stands, instead of
// ending the program without its settings. Threads started later inherit it.
void HoldTerminationSignals();

class CloseOnTerminationSignal final : public QObject {
public:
    // Closes window at each of those signals while this object lives (one held back until now
    // comes at once); the signals' former handling comes back when it goes.
    explicit CloseOnTerminationSignal(QWidget& window);
    ~CloseOnTerminationSignal() override;
    CloseOnTerminationSignal(const CloseOnTerminationSignal&) = delete;
    CloseOnTerminationSignal& operator=(const CloseOnTerminationSignal&) = delete;

private:
    QSocketNotifier* Notifier = nullptr;
};
