#include "platform/IniFile.h"

#include "platform/NumberText.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace {

// One physical line of the file, its line end kept apart so that a rewrite can give every
// untouched line back byte for byte.
struct RawLine {
    std::string Text;
    std::string Ending; // "\n", "\r\n" or "" (last line without a line end)
};

enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string Name;  // section name or key, trimmed
    std::string Value; // entry value, trimmed and unquoted
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

ParsedLine Parse(std::string_view text)
{
    ParsedLine result;
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    if (start == text.size() || text[start] == ';')
        return result; // blank line or comment
    if (text[start] == '[') {
        const std::size_t close = text.find(']', start + 1);
        // Text after the closing bracket is ignored; a line without one still opens a section
        // named by the rest of the line, as the profile functions read it.
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        result.Kind = LineKind::Section;
        result.Name = Trim(text.substr(start + 1, end - start - 1));
        return result;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return result;
    result.Name = Trim(text.substr(0, equals));
    if (result.Name.empty())
        return result;
    result.Kind = LineKind::Entry;
    result.Value = Trim(text.substr(equals + 1));
    if (result.Value.size() >= 2) {
        const char first = result.Value.front();
        if ((first == '"' || first == '\'') && result.Value.back() == first)
            result.Value = result.Value.substr(1, result.Value.size() - 2);
    }
    return result;
}

// The file's bytes; nullopt when it cannot be read. A missing file is an empty one.
std::optional<std::string> ReadBytes(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return error ? std::nullopt : std::optional<std::string>(std::string());
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::vector<RawLine> SplitLines(std::string_view bytes)
{
    std::vector<RawLine> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t newline = bytes.find('\n', pos);
        if (newline == std::string_view::npos) {
            lines.push_back({std::string(bytes.substr(pos)), ""});
            break;
        }
        std::size_t textEnd = newline;
        if (textEnd > pos && bytes[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back({std::string(bytes.substr(pos, textEnd - pos)),
                         std::string(bytes.substr(textEnd, newline + 1 - textEnd))});
        pos = newline + 1;
    }
    return lines;
}

struct Document {
    std::string Bom;
    std::vector<RawLine> Lines;
    std::vector<ParsedLine> Parsed;
};

Document ParseDocument(std::string_view bytes)
{
    Document doc;
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) {
        doc.Bom = std::string(Utf8Bom);
        bytes.remove_prefix(Utf8Bom.size());
    }
    doc.Lines = SplitLines(bytes);
    doc.Parsed.reserve(doc.Lines.size());
    for (const RawLine& line : doc.Lines)
        doc.Parsed.push_back(Parse(line.Text));
    return doc;
}

Document Load(const std::filesystem::path& path)
{
    const std::optional<std::string> bytes = ReadBytes(path);
    return bytes ? ParseDocument(*bytes) : Document{};
}

// Line range [Begin, End) of the first section of that name: Begin is the header line.
struct SectionRange {
    std::size_t Begin;
    std::size_t End;
};

std::optional<SectionRange> FindSection(const Document& doc, std::string_view section)
{
    for (std::size_t i = 0; i < doc.Parsed.size(); ++i) {
        if (doc.Parsed[i].Kind != LineKind::Section || !SameName(doc.Parsed[i].Name, section))
            continue;
        std::size_t end = i + 1;
        while (end < doc.Parsed.size() && doc.Parsed[end].Kind != LineKind::Section)
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const Document& doc, const SectionRange& range, std::string_view key)
{
    for (std::size_t i = range.Begin + 1; i < range.End; ++i)
        if (doc.Parsed[i].Kind == LineKind::Entry && SameName(doc.Parsed[i].Name, key))
            return i;
    return std::nullopt;
}

bool HasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

} // namespace

IniFile::IniFile(std::filesystem::path path) : FilePath(std::move(path)) {}

std::vector<std::string> IniFile::ReadSections() const
{
    const Document doc = Load(FilePath);
    std::vector<std::string> names;
    for (const ParsedLine& line : doc.Parsed) {
        if (line.Kind != LineKind::Section)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || SameName(name, line.Name);
        if (!seen)
            names.push_back(line.Name);
    }
    return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    const Document doc = Load(FilePath);
    std::vector<std::string> keys;
    if (const auto range = FindSection(doc, section))
        for (std::size_t i = range->Begin + 1; i < range->End; ++i)
            if (doc.Parsed[i].Kind == LineKind::Entry)
                keys.push_back(doc.Parsed[i].Name);
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(const std::string& section) const
{
    const Document doc = Load(FilePath);
    std::vector<std::pair<std::string, std::string>> entries;
    const auto range = FindSection(doc, section);
    if (!range)
        return entries;
    for (std::size_t i = range->Begin + 1; i < range->End; ++i) {
        if (doc.Parsed[i].Kind != LineKind::Entry)
            continue;
        // A key that occurs twice reads with the value of its first occurrence, like every
        // other read of that key.
        const std::size_t first = *FindKey(doc, *range, doc.Parsed[i].Name);
        entries.emplace_back(doc.Parsed[i].Name, doc.Parsed[first].Value);
    }
    return entries;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    const Document doc = Load(FilePath);
    const auto range = FindSection(doc, section);
    if (!range)
        return defaultValue;
    const auto line = FindKey(doc, *range, key);
    return line ? doc.Parsed[*line].Value : defaultValue;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return defaultValue;
    // Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$". StrToIntDef also
    // takes a bare "x" prefix and leading blanks; neither survives here (blanks are trimmed,
    // and "x..." is refused below) so that only the documented forms count.
    const std::size_t body = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (body < text.size() && (text[body] == 'x' || text[body] == 'X'))
        return defaultValue;
    // Two probes with different defaults tell a real value from the default.
    const std::int32_t a = StrToIntDef(text, 0);
    const std::int32_t b = StrToIntDef(text, 1);
    return a == b ? a : defaultValue;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // Such names or values would change the file's structure rather than hold one entry.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)
        || section.find(']') != std::string::npos || key.find('=') != std::string::npos)
        throw IniWriteError("cannot write this entry to " + FilePath.string());

    const std::optional<std::string> bytes = ReadBytes(FilePath);
    if (!bytes) // rewriting a file we cannot read would lose its contents
        throw IniWriteError("cannot read " + FilePath.string());
    Document doc = ParseDocument(*bytes);

    // New lines follow the file's own style; a new file gets the native LF.
    std::string eol = "\n";
    for (const RawLine& line : doc.Lines)
        if (!line.Ending.empty()) {
            eol = line.Ending;
            break;
        }

    const auto range = FindSection(doc, section);
    if (range) {
        if (const auto found = FindKey(doc, *range, key)) {
            std::string& text = doc.Lines[*found].Text;
            text = text.substr(0, text.find('=') + 1) + value;
        } else {
            // After the section's last non-blank line, so trailing blank lines stay as the
            // separator before the next section.
            std::size_t at = range->End;
            while (at > range->Begin + 1 && Trim(doc.Lines[at - 1].Text).empty())
                --at;
            if (doc.Lines[at - 1].Ending.empty())
                doc.Lines[at - 1].Ending = eol;
            doc.Lines.insert(doc.Lines.begin() + static_cast<std::ptrdiff_t>(at), RawLine{key + "=" + value, eol});
        }
    } else {
        if (!doc.Lines.empty() && doc.Lines.back().Ending.empty())
            doc.Lines.back().Ending = eol;
        doc.Lines.push_back({"[" + section + "]", eol});
        doc.Lines.push_back({key + "=" + value, eol});
    }

    std::string out = doc.Bom;
    for (const RawLine& line : doc.Lines)
        out += line.Text + line.Ending;

    std::ofstream file(FilePath, std::ios::binary | std::ios::trunc);
    if (!file)
        throw IniWriteError("cannot open " + FilePath.string() + " for writing");
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file)
        throw IniWriteError("cannot write " + FilePath.string());
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}
