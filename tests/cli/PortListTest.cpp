#include <gtest/gtest.h>

#include "cli/PortListing.h"

namespace {

TEST(PortList, SortsWithoutRegardToCaseAndOffersEverySimulatedPort) {
    struct Case {
        std::vector<std::string> System;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {{},
         {"Arduino as ISP (simulated)", "SerialUPDI (simulated)", "SerialUPDI (simulated, no chip)", "Simulator",
          "Simulator (no chip)", "USBasp (simulated)"}},
        // Character by character: ttyS10 comes before ttyS2.
        {{"/dev/ttyS2", "/dev/ttyUSB0", "/dev/ttyS10"},
         {"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0", "Arduino as ISP (simulated)", "SerialUPDI (simulated)",
          "SerialUPDI (simulated, no chip)", "Simulator", "Simulator (no chip)", "USBasp (simulated)"}},
        {{"zeta", "Alpha", "beta"},
         {"Alpha", "Arduino as ISP (simulated)", "beta", "SerialUPDI (simulated)", "SerialUPDI (simulated, no chip)",
          "Simulator", "Simulator (no chip)", "USBasp (simulated)", "zeta"}},
        // A system port of a simulated port's name is not offered twice.
        {{"simulator", "COM1", "usbasp (SIMULATED)"},
         {"Arduino as ISP (simulated)", "COM1", "SerialUPDI (simulated)", "SerialUPDI (simulated, no chip)",
          "Simulator", "Simulator (no chip)", "USBasp (simulated)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortList([&] { return c.System; }), c.Expected);
}

}  // namespace
