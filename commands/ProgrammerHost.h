#pragma once
// What the commands need of their front end, beyond what a chip access needs (chip/ChipHost):
// the window's enabled state, the labels and bar of a running command, translations, the
// configuration dialog's options, the fuse panel's boxes and the one question a command may
// ask. TMainForm implements it; the command-line front end, the production workers and tests
// provide their own.
//
// The chip access tells what happens (which memory is transferred, when the chip is held and
// let go); this host words it for the window: the memory's label translated in ProgLbl, the
// window disabled while the chip is held in programming mode.
#include <cstdint>
#include <string>
#include <vector>

#include "chip/ChipHost.h"
#include "chip/LinkDiagnosis.h"
#include "chip/ProgrammingSession.h"
#include "commands/ProgramSettings.h"

class ProgrammerHost : public ChipHost {
public:
    explicit ProgrammerHost(ProgrammingSession& session) : ChipHost(session) {}

    // Text of the selected port (ComPort).
    std::string ComPortText() const override = 0;
    // The window's Enabled property; disabled while the target is held in programming mode.
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;

    // ProgLbl, ProgBar and the processing of pending window messages.
    virtual void SetProgLbl(const std::string& text) = 0;
    void SetProgBarMax(int maximum) override = 0;
    void SetProgBarPosition(int position) override = 0;
    void ProcessMessages() override = 0;
    // ModeLbl: the running command's step.
    virtual void SetModeLbl(const std::string& text) = 0;

    // An English text of section "Default", translated.
    virtual std::string Translate(const std::string& english) = 0;
    // The configuration dialog's options, as they stand now.
    virtual ProgramSettings Options() const = 0;
    // Text of the fuse panel's edit box of a fuse, by its place in the device's list of fuses
    // (0 low, 1 high, 2 extended for the classic parts).
    virtual std::string FuseText(int fuse) const = 0;
    // True when the user typed the fuse's box since a Read last filled it or it was emptied:
    // only such a value is the user's to write. A host without a fuse panel has none.
    virtual bool FuseTyped(int /*fuse*/) const { return false; }
    // The file (its name) that a fuse's box holds the value of, where a program file put it
    // there rather than the user; "" for a value the user typed.
    virtual std::string FuseSource(int /*fuse*/) const { return {}; }
    // Asks the user a Yes/No question (translated text); No is the default answer, and the
    // answer of a host that cannot ask.
    virtual bool AskYesNo(const std::string& /*question*/) { return false; }
    // The image of the chip's user row that the running command works on, as long as the
    // chip's user row (a UPDI part's), or nullptr for none: Read fills it, Program writes and
    // verifies it after the EEPROM, Verify compares it. pelorix-cli's --user-row gives one.
    virtual std::vector<std::uint8_t>* UserRowImage() { return nullptr; }

    // The memory a transfer is about, in ProgLbl: "CodeMemory" or "DataMemory", translated.
    void ShowMemory(Memory memory) override;
    // The window is disabled while the chip is held, and given back the state it had before.
    void ChipAboutToBeHeld() override { EnabledBeforeProgramming = Enabled(); }
    void ChipHeld(bool held) override { SetEnabled(held ? false : EnabledBeforeProgramming); }

    // The Enabled state before programming mode was entered, restored when it is left.
    bool EnabledBeforeProgramming = true;
};

// The English text of a memory's label, as ProgLbl shows it (translated).
const char* MemoryLabel(Memory memory);
