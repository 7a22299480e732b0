#include "platform/IniFile.h"

#include "platform/AsciiCase.h"
#include "platform/FileRead.h"
#include "platform/FileReplacement.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

enum class LineKind { Other, Section, Entry };

// One physical line of the file. The views point into the document's bytes, so reading a file
// costs no allocation per line; the line end is kept apart so that a rewrite gives every
// untouched line back byte for byte.
struct Line {
    std::string_view Text;
    std::string_view Ending; // "\n", "\r\n" or "" (last line without a line end)
    LineKind Kind = LineKind::Other;
    std::string_view Name;  // section name or key, trimmed
    std::string_view Value; // entry value, trimmed and unquoted
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return SameIgnoringAsciiCase(a, b);
}

void Classify(Line& line)
{
    const std::string_view text = Trim(line.Text);
    if (text.empty() || text.front() == ';')
        return; // blank line or comment
    if (text.front() == '[') {
        // Text after the closing bracket is ignored; a line without one still opens a section
        // named by the rest of the line, as the profile functions read it.
        const std::size_t close = text.find(']');
        line.Kind = LineKind::Section;
        line.Name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return;
    line.Name = Trim(text.substr(0, equals));
    if (line.Name.empty())
        return;
    line.Kind = LineKind::Entry;
    line.Value = Trim(text.substr(equals + 1));
    if (line.Value.size() >= 2) {
        const char first = line.Value.front();
        if ((first == '"' || first == '\'') && line.Value.back() == first)
            line.Value = line.Value.substr(1, line.Value.size() - 2);
    }
}

// Names folded as SameName compares them, for sets of the names already met.
std::string FoldedName(std::string_view name)
{
    return LowerAsciiText(name);
}

// The file's bytes; nullopt when it cannot be read, or is not a file an ini file can be (a
// folder, a device, a file of more than 16 MiB). A missing file is an empty one.
std::optional<std::string> ReadBytes(const std::filesystem::path& path)
{
    FileReadResult read = ReadWholeFile(path);
    if (read.Problem == FileReadProblem::Missing)
        return std::string();
    if (read.Problem != FileReadProblem::None)
        return std::nullopt;
    return std::move(read.Bytes);
}

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

class Document {
public:
    explicit Document(std::string bytes) : Bytes(std::move(bytes))
    {
        std::string_view rest = Bytes;
        if (rest.substr(0, Utf8Bom.size()) == Utf8Bom) {
            Bom = rest.substr(0, Utf8Bom.size());
            rest.remove_prefix(Utf8Bom.size());
        }
        Lines.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
        while (!rest.empty()) {
            Line line;
            const std::size_t newline = rest.find('\n');
            if (newline == std::string_view::npos) {
                // A last line that ends in a lone CR (a CR LF file cut after its CR) ends there.
                const bool loneCr = rest.back() == '\r';
                line.Text = rest.substr(0, rest.size() - (loneCr ? 1 : 0));
                line.Ending = rest.substr(line.Text.size());
                rest = {};
            } else {
                std::size_t textEnd = newline;
                if (textEnd > 0 && rest[textEnd - 1] == '\r')
                    --textEnd;
                line.Text = rest.substr(0, textEnd);
                line.Ending = rest.substr(textEnd, newline + 1 - textEnd);
                rest.remove_prefix(newline + 1);
            }
            Classify(line);
            Lines.push_back(line);
        }
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    std::string Bytes; // owns what the views of Lines show
    std::string_view Bom;
    std::vector<Line> Lines;
};

// Line range [Begin, End) of the first section of that name: Begin is the header line.
struct SectionRange {
    std::size_t Begin;
    std::size_t End;
};

std::optional<SectionRange> FindSection(const Document& doc, std::string_view section)
{
    const std::vector<Line>& lines = doc.Lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind != LineKind::Section || !SameName(lines[i].Name, section))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].Kind != LineKind::Section)
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const Document& doc, const SectionRange& range, std::string_view key)
{
    for (std::size_t i = range.Begin + 1; i < range.End; ++i)
        if (doc.Lines[i].Kind == LineKind::Entry && SameName(doc.Lines[i].Name, key))
            return i;
    return std::nullopt;
}

// True for a line end that holds its LF; a last line may end in nothing or in a lone CR.
bool EndsLine(std::string_view ending)
{
    return !ending.empty() && ending.back() == '\n';
}

bool HasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

} // namespace

IniFile::IniFile(std::filesystem::path path) : FilePath(std::move(path)) {}

IniFile IniFile::FromText(std::string text)
{
    IniFile file{std::filesystem::path()};
    file.Text = std::make_shared<const std::string>(std::move(text));
    return file;
}

std::string IniFile::Contents() const
{
    if (Text)
        return *Text;
    std::optional<std::string> bytes = ReadBytes(FilePath);
    return bytes ? std::move(*bytes) : std::string();
}

