#pragma once
// The memories of a chip that a programmer reads and writes, by kind. Every chip has a code
// memory (flash); most an EEPROM; the chips programmed through UPDI a user row and a signature
// row too. A device record lists the ones its chip has (device/DeviceRecord.h).
enum class Memory {
    Code,          // the flash
    Data,          // the EEPROM
    UserRow,       // UPDI chips: a page of flash the chip erase leaves alone (unless locked)
    SignatureRow,  // UPDI chips: the factory's signature, serial number and calibration (read only)
};
