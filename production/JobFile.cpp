#include "production/JobFile.h"

#include <cstdio>
#include <cstring>

#include "device/FuseLayout.h"
#include "platform/AsciiCase.h"
#include "platform/FileRead.h"
#include "platform/IniFile.h"
#include "platform/NumberText.h"

namespace {

struct KnownKey {
    const char* Section;
    const char* Key;
};

// Every key a job may give, spelt as the messages name them.
constexpr KnownKey KnownKeys[] = {
    {JobSection, "Device"},          {JobSection, "CodeFile"},       {JobSection, "EepromFile"},
    {JobSection, "Erase"},           {JobSection, "BlankCheck"},     {JobSection, "Verify"},
    {JobSection, "LockLevel"},       {JobSection, "LogFile"},        {JobSection, "Programmer"},
    {JobSection, "Baud"},            {FusesSection, "Low"},
    {FusesSection, "High"},          {FusesSection, "Extended"},     {FusesSection, "Bits"},
    {SerialNumberSection, "Memory"}, {SerialNumberSection, "Address"}, {SerialNumberSection, "Width"},
    {SerialNumberSection, "Form"},   {SerialNumberSection, "First"}, {SerialNumberSection, "Step"},
    {SerialNumberSection, "Last"},   {SerialNumberSection, "CounterFile"}, {SerialNumberSection, "OverlapImage"},
};
constexpr const char* FuseKeyNames[] = {"Low", "High", "Extended"};
// The prefixes of a port's own programmer and rate: "Programmer./dev/ttyUSB0".
constexpr const char* PortProgrammerPrefix = "Programmer.";
constexpr const char* PortBaudPrefix = "Baud.";

// The port of a key with that prefix ("Programmer./dev/ttyUSB0"), without regard to the
// prefix's case; nothing for another key, or one that names no port.
std::optional<std::string> PortOfKey(const std::string& key, const char* prefix)
{
    const std::string_view head(prefix);
    if (key.size() <= head.size() || !SameIgnoringAsciiCase(std::string_view(key).substr(0, head.size()), head))
        return std::nullopt;
    return key.substr(head.size());
}

// A byte in hexadecimal: "E2", "0xE2" or "$E2".
std::optional<std::uint8_t> HexByte(const std::string& text)
{
    const std::string digits = text.starts_with("0x") || text.starts_with("0X") ? text.substr(2)
                               : text.starts_with("$")                            ? text.substr(1)
                                                                                  : text;
    if (digits.empty() || digits.size() > 2 || HexDigitValue(digits[0]) < 0 ||
        (digits.size() == 2 && HexDigitValue(digits[1]) < 0))
        return std::nullopt;
    int value = 0;
    for (const char c : digits)
        value = value * 16 + HexDigitValue(c);
    return static_cast<std::uint8_t>(value);
}

std::string Slot(const std::string& section, const std::string& key)
{
    return LowerAsciiText(section) + "/" + LowerAsciiText(key);
}

bool Same(const std::string& a, const char* b) { return SameIgnoringAsciiCase(a, b); }

// The first control character of the file's text where no text may hold one: every byte below
// a blank but the tab (which separates fuse bits) and the line ends, and DEL. A path cut at a
// NUL byte would name another file than the one written; the line and the byte go into the
// message, never the character itself.
std::optional<ProductionProblem> ControlCharacterProblem(const std::filesystem::path& file, const std::string& text)
{
    int line = 1;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            ++line;
            continue;
        }
        if ((byte >= 0x20 && byte != 0x7F) || c == '\t' || c == '\r')
            continue;
        char shown[8];
        std::snprintf(shown, sizeof shown, "0x%02X", byte);
        return ProductionProblem{JobControlCharacterMessage, file.string() + ": " + std::to_string(line), nullptr, shown};
    }
    return std::nullopt;
}


enum class NumberRead { Ok, NotNumber, TooLarge };

// Decimal digits, or hexadecimal ones after "0x", "0X" or "$"; nothing else.
NumberRead ReadNumber(const std::string& text, std::uint64_t& number)
{
    std::size_t at = 0;
    unsigned base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        at = 2;
        base = 16;
    } else if (text.starts_with("$")) {
        at = 1;
        base = 16;
    }
    if (at == text.size())
        return NumberRead::NotNumber;
    number = 0;
    bool tooLarge = false;
    for (; at < text.size(); ++at) {
        const int digit = HexDigitValue(text[at]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            return NumberRead::NotNumber;
        if (number > (~std::uint64_t{0} - static_cast<unsigned>(digit)) / base)
            tooLarge = true;
        number = number * base + static_cast<unsigned>(digit);
    }
    return tooLarge ? NumberRead::TooLarge : NumberRead::Ok;
}