std::vector<std::string> IniFile::ReadSections() const
{
    const Document doc(Contents());
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Line& line : doc.Lines)
        if (line.Kind == LineKind::Section && seen.insert(FoldedName(line.Name)).second)
            names.emplace_back(line.Name);
    return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    const Document doc(Contents());
    std::vector<std::string> keys;
    if (const auto range = FindSection(doc, section))
        for (std::size_t i = range->Begin + 1; i < range->End; ++i)
            if (doc.Lines[i].Kind == LineKind::Entry)
                keys.emplace_back(doc.Lines[i].Name);
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(const std::string& section) const
{
    const Document doc(Contents());
    std::vector<std::pair<std::string, std::string>> entries;
    const auto range = FindSection(doc, section);
    if (!range)
        return entries;
    // A key that occurs twice reads with the value of its first occurrence, like every other
    // read of that key.
    std::unordered_map<std::string, std::string_view> firstValues;
    for (std::size_t i = range->Begin + 1; i < range->End; ++i) {
        if (doc.Lines[i].Kind != LineKind::Entry)
            continue;
        const std::string_view value =
            firstValues.try_emplace(FoldedName(doc.Lines[i].Name), doc.Lines[i].Value).first->second;
        entries.emplace_back(doc.Lines[i].Name, value);
    }
    return entries;
}

std::vector<IniSection> IniFile::ReadAllSections() const
{
    const Document doc(Contents());
    std::vector<IniSection> sections;
    std::unordered_set<std::string> seen;
    // The first value of each key of the section being read, as ReadSectionValues gives it.
    std::unordered_map<std::string, std::string_view> firstValues;
    IniSection* current = nullptr;  // nullptr before the first section and in a repeated one
    for (const Line& line : doc.Lines) {
        if (line.Kind == LineKind::Section) {
            current = nullptr;
            firstValues.clear();
            if (seen.insert(FoldedName(line.Name)).second)
                current = &sections.emplace_back(IniSection{std::string(line.Name), {}});
            continue;
        }
        if (line.Kind != LineKind::Entry || !current)
            continue;
        const std::string_view value = firstValues.try_emplace(FoldedName(line.Name), line.Value).first->second;
        current->Entries.emplace_back(line.Name, value);
    }
    return sections;
}

std::vector<std::string> IniFile::ReadUnreadLines() const
{
    const Document doc(Contents());
    std::vector<std::string> unread;
    std::unordered_set<std::string> seen;
    bool inSection = false;
    for (const Line& line : doc.Lines) {
        const std::string_view text = Trim(line.Text);
        switch (line.Kind) {
        case LineKind::Section:
            inSection = true;
            if (!seen.insert(FoldedName(line.Name)).second)
                unread.emplace_back(text);
            break;
        case LineKind::Entry:
            if (!inSection)
                unread.emplace_back(text);
            break;
        case LineKind::Other:
            if (!text.empty() && text.front() != ';')
                unread.emplace_back(text);
            break;
        }
    }
    return unread;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    const Document doc(Contents());
    const auto range = FindSection(doc, section);
    if (!range)
        return defaultValue;
    const auto line = FindKey(doc, *range, key);
    return line ? std::string(doc.Lines[*line].Value) : defaultValue;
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

    if (Text)
        throw IniWriteError("a built-in file cannot be written");
    std::optional<std::string> bytes = ReadBytes(FilePath);
    if (!bytes) // rewriting a file we cannot read would lose its contents
        throw IniWriteError("cannot read " + FilePath.string());
    const Document doc(std::move(*bytes));

    // New lines follow the file's own style; a new file gets the native LF.
    std::string_view eol = "\n";
    for (const Line& line : doc.Lines)
        if (EndsLine(line.Ending)) {
            eol = line.Ending;
            break;
        }

    // The new file is the old lines with one line replaced, or one or two lines inserted.
    std::size_t insertAt = doc.Lines.size();
    std::optional<std::size_t> replace;
    std::string inserted;
    const std::string entry = key + "=" + value;
    const auto range = FindSection(doc, section);
    if (range) {
        replace = FindKey(doc, *range, key);
        if (!replace) {
            // After the section's last non-blank line, so trailing blank lines stay as the
            // separator before the next section.
            insertAt = range->End;
            while (insertAt > range->Begin + 1 && Trim(doc.Lines[insertAt - 1].Text).empty())
                --insertAt;
            inserted = entry + std::string(eol);
        }
    } else {
        inserted = "[" + section + "]" + std::string(eol) + entry + std::string(eol);
    }

    std::string out(doc.Bom);
    out.reserve(doc.Bytes.size() + inserted.size() + value.size());
    for (std::size_t i = 0; i <= doc.Lines.size(); ++i) {
        if (i == insertAt && !inserted.empty()) {
            if (i > 0 && !EndsLine(doc.Lines[i - 1].Ending))
                // The line before had no line end yet, or only the CR of one.
                out += doc.Lines[i - 1].Ending.empty() ? eol : std::string_view("\n");
            out += inserted;
        }
        if (i == doc.Lines.size())
            break;
        const Line& line = doc.Lines[i];
        if (replace && i == *replace)
            out.append(line.Text.substr(0, line.Text.find('=') + 1)).append(value);
        else
            out += line.Text;
        out += line.Ending;
    }

    // An entry that is already there costs nothing: settings are saved key by key at every exit.
    if (out == doc.Bytes)
        return;
    // Replaced whole, never rewritten in place: a full disk leaves the old file as it was.
    const FileReplaceResult written = ReplaceFileContents(FilePath, out);
    if (!written.Ok())
        throw IniWriteError("cannot write " + FilePath.string() + ": " + std::strerror(written.Error));
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}
