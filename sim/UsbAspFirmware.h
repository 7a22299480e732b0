#pragma once
// A model of the USBasp's firmware, for the Simulator and the tests: it takes control transfers
// as the host controller delivers them (usb/UsbCalls.h's setup packet and data stage) and does
// what the published firmware does with them, driving the ISP pins of a line backend (the
// virtual chip of sim/VirtualTarget: the break holds RESET, RTS is SCK, DTR is MOSI, CTS reads
// MISO) bit by bit, as its hardware SPI shifts or its software SPI toggles them.
//
// Time is modelled on the clock it is given (advanced when it is a VirtualClock, slept otherwise):
// - a control transfer starts on a 1 ms USB frame; each packet of up to 8 bytes takes its bits at
//   low speed (1.5 Mbit/s) with its token and handshake, (n + 13) bytes in all;
// - the SPI at the SCK in force: the hardware SPI's 8 periods of 12 MHz over its divider and
//   1 us of the firmware's work a byte; the software SPI's phases end on the ticks of the
//   firmware's free-running timer (5.33 us), 0.5 us of work a bit; each data byte of a block
//   1 us more;
// - the firmware's own waits on that timer: 4.8 ms after committing a page whose last byte is
//   0xFF, else polling that byte until it reads otherwise (30 steps of 61 ticks at most), 9.6 ms
//   after each EEPROM byte, 4.8 ms or polling after a byte-mode flash byte.
//
// Strict where real hardware is: an SCK pulse whose high phase, or the low phase before it, is
// no longer than the chip needs (more than 2 of its clock cycles, 3 from 12 MHz on) is not seen by
// the chip, which then falls out of step; a read asked for more than 254 bytes wraps as the
// firmware's one-byte count does; a transfer that takes longer than its timeout fails as libusb's
// does; a request the firmware of that release does not know answers nothing.
#include <cstdint>
#include <map>
#include <optional>

#include "usb/UsbCalls.h"

class Clock;
class LineBackend;
class VirtualClock;

// The firmware's releases, by what they take.
enum class UsbAspRelease {
    Of2007,  // no SCK request (375 kHz, 8 kHz with the jumper), no capabilities, resync by an SCK pulse
    Of2009,  // the SCK request; no capabilities, no Load Extended Address, resync by an SCK pulse
    Of2011,  // the capabilities request, Load Extended Address above 128 KiB, resync by a RESET pulse
};

// Where the modelled time went.
struct UsbAspFirmwareTime {
    std::int64_t FrameWaitNanos = 0;   // waiting for the next 1 ms frame
    std::int64_t BusNanos = 0;         // packets on the bus
    std::int64_t SpiNanos = 0;         // SCK running (and the firmware's work around each byte)
    std::int64_t PageWaitNanos = 0;    // flash commits: the fixed wait or the polls
    std::int64_t EepromWaitNanos = 0;  // the wait after each EEPROM byte
    std::int64_t OtherNanos = 0;       // resets and the delays of the firmware's resynchronisation

    std::int64_t Total() const {
        return FrameWaitNanos + BusNanos + SpiNanos + PageWaitNanos + EepromWaitNanos + OtherNanos;
    }
};

struct UsbAspFirmwareCounters {
    std::uint64_t Transfers = 0;
    std::uint64_t Packets = 0;
    std::map<std::uint8_t, std::uint64_t> Requests;  // by bRequest
    std::uint64_t SpiBytes = 0;
    std::uint64_t MissedPulses = 0;     // SCK pulses too short for the chip
    std::uint64_t PageCommits = 0;
    std::uint64_t TimedOutTransfers = 0;
    UsbAspFirmwareTime Time;
};

class UsbAspFirmware {
public:
    // target: the chip's pins; clock: the clock the chip runs on too.
    UsbAspFirmware(LineBackend& target, Clock& clock, UsbAspRelease release = UsbAspRelease::Of2011);

    // The board.
    // The slow-clock jumper: every Connect runs at 8 kHz.
    void SetSlowClockJumper(bool set) { Jumper = set; }
    // The clock the chip on the pins runs on (1 MHz, the factory clock, by default).
    void SetChipClockKHz(int chipClockKHz);
    // A clone that adds a 3 MHz option (13) and says so in its capabilities.
    void SetThreeMHzOption(bool has) { ThreeMHz = has; }
    UsbAspRelease Release() const { return FirmwareRelease; }

    // The USB cable: pulled out now, or after that many more packets (setup, data and status
    // stages each count). Pulled out, the firmware stops and its pins let go of the chip.
    void Unplug();
    void UnplugAfterPackets(std::optional<std::uint64_t> packets) { PacketsBeforeUnplug = packets; }
    bool Unplugged() const { return Gone; }

