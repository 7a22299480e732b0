#include "sim/UsbAspFirmware.h"

#include <algorithm>
#include <cstring>

#include "line/FtdiPinRate.h"
#include "line/LineBackend.h"
#include "platform/Clock.h"
#include "usb/UsbAspProtocol.h"

namespace {

// The model keeps time in thirds of a nanosecond, in which the firmware's clock (12 MHz: 250 a
// cycle), its timer (F_CPU / 64: 16000 a tick) and a bit at low speed (1.5 Mbit/s: 2000) are all
// whole numbers.
constexpr std::int64_t ThirdsPerNano = 3;
constexpr std::int64_t ThirdsPerMicro = 3'000;
constexpr std::int64_t ThirdsPerCycle = 250;
constexpr std::int64_t ThirdsPerTick = 16'000;
constexpr std::int64_t ThirdsPerBusBit = 2'000;
constexpr std::int64_t FrameThirds = 3'000'000;
constexpr std::int64_t PacketOverheadBytes = 13;  // sync, PID, CRC, token, handshake, gaps
constexpr std::int64_t HardwareByteWorkThirds = 1'000 * ThirdsPerNano;
constexpr std::int64_t SoftwareBitWorkThirds = 500 * ThirdsPerNano;
constexpr std::int64_t DataByteWorkThirds = 1'000 * ThirdsPerNano;
constexpr int TicksPer320us = 60;
constexpr int PollSteps = 30;
constexpr int EnableTries = 32;
// The model's own bound on a poll that would spin for ever (a byte that reads busy for good,
// with reads that each take a whole number of turns of the 8-bit timer): the firmware would
// hang there; the model gives up.
constexpr int PollGuard = 100'000;

std::int64_t PacketThirds(int bytes) { return (bytes + PacketOverheadBytes) * 8 * ThirdsPerBusBit; }

}  // namespace

UsbAspFirmware::UsbAspFirmware(LineBackend& target, Clock& clock, UsbAspRelease release)
    : Target(target), TheClock(clock), Virtual(dynamic_cast<VirtualClock*>(&clock)), FirmwareRelease(release) {
    SetChipClockKHz(ChipClockKHz);
    SetSckOption(UsbAspSckAuto);
}

std::int64_t UsbAspFirmware::Now() const { return TheClock.NowMicroseconds() * ThirdsPerMicro + OwedThirds; }

void UsbAspFirmware::Spend(std::int64_t thirds, Bucket bucket) {
    if (thirds <= 0) return;
    Spent.*bucket += thirds;
    OwedThirds += thirds;
    if (Virtual != nullptr) {
        Virtual->Advance(OwedThirds / ThirdsPerMicro);
        OwedThirds %= ThirdsPerMicro;
    } else if (OwedThirds >= 1000 * ThirdsPerMicro) {
        // On the real clock the Simulator takes the time a USBasp would, a millisecond at a time.
        TheClock.SleepMs(static_cast<unsigned>(OwedThirds / (1000 * ThirdsPerMicro)));
        OwedThirds %= 1000 * ThirdsPerMicro;
    }
}

std::int64_t UsbAspFirmware::Tick() const { return Now() / ThirdsPerTick; }

std::int64_t UsbAspFirmware::TickStart(std::int64_t tick) const { return tick * ThirdsPerTick; }

UsbAspFirmwareCounters UsbAspFirmware::Counters() const {
    UsbAspFirmwareCounters counters = Count;
    counters.Time = {Spent.FrameWaitNanos / ThirdsPerNano, Spent.BusNanos / ThirdsPerNano,
                     Spent.SpiNanos / ThirdsPerNano,       Spent.PageWaitNanos / ThirdsPerNano,
                     Spent.EepromWaitNanos / ThirdsPerNano, Spent.OtherNanos / ThirdsPerNano};
    return counters;
}

void UsbAspFirmware::ClockWait(int units, Bucket bucket) {
    for (int i = 0; i < units; ++i) WaitTicks(TicksPer320us, bucket);
}

bool UsbAspFirmware::Packet(int bytes) {
    if (Gone) return false;
    if (PacketsBeforeUnplug) {
        if (*PacketsBeforeUnplug == 0) {
            Unplug();
            return false;
        }
        --*PacketsBeforeUnplug;
    }
    ++Count.Packets;
    Spend(PacketThirds(bytes), &UsbAspFirmwareTime::BusNanos);
    return true;
}

