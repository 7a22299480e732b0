#pragma once
// The UPDI link over a byte stream: TX and RX joined to the one UPDI wire, so every byte sent
// comes back as an echo, which is checked before anything else is read. Frames are 8 data bits,
// even parity and 2 stop bits. Instructions are queued and sent in one write where no answer is
// awaited between them (stores with the response signature off), so that the line, not the
// turnarounds, sets the pace.
//
// The link starts as the data sheets say: a double break (which also resets the UPDI clock to
// its default), the SYNCH character, then collision detection off and a short guard time, and the
// UPDI revision read back from STATUSA to see that the chip answers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/ByteStream.h"
#include "updi/UpdiProtocol.h"

class Clock;

// Why the link could not do what it was asked.
enum class UpdiLinkFault {
    None,
    NoEcho,     // nothing came back at all: TX and RX are not joined, or it is the wrong port
    WrongEcho,  // something came back, but not the bytes sent: a wiring fault
    NoAnswer,   // the echo came, the chip's answer did not (pin not reached, no power, a baud it cannot take)
    NoAck,      // the chip answered a store with something other than the response signature
    LineFailed, // the port failed: the adapter was unplugged
};

class UpdiLink {
public:
    // addressBits: 16 or 24, the size of every address and of the pointer. baud: the rate the
    // stream was opened at.
    UpdiLink(ByteStream& stream, Clock& clock, int addressBits, int baud);

    // The double break, SYNCH, collision detection off, the guard time, and STATUSA read back:
    // the UPDI revision (bits 7..4), or nothing (Fault says why).
    std::optional<int> Start();
    // A baud rate for the stream (the UPDI takes it from the next SYNCH).
    bool SetBaud(int baud);
    int Baud() const { return CurrentBaud; }

    // The clock the link's waits run on (the session's).
    Clock& Time() const { return LinkClock; }

    UpdiLinkFault Fault() const { return LastFault; }
    void ClearFault() { LastFault = UpdiLinkFault::None; }

    // Control/status space.
    std::optional<std::uint8_t> Ldcs(std::uint8_t reg);
    bool Stcs(std::uint8_t reg, std::uint8_t value);
    bool Key(const updi::KeyBytes& key);
    // The System Information Block's first 16 bytes ("tinyAVR P:0D:0-3").
    std::optional<std::array<std::uint8_t, updi::SibBytes>> ReadSib();

    // The data space. Loads wait for their answer; stores wait for the response signature unless
    // it is off (ResponseSignature(false)), in which case they are only queued.
    std::optional<std::uint8_t> Load(std::uint32_t address);
    bool Store(std::uint32_t address, std::uint8_t value);
    // count bytes from address (words when words: count even), REPEAT'd loads through the
    // pointer, at most 256 units an instruction.
    bool ReadBlock(std::uint32_t address, std::uint8_t* out, int count, bool words);
    // count bytes to address through the pointer, REPEAT'd stores; the response signature must be
    // off (only queued then; Flush sends them).
    bool WriteBlock(std::uint32_t address, const std::uint8_t* data, int count, bool words);
    // Continues a WriteBlock where the last one ended, without setting the pointer again.
    bool WriteBlockOn(const std::uint8_t* data, int count, bool words);

    // The response signature of stores on (true, the default) or off. Turning it off queues the
    // STCS; turning it on flushes what is queued first.
    bool ResponseSignature(bool on);
    bool ResponseSignatureOn() const { return SignatureOn; }
    // Sends everything queued and checks its echo.
    bool Flush();

    // Frames the line carried since the link was made (sent and received), for the benchmark.
    std::uint64_t FramesSent() const { return Sent; }
    std::uint64_t FramesReceived() const { return Received; }

private:
    void Queue(std::initializer_list<std::uint8_t> bytes);
    void QueueAddress(std::uint32_t address);
    bool Receive(std::uint8_t* out, int count);
    bool Fail(UpdiLinkFault fault);
    int TimeoutMs(int frames) const;
    std::uint8_t AddressSize() const { return Wide ? updi::Address24 : updi::Address16; }

    ByteStream& Stream;
    Clock& LinkClock;
    bool Wide;
    int CurrentBaud = 115200;
    bool SignatureOn = true;
    std::vector<std::uint8_t> Pending;
    UpdiLinkFault LastFault = UpdiLinkFault::None;
    // True once any echo byte has come back since Start: a later silence is the chip's, not the
    // wiring's.
    bool EchoSeen = false;
    // The breaks were just sent: their zero bytes may come late, ahead of the first echo.
    bool BreakBytesMayFollow = false;
    std::uint64_t Sent = 0;
    std::uint64_t Received = 0;
};
