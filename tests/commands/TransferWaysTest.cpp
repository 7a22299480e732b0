// Both ways of transferring on every shipped device: a Program (signature, erase, write and
// verify) and a Read against the virtual chip give back the images, with no instruction lost
// to a busy chip and no line operation out of the order the chip needs.
#include <algorithm>
#include <tuple>

#include "CommandFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "tests/support/ShippedDevices.h"

namespace {

class TransferWaysTest : public CommandTest, public ::testing::WithParamInterface<std::tuple<std::string, bool>> {
protected:
    // The whole image on small parts; on large ones the first pages, the pages around every
    // 128 KiB boundary (where the extended address changes) and the last pages, so that a run
    // stays short while it still crosses every bank.
    static void FillCode(std::vector<std::uint8_t>& code) {
        constexpr std::size_t Piece = 2048;
        if (code.size() <= 4 * Piece) {
            FillPattern(code, 41);
            return;
        }
        std::vector<std::uint8_t> pattern(Piece);
        auto put = [&](std::size_t at, unsigned seed) {
            FillPattern(pattern, seed);
            std::copy(pattern.begin(), pattern.end(), code.begin() + static_cast<std::ptrdiff_t>(at));
        };
        put(0, 42);
        for (std::size_t boundary = 0x20000; boundary < code.size(); boundary += 0x20000) put(boundary - Piece / 2, 43);
        put(code.size() - Piece, 44);
    }
};

TEST_P(TransferWaysTest, ProgramAndReadGiveBackTheImages) {
    const auto& [device, fast] = GetParam();
    SelectDevice(device);
    Host.Settings.FastTransfers = fast;
    // The blank check is the verify's routine once more, over the whole chip; left out here, where
    // the large parts would make it the longest part of the test.
    Host.Settings.BankCheck = false;
    FillCode(CodeBuffer);
    FillPattern(DataBuffer, 45);
    // Erased bytes among the data, so the skipping of blank bytes and pages takes part.
    std::fill(CodeBuffer.begin() + 256, CodeBuffer.begin() + 512, 0xFF);
    std::fill(DataBuffer.begin(), DataBuffer.begin() + std::min<std::ptrdiff_t>(8, DataBuffer.size()), 0xFF);
    FillPattern(Chip().Flash(), 46);  // something the erase must remove
    const auto code = CodeBuffer;
    const auto data = DataBuffer;

    EXPECT_EQ(ProgramCommand(Host).Message, "Program End");
    EXPECT_EQ(Chip().Flash(), code);
    EXPECT_EQ(Chip().Eeprom(), data);
    ClearImages(0);
    EXPECT_TRUE(ReadCommand(Host).Succeeded);
    EXPECT_EQ(CodeBuffer, code);
    EXPECT_EQ(DataBuffer, data);

    const VirtualTargetCounters& count = Chip().Counters();
    EXPECT_EQ(count.LostWrites, 0u) << "an instruction was sent while the chip was busy";
    EXPECT_EQ(count.OrderViolations, 0u) << "MOSI changed as SCK rose, or MISO was sampled with SCK low";
    // The way asked for is the way taken: only fast transfers set both lines in one operation.
    EXPECT_EQ(count.DtrRtsSets > 0, fast);
}

INSTANTIATE_TEST_SUITE_P(Devices, TransferWaysTest,
                         ::testing::Combine(::testing::ValuesIn(ShippedDeviceNames()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_Fast" : "_Classic");
                         });

}  // namespace