    // One control transfer: the setup packet, its data stage into or out of data, the status
    // stage. Gone once unplugged; TimedOut when it took longer than timeoutMs (the firmware's
    // work is done all the same); Stalled where the firmware refuses the data stage.
    UsbTransfer Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs);

    // The SCK the last Connect set: the option's id (375 kHz for auto).
    std::uint8_t SckInForce() const { return SckId; }
    bool PinsDriven() const { return Driving; }

    UsbAspFirmwareCounters Counters() const;
    void ResetCounters() {
        Count = {};
        Spent = {};
    }

private:
    enum class State { Idle, WriteFlash, ReadFlash, ReadEeprom, WriteEeprom };
    using Bucket = std::int64_t UsbAspFirmwareTime::*;

    // Time.
    std::int64_t Now() const;  // in thirds of a nanosecond
    void Spend(std::int64_t thirds, Bucket bucket);
    std::int64_t Tick() const;  // timer ticks since the clock's zero
    std::uint8_t Timer() const { return static_cast<std::uint8_t>(Tick()); }  // as the firmware reads it
    std::int64_t TickStart(std::int64_t tick) const;
    // Until the timer has moved on that many ticks from now.
    std::int64_t TicksFromNow(int ticks) const { return TickStart(Tick() + ticks) - Now(); }
    void WaitTicks(int ticks, Bucket bucket) { Spend(TicksFromNow(ticks), bucket); }
    void ClockWait(int units, Bucket bucket);  // units of 320 us (60 ticks)
    bool Packet(int bytes);                    // false once the power is gone

    // The ISP side.
    void SetSckOption(std::uint8_t option);
    void SetOldSck();
    void IspDelay() { WaitTicks(SwDelay, &UsbAspFirmwareTime::OtherNanos); }
    void IspConnect();
    void IspDisconnect();
    // One SCK pulse whose high phase lasts highThirds, MOSI as it stands: the chip sees it only
    // when its phases are long enough. The MISO level while SCK was high.
    bool Pulse(std::int64_t highThirds, Bucket bucket);
    std::uint8_t Transmit(std::uint8_t out);
    bool PhaseSeen(std::int64_t thirds) const;
    std::uint8_t EnterProgrammingMode();
    void UpdateExtended(std::uint32_t address);
    std::uint8_t ReadFlash(std::uint32_t address);
    void WriteFlash(std::uint32_t address, std::uint8_t value, bool poll);
    void FlushPage(std::uint32_t address, std::uint8_t pollValue);
    void PollFlash(std::uint32_t address, std::uint8_t busyValue);
    std::uint8_t ReadEeprom(std::uint32_t address);
    void WriteEeprom(std::uint32_t address, std::uint8_t value);

    // The USB side.
    int Setup(const UsbSetup& setup);  // the reply length, or 0xFF for a block
    int ReadPacket(std::uint8_t* data, int length);
    int WritePacket(const std::uint8_t* data, int length);

    LineBackend& Target;
    Clock& TheClock;
    // The clock as a virtual one, which the model advances; nullptr for a clock that is slept on.
    VirtualClock* Virtual;
    UsbAspRelease FirmwareRelease;
    bool Jumper = false;
    int ChipClockKHz = 1000;
    std::int64_t PinRateOfChip = 0;  // PinRateLimit of the chip clock, asked at every SCK phase
    bool ThreeMHz = false;
    bool Gone = false;
    std::optional<std::uint64_t> PacketsBeforeUnplug;
    std::int64_t OwedThirds = 0;  // time spent below a microsecond, not yet on the clock

    // The firmware's variables.
    std::uint8_t Reply[8] = {};
    State ProgState = State::Idle;
    std::uint8_t ProgSck = 0;  // auto
    bool NewAddressMode = false;
    std::uint32_t ProgAddress = 0;
    std::uint16_t ProgBytes = 0;
    std::uint16_t ProgPageSize = 0;
    std::uint8_t ProgBlockFlags = 0;
    std::uint8_t ProgPageCounter = 0;  // one byte, as the firmware keeps it
    std::uint8_t HighAddress = 0;

    // The ISP pins and the SPI.
    bool Driving = false;
    bool HardwareSpi = true;
    int Divider = 32;  // the hardware SPI's
    int SwDelay = 1;   // ticks of each software SPI phase, and of every ispDelay
    std::uint8_t SckId = 10;
    std::int64_t LastSckFall = 0;  // when SCK last went low
    Bucket SpiBucket = &UsbAspFirmwareTime::SpiNanos;  // where the SPI's time goes now

    UsbAspFirmwareCounters Count;
    UsbAspFirmwareTime Spent;  // in thirds of a nanosecond
};
