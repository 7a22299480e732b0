// The virtual target behind the program's own serial line: OpenLink, TransferByte and
// CloseLink drive it exactly as they would drive a chip on a cable.
#include <gtest/gtest.h>

#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"

namespace {

class ThroughSerialLine : public ::testing::Test {
protected:
    void SetUp() override {
        SerialLine.SetBackendResolver([this](const std::string&) -> LineBackend* { return &Chip; });
    }
    void TearDown() override {
        CloseLink(SerialLine);
        SerialLine.SetBackendResolver(nullptr);
    }
    std::array<std::uint8_t, 4> Send(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
        return {TransferByte(SerialLine, b0), TransferByte(SerialLine, b1), TransferByte(SerialLine, b2), TransferByte(SerialLine, b3)};
    }

    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip("ATmega2560"), Clock};
};

TEST_F(ThroughSerialLine, EnableSignatureAndLeave) {
    ASSERT_TRUE(OpenLink(SerialLine, "Simulator"));
    EXPECT_EQ(Send(0xAC, 0x53, 0x00, 0x00)[2], 0x53);
    EXPECT_EQ(Send(0x30, 0x00, 0x00, 0xFF)[3], 0x1E);
    EXPECT_EQ(Send(0x30, 0x00, 0x01, 0xFF)[3], 0x98);
    EXPECT_EQ(Send(0x30, 0x00, 0x02, 0xFF)[3], 0x01);
    EXPECT_EQ(Chip.Counters().LineOperations, 3u + 4u * 128u) << "DTR, RTS and break, then 128 per instruction";
    CloseLink(SerialLine);
    EXPECT_FALSE(Chip.InProgrammingMode());
    EXPECT_FALSE(Chip.IsOpen());
}

TEST_F(ThroughSerialLine, ARefusedPortDoesNotOpen) {
    Chip.RefuseOpen(true);
    EXPECT_FALSE(OpenLink(SerialLine, "Simulator"));
    EXPECT_EQ(Chip.Counters().LineOperations, 0u);
}

}  // namespace
