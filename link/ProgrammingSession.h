#pragma once
// One conversation with one chip through one adapter: the line it goes over, the device record
// and fuse layout it is held to, the images its commands read and fill, and what the
// instruction layer keeps between instructions (the transfer way, the answers on their way, the
// bank the chip holds, the programming-enable answers). Nothing of it is shared with another
// session, so that several adapters can each program a chip at once, on threads of their own.
//
// The window's session is made of its program-wide names (SerialLine, DeviceParams, the selected
// fuse layout, CodeBuffer, DataBuffer); pelorix-cli's of its own, and each production worker's
// of its own too.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "link/InstructionQueue.h"
#include "link/LinkDiagnosis.h"
#include "link/TransferPolicy.h"

class Clock;
class TSerialLine;

class ProgrammingSession {
public:
    // clock: the clock the session's waits and deadlines run on; the program clock when none is
    // given. A session on a simulated chip of its own gives the chip's clock.
    ProgrammingSession(TSerialLine& line, const TDeviceParams& device, const std::optional<FuseLayout>& fuseLayout,
                       std::vector<std::uint8_t>& codeImage, std::vector<std::uint8_t>& dataImage,
                       Clock* clock = nullptr);
    ProgrammingSession(const ProgrammingSession&) = delete;
    ProgrammingSession& operator=(const ProgrammingSession&) = delete;

    TSerialLine& Line;
    const TDeviceParams& Device;
    // The chip's fuse layout, or none when the fuse data does not know the chip.
    const std::optional<FuseLayout>& FuseLayoutInUse;
    const FuseLayout* Fuses() const { return FuseLayoutInUse ? &*FuseLayoutInUse : nullptr; }
    // One byte per chip byte; the commands size their work by the device record.
    std::vector<std::uint8_t>& CodeImage;
    std::vector<std::uint8_t>& DataImage;

    Clock& Time() const;

    // A stop asked for from any thread (a signal handler's flag, another window, a test): the
    // transfers end at the next byte and nothing more reaches the chip until it is cleared.
    void RequestStop() { StopFlag.store(true); }
    void ClearStopRequest() { StopFlag.store(false); }
    bool StopRequested() const { return StopFlag.load(); }

    // What the instruction layer keeps; set as programming mode is entered.
    const TransferPolicy* Policy = &ClassicTransferPolicy();
    InstructionQueue Queue;
    // The bank the chip's extended address register was last given in this stay in programming
    // mode; -1 before the first (the value reset leaves there is not relied on).
    int BankSent = -1;
    ProgrammingEnableAnswers EnableAnswers;

private:
    Clock* SessionClock;
    std::atomic<bool> StopFlag{false};
};
