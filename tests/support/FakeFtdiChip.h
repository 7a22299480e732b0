#pragma once
// A fake FTDI chip, one adapter on the fake USB buses (tests/support/FakeFtdiBuses.h), wired to
// a target (the virtual AVR of sim/) as the cable wires a real adapter: D0 TXD holds RESET
// through the break, D2 RTS is SCK, D4 DTR is MOSI and D3 CTS reads MISO, an asserted line being
// a 0 bit. In synchronous bit-bang mode it does what the chip does: for every byte written it
// samples the pins, then drives the new pin state, and the samples are read back in order. Pins
// that are not outputs are released (1), and in UART mode every line is released: the target
// runs. A program reaches it only through a libftdi context of the buses (FtdiCalls), which
// claims it for as long as it has it open.
//
// One fake is the pins of one channel: every device and channel it answers for leads to its one
// target, and one context at a time holds it (two channels of one chip, each with a chip of its
// own, are two fakes).
//
// It counts what a real adapter would cost (USB round trips, bytes on the bus), checks what a
// real adapter would punish, and fails the ways a real one fails. Its rate is the divisor that
// libftdi 1.5's ftdi_set_baudrate gives it (tests/support/LibFtdiBaudRate.h).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "line/FtdiCalls.h"
#include "line/LineBackend.h"
#include "tests/support/LibFtdiBaudRate.h"

class FakeFtdiBuses;
class FakeFtdiContext;
class VirtualClock;

// The calls a test can make fail, as a USB error would.
enum class FakeFtdiCall { LatencyTimer, BitMode, BaudRate, Purge, Write, Read };

// How the chip turns its rate in bit-bang mode into pin states a second: the readings found of a
// rule its maker leaves open, each a multiple of the UART rate its divisor makes (libftdi gives
// the chip four times the value in bit-bang mode).
enum class BitBangClockReading {
    SixtyFourTimes,  // 16 times the UART rate: 64 times the value
    SixteenTimes,    // 16 times the value
    OneToOne,        // the value itself, as measured on some adapters
};

struct FakeFtdiCounters {
    std::uint64_t ControlRequests = 0;  // USB control transfers: opening, modes, rates, purges
    std::uint64_t Exchanges = 0;        // reads waited for: one round trip each
    std::uint64_t BytesWritten = 0;     // pin states clocked onto the bus
    std::uint64_t CharactersSent = 0;   // bytes written in UART mode: sent as characters on TXD
    std::uint64_t SetupViolations = 0;  // MOSI changed in the byte that raised SCK
    std::uint64_t StalledWrites = 0;    // writes larger than the chip's buffers with no read running
    std::uint64_t RefusedRates = 0;     // ftdi_set_baudrate answered -1: no request went out

    std::uint64_t RoundTrips() const { return ControlRequests + Exchanges; }
};

class FakeFtdiChip final {
public:
    // A real chip holds 256 bytes towards the host and 128 from it; a write needs a read running
    // beside it once it is longer than both together.
    static constexpr std::size_t ChipBufferBytes = 384;
    // One USB round trip, as the benchmark models it.
    static constexpr std::int64_t RoundTripMicroseconds = 1000;

    // clock: when given, advanced by the time the adapter would take (round trips and bytes).
    // A new adapter to the program: what it learned of any adapter's rate is forgotten, as the
    // name of this one may be another's.
    explicit FakeFtdiChip(LineBackend& target, VirtualClock* clock = nullptr);
    FakeFtdiChip(const FakeFtdiChip&) = delete;
    FakeFtdiChip& operator=(const FakeFtdiChip&) = delete;

    // The USB devices this chip answers for on the buses (the same chip behind each); one
    // FT232R with serial A12345 unless a test sets others. Set before any context uses it.
    std::vector<FtdiUsbDevice> Devices;
    static FtdiUsbDevice Ft232r(const std::string& serial, const std::string& portPath = "1.4");
    // A device of another chip type (bcdDevice), for this chip to answer as.
    static FtdiUsbDevice OfRelease(std::uint16_t release, const std::string& serial, const std::string& portPath = "1.4");

    bool IsOpen() const { return Opened; }
    int OpenedChannel() const { return Channel; }
    bool InSyncBitBang() const { return Mode == FtdiBitModeSyncBitBang; }
    std::uint8_t OutputMask() const { return Outputs; }
    std::uint8_t LatencyTimer() const { return Latency; }
    // The bytes a second the bus is clocked at in bit-bang mode, rounded up: by the reading the
    // chip follows (by default 16 times the UART rate, the fastest reading) from the divisor it
    // was last set to. (In UART mode the bytes go out as characters of ten bits.)
    int BytesPerSecond() const;
    // The UART rate the divisor last set makes.
    double UartRate() const { return static_cast<double>(Divisor.ClockEighths) / static_cast<double>(Divisor.Eighths); }
    // Another reading makes it another adapter to the program: its timed rates are forgotten.
    void FollowReading(BitBangClockReading reading);
    // The adapter drives RESET low now: open in bit-bang mode or left in it at close.
    bool HoldsReset() const;
    // The pins as they are driven now (inputs and released lines read 1).
    std::uint8_t DrivenPins() const;
    // Every change of the driven pins, when recording.
    bool RecordStates = false;
    std::vector<std::uint8_t> States;
    // The driven pins at the moment the chip last went back to UART mode.
    std::optional<std::uint8_t> PinsBeforeUart;
    // Closed while still in bit-bang mode: the pins stay driven, the target as they leave it.
    bool LeftInBitBang = false;

    const FakeFtdiCounters& Counters() const { return Count; }
    void ResetCounters() { Count = {}; }

