#pragma once
// A main window started as the program starts it, in a directory of its own that stands for
// the executable's (Device.ini, settings file, language file), with the system's seams
// replaced: a fixed port list, a recorder for message boxes, a file chooser that answers
// without a dialog, and a virtual clock that makes every wait instant.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "config/Config.h"
#include "lang/qt/MessageBox.h"
#include "platform/Clock.h"
#include "tests/support/RefusingSerialSyscalls.h"
#include "tests/support/RefusingTtySyscalls.h"
#include "tests/support/RefusingUsbCalls.h"
#include "tests/support/ScratchDirectory.h"

class MessageRecorder final : public MessageBoxSink {
public:
    void Show(const std::string& text) override { Messages.push_back(text); }
    bool Ask(const std::string& text) override {
        Questions.push_back(text);
        return Answer;
    }
    std::vector<std::string> Messages;
    std::vector<std::string> Questions;
    bool Answer = false;  // the answer to every question
};

struct FileDialogRequest {
    std::string Name;
    std::string Filter;
    std::string DefaultExt;
    FileDialogMode Mode;
    std::string InitialDir;
};

class WindowFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Constructs the window and runs FormCreate; withConfig adds the configuration dialog as
    // the entry point does.
    void StartWindow(bool withConfig = false);
    // FormDestroy, then the dialog and the window are deleted, as at the end of the program.
    void StopWindow();

    void WriteFile(const std::filesystem::path& name, const std::string& text) const { WriteText(Dir / name, text); }
    std::string ReadFile(const std::filesystem::path& name) const { return ReadText(Dir / name); }
    void UseShippedDeviceIni() const;
    void RemoveDeviceIni() const;

    int DeviceIndexOf(const QString& name) const;
    // Selects a device as the user does (the list's activation).
    void ChooseDevice(const QString& name);
    // The UPDI parts' device file beside Device.ini, as it ships (before StartWindow).
    void UseShippedUpdiDevices() const;
    QString StatusText(int panel) const;
    static int LineCount(const QString& text);

    ScratchDirectory Scratch;
    const std::filesystem::path& Dir = Scratch.Path();
    VirtualClock Clock;
    MessageRecorder Recorder;
    // Every tty the window would open: refused, and counted, so that no test reaches a real port;
    // the line's calls and the byte streams' (an Arduino as ISP, a SerialUPDI adapter) alike.
    RefusingTtySyscalls Ttys;
    // The same for the byte streams of the programmers on a serial port, and for USB.
    RefusingSerialSyscalls SerialTtys;
    RefusingUsbFactory Usb;
    // What the port lister answers: names in a list, none of them a device that a test opens.
    std::vector<std::string> Ports{"COM3", "COM1", "COM10"};
    std::string ChosenFile;  // what the file chooser answers; empty: cancelled
    std::vector<FileDialogRequest> Requests;
    std::unique_ptr<TMainForm> Form;
    TConfigForm* Config = nullptr;
};
