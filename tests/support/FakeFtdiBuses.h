#pragma once
// The fake USB buses with the fake FTDI chips plugged into them, and the libftdi contexts that a
// program makes on them (FtdiCalls), each of its own: a context lists every chip on the buses,
// and opening one claims that chip, looked up by the device opened, until the context closes
// it. A context does what libftdi's does and refuses what it refuses: it works out the divisor
// of ftdi_set_baudrate for the chip type it opened (with the factor of four once a bit-bang
// mode is on) and refuses rates out of its tolerance; a chip another context holds is busy.
//
// What a program must never do with a context is a fault of the program, told as a misuse and,
// in a test, failing it at once: a context opened again while it holds an adapter (two backends
// sharing one context), used while it holds none (after its close), or used from two threads.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "line/FtdiCalls.h"
#include "tests/support/FakeFtdiChip.h"

class FakeFtdiBuses {
public:
    FakeFtdiBuses() = default;
    FakeFtdiBuses(std::initializer_list<FakeFtdiChip*> chips);
    FakeFtdiBuses(const FakeFtdiBuses&) = delete;
    FakeFtdiBuses& operator=(const FakeFtdiBuses&) = delete;

    // chip answers for its Devices from now on; it must outlive every context.
    void Plug(FakeFtdiChip& chip);

    // A context of its own, as ftdi_new makes one; the buses must outlive it.
    std::unique_ptr<FtdiCalls> NewContext();
    // NewContext as a factory to install (SetFtdiCallsFactory); safe on any thread.
    FtdiCallsFactory Factory();

    // A thread that opens a chip runs on that chip's clock from then on, through ThreadClocks
    // installed as the program clock: each adapter's time is its own, as on real adapters
    // several threads program at once.
    bool ThreadsTakeAdapterClocks = false;
    // A misuse fails the running test at once (benchmarks turn it off and look at Misuses).
    bool FailTestOnMisuse = true;

    std::vector<std::string> Misuses() const;
    int ContextsMade() const;
    // The contexts (numbered from 1 in the order made) that opened chip, and the chips a context
    // opened.
    std::set<int> ContextsThatOpened(const FakeFtdiChip& chip) const;
    std::set<const FakeFtdiChip*> ChipsOpenedBy(int context) const;

private:
    friend class FakeFtdiContext;

    FakeFtdiChip* ChipFor(const FtdiUsbDevice& device) const;
    std::vector<FtdiUsbDevice> AllDevices() const;
    void Opened(int context, const FakeFtdiChip& chip);
    void Misuse(int context, const std::string& what);

    mutable std::mutex Turn;
    std::vector<FakeFtdiChip*> Chips;
    int Made = 0;
    std::vector<std::string> Misused;
    std::vector<std::pair<int, const FakeFtdiChip*>> Openings;
};
