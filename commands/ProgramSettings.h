#pragma once
#include "chip/ChipClock.h"

// The options of the configuration dialog, read from its controls at the moment they are used.
struct ProgramSettings {
    bool SigCheckOnRead = true;    // chSigRead
    bool SigCheckOnVerify = true;  // chSigVerify
    bool Signature = true;         // chSignature
    bool ChipErase = true;         // chChipErase
    bool BankCheck = true;         // chBankCheck (blank check after erase)
    bool WriteProg = true;         // chWriteProg
    bool WriteData = true;         // chWriteData
    bool WriteFuse = true;         // chWriteFuse
    bool Verify = true;            // chVerify
    bool Protect = false;          // chProtect
    int ProtectLevel = 0;          // selected index of cbProtect, -1 for none
    // Read and Verify cover the EEPROM too. The window always has them do so; the command line
    // leaves a chip's EEPROM alone when it is given no EEPROM file.
    bool ReadVerifyEeprom = true;
    // Fast transfers: the same bytes with fewer line operations and waits (see TransferPolicy).
    // Off in the window unless the user turns it on; the command line turns it on.
    bool FastTransfers = false;
    // The clock the chip runs on, in kHz: an FTDI adapter keeps SCK slow enough for it.
    int ChipClockKHz = FactoryChipClockKHz;
};
