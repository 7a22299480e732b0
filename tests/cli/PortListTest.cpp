#include <gtest/gtest.h>

#include "cli/PortListing.h"

namespace {

TEST(PortList, SortsWithoutRegardToCaseAndOffersTheSimulatorWithAndWithoutAChip) {
    struct Case {
        std::vector<std::string> System;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {{}, {"Simulator", "Simulator (no chip)"}},
        // Character by character: ttyS10 comes before ttyS2.
        {{"/dev/ttyS2", "/dev/ttyUSB0", "/dev/ttyS10"}, {"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0", "Simulator", "Simulator (no chip)"}},
        {{"zeta", "Alpha", "beta"}, {"Alpha", "beta", "Simulator", "Simulator (no chip)", "zeta"}},
        // A system port of the simulator's name is not offered twice.
        {{"simulator", "COM1"}, {"COM1", "Simulator", "Simulator (no chip)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortList([&] { return c.System; }), c.Expected);
}

}  // namespace