void UsbAspFirmware::Unplug() {
    Gone = true;
    // Without power its pins float and the chip's pull-up lets it run.
    IspDisconnect();
    ProgState = State::Idle;
}

// --- SCK ---------------------------------------------------------------------------------------

void UsbAspFirmware::SetSckOption(std::uint8_t option) {
    if (option == UsbAspSckAuto) option = UsbAspSck375kHz;
    SckId = option;
    if (option >= 8) {
        HardwareSpi = true;
        SwDelay = 1;  // the RESET and SCK pulses of the firmware's own
        switch (option) {
        case 13:
            // Only the clones that announce it have the 3 MHz divider; the others fall to the default.
            if (ThreeMHz) {
                Divider = 4;
                return;
            }
            Divider = 32;
            SckId = UsbAspSck375kHz;
            return;
        case 12: Divider = 8; return;
        case 11: Divider = 16; return;
        case 10: Divider = 32; return;
        case 9: Divider = 64; return;
        case 8: Divider = 128; return;
        default:
            Divider = 32;
            SckId = UsbAspSck375kHz;
            return;
        }
    }
    HardwareSpi = false;
    switch (option) {
    case 7: SwDelay = 3; return;
    case 6: SwDelay = 6; return;
    case 5: SwDelay = 12; return;
    case 4: SwDelay = 24; return;
    case 3: SwDelay = 48; return;
    case 2: SwDelay = 96; return;
    default: SwDelay = 192; return;  // 1: 500 Hz
    }
}

void UsbAspFirmware::SetOldSck() {
    // The release of 2007 knows two rates: the hardware SPI at 375 kHz, or with the jumper set
    // a software SPI at 8 kHz.
    SetSckOption(Jumper ? UsbAspSck8kHz : UsbAspSck375kHz);
}

void UsbAspFirmware::SetChipClockKHz(int chipClockKHz) {
    ChipClockKHz = chipClockKHz;
    PinRateOfChip = chipClockKHz > 0 ? PinRateLimit(chipClockKHz) : 0;
}

bool UsbAspFirmware::PhaseSeen(std::int64_t thirds) const {
    // The chip samples SCK with its own clock: a phase must outlast PinRateLimit's state.
    return PinRateOfChip > 0 && thirds * PinRateOfChip > 1'000'000'000 * ThirdsPerNano;
}

// --- ISP pins ----------------------------------------------------------------------------------

void UsbAspFirmware::IspConnect() {
    // The pins become outputs: RESET low, SCK low, MOSI low.
    if (!Driving) Driving = Target.Open("USBasp");
    if (Driving) {
        Target.SetDtr(false);
        Target.SetRts(false);
        Target.SetBreak(true);
    }
    LastSckFall = Now();
    // A positive RESET pulse, so that the chip starts its frame afresh.
    IspDelay();
    if (Driving) Target.SetBreak(false);
    IspDelay();
    if (Driving) Target.SetBreak(true);
    HighAddress = 0;
}

void UsbAspFirmware::IspDisconnect() {
    if (Driving) Target.Close();
    Driving = false;
}

bool UsbAspFirmware::Pulse(std::int64_t highThirds, Bucket bucket) {
    const bool seen = PhaseSeen(Now() - LastSckFall) && PhaseSeen(highThirds);
    bool miso = true;  // an undriven MISO floats high
    if (Driving) {
        if (seen) Target.SetRts(true);
        // MISO is read while SCK is high: the bit the chip put out after the last falling edge,
        // which the firmware's software SPI reads just before the edge.
        bool asserted = false;
        miso = !Target.GetCts(asserted) || asserted;
    }
    if (!seen) ++Count.MissedPulses;
    Spend(highThirds, bucket);
    if (Driving && seen) Target.SetRts(false);
    LastSckFall = Now();
    return miso;
}

