#pragma once
// Why programming mode could not be entered, from what the line showed: the port did not open
// (and why), or the chip never echoed the programming-enable instruction and the bits it sent
// back were all 1, all 0 or a mix, or the line itself failed. The commands turn it into words.
#include <cstdint>
#include <string>
#include <vector>

#include "chip/FtdiOpenFailure.h"
#include "chip/Outcome.h"
#include "chip/PortOpenFailure.h"
#include "chip/UsbAspOpenFailure.h"

enum class LinkTrouble {
    None,           // programming mode was entered (or nothing was tried)
    PortNotOpened,  // see LinkDiagnosis::OpenFailure
    MisoAlwaysHigh, // every bit read 1: nothing drives MISO
    MisoAlwaysLow,  // every bit read 0: MISO is held low
    NoEcho,         // bits came back, but never the echo
    LineFailed,     // a line operation failed (the adapter was unplugged)
    // A programmer with firmware of its own (a USBasp) answered, but its programming enable
    // found no echo: it cannot tell how MISO looked.
    ChipDoesNotAnswer,
    // As ChipDoesNotAnswer, on a USBasp whose firmware cannot set its SCK: the rate it runs at
    // (its slow-clock jumper's) may be too fast for the chip.
    ClockNotSettable,
    // The programmer went away or stopped answering after programming mode was entered: the
    // command ended and the chip may be partly written.
    ProgrammerUnplugged,
    // An Arduino running the ISP sketch, which answers for itself and cannot tell how MISO read:
    ArduinoNoAnswer,          // the port opened, but the sketch never answered in step
    ArduinoStoppedAnswering,  // it answered, then stopped answering in step during a command
    ArduinoChipNoAnswer,      // the sketch answers, but the chip does not (its signature reads all 0 or all 1)
    // A UPDI chip on a serial adapter (TX and RX joined to the UPDI pin).
    UpdiNoEcho,           // nothing came back, not even the echo: TX and RX not joined, or the wrong port
    UpdiWrongEcho,        // the echo was not what was sent: a wiring fault
    UpdiNoAnswer,         // the echo came but the chip never answered
    UpdiFastBaudNotTaken, // the chip answered at the starting rate, not at the chosen one
    UpdiOtherChip,        // the System Information Block names another family or NVM version
    UpdiLocked,           // the chip is locked
    UpdiNvmNotSupported,  // this program does not program the part's NVM controller version
    UpdiNvmBusy,          // the NVM controller stayed busy past the bound of its wait
    UpdiNvmError,         // the NVM controller reported an error
};

struct LinkDiagnosis {
    LinkTrouble Trouble = LinkTrouble::None;
    PortOpenFailure OpenFailure = PortOpenFailure::None;  // for PortNotOpened
    // For PortNotOpened on an FTDI adapter: the adapter's own reason (None on any other port).
    FtdiOpenFailure AdapterFailure = FtdiOpenFailure::None;
    // The port opened and failed at once, and closing it could not make sure that the chip was
    // let out of reset.
    bool ResetMayBeHeld = false;
    // For PortNotOpened on a USBasp: its own reason (None on any other port).
    UsbAspOpenFailure UsbAspFailure = UsbAspOpenFailure::None;
    // For a port name that names several USBasps (UsbAspFailure Several): their names, to choose
    // from.
    std::vector<std::string> PortChoices = {};

    bool operator==(const LinkDiagnosis&) const = default;
};

// The outcome a diagnosis comes to: Done for no trouble. A port that did not open is told by the
// reason every line backend shares, which an FTDI adapter's backend maps its own reasons to
// (its USB failures alone keep a code of their own); MISO read all 1, all 0 or mixed without
// the echo are all NoEcho, the diagnosis saying which; so are a USBasp's ChipDoesNotAnswer and
// ClockNotSettable. A USBasp that went away during a command is LineFailed; "usb" naming several
// USBasps is a UsageError.
Outcome OutcomeOf(const LinkDiagnosis& diagnosis);
