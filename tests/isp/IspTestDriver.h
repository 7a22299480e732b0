#pragma once
// A small driver of an ISP channel for the tests, standing in for the ISP chip access that will
// drive the channel for whole commands: the data sheets' instructions through Queue, the device
// record's waits through Pause, and the channel's blocks where its traits offer them (whole
// pages, within its largest block), by instructions where they do not.
#include <cstdint>
#include <optional>
#include <vector>

#include "device/DeviceParams.h"
#include "device/Memory.h"
#include "isp/IspChannel.h"

class IspTestDriver {
public:
    IspTestDriver(IspChannel& channel, const TDeviceParams& device) : Channel(channel), Device(device) {}

    std::optional<std::uint32_t> ReadSignature();  // byte n at bits 8n..8n+7
    bool Erase();
    // count bytes of the memory from address (a page start where the memory is paged).
    bool Write(Memory memory, std::uint32_t address, const std::vector<std::uint8_t>& data);
    std::optional<std::vector<std::uint8_t>> Read(Memory memory, std::uint32_t address, int count);
    std::optional<std::uint8_t> ReadFuse(int fuse);
    bool WriteFuse(int fuse, std::uint8_t value);
    // LB1 in bit 0, LB2 in bit 1, 0 where programmed.
    std::optional<std::uint8_t> ReadLockBits();
    bool WriteLockLevel(int level);

    // The outcome of the last block, for a test of a stop or an unplugged USBasp.
    Outcome LastBlockOutcome = Outcome::Done;
    // Blocks and instructions the channel was given.
    int Blocks = 0;
    int Instructions = 0;

private:
    std::uint32_t Exchange(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint32_t bits);
    void Send(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
    void ExtendedAddress(std::uint32_t byteAddress);
    bool WriteByInstructions(Memory memory, std::uint32_t address, const std::vector<std::uint8_t>& data);
    int BlockBytes(Memory memory) const;

    IspChannel& Channel;
    const TDeviceParams& Device;
    int BankSent = -1;
};
