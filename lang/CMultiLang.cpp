#include "lang/CMultiLang.h"

#include <exception>
#include <system_error>
#include <utility>

#include "lang/LowerCase.h"
#include "platform/AsciiCase.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* SelectionFileName = "language.ini";
constexpr const char* SelectionSection = "Setting";
constexpr const char* SelectionKey = "LangFile";
constexpr const char* AutoChoice = "auto";
constexpr const char* JapaneseFileName = "language.jpn";
constexpr const char* EnglishFileName = "language.enu";
constexpr const char* FontSection = "Font";
constexpr const char* FontNameSeparator = "::";

// language.ini may only pick a file beside the executable: otherwise an edited selection
// file could make every miss append to any file the user can write.
bool IsUnsafeFileName(const std::string& value) {
    return value.find('/') != std::string::npos || value.find('\\') != std::string::npos ||
           value.find("..") != std::string::npos || std::filesystem::path(value).is_absolute();
}

// Writes one entry of the language file. The language file is a convenience: a write that
// fails (read-only directory, a path naming a directory, a full disk) must never disturb the
// caller, so every error is dropped here; the file that was there stays whole.
// Other programs (a second window, pelorix-cli runs) may add to the same file at the same
// time: the lock keeps the read, change and write back of each entry apart, so none loses
// another's entries. Without the lock nothing is written.
void WriteEntryIgnoringErrors(const std::filesystem::path& file, const std::string& section,
                              const std::string& key, const std::string& value,
                              const std::function<bool()>& giveUp) {
    try {
        LockPatience patience;
        patience.GiveUp = giveUp;
        const FileLock lock(file, LockWait::Wait, patience);
        if (lock.Held()) IniFile(file).WriteString(section, key, value);
    } catch (const std::exception&) {
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string TrimBlanks(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A decimal integer with leading blanks and an optional sign, and nothing after the digits;
// anything else (no digits, trailing characters, out of range) reads as 0, as a font
// description that cannot be read must not stop the form from showing.
int WholeNumberOrZero(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) return 0;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return 0;
    return static_cast<int>(value);
}

}  // namespace

CMultiLang::CMultiLang(const std::filesystem::path& exePath, std::uint16_t userLangId,
                       std::filesystem::path shippedFolder)
    : UserLangId(userLangId), ShippedFolder(std::move(shippedFolder)) {
    LoadLanguage(exePath);
}

CMultiLang::~CMultiLang() = default;

void CMultiLang::LoadLanguage(const std::filesystem::path& exePath) {
    KeyList.clear();
    WritesMisses = true;
    ValueList.clear();

    const std::filesystem::path directory = exePath.parent_path();

    std::string choice = AutoChoice;
    try {
        choice = IniFile(directory / SelectionFileName).ReadString(SelectionSection, SelectionKey, AutoChoice);
    } catch (const std::exception&) {
        choice = AutoChoice;
    }
    choice = LowerCaseText(choice);
    if (IsUnsafeFileName(choice)) choice = AutoChoice;

    if (choice == AutoChoice)
        LangFilePath = directory / (UserLangId == LangIdJapaneseJapan ? JapaneseFileName : EnglishFileName);
    else
        // An empty choice names the directory itself (with its trailing separator): nothing
        // loads and every write fails quietly, so the program simply stays in English.
        LangFilePath = directory / choice;
    ReadShippedCopyWhenMissing();

    // A file named that cannot be a language file is refused (it reads as empty and is never
    // written); the front ends say why. Missing or unreadable, it stays English quietly.
    LangFileProblem = FileReadProblem::None;
    if (!choice.empty()) {
        const FileReadProblem problem = CheckFileReadable(LangFilePath).Problem;
        if (problem == FileReadProblem::Folder || problem == FileReadProblem::NotRegularFile ||
            problem == FileReadProblem::TooLarge)
            LangFileProblem = problem;
    }

    try {
        const IniFile file(LangFilePath);
        for (const std::string& section : file.ReadSections())
            for (const auto& [key, value] : file.ReadSectionValues(section))
                AppendEntry(UnescapeKey(section + ":" + key), value);
    } catch (const std::exception&) {
        // An unreadable language file leaves what was read so far; every other text stays English.
    }
}

void CMultiLang::ReadShippedCopyWhenMissing() {
    if (ShippedFolder.empty() || LangFilePath.filename().empty()) return;
    std::error_code error;
    if (std::filesystem::exists(LangFilePath, error)) return;
    const std::filesystem::path shipped = ShippedFolder / LangFilePath.filename();
    if (std::filesystem::exists(shipped, error)) {
        LangFilePath = shipped;
        WritesMisses = false;
    }
}

std::string CMultiLang::Translate(const std::string& text, const std::string& section) {
    if (text.empty()) return text;
    const std::string tableKey = section + ":" + text;
    if (const std::string* value = FindEntry(tableKey)) return *value;
    // The table entry comes first, so a text is written at most once per run even when the
    // write fails.
    AppendEntry(tableKey, text);
    if (WritesMisses) WriteEntryIgnoringErrors(LangFilePath, section, EscapeKey(text), text, LockGiveUp);
    return text;
}

std::string CMultiLang::EscapeKey(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '=')
            escaped += "\\q";
        else
            escaped += c;
    }
    return escaped;
}

// A backslash at the very end has no character to take; it is kept as a plain backslash, so
// a hand-edited key such as "C:\" still reads as it looks.
std::string CMultiLang::UnescapeKey(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
        } else if (i + 1 == text.size()) {
            plain += '\\';
        } else {
            ++i;
            plain += text[i] == 'q' ? '=' : text[i];
        }
    }
    return plain;
}

