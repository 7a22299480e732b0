#pragma once
// The memory algorithm in its plainest form over an IspChannel, for trying a channel with every
// command a chip takes until the ISP chip access drives it: the device record's instructions,
// its fixed waits, blocks where the channel's traits offer them, and a refusal (nothing sent)
// where an answer lies in bits the channel cannot return.
#include <cstdint>
#include <vector>

#include "chip/Result.h"
#include "device/DeviceParams.h"
#include "device/Memory.h"
#include "isp/IspChannel.h"

class ChannelDriver {
public:
    ChannelDriver(IspChannel& channel, const TDeviceParams& device) : Channel(channel), Device(device) {}

    Result<std::uint32_t> Signature();
    Outcome Erase();
    // The image from address 0 (or from first), by blocks of the channel's largest size where
    // it takes blocks, else byte by byte with the device's waits.
    Outcome Write(Memory memory, const std::vector<std::uint8_t>& image, std::uint32_t first = 0);
    Outcome Read(Memory memory, std::vector<std::uint8_t>& image, std::uint32_t first = 0);
    // By the device's fuse forms: NotSupported, with nothing sent, where it has none or the
    // form's answer lies in bits the channel does not return.
    Result<std::uint8_t> ReadFuse(int fuse);
    Outcome WriteFuse(int fuse, std::uint8_t value);
    // LB1 in bit 0, LB2 in bit 1, 0 where programmed.
    Result<std::uint8_t> ReadLockBits();
    Outcome WriteLockLevel(int level);

private:
    Outcome Exchange(const std::vector<InstructionBytes>& instructions, std::uint32_t answerBits,
                     std::vector<std::uint32_t>& answers);
    Outcome Failure() const { return Channel.Failed() ? Outcome::LineFailed : Outcome::ReadFailed; }

    IspChannel& Channel;
    const TDeviceParams& Device;
};
