#pragma once
// The persisted options of the configuration dialog in the section "ProgramSetting" of the
// settings file: the nine of the design, then FastTransfers and ChipClockKHz. Kept apart from the
// widgets so the value forms can be read at a glance.
#include "config/Config.h"

class IniFile;

inline constexpr const char* ProgramSettingSection = "ProgramSetting";
// cbProtect has exactly three levels; a stored level outside them means "no selection" (-1).
inline constexpr int ProtectLevelCount = 3;

// Reads the keys in file order into options. A key that is absent or not an integer keeps
// the value options already holds; any non-zero integer turns a check box on.
void LoadProgramSetting(const IniFile& ini, TConfigForm::TOptionSnapshot& options);
// The chip clock keeps its value when the stored one is outside the clocks the dialog accepts.
// Writes the keys in file order: "1"/"0", the level as a decimal ("-1" for none), the chip
// clock in kHz.
// Throws IniWriteError when the file cannot be written; keys written before the failure stay.
void SaveProgramSetting(IniFile& ini, const TConfigForm::TOptionSnapshot& options);
