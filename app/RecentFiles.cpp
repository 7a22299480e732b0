#include "app/RecentFiles.h"

#include <algorithm>

#include "platform/IniFile.h"

namespace {

constexpr const char* Section = "RecentFiles";
constexpr const char* CodeKind = "Code:";
constexpr const char* EepromKind = "EEPROM:";

std::string Key(std::size_t index) { return "File" + std::to_string(index + 1); }

}  // namespace

void RecentFiles::Add(const RecentFile& file) {
    Remove(file);
    List.insert(List.begin(), file);
    if (List.size() > MaxFiles) List.resize(MaxFiles);
}

void RecentFiles::Remove(const RecentFile& file) { List.erase(std::remove(List.begin(), List.end(), file), List.end()); }

void RecentFiles::Load(const IniFile& settings) {
    List.clear();
    for (std::size_t i = 0; i < MaxFiles; ++i) {
        const std::string value = settings.ReadString(Section, Key(i), "");
        for (const auto& [kind, eeprom] : {std::pair{CodeKind, false}, std::pair{EepromKind, true}}) {
            const std::string prefix(kind);
            if (value.size() > prefix.size() && value.compare(0, prefix.size(), prefix) == 0) {
                List.push_back({value.substr(prefix.size()), eeprom});
                break;
            }
        }
    }
}

void RecentFiles::Save(IniFile& settings) const {
    for (std::size_t i = 0; i < MaxFiles; ++i) {
        std::string value;
        if (i < List.size()) value = std::string(List[i].Eeprom ? EepromKind : CodeKind) + List[i].Path;
        settings.WriteString(Section, Key(i), value);
    }
}
