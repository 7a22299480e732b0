#include "config/ProgramSettingFile.h"

#include <string>

#include "platform/IniFile.h"

namespace {

using Snapshot = TConfigForm::TOptionSnapshot;

struct BoolKey {
    const char* Key;
    bool Snapshot::*Field;
};

// In the order of the file: the check boxes, then the level.
constexpr BoolKey BoolKeys[] = {
    {"SigCheckOnRead", &Snapshot::SigCheckOnRead},
    {"SigCheckOnVerify", &Snapshot::SigCheckOnVerify},
    {"Signature", &Snapshot::Signature},
    {"ChipErase", &Snapshot::ChipErase},
    {"WriteProg", &Snapshot::WriteProg},
    {"WriteData", &Snapshot::WriteData},
    {"Verify", &Snapshot::Verify},
    {"Protect", &Snapshot::Protect},
};
constexpr const char* ProtectLevelKey = "ProtectLevel";

}  // namespace

void LoadProgramSetting(const IniFile& ini, Snapshot& options)
{
    for (const BoolKey& key : BoolKeys) {
        bool& field = options.*key.Field;
        field = ini.ReadInteger(ProgramSettingSection, key.Key, field ? 1 : 0) != 0;
    }
    const int level = ini.ReadInteger(ProgramSettingSection, ProtectLevelKey, options.ProtectLevel);
    options.ProtectLevel = (level >= 0 && level < ProtectLevelCount) ? level : -1;
}

void SaveProgramSetting(IniFile& ini, const Snapshot& options)
{
    for (const BoolKey& key : BoolKeys)
        ini.WriteString(ProgramSettingSection, key.Key, options.*key.Field ? "1" : "0");
    ini.WriteString(ProgramSettingSection, ProtectLevelKey, std::to_string(options.ProtectLevel));
}
