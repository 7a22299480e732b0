#pragma once
// The NVM controller of version 2: AVR DA, DB and DD.
#include <optional>

#include "updi/UpdiNvm.h"

class UpdiNvmV2 final : public UpdiNvm {
public:
    UpdiNvmV2(UpdiLink& link, std::uint32_t nvmBase, std::uint32_t flashPage);

    Outcome ChipErase() override;
    Outcome WriteFlashPage(std::uint32_t address, const std::uint8_t* data, bool erased) override;
    Outcome WriteEeprom(std::uint32_t address, const std::uint8_t* data, int count) override;
    Outcome WriteUserRow(std::uint32_t address, const std::uint8_t* data, int count) override;
    Outcome WriteFuse(std::uint32_t address, std::uint8_t value) override;
    Outcome WriteLock(std::uint32_t address, const std::uint8_t* data, int count) override;
    Outcome FinishFlash() override;

    // The highest baud rate at which words stored back to back do not outrun the flash's own
    // word write.
    static int WordPacedBaud();

private:
    Outcome Select(std::uint8_t command);
    Outcome Wait(std::int64_t expectedMicros, int boundMs);
    Outcome ErasePage(std::uint32_t address);
    Outcome WriteWords(std::uint32_t address, const std::uint8_t* data, int count);
    Outcome EraseWriteBytes(std::uint32_t address, const std::uint8_t* data, int count);

    UpdiLink& Link;
    std::uint32_t Base;
    std::uint32_t FlashPage;
    std::uint8_t Selected = 0;  // the command CTRLA holds
    std::optional<std::uint32_t> NextFlashAddress;
    // The baud rate the link had before a paced run of words, to go back to after it.
    std::optional<int> BaudBeforePacing;
};