// The reading of one file's entries, stopping at the first problem.
class JobReader {
public:
    explicit JobReader(JobFileSettings& settings) : Settings(settings) {}

    std::optional<ProductionProblem> Problem;

    // The value given, or nothing (also for an empty one).
    std::optional<std::string> Text(const char* section, const char* key) const
    {
        const auto found = Settings.Values.find(Slot(section, key));
        if (found == Settings.Values.end() || found->second.empty())
            return std::nullopt;
        return found->second;
    }

    std::optional<std::string> Required(const char* section, const char* key)
    {
        std::optional<std::string> text = Text(section, key);
        if (!text)
            Fail(JobMissingKeyMessage, section, key);
        return text;
    }

    void Fail(const char* message, const char* section, const char* key, std::string detail = "")
    {
        if (!Problem)
            Problem = ProductionProblem{message, Settings.Entry(section, key), nullptr, std::move(detail)};
    }

    void Flag(const char* section, const char* key, bool& flag)
    {
        const std::optional<std::string> text = Text(section, key);
        if (!text)
            return;
        if (Same(*text, "yes") || Same(*text, "true") || Same(*text, "on") || *text == "1")
            flag = true;
        else if (Same(*text, "no") || Same(*text, "false") || Same(*text, "off") || *text == "0")
            flag = false;
        else
            Fail(JobNotYesNoMessage, section, key);
    }

    std::optional<std::uint64_t> Number(const char* section, const char* key, std::uint64_t largest)
    {
        const std::optional<std::string> text = Text(section, key);
        if (!text)
            return std::nullopt;
        std::uint64_t number = 0;
        switch (ReadNumber(*text, number)) {
        case NumberRead::NotNumber: Fail(JobNotNumberMessage, section, key); return std::nullopt;
        case NumberRead::TooLarge: break;
        case NumberRead::Ok:
            if (number <= largest)
                return number;
            break;
        }
        Fail(JobNumberTooLargeMessage, section, key, "<= " + std::to_string(largest));
        return std::nullopt;
    }

    std::filesystem::path Path(const char* section, const char* key) const
    {
        const std::optional<std::string> text = Text(section, key);
        if (!text)
            return {};
        const std::filesystem::path path(*text);
        return path.is_absolute() ? path : Settings.File.parent_path() / path;
    }

private:
    JobFileSettings& Settings;
};

// The job's programmer for every port and for ports of their own.
void ReadProgrammer(JobReader& reader, JobFileSettings& settings, const std::vector<std::string>& portKeys)
{
    const auto kindOf = [&](const char* key) -> std::optional<ProgrammerKind> {
        const std::optional<std::string> text = reader.Text(JobSection, key);
        if (!text)
            return std::nullopt;
        const std::optional<ProgrammerKind> kind = ProgrammerKindNamed(*text);
        if (!kind)
            reader.Fail(JobNotProgrammerMessage, JobSection, key);
        return kind;
    };
    const auto baudOf = [&](const char* key) -> std::optional<int> {
        const std::optional<std::string> text = reader.Text(JobSection, key);
        if (!text)
            return std::nullopt;
        const bool digits = text->size() <= 7 && text->find_first_not_of("0123456789") == std::string::npos;
        const int baud = digits ? std::stoi(*text) : 0;
        if (baud < SlowestProgrammerBaud || baud > FastestProgrammerBaud) {
            reader.Fail(JobNotBaudMessage, JobSection, key);
            return std::nullopt;
        }
        return baud;
    };
    settings.Programmer.Kind = kindOf("Programmer");
    settings.Programmer.Baud = baudOf("Baud");
    for (const std::string& key : portKeys) {
        const std::optional<std::string> kindPort = PortOfKey(key, PortProgrammerPrefix);
        const std::string port = kindPort ? *kindPort : *PortOfKey(key, PortBaudPrefix);
        JobPortProgrammer* entry = nullptr;
        for (JobPortProgrammer& known : settings.Programmer.Ports)
            if (SameIgnoringAsciiCase(known.Port, port))
                entry = &known;
        if (!entry)
            entry = &settings.Programmer.Ports.emplace_back(JobPortProgrammer{port, {}, {}});
        if (kindPort)
            entry->Kind = kindOf(key.c_str());
        else
            entry->Baud = baudOf(key.c_str());
    }
}

