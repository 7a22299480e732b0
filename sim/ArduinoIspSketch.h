#pragma once
// An Arduino running the ISP sketch, seen from the host as its USB serial port: a byte stream.
// Behind it the board and the sketch are modelled as they behave, on the clock the host uses:
//
// - the board: DTR turned on resets a board with auto-reset (the capacitor from DTR to RESET);
//   its boot loader then ignores what comes for a while, and the sketch's start-up (its serial
//   port opened first, then the LEDs blinked) takes a little longer; bytes that come during the
//   start-up wait in the receive buffer. A board without auto-reset runs its sketch throughout.
// - the UART: each byte takes its frame's bits at the rate set, both ways; the board's receive
//   buffer holds 63 bytes (a byte that comes while it is full is lost), its send buffer holds 64
//   (the sketch waits for room). A host at another rate or frame than the sketch's sees garbage
//   and sends garbage (a framing error reads as a 0 byte).
// - the sketch: the STK500 version 1 commands as it implements them, with its quirks: a
//   256-byte page buffer, LOAD_ADDRESS taken as a word address for EEPROM too (the byte address
//   is twice it), EEPROM written byte by byte with 45 ms after each, in chunks of 32 read before
//   they are written, a 30 ms wait after each flash page it commits, UNIVERSAL answering the
//   fourth byte only, ENTER_PROGMODE sending Programming Enable once without looking at its echo,
//   and SPI used outside programming mode hanging the sketch (its SPI is off then).
// - the chip: a VirtualTarget on the sketch's pins, bit-banged as its hardware SPI runs (mode 0,
//   SCK at 125 kHz): RESET by break, SCK on RTS, MOSI on DTR, MISO on CTS. It keeps the time of
//   the sketch, so its write times run as they would beside the sketch's own waits.
#include <array>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "serial/ByteStream.h"
#include "sim/ChipDescription.h"
#include "sim/FirmwareTask.h"
#include "sim/VirtualTarget.h"

class Clock;

struct ArduinoBoardSetup {
    // DTR turned on resets the board: most Arduinos do; one with a capacitor from RESET to
    // ground, or a native-USB board, does not.
    bool AutoReset = true;
    // The board runs the ISP sketch; false: something that never answers.
    bool SketchLoaded = true;
    // The rate the sketch was built with.
    int SketchBaud = 19200;
    // After a reset, the boot loader's wait, in which bytes that come are ignored.
    std::int64_t BootMicros = 2'000'000;
};

struct ArduinoBoardCounters {
    std::uint64_t Resets = 0;
    std::uint64_t BytesIgnored = 0;     // came while the board was booting, or no sketch read them
    std::uint64_t ReceiveOverruns = 0;  // came while the receive buffer was full: lost
    std::uint64_t BufferOverruns = 0;   // bytes of a block beyond the sketch's 256-byte buffer
    std::uint64_t Hangs = 0;            // SPI asked for outside programming mode
    std::uint64_t Commands = 0;         // command bytes the sketch took
    std::uint64_t ProgrammingModeEntries = 0;  // ENTER_PROGMODE that pulsed RESET and sent Programming Enable
    // Where the time went, in microseconds: bytes on the UART each way, the sketch's SPI, the
    // sketch's own waits (page commits, EEPROM bytes, entering programming mode, its start-up).
    std::int64_t UartToBoardMicros = 0;
    std::int64_t UartToHostMicros = 0;
    std::int64_t SpiMicros = 0;
    std::int64_t SketchWaitMicros = 0;
};

class ArduinoIspSketch final : public ByteStream {
public:
    // The pins of a board whose chip is another's (a simulated socket's): given the sketch's
    // time, which the chip on them must run on, the line backend they drive.
    using PinWiring = std::function<LineBackend&(Clock& sketchTime)>;

