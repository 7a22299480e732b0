#pragma once
// The programmer host of the command line: what the window shows in its labels and progress bar
// goes to a progress line on a terminal (or nowhere), and the options come from the command line.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/OutcomeText.h"
#include "commands/ProgrammerHost.h"

class ProgressLine;

class CliHost final : public ProgrammerHost {
public:
    using Translator = std::function<std::string(const std::string& english)>;

    // progress and modeOut: the progress line and the stream for step names, both only when
    // stderr is a terminal (nullptr otherwise).
    // fuseTexts: the values to write, by place in the device's list of fuses.
    CliHost(ProgrammingSession& session, std::string port, ProgramSettings options, std::vector<std::string> fuseTexts,
            Translator translate, ProgressLine* progress, std::ostream* modeOut);

    std::string ComPortText() const override { return Port; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }

    void SetProgLbl(const std::string& text) override;
    void SetProgBarMax(int maximum) override;
    void SetProgBarPosition(int position) override;
    // Nothing to process: there is no window and no event loop.
    void ProcessMessages() override {}
    void SetModeLbl(const std::string& text) override;

    std::string Translate(const std::string& english) override { return TranslateText(english); }
    ProgramSettings Options() const override { return Settings; }
    std::string FuseText(int fuse) const override;
    bool FastTransfers() const override { return Settings.FastTransfers; }
    int ChipClockKHz() const override { return Settings.ChipClockKHz; }
    bool StopRequested() const override { return Session().StopRequested() || (StopSource && StopSource()); }
    // Where a stop request comes from (the signals, in a real run).
    void SetStopSource(std::function<bool()> source) { StopSource = std::move(source); }

    // The EEPROM image is written and verified although no EEPROM file was named: it came from
    // an ELF program, known only once the files are loaded (after a detected device).
    void UseEepromImage() { Settings.WriteData = Settings.ReadVerifyEeprom = true; }
    // The user row image of --user-row, which the command reads, writes or compares; it must
    // outlive the host's use of it.
    void UseUserRowImage(std::vector<std::uint8_t>* image) { UserRow = image; }
    std::vector<std::uint8_t>* UserRowImage() override { return UserRow; }
    // The fuse values to write, when they come from a program file loaded after construction.
    void SetFuseTexts(const std::vector<std::string>& texts) { FuseTexts = texts; }

    // Ends a progress line left open by a transfer that stopped early (a verify difference).
    void FinishProgress();

    // The text ModeLbl would show now.
    const std::string& ModeText() const { return Mode; }

    // How a "Signature Error" names the devices of Device.ini that have the chip's signature,
    // and where it sends the user; set once Device.ini is known.
    SignatureWording Wording;
    // Set when a message began with the link's diagnosis (a port that did not open), which is
    // then not told a second time after it.
    bool DiagnosisTold = false;

private:
    std::string Port;
    ProgramSettings Settings;
    std::vector<std::string> FuseTexts;
    Translator TranslateText;
    ProgressLine* Progress;
    std::ostream* ModeOut;
    bool IsEnabled = true;
    std::string Mode;
    std::function<bool()> StopSource;
    std::vector<std::uint8_t>* UserRow = nullptr;
};