    // Faults.
    // Unplugged now, or after that many more written bytes: every call fails from then on,
    // the chip's outputs let go of the target and it is gone from the buses.
    void Unplug();
    void UnplugAfterBytes(std::uint64_t bytes) { BytesBeforeUnplug = bytes; }
    // The next Open answers this instead of opening.
    void FailNextOpen(FtdiOpenStatus status) { OpenAnswer = status; }
    // The bit-bang mode request fails; or is taken but the chip stays a UART (a clone that
    // does not bit-bang): writes become characters and nothing is read back.
    void RefuseBitBang(bool refuse) { BitBangRefused = refuse; }
    void IgnoreBitBang(bool ignore) { BitBangIgnored = ignore; }
    // The next read hands back that many bytes fewer than asked.
    void ShortenNextRead(int bytes) { ReadShortBy = bytes; }
    // The output latch does not survive a change of bit mode: it reads 0 afterwards, so that
    // outputs switched on with the change come up with every line asserted (reset held, SCK
    // high, MOSI 1). The FTDI documents nothing either way.
    void ClearLatchAtModeChange(bool clear) { LatchClearedAtModeChange = clear; }
    // The target runs on this clock: while the pins change too fast for it (see PinRateLimit) it
    // misses every SCK edge, as a chip does whose clock is too slow for SCK.
    void TargetRunsAt(int chipClockKHz) { TargetClockKHz = chipClockKHz; }
    // The next releaseWrites writes that would end the reset (leave TXD raised) fail, and the next
    // uartSwitches switches back to the UART: the calls that let the chip go at a close.
    void FailAtClose(int releaseWrites, int uartSwitches) {
        ReleaseWritesToFail = releaseWrites;
        UartSwitchesToFail = uartSwitches;
    }
    // Asked before each call of these kinds on an open chip: true makes it fail as a USB error
    // would (a write takes no byte, a read hands back none, a request answers its USB failure).
    std::function<bool(FakeFtdiCall)> FailCall;
    // A libftdi whose arithmetic is not the one of tests/support/LibFtdiBaudRate: true refuses
    // the value (ftdi_set_baudrate answers -1) as one out of its tolerance.
    std::function<bool(int value)> LibraryRefusesValue;
    // The clock it advances, if any.
    VirtualClock* TimeKept() const { return TheClock; }

private:
    friend class FakeFtdiBuses;
    friend class FakeFtdiContext;

    // The chip's side of the USB: what a context that claimed it reaches.
    bool AnswersFor(const FtdiUsbDevice& device) const;
    void AppendDevices(std::vector<FtdiUsbDevice>& devices) const;
    // ftdi_usb_open_dev's claim: Opened, or why not; taken by holder until Release.
    FtdiOpenStatus Claim(const FakeFtdiContext* holder, const FtdiUsbDevice& device, int channel,
                         const LibFtdiDivisor& openRate);
    void Release(const FakeFtdiContext* holder);
    bool HeldBy(const FakeFtdiContext* holder) const;
    int SetLatencyTimer(std::uint8_t milliseconds);
    int SetBitMode(std::uint8_t outputs, std::uint8_t mode);
    int SetDivisor(const LibFtdiDivisor& divisor);
    int PurgeBuffers();
    bool SubmitRead(std::uint8_t* buffer, int size);
    bool SubmitWrite(const std::uint8_t* data, int size);
    int WaitWrite();
    int WaitRead();
    void CancelRead() { ReadRunning = false; }

    void Drive(std::uint8_t before, std::uint8_t after);
    std::uint8_t Sample();
    void Spend(std::int64_t microseconds, std::int64_t bytes = 0);
    // The bytes a second on the bus as the fraction numerator / denominator, in bit-bang mode or
    // as UART characters.
    void BusRate(bool bitBang, std::int64_t& numerator, std::int64_t& denominator) const;
    bool Usable() const { return Opened && !Unplugged; }
    bool Fails(FakeFtdiCall call) const { return FailCall && FailCall(call); }

    LineBackend& Target;
    VirtualClock* TheClock;
    // Guards Devices and the holder: contexts on other threads list and claim while it runs.
    mutable std::mutex Turn;
    const FakeFtdiContext* Holder = nullptr;
    bool Opened = false;
    bool Unplugged = false;
    FtdiUsbDevice OpenedDevice;
    int Channel = 0;
    std::uint8_t Mode = FtdiBitModeReset;
    std::uint8_t Outputs = 0;
    std::uint8_t Latch = 0;  // the output latch starts at 0: reset held, SCK high, MOSI 1
    std::uint8_t Latency = 16;
    LibFtdiDivisor Divisor{24'000'000, 2500, 9600};  // 9600 baud
    BitBangClockReading Reading = BitBangClockReading::SixtyFourTimes;
    bool TargetOpen = false;
    std::vector<std::uint8_t> ToHost;  // read-back bytes the host has not taken yet
    double OwedMicroseconds = 0;  // time owed to the clock below a microsecond
    bool CtsKnown = false;  // CtsAsserted holds the target's MISO as it is now
    bool CtsAsserted = false;

    std::uint8_t* ReadBuffer = nullptr;
    int ReadSize = 0;
    bool ReadRunning = false;
    const std::uint8_t* WriteData = nullptr;
    int WriteSize = 0;
    bool WriteRunning = false;

    std::optional<std::uint64_t> BytesBeforeUnplug;
    std::optional<FtdiOpenStatus> OpenAnswer;
    bool BitBangRefused = false;
    bool BitBangIgnored = false;
    int ReadShortBy = 0;
    bool LatchClearedAtModeChange = false;
    std::optional<int> TargetClockKHz;
    int ReleaseWritesToFail = 0;
    int UartSwitchesToFail = 0;

    FakeFtdiCounters Count;
};