    // clock: the host's clock; a VirtualClock is advanced as the host waits for bytes, any
    // other clock is slept on.
    ArduinoIspSketch(ChipDescription chip, Clock& clock, ArduinoBoardSetup setup = {});
    // A board whose pins reach the chip that wiring gives; they are held open as long as the
    // board exists.
    ArduinoIspSketch(const PinWiring& wiring, Clock& clock, ArduinoBoardSetup setup = {});
    ~ArduinoIspSketch() override;
    ArduinoIspSketch(const ArduinoIspSketch&) = delete;
    ArduinoIspSketch& operator=(const ArduinoIspSketch&) = delete;

    // The chip on the sketch's pins (its contents, rules and faults for tests), for a board with
    // a chip of its own.
    VirtualTarget& Target() { return *Chip; }
    const VirtualTarget& Target() const { return *Chip; }
    const ArduinoBoardSetup& Setup() const { return Board; }
    const ArduinoBoardCounters& Counters() const { return Count; }
    void ResetCounters() { Count = {}; }
    // The sketch holds the chip in programming mode (its pmode).
    bool InProgrammingMode() const { return Pmode; }

    // Faults. Open refuses for this reason (None: it opens).
    void RefuseOpen(PortOpenFailure why) { Refusal = why; }
    // The board's USB cable goes once the host has written this many more bytes (the write that
    // reaches it fails); nullopt: it stays.
    void UnplugAfterBytes(std::optional<std::uint64_t> bytes) { BytesBeforeUnplug = bytes; }
    // The cable goes now: the board loses power, the port fails and does not open again.
    void Unplug();
    // Someone presses the board's reset button.
    void PressReset();
    // The flash block that starts at this word address is answered Failed, not written (a check
    // the sketch does not make: for trying how a host takes a refusal); nullopt: none is.
    void RefuseFlashBlockAt(std::optional<std::uint16_t> wordAddress) { RefusedFlashBlock = wordAddress; }

    // ByteStream.
    bool Open(const std::string& portName, const ByteStreamSettings& settings) override;
    PortOpenFailure LastOpenFailure() const override { return OpenFailure; }
    void Close() override;
    bool Reconfigure(const ByteStreamSettings& settings) override;
    bool Write(const std::uint8_t* data, int count) override;
    int Read(std::uint8_t* out, int count, int timeoutMs) override;
    bool Drain() override;
    bool DiscardInput() override;
    bool SendBreak(int durationMicros) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool Failed() const override { return PortFailed; }

    bool IsOpen() const { return PortOpen; }

private:
    static constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

    // The chip's clock: the sketch's time.
    class BoardClock;
    struct Arrival {
        std::int64_t At;
        std::uint8_t Byte;
    };
    enum class Wait { Nothing, Byte, Time, SendRoom, Forever };

    // The board and its scheduler.
    void ResetBoard(std::int64_t at);
    void ClearSketchState();
    void RunBoardUntil(std::int64_t until);
    std::int64_t NextSketchEvent() const;
    std::int64_t NextBoardEvent() const;
    void Admit(const Arrival& arrival);
    void PassTime(std::int64_t until);
    std::int64_t Now() const;
    bool FramesMatch() const;
    std::int64_t HostByteMicros() const;
    std::int64_t BoardByteMicros() const;
    void TakeArrived(std::uint8_t* out, int count, int& got, std::int64_t upTo);