std::uint8_t UsbAspFirmware::Transmit(std::uint8_t out) {
    ++Count.SpiBytes;
    std::uint8_t in = 0;
    if (HardwareSpi) {
        // The SPI master in mode 0: MOSI out half a period before each rising edge.
        const std::int64_t half = Divider * ThirdsPerCycle / 2;
        for (int bit = 7; bit >= 0; --bit) {
            if (Driving) Target.SetDtr(((out >> bit) & 1) != 0);
            Spend(half, SpiBucket);
            in = static_cast<std::uint8_t>(in << 1 | (Pulse(half, SpiBucket) ? 1 : 0));
        }
        Spend(HardwareByteWorkThirds, SpiBucket);
        return in;
    }
    for (int bit = 7; bit >= 0; --bit) {
        if (Driving) Target.SetDtr(((out >> bit) & 1) != 0);
        Spend(SoftwareBitWorkThirds, SpiBucket);
        in = static_cast<std::uint8_t>(in << 1 | (Pulse(TicksFromNow(SwDelay), SpiBucket) ? 1 : 0));
        WaitTicks(SwDelay, SpiBucket);
    }
    return in;
}

std::uint8_t UsbAspFirmware::EnterProgrammingMode() {
    for (int tries = 0; tries < EnableTries; ++tries) {
        Transmit(0xAC);
        Transmit(0x53);
        const std::uint8_t check = Transmit(0x00);
        Transmit(0x00);
        if (check == 0x53) return 0;
        if (FirmwareRelease == UsbAspRelease::Of2011) {
            // A positive RESET pulse starts the chip's frame afresh.
            IspDelay();
            if (Driving) Target.SetBreak(false);
            IspDelay();
            if (Driving) Target.SetBreak(true);
            IspDelay();
        } else {
            // One SCK pulse moves the chip's frame on by a bit.
            Pulse(TicksFromNow(SwDelay), &UsbAspFirmwareTime::OtherNanos);
            IspDelay();
        }
    }
    return 1;
}

void UsbAspFirmware::UpdateExtended(std::uint32_t address) {
    if (FirmwareRelease != UsbAspRelease::Of2011) return;
    const std::uint8_t high = static_cast<std::uint8_t>(address >> 17);
    if (high == HighAddress) return;
    HighAddress = high;
    Transmit(0x4D);
    Transmit(0x00);
    Transmit(high);
    Transmit(0x00);
}

std::uint8_t UsbAspFirmware::ReadFlash(std::uint32_t address) {
    UpdateExtended(address);
    Transmit(static_cast<std::uint8_t>(0x20 | (address & 1) << 3));
    Transmit(static_cast<std::uint8_t>(address >> 9));
    Transmit(static_cast<std::uint8_t>(address >> 1));
    return Transmit(0x00);
}

void UsbAspFirmware::PollFlash(std::uint32_t address, std::uint8_t busyValue) {
    const Bucket was = SpiBucket;
    SpiBucket = &UsbAspFirmwareTime::PageWaitNanos;
    int retries = PollSteps;
    std::uint8_t start = Timer();
    for (int guard = 0; retries != 0 && guard < PollGuard; ++guard) {
        if (ReadFlash(address) != busyValue) break;
        if (static_cast<std::uint8_t>(Timer() - start) > TicksPer320us) {
            start = Timer();
            --retries;
        }
    }
    SpiBucket = was;
}

void UsbAspFirmware::WriteFlash(std::uint32_t address, std::uint8_t value, bool poll) {
    UpdateExtended(address);
    Transmit(static_cast<std::uint8_t>(0x40 | (address & 1) << 3));
    Transmit(static_cast<std::uint8_t>(address >> 9));
    Transmit(static_cast<std::uint8_t>(address >> 1));
    Transmit(value);
    if (!poll) return;
    if (value == 0x7F)
        ClockWait(15, &UsbAspFirmwareTime::PageWaitNanos);
    else
        PollFlash(address, 0x7F);
}

void UsbAspFirmware::FlushPage(std::uint32_t address, std::uint8_t pollValue) {
    UpdateExtended(address);
    Transmit(0x4C);
    Transmit(static_cast<std::uint8_t>(address >> 9));
    Transmit(static_cast<std::uint8_t>(address >> 1));
    Transmit(0x00);
    ++Count.PageCommits;
    if (pollValue == 0xFF)
        ClockWait(15, &UsbAspFirmwareTime::PageWaitNanos);
    else
        PollFlash(address, 0xFF);
}

std::uint8_t UsbAspFirmware::ReadEeprom(std::uint32_t address) {
    Transmit(0xA0);
    Transmit(static_cast<std::uint8_t>(address >> 8));
    Transmit(static_cast<std::uint8_t>(address));
    return Transmit(0x00);
}

