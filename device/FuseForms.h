#pragma once
// How a device reads and writes each fuse byte over the serial programming interface, as its
// data sheet writes the instruction: 32 places, the first bit sent first. Most parts read with
// 50 00 / 58 08 / 50 08 and write with AC A0 / AC A8 / AC A4, the byte in the fourth byte of the
// instruction; the classic AT90S parts carry their fuse bits elsewhere, in an order of their
// own, or have no serial fuse instructions at all.
//
// A form is written with one character a place (blanks ignored):
//   0 1   a fixed bit
//   x     a bit that does not matter (sent as 0, ignored in an answer)
//   i o   a data bit of the fuse written (i) or read (o), numbered from the right as the data
//         sheets number them: the rightmost is bit 0 of the fuse byte
//   A..H  a data bit named by number (A bit 0 .. H bit 7), for parts whose fuse bits do not
//         come in order; a form uses either i/o or letters, not both
// A fuse value is numbered as FuseBits.ini numbers the bits. A bit that the read form does not
// carry reads 1, as an unused fuse bit does on the chips.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class FuseForm {
public:
    enum class Use { Read, Write };

    // The parsed form, or nothing when the text is not one: not 32 places, an unknown character,
    // a data bit named twice, i/o and letters mixed, i in a read form or o in a write form.
    static std::optional<FuseForm> Parse(std::string_view text, Use use);

    // The classic forms of fuse 0 (low), 1 (high) and 2 (extended).
    static FuseForm ClassicRead(int fuse);
    static FuseForm ClassicWrite(int fuse);

    // The four bytes that write value, first byte sent in bits 24..31.
    std::uint32_t Instruction(std::uint8_t value) const;
    // The bits of the answer that carry data (bit 31 received first), for the instruction layer.
    std::uint32_t AnswerBits() const;
    // The fuse byte an answer holds; bits the form does not carry read 1.
    std::uint8_t ValueOf(std::uint32_t answer) const;
    // The bits of the fuse byte that the form carries.
    std::uint8_t CarriedBits() const;

    bool operator==(const FuseForm&) const = default;

private:
    // A place: the fuse bit it carries (0..7), or one of these.
    static constexpr std::int8_t FixedZero = -1;
    static constexpr std::int8_t FixedOne = -2;
    static constexpr std::int8_t DoesNotMatter = -3;
    std::array<std::int8_t, 32> Places{};  // Places[0] is sent first
};

// The fuse instructions of one device: per fuse, a form, or nothing where the device cannot
// read or write that fuse over the serial interface.
struct DeviceFuseForms {
    std::array<std::optional<FuseForm>, 3> Read{FuseForm::ClassicRead(0), FuseForm::ClassicRead(1),
                                                FuseForm::ClassicRead(2)};
    std::array<std::optional<FuseForm>, 3> Write{FuseForm::ClassicWrite(0), FuseForm::ClassicWrite(1),
                                                 FuseForm::ClassicWrite(2)};
    bool operator==(const DeviceFuseForms&) const = default;
};

// The Device.ini keys of the forms: ReadFuseLow .. WriteFuseExtended.
std::string FuseFormKey(FuseForm::Use use, int fuse);
