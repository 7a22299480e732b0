#pragma once
// The one way the windows show a message: modal, one text, an OK button, the application
// title as caption. Tests install a recorder so that no test can hang on a modal box.
// It lives beside the Qt form adapter so that both windows (the main window and the
// configuration dialog) can show messages without depending on each other.
#include <string>

class MessageBoxSink {
public:
    virtual ~MessageBoxSink() = default;
    virtual void Show(const std::string& text) = 0;
    // The answer to a Yes/No question; a sink that does not answer says No, the safe default.
    virtual bool Ask(const std::string& /*text*/) { return false; }
};

// Shows text through the installed sink (a QMessageBox unless a test installed another).
void ShowMessage(const std::string& text);
// Asks a Yes/No question through the installed sink (a QMessageBox unless a test installed
// another), No being the default button; true for Yes.
bool AskQuestion(const std::string& text);
// Installs sink (not owned); nullptr restores the QMessageBox.
void SetMessageBoxSink(MessageBoxSink* sink);
// The program is ending (a termination signal while it starts): from now on a message is not
// shown and a question is answered No, the safe answer, at once.
void EndMessageBoxes();
