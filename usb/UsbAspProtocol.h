#pragma once
// The USBasp as its published firmware defines it: the USB identity it announces, the vendor
// requests it takes (bRequest, with their arguments in wValue and wIndex), the flags of a block
// write, and its SCK options. Both the programmer (isp/UsbAspIsp) and the Simulator's model of
// the firmware (sim/UsbAspFirmware) speak it.
//
// The firmware runs an ATmega8 (or 48/88) at 12 MHz behind a software USB stack at low speed
// (8-byte packets). Its releases differ in what they take: the one of 2007-07-23 has neither the
// SCK request nor the capabilities request (its SCK is 375 kHz, or 8 kHz with the slow-clock
// jumper set); the one of 2009-02-28 takes the SCK request; the one of 2011-05-28 answers the
// capabilities request and sends Load Extended Address for flash above 128 KiB. With the jumper
// set every release runs at 8 kHz whatever the SCK request asked.
#include <cstdint>

inline constexpr std::uint16_t UsbAspVendorId = 0x16C0;   // the shared vendor ID it is given
inline constexpr std::uint16_t UsbAspProductId = 0x05DC;  // the shared product ID of libusb devices
// Other devices share the IDs: a USBasp is told by its strings.
inline constexpr const char* UsbAspManufacturer = "www.fischl.de";
inline constexpr const char* UsbAspProductName = "USBasp";

// The requests, all vendor requests to the device. Each is sent IN but the block writes.
enum UsbAspRequest : std::uint8_t {
    // Drives RESET low and SCK low with a short positive RESET pulse between, and sets the SCK
    // chosen (8 kHz while the jumper is set). Answers nothing.
    UsbAspConnect = 1,
    // Lets go of every ISP pin: the chip runs. Answers nothing.
    UsbAspDisconnect = 2,
    // One 4-byte instruction: wValue = byte1 << 8 | byte0, wIndex = byte3 << 8 | byte2; answers
    // the four bytes received while they went out.
    UsbAspTransmit = 3,
    // Reads wLength bytes of flash from the address in wValue (or the long address set), one Read
    // Program Memory instruction a byte.
    UsbAspReadFlash = 4,
    // Sends Programming Enable up to 32 times, resynchronising between tries; answers one byte,
    // 0 when the chip echoed it and 1 when it never did.
    UsbAspEnableProgramming = 5,
    // OUT: writes wLength bytes of flash from the address in wValue (or the long address set):
    // wIndex low byte the page size's low 8 bits, high byte the block flags in bits 0-3 and
    // page size bits 8-11 in bits 4-7. A page size of 0 writes byte by byte. It loads each byte
    // into the page buffer and commits a page when its last byte is loaded, waiting 4.8 ms when
    // that byte is 0xFF, else polling it for up to 9.6 ms.
    UsbAspWriteFlash = 6,
    // Reads wLength bytes of EEPROM, one Read EEPROM Memory instruction a byte.
    UsbAspReadEeprom = 7,
    // OUT: writes wLength bytes of EEPROM byte by byte (Write EEPROM Memory), 9.6 ms each.
    UsbAspWriteEeprom = 8,
    // Sets the address of the following block requests: wValue the low 16 bits, wIndex the high
    // ones; until the next Connect the blocks ignore their own wValue. Answers nothing.
    UsbAspSetLongAddress = 9,
    // From 2009: chooses the SCK option in wValue's low byte for the next Connect; answers one
    // byte, 0. Older firmware answers nothing at all.
    UsbAspSetIspSck = 10,
    // From 2011: answers four bytes of capability flags, the first byte in bits 0-7. Older
    // firmware answers nothing.
    UsbAspGetCapabilities = 127,
};

// The block flags of a flash write: the first block of a write starts the firmware's count of the
// page's bytes afresh; at the end of the last one it commits a page it has loaded only in part.
inline constexpr std::uint8_t UsbAspBlockFirst = 0x01;
inline constexpr std::uint8_t UsbAspBlockLast = 0x02;

// Capability flags: TPI (the 6-pin tiny parts, not used here), and a 3 MHz SCK option
// (option 13) that some clones of the firmware add.
inline constexpr std::uint32_t UsbAspCapabilityTpi = 0x00000001;
inline constexpr std::uint32_t UsbAspCapability3MHz = 0x01000000;

// The firmware's software USB stack counts an IN transfer in one byte and keeps 255 for "no
// message": a read takes at most 254 bytes.
inline constexpr int UsbAspMaxReadTransfer = 254;

// The firmware's clock, and the free-running timer its waits count (F_CPU / 64).
inline constexpr std::int64_t UsbAspCpuHz = 12'000'000;
inline constexpr int UsbAspTimerPrescaler = 64;

// An SCK option: the hardware SPI at the CPU clock over a divider, or a software SPI whose every
// SCK phase waits a number of timer ticks (5.33 us each; a wait of n ticks ends when the timer
// has moved on n ticks, so it lasts between n - 1 and n of them).
struct UsbAspSckOption {
    std::uint8_t Id = 0;
    int HardwareDivider = 0;  // SCK = 12 MHz / divider; 0 for the software SPI
    int SoftwareTicks = 0;    // ticks a phase of the software SPI waits
    const char* Label = "";   // the rate as the firmware names it
};

inline constexpr std::uint8_t UsbAspSckAuto = 0;      // Connect takes it for 375 kHz
inline constexpr std::uint8_t UsbAspSck8kHz = 5;      // the slow-clock jumper's option
inline constexpr std::uint8_t UsbAspSck375kHz = 10;   // the default, and the 2007 firmware's only one
inline constexpr std::uint8_t UsbAspSckSlowest = 1;   // 500 Hz
inline constexpr std::uint8_t UsbAspSck3MHz = 13;     // only where the capability says so

// Fastest first.
inline constexpr UsbAspSckOption UsbAspSckOptions[] = {
    {13, 4, 0, "3 MHz"},      {12, 8, 0, "1.5 MHz"},  {11, 16, 0, "750 kHz"}, {10, 32, 0, "375 kHz"},
    {9, 64, 0, "187.5 kHz"},  {8, 128, 0, "93.75 kHz"}, {7, 0, 3, "32 kHz"}, {6, 0, 6, "16 kHz"},
    {5, 0, 12, "8 kHz"},      {4, 0, 24, "4 kHz"},    {3, 0, 48, "2 kHz"},    {2, 0, 96, "1 kHz"},
    {1, 0, 192, "500 Hz"},
};

// The option of that id; nullptr for none (0, auto, is not an option of its own).
inline const UsbAspSckOption* FindUsbAspSckOption(std::uint8_t id) {
    for (const UsbAspSckOption& option : UsbAspSckOptions)
        if (option.Id == id) return &option;
    return nullptr;
}
