#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal it was started from) ask
// the window to close as its close button does: the settings are saved on the way out, and a
// window in the middle of an operation stays open, so no chip is left in reset. While the program
// starts (before its window shows) such a signal ends the start: a message box that is open
// closes, no further one is shown, and the program ends without showing its window.
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// Holds those signals back until a CloseOnTerminationSignal takes them: called first thing, so a
// signal that comes while the program starts closes the window once it stands, instead of
// ending the program without its settings. Threads started later inherit it.
void HoldTerminationSignals();

class CloseOnTerminationSignal final : public QObject {
public:
    // Takes the signals from now on (one held back until now comes at once, as soon as events
    // are handled); the signals' former handling comes back when this object goes. Without a
    // window the program is starting: a signal ends the start (StartEnded).
    CloseOnTerminationSignal();
    // Closes window at each of those signals.
    explicit CloseOnTerminationSignal(QWidget& window);
    ~CloseOnTerminationSignal() override;
    CloseOnTerminationSignal(const CloseOnTerminationSignal&) = delete;
    CloseOnTerminationSignal& operator=(const CloseOnTerminationSignal&) = delete;

    // The window has been shown: the signals close it from now on.
    void Close(QWidget& window) { Window = &window; }
    // A signal came while the program started, before Close.
    bool StartEnded() const { return Ended; }

private:
    void Signalled();

    QSocketNotifier* Notifier = nullptr;
    QPointer<QWidget> Window;
    bool Ended = false;
};
