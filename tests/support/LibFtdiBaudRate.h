#pragma once
// What libftdi 1.5 does with a rate, for the fake FTDI chip: the chip type it guesses at open,
// the divisor ftdi_convert_baudrate works out for that type, and the check of ftdi_set_baudrate
// that refuses a rate more than about 5 % off, with the factor of four in bit-bang mode. Its
// own integer arithmetic step for step, written apart from the backend's (line/FtdiBaudRate),
// so that the one checks the other.
#include <cstdint>
#include <optional>

// libftdi's chip types.
enum class LibFtdiChipType { AM, BM, C2232, R, H2232, H4232, H232, X230 };

// The type ftdi_usb_open_dev guesses from bcdDevice (an AM without a serial number string is a
// BM); a release it does not know leaves the context's type as it was.
std::optional<LibFtdiChipType> LibFtdiGuessType(std::uint16_t bcdDevice, bool hasSerialNumber);

// A divisor as the chip gets it: it makes ClockEighths / Eighths baud.
struct LibFtdiDivisor {
    std::int64_t ClockEighths = 0;
    std::int64_t Eighths = 0;
    int BestBaud = 0;  // libftdi's rounded rate, the one its tolerance check uses
};

// ftdi_convert_baudrate for a rate of baud (positive).
LibFtdiDivisor LibFtdiConvertBaudrate(LibFtdiChipType type, int baud);
// ftdi_set_baudrate up to its control transfer: the divisor sent, or nothing where it answers -1.
std::optional<LibFtdiDivisor> LibFtdiSetBaudrate(LibFtdiChipType type, int baud, bool bitbangEnabled);
