#pragma once
// The NVM controller of version 0: tinyAVR 0/1/2-series and megaAVR 0-series.
#include <optional>

#include "updi/UpdiNvm.h"

class UpdiNvmV0 final : public UpdiNvm {
public:
    UpdiNvmV0(UpdiLink& link, std::uint32_t nvmBase, std::uint32_t flashPage);

    Outcome ChipErase() override;
    Outcome WriteFlashPage(std::uint32_t address, const std::uint8_t* data, bool erased) override;
    Outcome WriteEeprom(std::uint32_t address, const std::uint8_t* data, int count) override;
    Outcome WriteUserRow(std::uint32_t address, const std::uint8_t* data, int count) override;
    Outcome WriteFuse(std::uint32_t address, std::uint8_t value) override;
    Outcome WriteLock(std::uint32_t address, const std::uint8_t* data, int count) override;
    Outcome FinishFlash() override;

private:
    Outcome Command(std::uint8_t command);
    Outcome Wait(std::int64_t expectedMicros);

    UpdiLink& Link;
    std::uint32_t Base;
    std::uint32_t FlashPage;
    // Where the pointer stands after the last flash page, while pages follow one another.
    std::optional<std::uint32_t> NextFlashAddress;
    bool BufferCleared = false;
};
