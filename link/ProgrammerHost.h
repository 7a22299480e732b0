#pragma once
// What the instruction layer, the memory transfers and the commands need of their front end,
// and the programming session they work in. TMainForm implements it; the command-line front
// end, the production workers and tests provide their own.
#include <string>

#include "link/LinkDiagnosis.h"
#include "link/ProgramSettings.h"
#include "link/ProgrammingSession.h"

class ProgrammerHost {
public:
    explicit ProgrammerHost(ProgrammingSession& session) : WorkingSession(&session) {}
    virtual ~ProgrammerHost() = default;
    ProgrammerHost(const ProgrammerHost&) = delete;
    ProgrammerHost& operator=(const ProgrammerHost&) = delete;

    // The session every routine run for this host works in.
    ProgrammingSession& Session() const { return *WorkingSession; }

    // Text of the selected port (ComPort).
    virtual std::string ComPortText() const = 0;
    // The window's Enabled property; disabled while the target is held in programming mode.
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;

    // ProgLbl, ProgBar and the processing of pending window messages.
    virtual void SetProgLbl(const std::string& text) = 0;
    virtual void SetProgBarMax(int maximum) = 0;
    virtual void SetProgBarPosition(int position) = 0;
    virtual void ProcessMessages() = 0;
    // ModeLbl: the running command's step.
    virtual void SetModeLbl(const std::string& text) = 0;

    // An English text of section "Default", translated.
    virtual std::string Translate(const std::string& english) = 0;
    // The configuration dialog's options, as they stand now.
    virtual ProgramSettings Options() const = 0;
    // Text of the fuse panel's edit box of a fuse (0 low, 1 high, 2 extended).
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

    // True when the chip is to be reached with fast transfers (the options' FastTransfers),
    // asked once as programming mode is entered; the classic sequence unless a host says so.
    // A call of its own rather than Options(): the command routines read the options at set
    // points (the erase option once per page), and entering must not add a read to them.
    virtual bool FastTransfers() const { return false; }
    // The clock the chip runs on, in kHz (the options' chip clock), asked as programming mode
    // is entered: an FTDI adapter chooses its pin rate for it. A call of its own for the same
    // reason as FastTransfers.
    virtual int ChipClockKHz() const { return FactoryChipClockKHz; }
    // True once the user has asked the running command to stop: the transfers end at the next
    // byte and nothing more reaches the chip until the host clears the request. By default the
    // session's own stop request; a host whose requests come from elsewhere adds them.
    virtual bool StopRequested() const { return WorkingSession->StopRequested(); }
    // How many times EnterProgramming opens the port and tries the chip before it gives up: four,
    // each up to 2 s of Programming Enable sends. A host that only looks whether a chip is there
    // (a production worker waiting for one) asks once: an empty socket is the usual answer.
    virtual int ProgrammingModeAttempts() const { return 4; }
    // Lets a stop request arrive where the link waits on the chip without any progress to show:
    // between the programming-enable sends, which a chip that does not answer repeats for
    // seconds. Nothing goes to the line; a host whose requests arrive by themselves (signals)
    // does nothing here.
    virtual void ReceiveStopRequest() {}

    // True while the target is held in programming mode.
    bool InProgMode = false;
    // The Enabled state before programming mode was entered, restored when it is left.
    bool EnabledBeforeProgramming = true;
    // What the line showed when EnterProgramming last failed; cleared when it succeeds. The
    // window and the command line clear it before each command and word it after a failure.
    LinkDiagnosis LastLinkDiagnosis;
    // Set when the chip could not be read at the rate of its chip clock and the running command
    // goes on at the factory clock's rate (commands/SignatureAtStart); told with its outcome.
    bool AtFactoryClockRate = false;
    // Set when closing the line during the running command could not make sure that the chip
    // was let out of reset; told with the outcome, whatever it is.
    bool ResetMayBeHeld = false;

    // What the link noted for the last command, forgotten as the next one starts.
    void ForgetLastCommand() {
        LastLinkDiagnosis = {};
        AtFactoryClockRate = false;
        ResetMayBeHeld = false;
    }

private:
    ProgrammingSession* WorkingSession;
};