void ReadFuses(JobReader& reader, JobFileSettings& settings, const std::vector<std::string>& namedFuses)
{
    for (std::size_t fuse = 0; fuse < settings.FuseValues.size(); ++fuse) {
        const std::optional<std::string> text = reader.Text(FusesSection, FuseKeyNames[fuse]);
        if (!text)
            continue;
        const std::optional<std::uint8_t> value = HexByte(*text);
        if (!value) {
            reader.Fail(JobNotFuseValueMessage, FusesSection, FuseKeyNames[fuse]);
            return;
        }
        settings.FuseValues[fuse] = *value;
    }
    for (const std::string& name : namedFuses) {
        const std::optional<std::string> text = reader.Text(FusesSection, name.c_str());
        if (!text)
            continue;
        const std::optional<std::uint8_t> value = HexByte(*text);
        if (!value) {
            reader.Fail(JobNotFuseValueMessage, FusesSection, name.c_str());
            return;
        }
        settings.NamedFuses.emplace_back(name, *value);
    }
    const std::optional<std::string> bits = reader.Text(FusesSection, "Bits");
    if (!bits)
        return;
    std::string token;
    auto take = [&] {
        if (token.empty())
            return;
        if ((token[0] != '+' && token[0] != '-') || !ValidBitName(std::string_view(token).substr(1)))
            reader.Fail(JobNotFuseBitMessage, FusesSection, "Bits", token);
        settings.FuseBits.push_back(token);
        token.clear();
    };
    for (const char c : *bits + " ") {
        if (c == ' ' || c == '\t' || c == ',')
            take();
        else
            token += c;
    }
}

void ReadSerialNumber(JobReader& reader, JobFileSettings& settings)
{
    JobSerialSettings serial;
    const char* section = SerialNumberSection;
    const std::optional<std::string> memory = reader.Required(section, "Memory");
    if (memory) {
        if (Same(*memory, "EEPROM"))
            serial.Place.Memory = SerialMemory::Eeprom;
        else if (Same(*memory, "Code"))
            serial.Place.Memory = SerialMemory::Code;
        else if (Same(*memory, "UserRow"))
            serial.Place.Memory = SerialMemory::UserRow;
        else
            reader.Fail(JobNotMemoryMessage, section, "Memory");
    }
    const std::optional<std::string> form = reader.Required(section, "Form");
    if (form) {
        if (Same(*form, "little-endian"))
            serial.Place.Form = SerialForm::LittleEndian;
        else if (Same(*form, "big-endian"))
            serial.Place.Form = SerialForm::BigEndian;
        else if (Same(*form, "decimal"))
            serial.Place.Form = SerialForm::Decimal;
        else
            reader.Fail(JobNotFormMessage, section, "Form");
    }
    const char* required[] = {"Address", "Width", "First", "Last", "CounterFile"};
    for (const char* key : required)
        reader.Required(section, key);
    if (reader.Problem)
        return;

    const auto address = reader.Number(section, "Address", 0xFFFF'FFFFu);
    const auto width = reader.Number(section, "Width", 0xFFFF);
    const auto first = reader.Number(section, "First", MaxSerialNumber);
    const auto last = reader.Number(section, "Last", MaxSerialNumber);
    const auto step = reader.Number(section, "Step", MaxSerialNumber);
    serial.CounterFile = reader.Path(section, "CounterFile");
    reader.Flag(section, "OverlapImage", serial.MayOverlapImage);
    if (reader.Problem)
        return;
    serial.Place.Address = static_cast<std::uint32_t>(*address);
    serial.Place.Width = static_cast<int>(*width);
    serial.Range = {*first, step.value_or(1), *last};
    if (!SerialWidthAllowed(serial.Place.Form, serial.Place.Width))
        reader.Fail(JobSerialWidthMessage, section, "Width");
    else if (serial.Range.Step == 0)
        reader.Fail(JobSerialStepMessage, section, "Step");
    else if (serial.Range.Last < serial.Range.First)
        reader.Fail(JobSerialRangeEmptyMessage, section, "Last");
    else if (serial.Range.Last > LargestSerialNumber(serial.Place.Form, serial.Place.Width))
        reader.Fail(JobSerialLastTooWideMessage, section, "Last",
                    "<= " + std::to_string(LargestSerialNumber(serial.Place.Form, serial.Place.Width)));
    settings.SerialNumber = serial;
}

}  // namespace

