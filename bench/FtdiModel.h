#pragma once
// What an FTDI adapter in synchronous bit-bang mode costs, as the benchmarks model it: 1 ms for
// every USB round trip (control requests and write/read exchanges) and one bit-bang clock for
// every pin state written, at the rate the backend chooses for a chip on its factory clock. The
// fake FTDI chip of tests/support advances its virtual clock by exactly that, and the
// programmer's pauses run on the same clock, so the virtual time a run takes is its modelled
// time.
#include <cstdio>

#include "line/FtdiPinRate.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiChip.h"

inline double RoundTripSeconds(std::uint64_t roundTrips) {
    return static_cast<double>(roundTrips) * FakeFtdiChip::RoundTripMicroseconds / 1e6;
}

// The bus time of the pin states counted, at the rate the adapter is clocked at now.
inline double BusSeconds(const FakeFtdiCounters& counters, const FakeFtdiChip& fake) {
    return static_cast<double>(counters.BytesWritten) / fake.BytesPerSecond();
}

// Nothing a real adapter would punish: no MOSI change in the byte that raises SCK, no write
// larger than its buffers without a read beside it.
inline bool AdapterKeptRules(const FakeFtdiCounters& counters) {
    return counters.SetupViolations == 0 && counters.StalledWrites == 0;
}

// The chip took every line operation in order and lost no instruction to a busy period.
inline bool ChipKeptRules(const VirtualTargetCounters& counters) {
    return counters.OrderViolations == 0 && counters.LostWrites == 0;
}

inline void PrintFtdiModel() {
    // The rate the backend aims at for a chip on its factory clock; the fake chip follows the
    // fastest reading of the rate rule, where the first timing already finds it.
    std::printf("FTDI synchronous bit-bang: %lld bytes a second on the bus, %lld us per USB round trip\n",
                static_cast<long long>(TargetPinRate(FactoryChipClockKHz)),
                static_cast<long long>(FakeFtdiChip::RoundTripMicroseconds));
}
