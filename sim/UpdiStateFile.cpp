#include "sim/UpdiStateFile.h"

#include <charconv>
#include <sstream>

#include "platform/Clock.h"
#include "sim/UpdiChipFacts.h"
#include "sim/UpdiVirtualChip.h"

namespace {

constexpr const char* Header = "Pelorix simulated UPDI chip 1";

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void AppendHexByte(std::string& out, std::uint8_t value)
{
    const char digits[] = "0123456789ABCDEF";
    out += digits[value >> 4];
    out += digits[value & 0xF];
}

bool ParseHexByte(const std::string& text, std::uint8_t& value)
{
    unsigned parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
    if (text.size() != 2 || error != std::errc() || end != text.data() + text.size()) return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

// The hexadecimal bytes of the rest of a line; nothing when one is malformed or there are none.
std::optional<std::vector<std::uint8_t>> HexBytes(std::istringstream& words)
{
    std::vector<std::uint8_t> bytes;
    for (std::string word; words >> word;) {
        std::uint8_t value = 0;
        if (!ParseHexByte(word, value)) return std::nullopt;
        bytes.push_back(value);
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

std::string FormatUpdiSimState(const UpdiSimState& state)
{
    std::string out = std::string(Header) + "\nchip " + state.ChipName + "\nfuses";
    for (const std::uint8_t fuse : state.Fuses) {
        out += ' ';
        AppendHexByte(out, fuse);
    }
    out += "\nlock";
    for (const std::uint8_t byte : state.Lock) {
        out += ' ';
        AppendHexByte(out, byte);
    }
    out += '\n';
    out += SimMemoryLines("flash", state.Flash);
    out += SimMemoryLines("eeprom", state.Eeprom);
    out += SimMemoryLines("userrow", state.UserRow);
    return out + "end\n";
}

std::optional<UpdiSimState> ParseUpdiSimState(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || Trimmed(line) != Header) return std::nullopt;
    UpdiSimState state;
    bool haveChip = false, haveFuses = false, haveLock = false, ended = false;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty()) continue;
        if (ended) return std::nullopt;  // nothing may follow "end"
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "chip") {
            if (haveChip) return std::nullopt;
            state.ChipName = Trimmed(line.substr(4));
            if (state.ChipName.empty()) return std::nullopt;
            haveChip = true;
        } else if (keyword == "fuses") {
            const std::optional<std::vector<std::uint8_t>> bytes = HexBytes(words);
            if (haveFuses || !bytes || bytes->size() != state.Fuses.size()) return std::nullopt;
            std::copy(bytes->begin(), bytes->end(), state.Fuses.begin());
            haveFuses = true;
        } else if (keyword == "lock") {
            const std::optional<std::vector<std::uint8_t>> bytes = HexBytes(words);
            if (haveLock || !bytes) return std::nullopt;
            state.Lock = *bytes;
            haveLock = true;
        } else if (keyword == "flash" || keyword == "eeprom" || keyword == "userrow") {
            SimMemoryBlock block;
            if (!ParseSimMemoryLine(line.substr(keyword.size()), block)) return std::nullopt;
            (keyword == "flash" ? state.Flash : keyword == "eeprom" ? state.Eeprom : state.UserRow)
                .push_back(std::move(block));
        } else if (keyword == "end") {
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveChip || !haveFuses || !haveLock || !ended) return std::nullopt;
    return state;
}

UpdiSimState UpdiSimStateOf(UpdiVirtualChip& chip)
{
    UpdiSimState state;
    state.ChipName = chip.Facts().Name;
    state.Fuses = chip.Fuses();
    state.Lock = chip.LockBytes();
    state.Flash = ProgrammedBlocks(chip.Flash());
    state.Eeprom = ProgrammedBlocks(chip.Eeprom());
    state.UserRow = ProgrammedBlocks(chip.UserRow());
    return state;
}

std::unique_ptr<UpdiVirtualChip> UpdiChipOfState(const UpdiSimState& state, Clock& clock)
{
    const std::optional<UpdiChipFacts> facts = FindUpdiChip(state.ChipName);
    if (!facts || state.Lock.size() != static_cast<std::size_t>(facts->LockSize)) return nullptr;
    auto chip = std::make_unique<UpdiVirtualChip>(*facts, clock);
    if (!ApplyBlocks(state.Flash, chip->Flash()) || !ApplyBlocks(state.Eeprom, chip->Eeprom()) ||
        !ApplyBlocks(state.UserRow, chip->UserRow()))
        return nullptr;
    chip->Fuses() = state.Fuses;
    const std::vector<std::uint8_t> open = chip->LockBytes();
    // A lock other than the open one holds from the start, as it would after the reset that
    // follows its write.
    if (state.Lock != open) chip->LockNow();
    chip->LockBytes() = state.Lock;
    return chip;
}

std::optional<std::string> NewUpdiChipStateText(const std::string& partName)
{
    const std::optional<UpdiChipFacts> facts = FindUpdiChip(partName);
    if (!facts || !IsKeepableChipName(facts->Name)) return std::nullopt;
    VirtualClock clock;
    UpdiVirtualChip chip(*facts, clock);
    return FormatUpdiSimState(UpdiSimStateOf(chip));
}