std::string JobFileSettings::Entry(const std::string& section, const std::string& key) const
{
    std::string entry = "[" + section + "] " + key;
    if (const auto found = Values.find(Slot(section, key)); found != Values.end())
        entry += "=" + found->second;
    return entry;
}

JobFileRead ReadJobFile(const std::filesystem::path& file)
{
    JobFileRead result;
    FileReadResult read = ReadWholeFile(file);
    if (read.Problem != FileReadProblem::None) {
        result.Problem = {JobFileUnreadableMessage, file.string(), FileReadProblemText(read.Problem),
                          read.Error != 0 ? std::strerror(read.Error) : ""};
        return result;
    }
    if (std::optional<ProductionProblem> problem = ControlCharacterProblem(file, read.Bytes)) {
        result.Problem = std::move(*problem);
        return result;
    }
    const IniFile ini = IniFile::FromText(std::move(read.Bytes));
    if (const std::vector<std::string> unread = ini.ReadUnreadLines(); !unread.empty()) {
        result.Problem = {JobLineNotReadMessage, file.string() + ": " + unread.front(), nullptr, ""};
        return result;
    }

    JobFileSettings settings;
    settings.File = file;
    bool serialSection = false;
    // Keys named by what they are about: a port's own programmer, a fuse by its name.
    std::vector<std::string> portKeys;
    std::vector<std::string> namedFuses;
    for (const std::string& section : ini.ReadSections()) {
        serialSection = serialSection || Same(section, SerialNumberSection);
        const bool known = Same(section, JobSection) || Same(section, FusesSection) || Same(section, SerialNumberSection);
        if (!known) {
            result.Problem = {JobUnknownSectionMessage, "[" + section + "]", nullptr, ""};
            return result;
        }
        for (const auto& [key, value] : ini.ReadSectionValues(section)) {
            const KnownKey* match = nullptr;
            for (const KnownKey& candidate : KnownKeys)
                if (Same(section, candidate.Section) && Same(key, candidate.Key))
                    match = &candidate;
            // A port's own programmer, or a fuse by its name, is kept as the file spells it.
            const bool portKey = Same(section, JobSection) &&
                                 (PortOfKey(key, PortProgrammerPrefix) || PortOfKey(key, PortBaudPrefix));
            const bool namedFuse = !match && Same(section, FusesSection);
            if (!match && !portKey && !namedFuse) {
                result.Problem = {JobUnknownKeyMessage, "[" + section + "] " + key + "=" + value, nullptr, ""};
                return result;
            }
            const std::string sectionName = match ? match->Section : portKey ? JobSection : FusesSection;
            const std::string keyName = match ? match->Key : key;
            if (!settings.Values.emplace(Slot(sectionName, keyName), value).second) {
                result.Problem = {JobKeyTwiceMessage, "[" + sectionName + "] " + keyName, nullptr, ""};
                return result;
            }
            if (portKey)
                portKeys.push_back(key);
            else if (namedFuse)
                namedFuses.push_back(key);
        }
    }

    JobReader reader(settings);
    if (const std::optional<std::string> device = reader.Required(JobSection, "Device"))
        settings.Device = *device;
    reader.Required(JobSection, "LogFile");
    settings.LogFile = reader.Path(JobSection, "LogFile");
    settings.CodeFile = reader.Path(JobSection, "CodeFile");
    settings.EepromFile = reader.Path(JobSection, "EepromFile");
    reader.Flag(JobSection, "Erase", settings.Erase);
    reader.Flag(JobSection, "BlankCheck", settings.BlankCheck);
    reader.Flag(JobSection, "Verify", settings.Verify);
    if (const std::optional<std::string> level = reader.Text(JobSection, "LockLevel")) {
        if (*level == "0" || *level == "1" || *level == "2")
            settings.LockLevel = (*level)[0] - '0';
        else
            reader.Fail(JobNotLockLevelMessage, JobSection, "LockLevel");
    }
    if (!reader.Problem)
        ReadProgrammer(reader, settings, portKeys);
    if (!reader.Problem)
        ReadFuses(reader, settings, namedFuses);
    if (!reader.Problem && serialSection)
        ReadSerialNumber(reader, settings);
    if (reader.Problem) {
        result.Problem = *reader.Problem;
        return result;
    }
    result.Settings = std::move(settings);
    return result;
}
