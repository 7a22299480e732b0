#pragma once
// The socket behind a production benchmark's adapter, with an operator who never keeps the line
// waiting: a line backend that passes everything to the chip in the socket (a virtual chip of
// sim/), and changes the chip only while the line is closed, at the next Open, as the worker's
// state shows a person would have done by then:
// - a worker that waits for the removal of its chip finds the socket empty (the chip is shown
//   to Removed first, for the benchmark to check what it holds);
// - a worker that waits for a chip finds a fresh one, until the adapter's share is used up.
// So every chip costs one look that finds it, its programming and one look that finds it gone.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench/FtdiModel.h"
#include "line/LineBackend.h"
#include "platform/Clock.h"
#include "production/ProductionWorker.h"
#include "sim/ChipDescription.h"
#include "sim/VirtualTarget.h"

class ChipSocket final : public LineBackend {
public:
    // share: how many chips the operator has for this adapter.
    ChipSocket(ChipDescription chip, Clock& clock, int share)
        : Description(std::move(chip)), TheClock(clock), Share(share),
          Chip(std::make_unique<VirtualTarget>(Description, TheClock)) {
        Chip->SetAbsent(true);
    }

    // The worker's state now; set before the worker runs.
    std::function<WorkerState()> WorkerNow;
    // Called with each chip taken out, on the worker's thread.
    std::function<void(const VirtualTarget&)> Removed;

    // The whole share was plugged, programmed and taken out again.
    bool AllRemoved() const { return RemovedChips == Share; }
    // No chip, present or gone, was sent a line operation out of order or lost an instruction.
    bool ChipsKeptRules() const { return Violations == 0 && ChipKeptRules(Chip->Counters()); }

    bool Open(const std::string& portName) override {
        Operate();
        return Chip->Open(portName);
    }
    PortOpenFailure LastOpenFailure() const override { return Chip->LastOpenFailure(); }
    void Close() override { Chip->Close(); }
    bool Purge() override { return Chip->Purge(); }
    bool SetDtr(bool on) override { return Chip->SetDtr(on); }
    bool SetRts(bool on) override { return Chip->SetRts(on); }
    bool SetBreak(bool on) override { return Chip->SetBreak(on); }
    bool GetCts(bool& asserted) override { return Chip->GetCts(asserted); }
    bool SetDtrRts(bool dtr, bool rts) override { return Chip->SetDtrRts(dtr, rts); }

private:
    void Operate() {
        if (Chip->IsOpen() || !WorkerNow) return;
        const WorkerState state = WorkerNow();
        if (state == WorkerState::WaitingForRemoval && !Chip->IsAbsent()) {
            if (Removed) Removed(*Chip);
            Chip->SetAbsent(true);
            ++RemovedChips;
        } else if (state == WorkerState::WaitingForChip && Chip->IsAbsent() && Plugged < Share) {
            const VirtualTargetCounters& before = Chip->Counters();
            Violations += before.OrderViolations + before.LostWrites;
            Chip = std::make_unique<VirtualTarget>(Description, TheClock);
            ++Plugged;
        }
    }

    ChipDescription Description;
    Clock& TheClock;
    int Share;
    int Plugged = 0;
    int RemovedChips = 0;
    std::uint64_t Violations = 0;  // of the chips replaced
    std::unique_ptr<VirtualTarget> Chip;
};