void UsbAspFirmware::WriteEeprom(std::uint32_t address, std::uint8_t value) {
    Transmit(0xC0);
    Transmit(static_cast<std::uint8_t>(address >> 8));
    Transmit(static_cast<std::uint8_t>(address));
    Transmit(value);
    ClockWait(30, &UsbAspFirmwareTime::EepromWaitNanos);
}

// --- USB ---------------------------------------------------------------------------------------

int UsbAspFirmware::Setup(const UsbSetup& setup) {
    std::uint8_t data[8] = {setup.RequestType,
                            setup.Request,
                            static_cast<std::uint8_t>(setup.Value),
                            static_cast<std::uint8_t>(setup.Value >> 8),
                            static_cast<std::uint8_t>(setup.Index),
                            static_cast<std::uint8_t>(setup.Index >> 8),
                            static_cast<std::uint8_t>(setup.Length),
                            static_cast<std::uint8_t>(setup.Length >> 8)};
    ++Count.Requests[data[1]];
    const bool from2009 = FirmwareRelease != UsbAspRelease::Of2007;
    const auto takeAddress = [&] {
        if (!NewAddressMode) ProgAddress = static_cast<std::uint32_t>(data[3] << 8 | data[2]);
    };
    switch (data[1]) {
    case UsbAspConnect:
        if (from2009)
            SetSckOption(Jumper ? UsbAspSck8kHz : ProgSck);
        else
            SetOldSck();
        NewAddressMode = false;
        IspConnect();
        return 0;
    case UsbAspDisconnect:
        IspDisconnect();
        return 0;
    case UsbAspTransmit:
        for (int i = 0; i < 4; ++i) Reply[i] = Transmit(data[2 + i]);
        return 4;
    case UsbAspReadFlash:
    case UsbAspReadEeprom:
        takeAddress();
        ProgBytes = static_cast<std::uint16_t>(data[7] << 8 | data[6]);
        ProgState = data[1] == UsbAspReadFlash ? State::ReadFlash : State::ReadEeprom;
        return 0xFF;
    case UsbAspEnableProgramming:
        Reply[0] = EnterProgrammingMode();
        return 1;
    case UsbAspWriteFlash:
        takeAddress();
        ProgPageSize = static_cast<std::uint16_t>(data[4] + ((data[5] & 0xF0) << 4));
        ProgBlockFlags = data[5] & 0x0F;
        if (ProgBlockFlags & UsbAspBlockFirst) ProgPageCounter = static_cast<std::uint8_t>(ProgPageSize);
        ProgBytes = static_cast<std::uint16_t>(data[7] << 8 | data[6]);
        ProgState = State::WriteFlash;
        return 0xFF;
    case UsbAspWriteEeprom:
        takeAddress();
        ProgPageSize = 0;
        ProgBlockFlags = 0;
        ProgBytes = static_cast<std::uint16_t>(data[7] << 8 | data[6]);
        ProgState = State::WriteEeprom;
        return 0xFF;
    case UsbAspSetLongAddress:
        NewAddressMode = true;
        ProgAddress = static_cast<std::uint32_t>(data[2]) | static_cast<std::uint32_t>(data[3]) << 8 |
                      static_cast<std::uint32_t>(data[4]) << 16 | static_cast<std::uint32_t>(data[5]) << 24;
        return 0;
    case UsbAspSetIspSck:
        if (!from2009) return 0;
        ProgSck = data[2];
        Reply[0] = 0;
        return 1;
    case UsbAspGetCapabilities:
        if (FirmwareRelease != UsbAspRelease::Of2011) return 0;
        Reply[0] = static_cast<std::uint8_t>(UsbAspCapabilityTpi);
        Reply[1] = 0;
        Reply[2] = 0;
        Reply[3] = ThreeMHz ? static_cast<std::uint8_t>(UsbAspCapability3MHz >> 24) : 0;
        return 4;
    default:
        // The TPI requests are not modelled; the rest the firmware does not know.
        return 0;
    }
}

