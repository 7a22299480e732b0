#pragma once
// The filters of the File menu's dialogs, in "description|patterns" pairs (the language file
// translates each whole filter). Files are read by what they hold, so the open dialogs show
// every kind they take first; a saved file takes the format its name says, and no ELF file is
// written (a chip's memory read back is no linked program). Every dialog ends with all files, for
// an image whose name says nothing of its kind (a ".ihx", a name without an extension).
inline constexpr const char* OpenCodeFilter =
    "Program Files(*.hex;*.elf;*.srec;*.s19;*.s28;*.s37;*.bin)|*.hex;*.elf;*.srec;*.s19;*.s28;*.s37;*.bin|"
    "Intel Hex File(*.hex)|*.hex|ELF Program(*.elf)|*.elf|S-Record File(*.srec;*.s19;*.s28;*.s37)|"
    "*.srec;*.s19;*.s28;*.s37|Binary File(*.bin)|*.bin|All files|*";
inline constexpr const char* OpenEepromFilter =
    "EEPROM Files(*.eep;*.hex;*.elf;*.srec;*.s19;*.bin)|*.eep;*.hex;*.elf;*.srec;*.s19;*.bin|"
    "EEPROM Data(*.eep)|*.eep|Intel Hex File(*.hex)|*.hex|ELF Program(*.elf)|*.elf|"
    "S-Record File(*.srec;*.s19)|*.srec;*.s19|Binary File(*.bin)|*.bin|All files|*";
inline constexpr const char* SaveCodeFilter =
    "Intel Hex File(*.hex)|*.hex|S-Record File(*.srec;*.s19;*.s28;*.s37)|*.srec;*.s19;*.s28;*.s37|"
    "Binary File(*.bin)|*.bin|All files|*";
inline constexpr const char* SaveEepromFilter =
    "EEPROM Data(*.eep)|*.eep|Intel Hex File(*.hex)|*.hex|S-Record File(*.srec;*.s19)|*.srec;*.s19|"
    "Binary File(*.bin)|*.bin|All files|*";
// File > Open Device File.
inline constexpr const char* DeviceFileFilter = "Device File(*.ini)|*.ini|All files|*";
