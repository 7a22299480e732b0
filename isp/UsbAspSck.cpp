#include "isp/UsbAspSck.h"

namespace {

constexpr int FastClockKHz = 12'000;

}  // namespace

std::int64_t ShortestPhaseCycles(const UsbAspSckOption& option) {
    if (option.HardwareDivider > 0) return option.HardwareDivider / 2;
    return static_cast<std::int64_t>(option.SoftwareTicks - 1) * UsbAspTimerPrescaler;
}

std::int64_t LongestPhaseCycles(const UsbAspSckOption& option) {
    if (option.HardwareDivider > 0) return option.HardwareDivider / 2;
    return static_cast<std::int64_t>(option.SoftwareTicks) * UsbAspTimerPrescaler;
}

bool SckSuitsChip(const UsbAspSckOption& option, int chipClockKHz) {
    if (chipClockKHz <= 0) return false;
    const std::int64_t chipCyclesPerPhase = chipClockKHz >= FastClockKHz ? 3 : 2;
    // phase / 12 MHz > chipCycles / chipClock, without rounding: phase x chipClock > chipCycles x 12 MHz.
    return ShortestPhaseCycles(option) * chipClockKHz * 1000 > chipCyclesPerPhase * UsbAspCpuHz;
}

std::uint8_t UsbAspSckFor(int chipClockKHz, bool has3MHz) {
    for (const UsbAspSckOption& option : UsbAspSckOptions) {
        if (option.Id == UsbAspSck3MHz && !has3MHz) continue;
        if (SckSuitsChip(option, chipClockKHz)) return option.Id;
    }
    return UsbAspSckSlowest;
}
