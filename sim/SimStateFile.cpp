#include "sim/SimStateFile.h"

#include <charconv>
#include <sstream>

namespace {

constexpr const char* Header = "Pelorix simulated chip 1";
constexpr std::size_t BlockSize = 32;
// Far beyond any AVR; a larger address in a file is damage, not a chip.
constexpr std::uint32_t MaxAddress = 0x1000000;

// The Device.ini record fields a modelled chip is built from, by their Device.ini names.
struct ParamField {
    const char* Name;
    std::int32_t TDeviceParams::*Field;
};
constexpr ParamField ParamFields[] = {
    {"CodeMemory", &TDeviceParams::CodeMemory},       {"DataMemory", &TDeviceParams::DataMemory},
    {"CodePageSize", &TDeviceParams::CodePageSize},   {"DataPageSize", &TDeviceParams::DataPageSize},
    {"Signature", &TDeviceParams::Signature},         {"ReadSignature", &TDeviceParams::ReadSignature},
    {"ProgramEnable", &TDeviceParams::ProgramEnable}, {"ChipErase", &TDeviceParams::ChipErase},
    {"ReadProgram", &TDeviceParams::ReadProgram},     {"WriteProgram", &TDeviceParams::WriteProgram},
    {"ReadEEPROM", &TDeviceParams::ReadEEPROM},       {"WriteEEPROM", &TDeviceParams::WriteEEPROM},
    {"WriteProgramPage", &TDeviceParams::WriteProgramPage},
    {"LoadEEPROMPage", &TDeviceParams::LoadEEPROMPage},
    {"WriteEEPROMPage", &TDeviceParams::WriteEEPROMPage},
    {"WriteLockBit", &TDeviceParams::WriteLockBit},   {"Polling", &TDeviceParams::Polling},
    {"ExtAdress", &TDeviceParams::ExtAdress},         {"StartPosCode", &TDeviceParams::StartPosCode},
    {"StartPosData", &TDeviceParams::StartPosData},   {"wtFlash", &TDeviceParams::wtFlash},
    {"wtEEPROM", &TDeviceParams::wtEEPROM},           {"wtErase", &TDeviceParams::wtErase},
};

const char HexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HexDigits[(value >> shift) & 0xF];
}

bool ParseHexByte(const std::string& text, std::uint8_t& value) {
    if (text.size() != 2) return false;
    unsigned parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + 2, parsed, 16);
    if (error != std::errc() || end != text.data() + 2) return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

bool ParseBlock(std::istringstream& words, SimMemoryBlock& block) {
    std::string address, bytes, extra;
    if (!(words >> address >> bytes) || (words >> extra)) return false;
    std::uint32_t parsed = 0;
    auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), parsed, 16);
    if (error != std::errc() || end != address.data() + address.size() || parsed >= MaxAddress) return false;
    if (bytes.empty() || bytes.size() % 2 != 0 || bytes.size() > 2 * BlockSize) return false;
    block.Address = parsed;
    block.Bytes.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint8_t value = 0;
        if (!ParseHexByte(bytes.substr(i, 2), value)) return false;
        block.Bytes.push_back(value);
    }
    return true;
}

std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<SimMemoryBlock> ProgrammedBlocks(const std::vector<std::uint8_t>& memory) {
    std::vector<SimMemoryBlock> blocks;
    for (std::size_t start = 0; start < memory.size(); start += BlockSize) {
        std::size_t end = std::min(memory.size(), start + BlockSize);
        bool blank = true;
        for (std::size_t i = start; i < end && blank; ++i) blank = memory[i] == 0xFF;
        if (!blank)
            blocks.push_back({static_cast<std::uint32_t>(start),
                              std::vector<std::uint8_t>(memory.begin() + start, memory.begin() + end)});
    }
    return blocks;
}

bool ApplyBlocks(const std::vector<SimMemoryBlock>& blocks, std::vector<std::uint8_t>& memory) {
    for (const SimMemoryBlock& block : blocks)
        if (block.Address > memory.size() || block.Bytes.size() > memory.size() - block.Address) return false;
    for (const SimMemoryBlock& block : blocks)
        std::copy(block.Bytes.begin(), block.Bytes.end(), memory.begin() + block.Address);
    return true;
}

std::string SimMemoryLines(const char* keyword, const std::vector<SimMemoryBlock>& blocks) {
    std::string out;
    for (const SimMemoryBlock& block : blocks) {
        out += keyword;
        out += ' ';
        AppendHex(out, block.Address, 6);
        out += ' ';
        for (std::uint8_t byte : block.Bytes) AppendHex(out, byte, 2);
        out += '\n';
    }
    return out;
}

bool ParseSimMemoryLine(const std::string& afterKeyword, SimMemoryBlock& block) {
    std::istringstream words(afterKeyword);
    return ParseBlock(words, block);
}

bool IsKeepableChipName(const std::string& name) {
    return !name.empty() && Trimmed(name) == name && name.find('\n') == std::string::npos;
}

std::string FormatSimState(const SimState& state) {
    std::string out = Header;
    out += "\nchip " + state.ChipName + "\n";
    if (state.ChipName == NoChipName) return out + "end\n";
    if (state.Params)
        for (const ParamField& field : ParamFields)
            out += std::string("param ") + field.Name + " " + std::to_string((*state.Params).*field.Field) + "\n";
    out += "fuses";
    for (std::uint8_t fuse : state.Fuses) {
        out += ' ';
        AppendHex(out, fuse, 2);
    }
    out += "\nlock ";
    AppendHex(out, state.Lock, 2);
    out += '\n';
    out += SimMemoryLines("flash", state.Flash);
    out += SimMemoryLines("eeprom", state.Eeprom);
    out += "end\n";
    return out;
}

std::optional<SimState> ParseSimState(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || Trimmed(line) != Header) return std::nullopt;

    SimState state;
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
        } else if (keyword == "param") {
            std::string name, value, extra;
            if (!(words >> name >> value) || (words >> extra)) return std::nullopt;
            std::int32_t parsed = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
            const ParamField* field = nullptr;
            for (const ParamField& candidate : ParamFields)
                if (name == candidate.Name) field = &candidate;
            if (!field) return std::nullopt;
            if (!state.Params) state.Params = TDeviceParams{};
            (*state.Params).*(field->Field) = parsed;
        } else if (keyword == "fuses") {
            std::string values[3], extra;
            if (haveFuses || !(words >> values[0] >> values[1] >> values[2]) || (words >> extra))
                return std::nullopt;
            for (int i = 0; i < 3; ++i)
                if (!ParseHexByte(values[i], state.Fuses[i])) return std::nullopt;
            haveFuses = true;
        } else if (keyword == "lock") {
            std::string value, extra;
            if (haveLock || !(words >> value) || (words >> extra) || !ParseHexByte(value, state.Lock))
                return std::nullopt;
            haveLock = true;
        } else if (keyword == "flash" || keyword == "eeprom") {
            SimMemoryBlock block;
            if (!ParseBlock(words, block)) return std::nullopt;
            (keyword == "flash" ? state.Flash : state.Eeprom).push_back(std::move(block));
        } else if (keyword == "end") {
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    const bool emptySocket = haveChip && state.ChipName == NoChipName;
    if (!haveChip || (!emptySocket && (!haveFuses || !haveLock)) || !ended) return std::nullopt;
    return state;
}
