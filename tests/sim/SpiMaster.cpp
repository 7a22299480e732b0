#include "SpiMaster.h"

bool SpiMaster::Begin() {
    if (!Line.Open("Simulator")) return false;
    Line.SetDtr(false);
    Line.SetRts(false);
    Line.SetBreak(true);
    return true;
}

void SpiMaster::End() {
    Line.SetBreak(false);
    Line.Close();
}

std::uint8_t SpiMaster::Transfer(std::uint8_t out) {
    std::uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        Line.SetDtr(((out >> bit) & 1) != 0);
        Line.SetRts(true);
        bool miso = false;
        Line.GetCts(miso);
        in = static_cast<std::uint8_t>((in << 1) | (miso ? 1 : 0));
        Line.SetRts(false);
    }
    return in;
}

std::array<std::uint8_t, 4> SpiMaster::Instruction(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return {Transfer(b0), Transfer(b1), Transfer(b2), Transfer(b3)};
}

void SpiMaster::PulseSck() {
    Line.SetRts(true);
    Line.SetRts(false);
}
