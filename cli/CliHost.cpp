#include "cli/CliHost.h"

#include "cli/ProgressLine.h"
#include "device/DeviceParams.h"

CliHost::CliHost(ProgrammingSession& session, std::string port, ProgramSettings options,
                 std::vector<std::string> fuseTexts, Translator translate, ProgressLine* progress,
                 std::ostream* modeOut)
    : ProgrammerHost(session),
      Port(std::move(port)),
      Settings(options),
      FuseTexts(std::move(fuseTexts)),
      TranslateText(std::move(translate)),
      Progress(progress),
      ModeOut(modeOut) {}

void CliHost::SetProgLbl(const std::string& text) {
    if (!Progress)
        return;
    // The label names the memory (translated); its size turns the bar's steps into bytes.
    int bytes = 0;
    if (text == TranslateText("CodeMemory"))
        bytes = DeviceParams.CodeMemory;
    else if (text == TranslateText("DataMemory"))
        bytes = DeviceParams.DataMemory;
    Progress->Start(text, bytes);
}

void CliHost::SetProgBarMax(int maximum) {
    if (Progress)
        Progress->SetMaximum(maximum);
}

void CliHost::SetProgBarPosition(int position) {
    if (Progress)
        Progress->SetPosition(position);
}

void CliHost::SetModeLbl(const std::string& text) {
    // Program sets "Program Device" for the code and again for the EEPROM: one line is enough.
    if (text == Mode)
        return;
    Mode = text;
    if (ModeOut) {
        if (Progress)
            Progress->Finish();
        *ModeOut << text << '\n';
        ModeOut->flush();
    }
}

std::string CliHost::FuseText(int fuse) const {
    if (fuse < 0 || fuse >= static_cast<int>(FuseTexts.size()))
        return {};
    return FuseTexts[fuse];
}

void CliHost::FinishProgress() {
    if (Progress)
        Progress->Finish();
}
