#include "device/UpdiDeviceFile.h"

#include <set>

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/NumberText.h"

namespace {

std::string Trimmed(std::string_view text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return std::string(text.substr(first, last - first));
}

std::vector<std::string> Items(std::string_view text, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        items.push_back(Trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return items;
        start = end + 1;
    }
}

// A number as the file writes them: "$" or "0x" hexadecimal, else decimal; at most 32 bits.
std::optional<std::uint32_t> Number(std::string_view text)
{
    int base = 10;
    if (text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Exactly count numbers, or nothing.
std::optional<std::vector<std::uint32_t>> Numbers(const std::vector<std::string>& items, std::size_t from,
                                                  std::size_t count)
{
    if (items.size() != from + count) return std::nullopt;
    std::vector<std::uint32_t> values;
    for (std::size_t k = from; k < items.size(); ++k) {
        const auto value = Number(items[k]);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A section being read: every key once, and the first entry that cannot be used.
class SectionReader {
public:
    SectionReader(const IniFile& file, const std::string& section) : Section(section)
    {
        for (auto& [key, value] : file.ReadSectionValues(section)) {
            const std::string folded = LowerAsciiText(key);
            if (!Seen.insert(folded).second) {
                Fail(key + "=" + value + ": the key is given twice");
                continue;
            }
            Entries.emplace_back(key, value);
        }
    }

    void Fail(const std::string& what)
    {
        if (Problem.empty()) Problem = "[" + Section + "] " + what;
    }
    bool Failed() const { return !Problem.empty(); }

    std::string Section;
    std::vector<std::pair<std::string, std::string>> Entries;
    std::set<std::string> Seen;
    std::string Problem;
};

constexpr const char* KnownKeys[] = {"signature", "family", "nvmversion", "addressbits", "nvmbase", "highvoltage",
                                     "flash", "eeprom", "userrow", "signaturerow", "lock", "guard"};

bool KnownKey(const std::string& folded)
{
    for (const char* key : KnownKeys)
        if (folded == key) return true;
    if (folded.size() > 4 && folded.starts_with("fuse")) {
        const auto number = Number(folded.substr(4));
        return number && folded.substr(4).find_first_not_of("0123456789") == std::string::npos && *number < 64;
    }
    return false;
}

std::optional<MemoryInfo> ReadMemory(SectionReader& reader, const std::string& key, const std::string& value,
                                     Memory kind, bool paged)
{
    const auto values = Numbers(Items(value, ','), 0, paged ? 3 : 2);
    if (!values) {
        reader.Fail(key + "=" + value + (paged ? ": not three numbers (base, size, page size)"
                                                : ": not two numbers (base, size)"));
        return std::nullopt;
    }
    MemoryInfo memory;
    memory.Kind = kind;
    memory.Base = (*values)[0];
    memory.Size = (*values)[1];
    memory.PageSize = paged ? (*values)[2] : 0;
    memory.Writable = kind != Memory::SignatureRow;
    return memory;
}

}  // namespace

std::optional<std::string> UpdiRecordProblem(const DeviceRecord& record)
{
    if (record.Interface != ProgrammingInterface::Updi || !record.Updi) return "it is not a UPDI part";
    const UpdiFacts& facts = *record.Updi;
    if ((record.Signature & 0xFF) != 0x1E) return "the signature does not start with $1E";
    if (facts.Family != "tinyAVR" && facts.Family != "megaAVR" && facts.Family != "AVR")
        return "the family is not tinyAVR, megaAVR or AVR";
    if (facts.NvmVersion < 0 || facts.NvmVersion > 9) return "the NVM version is not a digit";
    if (facts.AddressBits != 16 && facts.AddressBits != 24) return "the address bits are not 16 or 24";
    if (facts.HighVoltageVariant < 0 || facts.HighVoltageVariant > 2) return "HighVoltage is not 0, 1 or 2";
    const std::uint64_t space = std::uint64_t{1} << facts.AddressBits;
    if (facts.NvmBase + 0x20u > space) return "the NVM controller lies outside the address space";
    if (facts.LockSize != 1 && facts.LockSize != 4) return "the lock is not 1 or 4 bytes";
    if (facts.LockAddress + static_cast<std::uint64_t>(facts.LockSize) > 0x10000) return "the lock lies above 0xFFFF";

    if (!record.Find(Memory::Code)) return "it has no flash";
    if (!record.Find(Memory::SignatureRow)) return "it has no signature row";
    for (std::size_t k = 0; k < record.Memories.size(); ++k) {
        const MemoryInfo& memory = record.Memories[k];
        for (std::size_t j = 0; j < k; ++j)
            if (record.Memories[j].Kind == memory.Kind) return "a memory is given twice";
        if (memory.Size == 0 || memory.Size > 16u * 1024u * 1024u) return "a memory size is 0 or above 16 MiB";
        if (memory.Base + static_cast<std::uint64_t>(memory.Size) > space)
            return "a memory lies outside the address space";
        if (memory.PageSize != 0 && (!PowerOfTwo(memory.PageSize) || memory.Size % memory.PageSize != 0))
            return "a page size is not a power of two that divides the memory's size";
        if (memory.Kind == Memory::Code && (memory.PageSize < 2 || memory.Size % 2 != 0))
            return "the flash is not written by pages of words";
        if (memory.Kind == Memory::SignatureRow && memory.Size < 3) return "the signature row has fewer than 3 bytes";
        for (std::size_t j = 0; j < k; ++j) {
            const MemoryInfo& other = record.Memories[j];
            if (memory.Base < other.Base + static_cast<std::uint64_t>(other.Size) &&
                other.Base < memory.Base + static_cast<std::uint64_t>(memory.Size))
                return "two memories overlap";
        }
    }
    if (record.Fuses.empty()) return "it has no fuses";
    for (std::size_t k = 0; k < record.Fuses.size(); ++k) {
        const FuseInfo& fuse = record.Fuses[k];
        if (!ValidBitName(fuse.Name)) return "a fuse name is not letters, digits and underscores";
        for (const std::string& alias : fuse.Aliases)
            if (!ValidBitName(alias)) return "a fuse alias is not letters, digits and underscores";
        if (!fuse.Address || *fuse.Address > 0xFFFF) return "a fuse has no address below 0x10000";
        for (std::size_t j = 0; j < k; ++j)
            if (record.Fuses[j].Address == fuse.Address) return "two fuses share an address";
        std::vector<std::string> names{fuse.Name};
        names.insert(names.end(), fuse.Aliases.begin(), fuse.Aliases.end());
        for (const std::string& name : names)
            if (record.FindFuse(name) != static_cast<int>(k)) return "two fuses share a name";
    }
    for (const FuseGuardRule& rule : record.Guard) {
        if (rule.Fuse < 0 || rule.Fuse >= static_cast<int>(record.Fuses.size())) return "the guard names no fuse";
        if (rule.Mask == 0 || (rule.Required & ~rule.Mask) != 0) return "the guard's required bits lie outside its mask";
    }
    return std::nullopt;
}

UpdiSectionLoad LoadUpdiSection(const IniFile& file, const std::string& section)
{
    SectionReader reader(file, section);
    DeviceRecord record;
    record.Name = section;
    record.SourceFile = file.Path().string();
    record.Interface = ProgrammingInterface::Updi;
    UpdiFacts facts;
    bool haveSignature = false, haveFamily = false, haveVersion = false, haveLock = false;
    std::optional<std::string> guardText;

    for (const auto& [key, value] : reader.Entries) {
        const std::string folded = LowerAsciiText(key);
        const std::string entry = key + "=" + value;
        if (!KnownKey(folded)) {
            reader.Fail(entry + ": not a key of this file");
            continue;
        }
        const std::vector<std::string> items = Items(value, ',');
        if (folded == "signature") {
            const auto bytes = Numbers(items, 0, 3);
            if (!bytes || (*bytes)[0] > 0xFF || (*bytes)[1] > 0xFF || (*bytes)[2] > 0xFF) {
                reader.Fail(entry + ": not three bytes");
                continue;
            }
            record.Signature = static_cast<std::int32_t>((*bytes)[0] | ((*bytes)[1] << 8) | ((*bytes)[2] << 16));
            haveSignature = true;
        } else if (folded == "family") {
            facts.Family = Trimmed(value);
            haveFamily = true;
        } else if (folded == "nvmversion" || folded == "addressbits" || folded == "highvoltage" || folded == "nvmbase") {
            const auto number = Number(Trimmed(value));
            if (!number || *number > 0xFFFFFF) {
                reader.Fail(entry + ": not a number");
                continue;
            }
            const int n = static_cast<int>(*number);
            if (folded == "nvmversion") facts.NvmVersion = n, haveVersion = true;
            if (folded == "addressbits") facts.AddressBits = n;
            if (folded == "highvoltage") facts.HighVoltageVariant = n;
            if (folded == "nvmbase") facts.NvmBase = *number;
        } else if (folded == "flash" || folded == "eeprom" || folded == "userrow" || folded == "signaturerow") {
            const Memory kind = folded == "flash"    ? Memory::Code
                                : folded == "eeprom" ? Memory::Data
                                : folded == "userrow" ? Memory::UserRow
                                                      : Memory::SignatureRow;
            if (auto memory = ReadMemory(reader, key, value, kind, kind != Memory::SignatureRow))
                record.Memories.push_back(*memory);
        } else if (folded == "lock") {
            const auto values = Numbers(items, 0, 2);
            if (!values) {
                reader.Fail(entry + ": not two numbers (address, size)");
                continue;
            }
            facts.LockAddress = (*values)[0];
            facts.LockSize = static_cast<int>(std::min<std::uint32_t>((*values)[1], 1000));
            haveLock = true;
        } else if (folded == "guard") {
            guardText = value;
        } else {  // FuseN
            const auto numbers = Numbers(items, 1, 2);
            if (items.size() != 3 || !numbers || (*numbers)[1] > 0xFF) {
                reader.Fail(entry + ": not a name, an address and a factory byte");
                continue;
            }
            FuseInfo fuse;
            std::vector<std::string> names = Items(items[0], '/');
            fuse.Name = names.front();
            fuse.Aliases.assign(names.begin() + 1, names.end());
            fuse.Address = (*numbers)[0];
            fuse.Layout.FactoryValue = static_cast<std::uint8_t>((*numbers)[1]);
            record.Fuses.push_back(std::move(fuse));
        }
    }
    if (!reader.Failed() && guardText) {
        const std::vector<std::string> items = Items(*guardText, ',');
        const auto numbers = items.size() == 4 ? Numbers({items[1], items[2]}, 0, 2) : std::nullopt;
        const auto fuse = items.empty() ? std::nullopt : record.FindFuse(items[0]);
        if (!numbers || !fuse || (*numbers)[0] > 0xFF || (*numbers)[1] > 0xFF || !ValidBitName(items[3]))
            reader.Fail("Guard=" + *guardText + ": not a fuse of the section, a mask, a required value and a bit name");
        else
            record.Guard.push_back({*fuse, static_cast<std::uint8_t>((*numbers)[0]),
                                    static_cast<std::uint8_t>((*numbers)[1]), FuseGuardReason::UpdiPin, items[3]});
    }
    if (!reader.Failed()) {
        if (!haveSignature) reader.Fail("Signature is missing");
        else if (!haveFamily) reader.Fail("Family is missing");
        else if (!haveVersion) reader.Fail("NvmVersion is missing");
        else if (!haveLock) reader.Fail("Lock is missing");
    }
    record.Updi = facts;
    if (!reader.Failed())
        if (auto problem = UpdiRecordProblem(record)) reader.Fail(*problem);
    if (reader.Failed()) return {std::nullopt, reader.Problem};
    return {std::move(record), {}};
}

UpdiDeviceFileLoad LoadUpdiDevices(const IniFile& file)
{
    UpdiDeviceFileLoad load;
    std::set<std::string> names;
    for (const std::string& line : file.ReadUnreadLines())
        load.Problems.push_back(file.Path().filename().string() + ": a line that is not read: " + line);
    for (const std::string& section : file.ReadSections()) {
        if (!names.insert(LowerAsciiText(section)).second) continue;  // named by ReadUnreadLines
        UpdiSectionLoad one = LoadUpdiSection(file, section);
        if (one.Record)
            load.Records.push_back(std::move(*one.Record));
        else
            load.Problems.push_back(std::move(one.Problem));
    }
    return load;
}

UpdiDeviceFileLoad LoadUpdiDeviceFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        UpdiDeviceFileLoad load;
        load.Problems.push_back(file.string() + ": the UPDI device file cannot be read");
        return load;
    }
    return LoadUpdiDevices(IniFile(file));
}
