#pragma once
// The kinds of programmer, as the user chooses them: a port name cannot say whether /dev/ttyUSB0
// is the bit-bang cable, an Arduino as ISP or a SerialUPDI adapter, so the kind is a setting of
// its own (the window's Programmer selector, pelorix-cli's -c, a job's Programmer=).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ProgrammerKind {
    SerialCable,  // a PC serial port's control lines bit-banged (DTR = MOSI, RTS = SCK, CTS = MISO, break = RESET)
    FtdiBitBang,  // an FTDI adapter in synchronous bit-bang mode
    UsbAsp,       // a USBasp: USB, firmware of its own that takes the 4-byte instructions and blocks
    ArduinoIsp,   // an Arduino running the ISP sketch, on its USB serial port
    SerialUpdi,   // a USB-serial adapter whose TX and RX are joined to a UPDI chip's UPDI pin
};

struct ProgrammerKindInfo {
    ProgrammerKind Kind;
    const char* Name;         // as pelorix-cli and the files name it: "cable"
    const char* Label;        // English, as the window's Programmer selector shows it: "Serial cable"
    const char* Description;  // English, a few words after the label, for `pelorix-cli programmers`
    // The kinds that are built into this program yet: the selector and -c list only these.
    bool Available = true;
};

// Every kind, the designed default (the serial cable) first.
const std::vector<ProgrammerKindInfo>& ProgrammerKinds();
const ProgrammerKindInfo& InfoOf(ProgrammerKind kind);
// The kind of that name, without regard to case; nothing for another name.
std::optional<ProgrammerKind> ProgrammerKindNamed(std::string_view name);
// The kind a port name implies where the user named none: an FTDI adapter's name implies FTDI
// bit-bang, a USBasp's name the USBasp, a simulated programmer's port its kind; every other name
// the serial cable, as designed.
ProgrammerKind ImpliedProgrammerKind(const std::string& portName);
// Whether a port name can only be one kind's (an adapter's own name, a simulated programmer's
// port), so that another kind named for it is a mistake.
bool PortNameFixesKind(const std::string& portName);
// The baud rate a kind's port runs at where none is given (0 for a kind without one).
int DefaultBaudOf(ProgrammerKind kind);
// The fastest rate the kind can use whatever the adapter takes (SerialUPDI: what the chip's UPDI
// takes at its fastest clock); 0 where the kind sets no bound of its own.
int HighestBaudOf(ProgrammerKind kind);
// The rates a programmer on a serial port may be given (pelorix-cli -b, a job's Baud=).
inline constexpr int SlowestProgrammerBaud = 300;
inline constexpr int FastestProgrammerBaud = 4'000'000;

// The kinds that reach devices programmed through UPDI, and those that reach the classic parts.
bool KindReachesUpdi(ProgrammerKind kind);