    // What the sketch waits on.
    struct ByteAwait {
        ArduinoIspSketch& Board;
        bool await_ready() const noexcept { return !Board.Ring.empty(); }
        void await_suspend(std::coroutine_handle<> sketch);
        std::uint8_t await_resume();
    };
    struct TimeAwait {
        ArduinoIspSketch& Board;
        std::int64_t Micros;
        bool await_ready() const noexcept { return Micros <= 0; }
        void await_suspend(std::coroutine_handle<> sketch);
        void await_resume() const noexcept {}
    };
    struct PrintAwait {
        ArduinoIspSketch& Board;
        std::uint8_t Byte;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> sketch);
        void await_resume();
    };
    struct HangAwait {
        ArduinoIspSketch& Board;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> sketch);
        void await_resume() const noexcept {}
    };
    ByteAwait Getch() { return {*this}; }
    TimeAwait Delay(std::int64_t micros);
    PrintAwait Print(std::uint8_t byte) { return {*this, byte}; }
    bool SendRoom();
    void Transmit(std::uint8_t byte);

    // The sketch (ArduinoIspSketchProgram.cpp), named after what each routine does.
    // After a reset the sketch starts up first; a board that has long run it is in its loop.
    FirmwareTask<> SketchMain(bool startUp);
    FirmwareTask<> Command(std::uint8_t command);
    FirmwareTask<> Fill(int count);
    FirmwareTask<> EmptyReply();
    FirmwareTask<> ByteReply(std::uint8_t value);
    FirmwareTask<> PrintText(const char* text);
    FirmwareTask<> GetVersion(std::uint8_t which);
    void SetParameters();
    FirmwareTask<> StartProgrammingMode();
    void EndProgrammingMode();
    FirmwareTask<std::uint8_t> SpiTransaction(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    std::uint8_t SpiBits(std::uint8_t out);
    void ResetTarget(bool reset);
    FirmwareTask<> Universal();
    FirmwareTask<> ProgramPage();
    FirmwareTask<> WriteFlash(unsigned length);
    FirmwareTask<std::uint8_t> WriteFlashPages(unsigned length);
    FirmwareTask<> Commit(std::uint16_t address);
    std::uint16_t CurrentPage() const;
    FirmwareTask<std::uint8_t> WriteEeprom(unsigned length);
    FirmwareTask<> WriteEepromChunk(std::uint16_t start, unsigned length);
    FirmwareTask<> ReadPage();
    FirmwareTask<> ReadSignature();

    Clock& HostClock;
    ArduinoBoardSetup Board;
    std::unique_ptr<BoardClock> ChipClock;
    std::unique_ptr<VirtualTarget> Chip;  // a chip of the board's own; none on wired pins
    LineBackend* Pins = nullptr;          // the chip's pins: its own, or the wiring's
    ArduinoBoardCounters Count;

    // The host's side of the port.
    bool PortOpen = false;
    bool PortFailed = false;
    bool Powered = true;
    bool Dtr = false;
    PortOpenFailure Refusal = PortOpenFailure::None;
    PortOpenFailure OpenFailure = PortOpenFailure::None;
    std::optional<std::uint64_t> BytesBeforeUnplug;
    std::optional<std::uint16_t> RefusedFlashBlock;
    ByteStreamSettings HostSettings;
    std::int64_t HostSendFreeAt = 0;     // when the host's UART has sent what it was given
    std::deque<Arrival> ToBoard;          // on the way to the board
    std::deque<Arrival> ToHost;           // sent by the board, read by the host once arrived

    // The board.
    std::int64_t SketchTime = 0;          // how far the sketch has run
    std::int64_t SetupStartsAt = Never;   // after a reset: when the sketch starts
    std::int64_t ReceivesFrom = 0;        // bytes that come earlier are ignored
    std::deque<Arrival> Ring;             // the receive buffer, with when each byte came
    std::deque<std::int64_t> SendEnds;    // when each byte in the send buffer will have gone
    std::int64_t BoardSendFreeAt = 0;
    std::optional<FirmwareTask<>> Program;  // the sketch, from its start-up on
    Wait Waiting = Wait::Nothing;
    std::coroutine_handle<> WaitingIn;    // the routine to resume
    std::int64_t WaitEnds = 0;            // for Wait::Time

    // The sketch's globals.
    bool Pmode = false;
    bool SpiOn = false;
    bool ResetActiveHigh = false;
    int Error = 0;
    std::uint16_t Here = 0;
    std::uint16_t PageSize = 0;
    std::uint16_t EepromSize = 0;
    std::array<std::uint8_t, 256> Buffer{};
};
