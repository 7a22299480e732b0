#pragma once
// Language selection and text lookup. The language file is chosen through language.ini
// ("Setting", "LangFile", default "auto") and read in full into a table; Translate answers
// from the table and records every miss in the language file, so running the program fills
// the file with every text it shows, ready for a translator.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lang/FormComponents.h"
#include "platform/FileRead.h"

// Windows language identifier of Japanese (Japan); every other identifier means English.
constexpr std::uint16_t LangIdJapaneseJapan = 0x0411;

class CMultiLang {
public:
    // Chooses and reads the language file for the executable at exePath, with userLangId the
    // user's default language identifier. language.ini and the language files written lie in
    // exePath's folder; a language file missing there is read from shippedFolder when it lies
    // there (an installed program's share/pelorix), which is then never written to.
    CMultiLang(const std::filesystem::path& exePath, std::uint16_t userLangId,
               std::filesystem::path shippedFolder = {});
    virtual ~CMultiLang();

    // A "LangFile" value that is absolute or holds a slash, a backslash or ".." counts as "auto": the
    // language file always lies in exePath's folder (or is the shipped copy of that name). The
    // value is lower-cased, every letter.
    void LoadLanguage(const std::filesystem::path& exePath);

    // The replacement for text in section, or text itself; a miss is appended to the table and
    // written to the language file (errors ignored). An empty text is returned at once.
    std::string Translate(const std::string& text, const std::string& section);

    // Asked while a miss waits for the language file's lock that another program holds: true
    // ends the wait, and the miss is not written.
    void SetLockGiveUp(std::function<bool()> giveUp) { LockGiveUp = std::move(giveUp); }

    static std::string EscapeKey(const std::string& text);
    static std::string UnescapeKey(const std::string& text);

    // Puts the language file's texts and fonts on a form (captions, hints, items, panel texts,
    // filters, fonts), recording every miss.
    void ApplyToForm(FormComponents& form);
    void ApplyFont(FontSpec& font, const std::string& name, const std::string& scope);
    static void SetFontFromSpec(FontSpec& font, const std::string& description);

    // The table: first entry whose key matches without regard to case, or nullptr. Texts are
    // UTF-8; only the ASCII letters are folded, byte by byte, so other letters must match as
    // they stand.
    const std::string* FindEntry(const std::string& tableKey) const;
    void AppendEntry(const std::string& tableKey, const std::string& value);

    std::filesystem::path LangFilePath;
    // Set when the language file is refused: a folder, a device, a file of more than 16 MiB
    // (FileReadProblemText names the cause). Not for a missing file, which is normal.
    FileReadProblem LangFileProblem = FileReadProblem::None;
    std::vector<std::string> KeyList;
    std::vector<std::string> ValueList;

private:
    std::uint16_t UserLangId;
    std::filesystem::path ShippedFolder;
    // False while the language file is the shipped copy: the installed files stay as packaged.
    bool WritesMisses = true;
    void ReadShippedCopyWhenMissing();
    std::function<bool()> LockGiveUp;
};
