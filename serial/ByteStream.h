#pragma once
// The seam of a programmer that talks in bytes over a serial port (an Arduino running the ISP
// sketch, a SerialUPDI adapter): open with a baud rate, parity and stop bits, write, read with
// a timeout, break, and the modem lines that reset a board. The real one is a tty (termios, any
// baud rate the adapter takes); the Simulator's programmer models sit behind it in tests.
// One object serves one port of one session at a time.
#include <cstdint>
#include <string>

#include "chip/PortOpenFailure.h"

enum class StreamParity { None, Even, Odd };

struct ByteStreamSettings {
    int Baud = 115200;
    StreamParity Parity = StreamParity::None;
    int StopBits = 1;  // 1 or 2
};

class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Opens the port by name, exclusively, raw (no echo, no line discipline, no flow control),
    // with the settings; false when it cannot be opened or the settings cannot be made (a baud
    // rate the adapter cannot take is refused, never left at another rate).
    virtual bool Open(const std::string& portName, const ByteStreamSettings& settings) = 0;
    virtual PortOpenFailure LastOpenFailure() const { return PortOpenFailure::Other; }
    // Closes the port; safe to call when it is not open.
    virtual void Close() = 0;
    // New settings on the open port (a faster baud rate once the other side can take it).
    virtual bool Reconfigure(const ByteStreamSettings& settings) = 0;

    // Writes every byte (false when the port failed).
    virtual bool Write(const std::uint8_t* data, int count) = 0;
    // Reads up to count bytes, returning as soon as count have come or timeoutMs has passed
    // since the call without them: the number read, or -1 when the port failed.
    virtual int Read(std::uint8_t* out, int count, int timeoutMs) = 0;
    // Waits until every byte written has left the port.
    virtual bool Drain() = 0;
    // Discards what has come in and not been read.
    virtual bool DiscardInput() = 0;

    // A break (the data line held low) for durationMicros, then the line back to idle.
    virtual bool SendBreak(int durationMicros) = 0;
    // DTR and RTS: on a board with auto-reset, DTR turned on resets it.
    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;

    // True once an operation has failed since the last Open (the adapter was unplugged).
    virtual bool Failed() const = 0;
};
