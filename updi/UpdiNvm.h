#pragma once
// A chip's NVM controller as the UPDI reaches it, one class per controller generation (the
// version the System Information Block reports): how flash, EEPROM, the user row, fuses and the
// lock are written and the chip erased, with the controller's busy and error flags. Reads need
// no controller: they are plain loads of the data space.
//
// Every operation leaves the controller idle (no command selected) and ends in Done, or in
// ChipBusyTooLong (still busy at the bound of its wait), NvmFailed (its error flags set) or
// WriteFailed (the link failed: the link's Fault says how).
#include <cstdint>
#include <memory>

#include "chip/Outcome.h"
#include "device/DeviceRecord.h"

class UpdiLink;

class UpdiNvm {
public:
    virtual ~UpdiNvm() = default;

    virtual Outcome ChipErase() = 0;
    // One flash page at address (page-aligned, in the UPDI address space), page bytes;
    // erased: the page is known to be erased (after a chip erase). Pages written one after the
    // other continue the pointer without setting it again.
    virtual Outcome WriteFlashPage(std::uint32_t address, const std::uint8_t* data, bool erased) = 0;
    // Bytes of the EEPROM (or the user row on controllers where it is EEPROM-like): within one
    // EEPROM page where the controller has pages.
    virtual Outcome WriteEeprom(std::uint32_t address, const std::uint8_t* data, int count) = 0;
    // The whole user row: count bytes from its start, the rest left as the controller leaves it.
    virtual Outcome WriteUserRow(std::uint32_t address, const std::uint8_t* data, int count) = 0;
    virtual Outcome WriteFuse(std::uint32_t address, std::uint8_t value) = 0;
    // The lock byte or key, bytes in address order.
    virtual Outcome WriteLock(std::uint32_t address, const std::uint8_t* data, int count) = 0;
    // The end of a run of flash pages: waits for the last write and deselects the command.
    virtual Outcome FinishFlash() = 0;
};

// The controller of that version, or nothing for a version this program does not program.
std::unique_ptr<UpdiNvm> MakeUpdiNvm(UpdiLink& link, const DeviceRecord& device);
// Whether this program programs parts of that NVM controller version.
bool UpdiNvmVersionSupported(int version);
