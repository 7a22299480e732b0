#include "device/MemoryImages.h"

#include "device/DeviceParams.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool AllBytes(const std::vector<std::uint8_t>& image, std::uint8_t value)
{
    return std::all_of(image.begin(), image.end(), [value](std::uint8_t b) { return b == value; });
}

class MemoryImages : public ::testing::Test {
protected:
    void SetUp() override { DeviceParams = TDeviceParams{}; }
    void TearDown() override
    {
        ReleaseImages();
        DeviceParams = TDeviceParams{};
    }
};

TEST_F(MemoryImages, AllocateSizesFromDeviceParamsErased)
{
    DeviceParams.CodeMemory = 8192;
    DeviceParams.DataMemory = 512;
    AllocateImages();
    EXPECT_EQ(CodeBuffer.size(), 8192u);
    EXPECT_EQ(DataBuffer.size(), 512u);
    EXPECT_TRUE(AllBytes(CodeBuffer, 0xFF));
    EXPECT_TRUE(AllBytes(DataBuffer, 0xFF));

    // A smaller device replaces the images; nothing of the old contents survives.
    CodeBuffer[0] = 0x12;
    DeviceParams = TDeviceParams{};
    AllocateImages();
    EXPECT_EQ(CodeBuffer.size(), 1024u);
    EXPECT_EQ(DataBuffer.size(), 64u);
    EXPECT_TRUE(AllBytes(CodeBuffer, 0xFF));

    ReleaseImages();
    EXPECT_TRUE(CodeBuffer.empty());
    EXPECT_TRUE(DataBuffer.empty());
}

TEST_F(MemoryImages, ClearSelectors)
{
    struct Case {
        int Selector;
        bool CodeErased;
        bool DataErased;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {-1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Selector);
        AllocateImages();
        std::fill(CodeBuffer.begin(), CodeBuffer.end(), std::uint8_t{0x00});
        std::fill(DataBuffer.begin(), DataBuffer.end(), std::uint8_t{0x5A});
        ClearImages(c.Selector);
        EXPECT_TRUE(AllBytes(CodeBuffer, c.CodeErased ? 0xFF : 0x00));
        EXPECT_TRUE(AllBytes(DataBuffer, c.DataErased ? 0xFF : 0x5A));
        EXPECT_EQ(CodeBuffer.size(), 1024u);
        EXPECT_EQ(DataBuffer.size(), 64u);
    }
}

TEST_F(MemoryImages, ClearNeverWritesBeyondAnImage)
{
    ReleaseImages(); // absent images with a record that names sizes
    ClearImages(0);
    EXPECT_TRUE(CodeBuffer.empty());
    EXPECT_TRUE(DataBuffer.empty());
}

} // namespace
