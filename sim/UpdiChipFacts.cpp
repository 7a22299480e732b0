// The parts the UPDI virtual chip can be. The sizes come from the reference facts; everything the
// family decides (addresses, fuses, the SIB, the pin, the NVM times) from the data sheets' family
// chapters, written out here by hand.
#include <cctype>

#include "sim/UpdiChipFacts.h"

namespace {

struct PartRow {
    const char* Name;
    std::array<std::uint8_t, 3> Signature;
    std::uint32_t FlashSize;
    std::uint32_t FlashPage;
    std::uint32_t EepromSize;
    std::uint32_t UserRowSize;
};

constexpr PartRow Rows[] = {
    {"ATtiny202", {0x1E, 0x91, 0x23}, 2048, 64, 64, 32},
    {"ATtiny204", {0x1E, 0x91, 0x22}, 2048, 64, 64, 32},
    {"ATtiny402", {0x1E, 0x92, 0x27}, 4096, 64, 128, 32},
    {"ATtiny404", {0x1E, 0x92, 0x26}, 4096, 64, 128, 32},
    {"ATtiny406", {0x1E, 0x92, 0x25}, 4096, 64, 128, 32},
    {"ATtiny804", {0x1E, 0x93, 0x25}, 8192, 64, 128, 32},
    {"ATtiny806", {0x1E, 0x93, 0x24}, 8192, 64, 128, 32},
    {"ATtiny807", {0x1E, 0x93, 0x23}, 8192, 64, 128, 32},
    {"ATtiny1604", {0x1E, 0x94, 0x25}, 16384, 64, 256, 32},
    {"ATtiny1606", {0x1E, 0x94, 0x24}, 16384, 64, 256, 32},
    {"ATtiny1607", {0x1E, 0x94, 0x23}, 16384, 64, 256, 32},
    {"ATtiny212", {0x1E, 0x91, 0x21}, 2048, 64, 64, 32},
    {"ATtiny214", {0x1E, 0x91, 0x20}, 2048, 64, 64, 32},
    {"ATtiny412", {0x1E, 0x92, 0x23}, 4096, 64, 128, 32},
    {"ATtiny414", {0x1E, 0x92, 0x22}, 4096, 64, 128, 32},
    {"ATtiny416", {0x1E, 0x92, 0x21}, 4096, 64, 128, 32},
    {"ATtiny417", {0x1E, 0x92, 0x20}, 4096, 64, 128, 32},
    {"ATtiny814", {0x1E, 0x93, 0x22}, 8192, 64, 128, 32},
    {"ATtiny816", {0x1E, 0x93, 0x21}, 8192, 64, 128, 32},
    {"ATtiny817", {0x1E, 0x93, 0x20}, 8192, 64, 128, 32},
    {"ATtiny1614", {0x1E, 0x94, 0x22}, 16384, 64, 256, 32},
    {"ATtiny1616", {0x1E, 0x94, 0x21}, 16384, 64, 256, 32},
    {"ATtiny1617", {0x1E, 0x94, 0x20}, 16384, 64, 256, 32},
    {"ATtiny3216", {0x1E, 0x95, 0x21}, 32768, 128, 256, 64},
    {"ATtiny3217", {0x1E, 0x95, 0x22}, 32768, 128, 256, 64},
    {"ATtiny424", {0x1E, 0x92, 0x2C}, 4096, 64, 128, 32},
    {"ATtiny426", {0x1E, 0x92, 0x2B}, 4096, 64, 128, 32},
    {"ATtiny427", {0x1E, 0x92, 0x2A}, 4096, 64, 128, 32},
    {"ATtiny824", {0x1E, 0x93, 0x29}, 8192, 64, 128, 32},
    {"ATtiny826", {0x1E, 0x93, 0x28}, 8192, 64, 128, 32},
    {"ATtiny827", {0x1E, 0x93, 0x27}, 8192, 64, 128, 32},
    {"ATtiny1624", {0x1E, 0x94, 0x2A}, 16384, 64, 256, 32},
    {"ATtiny1626", {0x1E, 0x94, 0x29}, 16384, 64, 256, 32},
    {"ATtiny1627", {0x1E, 0x94, 0x28}, 16384, 64, 256, 32},
    {"ATtiny3224", {0x1E, 0x95, 0x28}, 32768, 128, 256, 32},
    {"ATtiny3226", {0x1E, 0x95, 0x27}, 32768, 128, 256, 32},
    {"ATtiny3227", {0x1E, 0x95, 0x26}, 32768, 128, 256, 32},
    {"ATmega808", {0x1E, 0x93, 0x26}, 8192, 64, 256, 32},
    {"ATmega809", {0x1E, 0x93, 0x2A}, 8192, 64, 256, 32},
    {"ATmega1608", {0x1E, 0x94, 0x27}, 16384, 64, 256, 32},
    {"ATmega1609", {0x1E, 0x94, 0x26}, 16384, 64, 256, 32},
    {"ATmega3208", {0x1E, 0x95, 0x30}, 32768, 128, 256, 64},
    {"ATmega3209", {0x1E, 0x95, 0x31}, 32768, 128, 256, 64},
    {"ATmega4808", {0x1E, 0x96, 0x50}, 49152, 128, 256, 64},
    {"ATmega4809", {0x1E, 0x96, 0x51}, 49152, 128, 256, 64},
    {"AVR32DA28", {0x1E, 0x95, 0x34}, 32768, 512, 512, 32},
    {"AVR32DA32", {0x1E, 0x95, 0x33}, 32768, 512, 512, 32},
    {"AVR32DA48", {0x1E, 0x95, 0x32}, 32768, 512, 512, 32},
    {"AVR64DA28", {0x1E, 0x96, 0x15}, 65536, 512, 512, 32},
    {"AVR64DA32", {0x1E, 0x96, 0x14}, 65536, 512, 512, 32},
    {"AVR64DA48", {0x1E, 0x96, 0x13}, 65536, 512, 512, 32},
    {"AVR64DA64", {0x1E, 0x96, 0x12}, 65536, 512, 512, 32},
    {"AVR128DA28", {0x1E, 0x97, 0x0A}, 131072, 512, 512, 32},
    {"AVR128DA32", {0x1E, 0x97, 0x09}, 131072, 512, 512, 32},
    {"AVR128DA48", {0x1E, 0x97, 0x08}, 131072, 512, 512, 32},
    {"AVR128DA64", {0x1E, 0x97, 0x07}, 131072, 512, 512, 32},
    {"AVR32DB28", {0x1E, 0x95, 0x37}, 32768, 512, 512, 32},
    {"AVR32DB32", {0x1E, 0x95, 0x36}, 32768, 512, 512, 32},
    {"AVR32DB48", {0x1E, 0x95, 0x35}, 32768, 512, 512, 32},
    {"AVR64DB28", {0x1E, 0x96, 0x19}, 65536, 512, 512, 32},
    {"AVR64DB32", {0x1E, 0x96, 0x18}, 65536, 512, 512, 32},
    {"AVR64DB48", {0x1E, 0x96, 0x17}, 65536, 512, 512, 32},
    {"AVR64DB64", {0x1E, 0x96, 0x16}, 65536, 512, 512, 32},
    {"AVR128DB28", {0x1E, 0x97, 0x0E}, 131072, 512, 512, 32},
    {"AVR128DB32", {0x1E, 0x97, 0x0D}, 131072, 512, 512, 32},
    {"AVR128DB48", {0x1E, 0x97, 0x0C}, 131072, 512, 512, 32},
    {"AVR128DB64", {0x1E, 0x97, 0x0B}, 131072, 512, 512, 32},
    {"AVR16DD14", {0x1E, 0x94, 0x34}, 16384, 512, 256, 32},
    {"AVR16DD20", {0x1E, 0x94, 0x33}, 16384, 512, 256, 32},
    {"AVR16DD28", {0x1E, 0x94, 0x32}, 16384, 512, 256, 32},
    {"AVR16DD32", {0x1E, 0x94, 0x31}, 16384, 512, 256, 32},
    {"AVR32DD14", {0x1E, 0x95, 0x3B}, 32768, 512, 256, 32},
    {"AVR32DD20", {0x1E, 0x95, 0x3A}, 32768, 512, 256, 32},
    {"AVR32DD28", {0x1E, 0x95, 0x39}, 32768, 512, 256, 32},
    {"AVR32DD32", {0x1E, 0x95, 0x38}, 32768, 512, 256, 32},
    {"AVR64DD14", {0x1E, 0x96, 0x1D}, 65536, 512, 256, 32},
    {"AVR64DD20", {0x1E, 0x96, 0x1C}, 65536, 512, 256, 32},
    {"AVR64DD28", {0x1E, 0x96, 0x1B}, 65536, 512, 256, 32},
    {"AVR64DD32", {0x1E, 0x96, 0x1A}, 65536, 512, 256, 32},
    {"AVR8EA28", {0x1E, 0x93, 0x2C}, 8192, 64, 512, 64},
    {"AVR8EA32", {0x1E, 0x93, 0x2B}, 8192, 64, 512, 64},
    {"AVR16EA28", {0x1E, 0x94, 0x37}, 16384, 64, 512, 64},
    {"AVR16EA32", {0x1E, 0x94, 0x36}, 16384, 64, 512, 64},
    {"AVR16EA48", {0x1E, 0x94, 0x35}, 16384, 64, 512, 64},
    {"AVR32EA28", {0x1E, 0x95, 0x3E}, 32768, 64, 512, 64},
    {"AVR32EA32", {0x1E, 0x95, 0x3D}, 32768, 64, 512, 64},
    {"AVR32EA48", {0x1E, 0x95, 0x3C}, 32768, 64, 512, 64},
    {"AVR64EA28", {0x1E, 0x96, 0x20}, 65536, 128, 512, 64},
    {"AVR64EA32", {0x1E, 0x96, 0x1F}, 65536, 128, 512, 64},
    {"AVR64EA48", {0x1E, 0x96, 0x1E}, 65536, 128, 512, 64},
};

bool Starts(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }
bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

UpdiChipFacts FactsOf(const PartRow& row)
{
    UpdiChipFacts chip;
    chip.Name = row.Name;
    chip.Signature = row.Signature;
    chip.FlashSize = row.FlashSize;
    chip.FlashPage = row.FlashPage;
    chip.EepromSize = row.EepromSize;
    chip.UserRowSize = row.UserRowSize;
    const std::string name = row.Name;
    if (Starts(name, "ATtiny") || Starts(name, "ATmega")) {
        const bool mega = Starts(name, "ATmega");
        const int series = mega ? -1 : name[name.size() - 2] - '0';
        chip.Sib = mega ? "megaAVR P:0D:1-3M2 (01.59B20.0)" : "tinyAVR P:0D:0-3M2 (01.59B14.0)";
        chip.UpdiRevision = 1;
        chip.NvmVersion = 0;
        chip.FlashBase = mega ? 0x4000 : 0x8000;
        chip.EepromPage = chip.FlashPage == 128 ? 64 : 32;  // half a flash page
        chip.UserRowBase = 0x1300;
        chip.SigRowSize = 64;
        chip.FuseBase = 0x1280;
        chip.Fuses = {{0, 0x00}, {1, 0x00}, {2, 0x7E}};
        if (series == 1) chip.Fuses.push_back({4, 0x00});  // TCD0CFG: the 1-series' timer D
        chip.Fuses.insert(chip.Fuses.end(), {{5, 0xF6}, {6, 0xFF}, {7, 0x00}, {8, 0x00}});
        chip.LockAddress = 0x128A;
        chip.LockSize = 1;
        // tinyAVR: the UPDI pin doubles as RESET/PA0, RSTPINCFG (bits 3..2) 01 keeps it UPDI;
        // the 2-series also keeps it with 11 (UPDI here, reset on another pin).
        if (!mega) {
            chip.UpdiPinMask = series == 2 ? 0x04 : 0x0C;
            chip.UpdiPinKeep = 0x04;
        }
        chip.PageWriteUs = 2000;
        chip.PageEraseUs = 2000;
        chip.PageEraseWriteUs = 4000;
        chip.EepromWriteUs = 4000;
        chip.FuseWriteUs = 4000;
        chip.ChipEraseUs = 4000;
    } else {
        const bool da = Has(name, "DA"), ea = Has(name, "EA"), dd = Has(name, "DD");
        chip.Sib = da ? "    AVR P:2D:1-3M2 (A3.KV00K.0)" : ea ? "AVR     P:3D:1-3M2 (B3.KV00T.0)"
                                                          : "AVR     P:2D:1-3M2 (A5.KV00D.0)";
        chip.UpdiRevision = da || Has(name, "DB") ? 2 : 3;
        chip.NvmVersion = ea ? 3 : 2;
        chip.AddressBits = 24;
        chip.FlashBase = 0x800000;
        chip.EepromPage = ea ? 8 : 0;
        chip.UserRowBase = 0x1080;
        chip.SigRowSize = 128;
        chip.FuseBase = 0x1050;
        chip.Fuses = {{0, 0x00}, {1, 0x00}, {2, 0x00}, {5, static_cast<std::uint8_t>(dd || ea ? 0xD0 : 0xC0)},
                      {6, static_cast<std::uint8_t>(dd ? 0x08 : ea ? 0x07 : 0x00)}, {7, 0x00}, {8, 0x00}};
        chip.LockAddress = 0x1040;
        chip.LockSize = 4;
        // DD and EA: the UPDI pin doubles as PF7, UPDIPINCFG (bit 4) 1 keeps it UPDI.
        if (dd || ea) {
            chip.UpdiPinMask = 0x10;
            chip.UpdiPinKeep = 0x10;
        }
        chip.PageWriteUs = 70;  // one word
        chip.PageEraseUs = 10000;
        chip.EepromWriteUs = 11000;
        chip.FuseWriteUs = 11000;
        chip.ChipEraseUs = 50000;
    }
    return chip;
}

}  // namespace

const std::vector<UpdiChipFacts>& UpdiChipCatalogue()
{
    static const std::vector<UpdiChipFacts> chips = [] {
        std::vector<UpdiChipFacts> all;
        for (const PartRow& row : Rows) all.push_back(FactsOf(row));
        return all;
    }();
    return chips;
}

std::optional<UpdiChipFacts> FindUpdiChip(const std::string& name)
{
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const UpdiChipFacts& chip : UpdiChipCatalogue())
        if (lower(chip.Name) == lower(name)) return chip;
    return std::nullopt;
}
