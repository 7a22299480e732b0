#include "isp/UsbAspTiming.h"

#include <algorithm>

#include "isp/UsbAspSck.h"

namespace {

constexpr std::int64_t NanosPerCycleTimes12 = 1000;  // 1 cycle of 12 MHz = 1000 / 12 ns
constexpr std::int64_t TickNanos = 5334;             // one timer tick (64 cycles), rounded up
// The firmware's work around each SPI byte and each data byte, generously.
constexpr std::int64_t SpiByteOverheadNanos = 2'000;
constexpr std::int64_t DataByteOverheadNanos = 3'000;
// A packet of up to 8 bytes at low speed with its token and handshake, generously; a frame, the
// setup and the status stage.
constexpr std::int64_t PacketNanos = 150'000;
constexpr std::int64_t TransferNanos = 1'000'000 + 3 * PacketNanos;
// A page commit: its instruction, then a poll bounded by 30 steps of a little over 320 us (or a
// fixed 4.8 ms); an EEPROM byte's fixed 9.6 ms.
constexpr std::int64_t CommitPollNanos = 30 * 61 * TickNanos;
constexpr std::int64_t EepromWaitNanos = 30 * 60 * TickNanos;
constexpr int EnableTries = 32;

const UsbAspSckOption& OptionOf(std::uint8_t id) {
    const UsbAspSckOption* option = FindUsbAspSckOption(id);
    return option ? *option : *FindUsbAspSckOption(UsbAspSck375kHz);
}

std::int64_t SpiByteNanos(const UsbAspSckOption& option) {
    // Eight bits of two phases each, at their longest.
    return 16 * LongestPhaseCycles(option) * NanosPerCycleTimes12 / 12 + SpiByteOverheadNanos;
}

std::int64_t InstructionNanos(const UsbAspSckOption& option) { return 4 * SpiByteNanos(option); }

// A wait of the option's ticks between the steps of a resynchronisation (one tick for the
// hardware SPI).
std::int64_t DelayNanos(const UsbAspSckOption& option) {
    return std::max(1, option.SoftwareTicks) * TickNanos;
}

std::int64_t PacketsNanos(int count) { return (count / 8 + 1) * PacketNanos; }

}  // namespace

std::int64_t UsbAspWorstNanos(UsbAspRequest request, int count, int pageSize, std::uint8_t sckOption) {
    const UsbAspSckOption& option = OptionOf(sckOption);
    const std::int64_t instruction = InstructionNanos(option);
    std::int64_t work = 0;
    switch (request) {
    case UsbAspTransmit:
        work = instruction;
        break;
    case UsbAspEnableProgramming:
        work = EnableTries * (instruction + 3 * DelayNanos(option));
        break;
    case UsbAspConnect:
        work = 3 * DelayNanos(option);
        break;
    case UsbAspReadFlash:
    case UsbAspReadEeprom:
        // A byte's read, and the extended address sent where a block crosses 128 KiB.
        work = count * (instruction + DataByteOverheadNanos) + 2 * instruction + PacketsNanos(count);
        break;
    case UsbAspWriteFlash: {
        const int pages = pageSize > 0 ? count / pageSize + 1 : count;
        work = count * (instruction + DataByteOverheadNanos) + pages * (2 * instruction + CommitPollNanos) +
               PacketsNanos(count);
        break;
    }
    case UsbAspWriteEeprom:
        work = count * (instruction + EepromWaitNanos + DataByteOverheadNanos) + PacketsNanos(count);
        break;
    default:
        break;
    }
    return TransferNanos + work;
}

unsigned UsbAspTimeoutMs(UsbAspRequest request, int count, int pageSize, std::uint8_t sckOption) {
    const std::int64_t asked = UsbAspWorstNanos(request, count, pageSize, sckOption);
    const std::int64_t jumper = UsbAspWorstNanos(request, count, pageSize, UsbAspSck8kHz);
    return static_cast<unsigned>(1000 + 2 * std::max(asked, jumper) / 1'000'000);
}

int UsbAspBytesWithin(UsbAspRequest request, std::int64_t budgetNanos, int pageSize, std::uint8_t sckOption,
                      int limit) {
    const int step = request == UsbAspWriteFlash && pageSize > 0 ? pageSize : 1;
    int bytes = step;
    while (bytes + step <= limit && UsbAspWorstNanos(request, bytes + step, pageSize, sckOption) <= budgetNanos)
        bytes += step;
    return std::min(bytes, std::max(limit, step));
}
