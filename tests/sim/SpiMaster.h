#pragma once
// A minimal SPI master on a line backend, written from the wiring alone (DTR = MOSI,
// RTS = SCK, CTS = MISO, break = RESET), so the virtual target is tested against the pins and
// not against the programmer code it will serve.
#include <array>
#include <cstdint>

#include "line/LineBackend.h"

class SpiMaster {
public:
    explicit SpiMaster(LineBackend& line) : Line(line) {}

    // Opens the line with MOSI and SCK low and holds the chip in reset.
    bool Begin();
    // Releases reset and closes the line.
    void End();
    void HoldReset(bool on) { Line.SetBreak(on); }

    // One byte, most significant bit first: MOSI, SCK up, sample MISO, SCK down.
    std::uint8_t Transfer(std::uint8_t out);
    std::array<std::uint8_t, 4> Instruction(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
    // The answer to the fourth byte.
    std::uint8_t Read(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) { return Instruction(b0, b1, b2, 0x00)[3]; }
    // Programming Enable; true when the chip echoed 0x53 during the third byte.
    bool Enable() { return Instruction(0xAC, 0x53, 0x00, 0x00)[2] == 0x53; }
    // One extra SCK pulse, as a glitch on the clock line would give.
    void PulseSck();

private:
    LineBackend& Line;
};
