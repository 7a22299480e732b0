#pragma once
// Initialization files, read and written as the existing Device.ini, settings and language files
// that users keep expect:
// - "[name]" opens a section; "key=value" is an entry, split at the first "=";
// - section and key names match without regard to (ASCII) case; the first match wins;
// - blanks around keys and values are dropped; a value in a matching pair of single or
//   double quotes is read without them;
// - a write creates the file when missing, appends a missing section at the end of the file,
//   appends a missing key at the end of its section, replaces an existing key's value in
//   place, and keeps every other line as it was;
// - a missing or unreadable file reads as empty; so does one that cannot be an ini file (a
//   folder, a device, a pipe, a file of more than 16 MiB), which is never written either;
// - LF and CRLF both read, and a last line that ends in a lone CR ends there; text is UTF-8;
// - a write replaces the whole file through a temporary file beside it (platform/
//   FileReplacement.h), so a failed write leaves the old file whole.
// Every call opens the file, does its one job and closes it again.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One section with its entries, as ReadSectionValues gives them.
struct IniSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries;
};

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);
    // A file held in memory (a copy built into the program): read like any other, never
    // written (a write throws IniWriteError).
    static IniFile FromText(std::string text);

    const std::filesystem::path& Path() const { return FilePath; }

    // All section names, in file order (a name that occurs twice is listed once).
    std::vector<std::string> ReadSections() const;
    // The key names of a section, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // The entries of a section as (key, value) pairs, in file order.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;
    // Every section with its entries, in file order, as ReadSections and ReadSectionValues give
    // them, from one read of the file: a reader of every section (the device catalogue) then
    // costs one pass over the file, not one per section.
    std::vector<IniSection> ReadAllSections() const;
    // The lines no read of a key ever sees, trimmed, in file order: a section header whose name
    // came before (the reads take the first section of a name; the later one is named), an
    // entry before the first section, and a line that is neither a section header, an entry, a
    // comment nor blank. A file that must be read whole (a production job) refuses them.
    std::vector<std::string> ReadUnreadLines() const;
    // The value of a key, or defaultValue when the file, the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Integer in decimal with an optional sign, or hexadecimal after "0x", "0X" or "$";
    // defaultValue when missing or not an integer.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Throws IniWriteError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    // The bytes read: the text held, or the file's (empty when it cannot be read).
    std::string Contents() const;

    std::filesystem::path FilePath;
    std::shared_ptr<const std::string> Text;
};
