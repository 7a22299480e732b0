#pragma once
// The application object: an exception that escapes an event handler is shown in a message box
// and the program goes on, instead of unwinding through Qt's event loop (which Qt does not
// support) and ending the program.
#include <QApplication>
#include <exception>

class GuardedApplication final : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Names the application "Pelorix": the caption of its message boxes and its task-bar entry (the
// window class, which the desktop entry names as its StartupWMClass). No display name is set:
// Qt would append it to every window title, turning the main window's "Pelorix KX4" into
// "Pelorix KX4 — Pelorix". The desktop entry's name (org.pelorix.Pelorix) goes with every window,
// so that a desktop shows the window as its menu entry shows the program, with its icon.
void SetApplicationTitle();

// The desktop entry of the program, without ".desktop"; also its icon's name.
inline constexpr const char* DesktopEntryName = "org.pelorix.Pelorix";

// Shows the exception that is being handled (call from a catch block): its message for a
// standard exception, a fixed text for anything else.
void ShowCurrentException();

// The message for a thrown value that is not a standard exception (English, to be translated).
inline constexpr const char* UnexpectedErrorText = "An unexpected error occurred.";
