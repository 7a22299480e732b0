#pragma once
// A catalogue chip on a virtual clock with a pin-level SPI master attached, opened and in
// reset, ready for instructions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SpiMaster.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"

struct ChipOnPins {
    explicit ChipOnPins(const std::string& name)
        : Chip(FindCatalogueChip(name).value(), Clock), Spi(Chip) {
        EXPECT_TRUE(Spi.Begin());
    }
    // Past every self-timed write the chip may have started.
    void WaitLongEnough() { Clock.Advance(100'000); }
    void WriteAndWait(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
        Spi.Instruction(b0, b1, b2, b3);
        WaitLongEnough();
    }

    VirtualClock Clock;
    VirtualTarget Chip;
    SpiMaster Spi;
};