const std::string* CMultiLang::FindEntry(const std::string& tableKey) const {
    for (std::size_t i = 0; i < KeyList.size(); ++i)
        if (SameIgnoringAsciiCase(KeyList[i], tableKey)) return &ValueList[i];
    return nullptr;
}

void CMultiLang::AppendEntry(const std::string& tableKey, const std::string& value) {
    KeyList.push_back(tableKey);
    ValueList.push_back(value);
}

namespace {

// The section under which a kind's caption and list texts are looked up.
const char* SectionOf(ComponentKind kind) {
    switch (kind) {
    case ComponentKind::Label: return "Label";
    case ComponentKind::Panel: return "Panel";
    case ComponentKind::MenuItem: return "MenuItem";
    case ComponentKind::Button: return "Button";
    case ComponentKind::ToolButton: return "Button";
    case ComponentKind::ComboBox: return "ComboBox";
    case ComponentKind::ListBox: return "ListBox";
    case ComponentKind::StatusBar: return "StatusBar";
    case ComponentKind::GroupBox: return "GroupBox";
    case ComponentKind::RadioGroup: return "RadioGroup";
    case ComponentKind::RadioButton: return "RadioButton";
    case ComponentKind::CheckBox: return "CheckBox";
    case ComponentKind::FileDialog: return "Filter";
    case ComponentKind::Other: return "";
    }
    return "";
}

constexpr const char* HintSection = "Hint";
constexpr const char* FormSection = "Form";
constexpr const char* ControlFontScope = "Default";

}  // namespace

void CMultiLang::ApplyToForm(FormComponents& form) {
    form.SetCaption(Translate(form.Caption(), FormSection));

    // A form's own font is read or recorded whatever it inherits.
    const FontSpec formFont = form.Font();
    FontSpec newFormFont = formFont;
    ApplyFont(newFormFont, form.Name(), form.Name());
    if (newFormFont != formFont) form.SetFont(newFormFont);

    for (FormComponent* component : form.Components()) {
        const ComponentKind kind = component->Kind();
        const std::string section = SectionOf(kind);

        auto caption = [&] { component->SetCaption(Translate(component->Caption(), section)); };
        auto hint = [&] { component->SetHint(Translate(component->Hint(), HintSection)); };
        auto items = [&] {
            const int count = component->ItemCount();
            for (int i = 0; i < count; ++i) component->SetItem(i, Translate(component->Item(i), section));
        };
        // Only a control with a font of its own has a "Font" entry; the others follow their form.
        auto font = [&] {
            if (component->ParentFont()) return;
            const FontSpec before = component->Font();
            FontSpec after = before;
            ApplyFont(after, component->Name(), ControlFontScope);
            if (after != before) component->SetFont(after);
        };

        switch (kind) {
        case ComponentKind::Label:
        case ComponentKind::Panel:
        case ComponentKind::Button:
        case ComponentKind::GroupBox:
        case ComponentKind::RadioButton:
        case ComponentKind::CheckBox:
            caption();
            hint();
            font();
            break;
        case ComponentKind::MenuItem:
        case ComponentKind::ToolButton:
            caption();
            hint();
            break;
        case ComponentKind::ComboBox:
        case ComponentKind::ListBox:
            font();
            hint();
            items();
            break;
        case ComponentKind::StatusBar: {
            component->SetSimpleText(Translate(component->SimpleText(), section));
            font();
            hint();
            const int panels = component->PanelCount();
            for (int i = 0; i < panels; ++i)
                component->SetPanelText(i, Translate(component->PanelText(i), section));
            break;
        }
        case ComponentKind::RadioGroup:
            font();
            caption();
            hint();
            items();
            break;
        case ComponentKind::FileDialog:
            component->SetFilter(Translate(component->Filter(), section));
            break;
        case ComponentKind::Other:
            break;
        }
    }
}

void CMultiLang::ApplyFont(FontSpec& font, const std::string& name, const std::string& scope) {
    const std::string keyName = name + FontNameSeparator + scope;
    const std::string tableKey = std::string(FontSection) + ":" + keyName;
    if (const std::string* description = FindEntry(tableKey)) {
        SetFontFromSpec(font, *description);
        return;
    }
    // Record the design font so that a translator finds it beside the texts; the font itself
    // stays as it is. Font keys are component names and are written as they stand.
    const std::string description =
        font.Name + "," + std::to_string(font.Size) + "," + std::to_string(font.Charset & 0xFF);
    AppendEntry(tableKey, description);
    if (WritesMisses) WriteEntryIgnoringErrors(LangFilePath, FontSection, keyName, description, LockGiveUp);
}

void CMultiLang::SetFontFromSpec(FontSpec& font, const std::string& description) {
    const std::size_t firstComma = description.find(',');
    if (firstComma == std::string::npos) return;
    const std::size_t secondComma = description.find(',', firstComma + 1);
    if (secondComma == std::string::npos) return;

    const std::string face = description.substr(0, firstComma);
    const int size = WholeNumberOrZero(description.substr(firstComma + 1, secondComma - firstComma - 1));
    const int charset = WholeNumberOrZero(TrimBlanks(description.substr(secondComma + 1)));

    if (!face.empty()) font.Name = face;
    if (size != 0) font.Size = size;
    font.Charset = charset & 0xFF;
}
