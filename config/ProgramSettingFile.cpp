#include "config/ProgramSettingFile.h"

#include <string>
#include <string_view>

#include "chip/ChipClockSetting.h"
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
// After the design's keys, so that the section keeps their order.
constexpr BoolKey FastTransfersKey{"FastTransfers", &Snapshot::FastTransfers};

void LoadBool(const IniFile& ini, const BoolKey& key, Snapshot& options)
{
    bool& field = options.*key.Field;
    field = ini.ReadInteger(ProgramSettingSection, key.Key, field ? 1 : 0) != 0;
}

void SaveBool(IniFile& ini, const BoolKey& key, const Snapshot& options)
{
    ini.WriteString(ProgramSettingSection, key.Key, options.*key.Field ? "1" : "0");
}

}  // namespace

void LoadProgramSetting(const IniFile& ini, Snapshot& options)
{
    for (const BoolKey& key : BoolKeys)
        LoadBool(ini, key, options);
    const int level = ini.ReadInteger(ProgramSettingSection, ProtectLevelKey, options.ProtectLevel);
    options.ProtectLevel = (level >= 0 && level < ProtectLevelCount) ? level : -1;
    LoadBool(ini, FastTransfersKey, options);
    options.ChipClockKHz = LoadChipClockKHz(ini, options.ChipClockKHz);
}

void SaveProgramSetting(IniFile& ini, const Snapshot& options)
{
    for (const BoolKey& key : BoolKeys)
        SaveBool(ini, key, options);
    ini.WriteString(ProgramSettingSection, ProtectLevelKey, std::to_string(options.ProtectLevel));
    SaveBool(ini, FastTransfersKey, options);
    // The section is the one pelorix-cli reads the chip clock from.
    static_assert(std::string_view(ChipClockSection) == std::string_view(ProgramSettingSection));
    ini.WriteString(ProgramSettingSection, ChipClockKey, std::to_string(options.ChipClockKHz));
}
