#include "sim/ChipCatalogue.h"

#include <algorithm>
#include <cctype>

#include "device/FuseBitsTable.h"
#include "device/FuseLayout.h"

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::uint8_t ByteOf(std::int32_t value, int index) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * index));
}

std::uint32_t ClampedSize(std::int32_t size) {
    if (size <= 0) return 0;
    return std::min(static_cast<std::uint32_t>(size), MaxModelledMemory);
}

// Delays in Device.ini are milliseconds; a negative one counts as none.
std::uint32_t Microseconds(std::int32_t milliseconds) {
    return milliseconds <= 0 ? 0u : static_cast<std::uint32_t>(milliseconds) * 1000u;
}

}  // namespace

std::optional<ChipDescription> FindCatalogueChip(const std::string& name) {
    for (const ChipDescription& chip : CatalogueChips()) {
        if (!SameNameIgnoringCase(chip.Name, name)) continue;
        ChipDescription found = chip;
        found.FuseBitsPresent = FuseBitsPresentOf(found);
        return found;
    }
    return std::nullopt;
}

std::array<std::uint8_t, 3> FuseBitsPresentOf(const ChipDescription& chip) {
    std::array<std::uint8_t, 3> present{0xFF, 0xFF, 0xFF};
    // The fuse bits the program was built knowing: avr-libc's, not Device.ini's, so that the
    // chip stays independent of the records it is tried against.
    const std::int32_t signature = chip.Signature[0] | chip.Signature[1] << 8 | chip.Signature[2] << 16;
    const std::optional<FuseLayout> layout = FuseBitsTable::BuiltIn().Find(chip.Name, signature).Layout;
    if (!layout) return present;
    for (int fuse = 0; fuse < MaxFuseBytes; ++fuse) {
        const FuseByteLayout* byte = layout->Fuse(fuse);
        if (!byte) continue;
        std::uint8_t bits = 0;
        for (std::size_t bit = 0; bit < 8; ++bit)
            if (byte->Bits[bit]) bits = static_cast<std::uint8_t>(bits | (1u << bit));
        if (bits != 0) present[static_cast<std::size_t>(fuse)] = bits;
    }
    return present;
}

ChipDescription ChipFromDeviceParams(const std::string& name, const TDeviceParams& params) {
    ChipDescription chip;
    chip.Name = name;
    for (int i = 0; i < 3; ++i) chip.Signature[i] = ByteOf(params.Signature, i);
    chip.FlashSize = ClampedSize(params.CodeMemory);
    chip.EepromSize = ClampedSize(params.DataMemory);
    // A page size the record pairs with no page-write instruction means byte-wise writes.
    chip.FlashPageSize = params.WriteProgramPage != 0 ? ClampedSize(params.CodePageSize) : 0;
    chip.EepromPageSize = params.WriteEEPROMPage != 0 ? ClampedSize(params.DataPageSize) : 0;
    chip.FlashWriteUs = Microseconds(params.wtFlash);
    chip.EepromWriteUs = Microseconds(params.wtEEPROM);
    chip.ChipEraseUs = Microseconds(params.wtErase);
    chip.HasPollReady = params.Polling != 0;
    chip.HasExtendedAddress = chip.FlashSize > 128u * 1024u;

    if (params.WriteLockBit == 0) {
        chip.Lock = LockStyle::None;
    } else if (params.WriteLockBit == 0xE0AC) {
        chip.Lock = LockStyle::Modern;
        chip.LockRead = LockReadStyle::Modern;
    } else {
        // The programmer ORs the lock value shifted by one into the second byte.
        chip.Lock = LockStyle::Classic;
        chip.LockWriteShift = 1;
    }
    chip.LockBitsMask = 0x03;
    chip.Fuses = FuseStyle::Standard;
    chip.FuseCount = 3;

    IspOpcodes& op = chip.Opcodes;
    op.ProgramEnable[0] = ByteOf(params.ProgramEnable, 0);
    op.ProgramEnable[1] = ByteOf(params.ProgramEnable, 1);
    op.ChipErase[0] = ByteOf(params.ChipErase, 0);
    op.ChipErase[1] = ByteOf(params.ChipErase, 1);
    op.ReadSignature = ByteOf(params.ReadSignature, 0);
    op.ReadProgram = ByteOf(params.ReadProgram, 0);
    op.WriteProgram = ByteOf(params.WriteProgram, 0);
    op.WriteProgramPage = ByteOf(params.WriteProgramPage, 0);
    op.ReadEEPROM = ByteOf(params.ReadEEPROM, 0);
    op.WriteEEPROM = ByteOf(params.WriteEEPROM, 0);
    op.LoadEEPROMPage = ByteOf(params.LoadEEPROMPage, 0);
    op.WriteEEPROMPage = ByteOf(params.WriteEEPROMPage, 0);
    op.PollReady[0] = ByteOf(params.Polling, 0);
    op.PollReady[1] = ByteOf(params.Polling, 1);
    op.LoadExtendedAddress = ByteOf(params.ExtAdress, 0);
    return chip;
}
