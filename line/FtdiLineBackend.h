#pragma once
// The cable on a USB serial adapter with an FTDI chip, driven in synchronous bit-bang mode: the
// chip's data bus pins are the serial lines (D0 TXD, D2 RTS, D3 CTS, D4 DTR), the host writes
// a buffer of pin states and reads back one sample of the pins for every byte written. Line
// changes are queued and sent when an answer is needed, at a flush, or when the queue is full,
// so a run of changes costs one USB round trip instead of one each.
//
// A line the tty driver asserts is a low pin at the chip (the adapter's RS-232 driver, where
// there is one, inverts it): an asserted line is a 0 bit, a break is TXD at 0, CTS asserted
// reads 0. The chip samples the pins before it applies each written byte, so the sample of the
// pins after byte k comes back with byte k + 1.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip/FtdiOpenFailure.h"
#include "line/FtdiCalls.h"
#include "line/FtdiPinRate.h"
#include "line/LineBackend.h"

class FtdiLineBackend final : public LineBackend {
public:
    static constexpr std::uint8_t TxdPin = 0x01;  // RESET, held by the break
    static constexpr std::uint8_t RtsPin = 0x04;  // SCK
    static constexpr std::uint8_t CtsPin = 0x08;  // MISO, an input
    static constexpr std::uint8_t DtrPin = 0x10;  // MOSI
    static constexpr std::uint8_t OutputPins = TxdPin | RtsPin | DtrPin;
    // The lines as OpenLink leaves them, set before any other change: reset held (TXD 0), SCK
    // and MOSI low (RTS and DTR released, so 1).
    static constexpr std::uint8_t OpenState = RtsPin | DtrPin;

    // The bit-bang clock: chosen at every open for the chip clock, from a transfer timed at the
    // adapter's first open in the program (see FtdiPinRate, FtdiTimedRates), so that each line
    // change, a byte of its own, lasts long enough for the chip's clock.
    // The chip sends what it has read after this long at the latest; the default 16 ms would
    // make every answer wait that long.
    static constexpr std::uint8_t LatencyTimerMs = 1;
    // Queued pin states beyond this go out without waiting for a flush (a 256-byte page of
    // loads, four bytes an instruction, two pin states a bit, is 16 KiB).
    static constexpr std::size_t QueueCapacity = 64 * 1024;

    // With a libftdi context of its own from the installed factory, or the one given.
    FtdiLineBackend() : FtdiLineBackend(MakeFtdiCalls()) {}
    explicit FtdiLineBackend(std::unique_ptr<FtdiCalls> calls) : Calls(std::move(calls)) {}
    ~FtdiLineBackend() override { Close(); }
    FtdiLineBackend(const FtdiLineBackend&) = delete;
    FtdiLineBackend& operator=(const FtdiLineBackend&) = delete;

    // portName is an adapter's name from the port list (FtdiAdapters), matched without regard
    // to case.
    bool Open(const std::string& portName) override;
    // Sends what is queued, then the release of reset in a transfer of its own (tried twice),
    // then switches the pins back to the UART (TXD idles high, so reset ends there too; tried
    // twice), and gives the chip back to its kernel driver.
    void Close() override;
    // True when neither the release nor the switch to the UART got through at the last Close and
    // the adapter is still on the bus: it may be driving RESET low.
    bool ResetMayBeHeld() const override { return ResetLeftHeld; }
    // Sets the pin rate of the next Open for a chip running at chipClockKHz.
    void SetChipClock(int chipClockKHz) override { ChipClockKHz = chipClockKHz; }
    // The pin rate chosen at the last successful Open.
    const FtdiPinRate& PinRate() const { return Rate; }
    bool Purge() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;
    bool GetCts(bool& asserted) override;
    bool SetDtrRts(bool dtr, bool rts) override;
    bool QueueCtsSample(std::vector<bool>& sink) override;
    bool Flush() override;
    bool Batches() const override { return true; }

    bool IsOpen() const { return Opened; }
    // Why the last Open failed, in the adapter's own terms; None after a successful one.
    FtdiOpenFailure LastFtdiOpenFailure() const override { return OpenFailure; }
    // The same reason in the terms every line backend shares.
    PortOpenFailure LastOpenFailure() const override;

private:
    struct PendingSample {
        std::vector<bool>* Sink;
        std::uint64_t ByteIndex;  // the written byte whose read-back holds the sample
    };

    bool Change(std::uint8_t pins);
    std::uint64_t NextByteIndex() const { return Written + Queue.size(); }
    // How the last exchange ended: a write that went out unanswered is a chip that does not
    // bit-bang; a write that did not go out is trouble on the USB.
    enum class ExchangeEnd { Done, NotWritten, NotAnswered };

    bool Send();
    ExchangeEnd Exchange();
    bool Fail();
    bool FailOpen(FtdiOpenFailure failure);
    // Sets the value, or where libftdi refuses it the next slower one that it takes; false when
    // the USB fails.
    bool SetBitBangBaud(int baud);
    // The adapter's first open in the program: times transfers at the present rate and keeps
    // the fastest value that keeps to the chip's limit, and what the timing found; false when a
    // transfer or a rate request fails.
    bool TimePinRate();
    // Pin states a second at the present rate, 0 when the timing makes no sense; nothing when
    // a transfer failed.
    std::optional<std::int64_t> MeasurePinRate();
    // The steps of Close, each true when it got through.
    bool SendRelease();
    bool LeaveBitBang();
    bool StillOnTheBus();

    std::unique_ptr<FtdiCalls> Calls;
    bool Opened = false;
    FtdiUsbDevice OpenedDevice;
    FtdiChipType ChipType = FtdiChipType::FT232R;
    std::string AdapterName;  // what its timing is known by
    int Baud = 0;             // the value set
    bool DrivesPins = false;  // the outputs are on
    int ChipClockKHz = FactoryChipClockKHz;
    FtdiPinRate Rate;
    bool ResetLeftHeld = false;
    // A transfer failed: the read-back no longer lines up with the bytes written, so no answer
    // is given any more; changes are still sent as far as the chip takes them (the release of
    // reset among them).
    bool Broken = false;
    FtdiOpenFailure OpenFailure = FtdiOpenFailure::None;
    std::uint8_t Pins = OpenState;  // after the last queued change
    std::vector<std::uint8_t> Queue;
    std::vector<std::uint8_t> ReadBack;
    std::uint64_t Written = 0;  // bytes written since the adapter was opened
    ExchangeEnd LastExchange = ExchangeEnd::Done;
    std::deque<PendingSample> Pending;
};
