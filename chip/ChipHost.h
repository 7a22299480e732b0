#pragma once
// What a chip access needs of the front end it works for, and what it notes for it: the
// progress of a transfer, whether the chip is being held (the window keeps its controls off
// meanwhile), the stop request, how the chip is to be reached (asked as programming mode is
// entered), and what the link found when it could not reach the chip. Nothing here shows,
// translates or asks anything: the front end words what it is told (commands/ProgrammerHost
// adds the rest for the commands).
#include <string>

#include "chip/ChipClock.h"
#include "chip/LinkDiagnosis.h"
#include "device/Memory.h"

class ProgrammingSession;

class ChipHost {
public:
    explicit ChipHost(ProgrammingSession& session) : WorkingSession(&session) {}
    virtual ~ChipHost() = default;
    ChipHost(const ChipHost&) = delete;
    ChipHost& operator=(const ChipHost&) = delete;

    // The session every operation run for this host works in.
    ProgrammingSession& Session() const { return *WorkingSession; }

    // The port to reach the chip on, read as programming mode is entered (ComPort).
    virtual std::string ComPortText() const = 0;

    // Progress of a transfer: the memory it is about (the front end names it), the count it
    // goes to, the position reached; ProcessMessages lets the front end breathe after a step.
    virtual void ShowMemory(Memory /*memory*/) {}
    virtual void SetProgBarMax(int /*maximum*/) {}
    virtual void SetProgBarPosition(int /*position*/) {}
    virtual void ProcessMessages() {}

    // Programming mode is about to be entered while it was not: the front end notes the state
    // its controls are in, which ChipHeld(false) gives back.
    virtual void ChipAboutToBeHeld() {}
    // The chip is held in programming mode (true, at every attempt) or let go (false).
    virtual void ChipHeld(bool /*held*/) {}

    // True once the user has asked the running command to stop: the transfers end at the next
    // byte and nothing more reaches the chip until the host clears the request. By default the
    // session's own stop request.
    virtual bool StopRequested() const;
    // Lets a stop request arrive where the link waits on the chip without progress to show.
    virtual void ReceiveStopRequest() {}

    // How the chip is reached, asked once as programming mode is entered: fast transfers (the
    // classic sequence unless a host says so), the chip's clock in kHz (a programmer chooses
    // its SCK for it), and how many times to try (a host that only looks whether a chip is
    // there asks once).
    virtual bool FastTransfers() const { return false; }
    virtual int ChipClockKHz() const { return FactoryChipClockKHz; }
    virtual int ProgrammingModeAttempts() const { return 4; }

    // True while the target is held in programming mode.
    bool InProgMode = false;
    // What the link showed when programming mode was last not entered; cleared when it is.
    LinkDiagnosis LastLinkDiagnosis;
    // The chip could not be reached at the rate of its chip clock and the running command goes
    // on at the factory clock's rate.
    bool AtFactoryClockRate = false;
    // The chip could not be reached at the SCK its chip clock allows, and the programmer (a
    // USBasp) reached it at its slowest SCK, at which the running command goes on.
    bool AtSlowestProgrammerClock = false;
    // Closing the link during the running command could not make sure that the chip was let out
    // of reset; told with the outcome, whatever it is.
    bool ResetMayBeHeld = false;

    // What the link noted for the last command, forgotten as the next one starts.
    void ForgetLastCommand() {
        LastLinkDiagnosis = {};
        AtFactoryClockRate = false;
        AtSlowestProgrammerClock = false;
        ResetMayBeHeld = false;
    }

private:
    ProgrammingSession* WorkingSession;
};