int UsbAspFirmware::ReadPacket(std::uint8_t* data, int length) {
    if (ProgState != State::ReadFlash && ProgState != State::ReadEeprom) return 0xFF;
    for (int i = 0; i < length; ++i) {
        data[i] = ProgState == State::ReadFlash ? ReadFlash(ProgAddress) : ReadEeprom(ProgAddress);
        ++ProgAddress;
        Spend(DataByteWorkThirds, SpiBucket);
    }
    if (length < 8) ProgState = State::Idle;
    return length;
}

int UsbAspFirmware::WritePacket(const std::uint8_t* data, int length) {
    if (ProgState != State::WriteFlash && ProgState != State::WriteEeprom) return 0xFF;
    int result = 0;
    for (int i = 0; i < length; ++i) {
        if (ProgState == State::WriteFlash) {
            if (ProgPageSize == 0) {
                WriteFlash(ProgAddress, data[i], true);
            } else {
                WriteFlash(ProgAddress, data[i], false);
                --ProgPageCounter;
                if (ProgPageCounter == 0) {
                    FlushPage(ProgAddress, data[i]);
                    ProgPageCounter = static_cast<std::uint8_t>(ProgPageSize);
                }
            }
        } else if (ProgState == State::WriteEeprom) {
            WriteEeprom(ProgAddress, data[i]);
        }
        Spend(DataByteWorkThirds, SpiBucket);
        --ProgBytes;
        if (ProgBytes == 0) {
            const bool flash = ProgState == State::WriteFlash;
            ProgState = State::Idle;
            // The firmware compares its one-byte count with the page size: for 256-byte pages
            // they never match, and the last page is committed once more.
            if (flash && (ProgBlockFlags & UsbAspBlockLast) &&
                static_cast<int>(ProgPageCounter) != static_cast<int>(ProgPageSize))
                FlushPage(ProgAddress, data[i]);
            result = 1;
        }
        ++ProgAddress;
    }
    return result;
}

UsbTransfer UsbAspFirmware::Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs) {
    if (Gone) return {UsbStatus::Gone, 0};
    const std::int64_t start = Now();
    ++Count.Transfers;
    Spend((FrameThirds - start % FrameThirds) % FrameThirds, &UsbAspFirmwareTime::FrameWaitNanos);
    if (!Packet(8)) return {UsbStatus::Gone, 0};
    const int reply = Setup(setup);
    int moved = 0;
    if ((setup.RequestType & UsbDirectionIn) != 0) {
        if (reply != 0xFF) {
            const int length = std::min<int>(reply, setup.Length);
            if (length > 0) std::memcpy(data, Reply, static_cast<std::size_t>(length));
            if (!Packet(length)) return {UsbStatus::Gone, 0};
            moved = length;
        } else {
            // The firmware's software USB stack counts the reply in one byte: the low byte of
            // wLength, and 255 means no reply at all, which the host waits for in vain.
            const int length = setup.Length & 0xFF;
            if (length == 0xFF) {
                Spend(static_cast<std::int64_t>(timeoutMs) * 1000 * ThirdsPerMicro + 1, &UsbAspFirmwareTime::OtherNanos);
                ++Count.TimedOutTransfers;
                return {UsbStatus::TimedOut, 0};
            }
            for (;;) {
                const int packet = std::min(8, length - moved);
                if (ReadPacket(data + moved, packet) == 0xFF) return {UsbStatus::Stalled, moved};
                // After a reply that ends on a full packet the stack makes an empty one, which the
                // host, having its bytes, does not ask for.
                if (packet == 0 && moved > 0) break;
                if (!Packet(packet)) return {UsbStatus::Gone, 0};
                moved += packet;
                if (packet < 8) break;
            }
        }
    } else if (setup.Length > 0) {
        for (int done = 0; done < setup.Length;) {
            const int packet = std::min(8, setup.Length - done);
            if (!Packet(packet)) return {UsbStatus::Gone, 0};
            if (reply == 0xFF && WritePacket(data + done, packet) == 0xFF) return {UsbStatus::Stalled, done};
            done += packet;
        }
        moved = setup.Length;
    }
    if (!Packet(0)) return {UsbStatus::Gone, 0};
    if (Now() - start > static_cast<std::int64_t>(timeoutMs) * 1000 * ThirdsPerMicro) {
        ++Count.TimedOutTransfers;
        return {UsbStatus::TimedOut, 0};
    }
    return {UsbStatus::Done, moved};
}
