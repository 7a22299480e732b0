#pragma once
// One conversation with one chip through one programmer: the chip access it goes through, the
// device record and fuse layout it is held to, the images its commands read and fill, the clock
// its waits run on and the stop request. Nothing of it is shared with another session, so that
// several programmers can each program a chip at once, on threads of their own.
//
// The window's session is made of its program-wide names (DeviceParams, the selected fuse
// layout, CodeBuffer, DataBuffer) and the chip access of the programmer chosen in the window;
// pelorix-cli's of its own, and each production worker's of its own too.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "chip/ProgrammerKind.h"

class ChipAccess;
struct DeviceRecord;
class Clock;

class ProgrammingSession {
public:
    // clock: the clock the session's waits and deadlines run on; the program clock when none is
    // given. A session on a simulated chip of its own gives the chip's clock.
    ProgrammingSession(const TDeviceParams& device, const std::optional<FuseLayout>& fuseLayout,
                       std::vector<std::uint8_t>& codeImage, std::vector<std::uint8_t>& dataImage,
                       Clock* clock = nullptr);
    ProgrammingSession(const ProgrammingSession&) = delete;
    ProgrammingSession& operator=(const ProgrammingSession&) = delete;

    // The chip access of the session's programmer, given by whoever opened the programmer
    // (OpenProgrammer) before any command runs; it outlives the session's use of it.
    ChipAccess& Chip() const;
    bool HasChipAccess() const { return Access != nullptr; }
    void UseChipAccess(ChipAccess* access) { Access = access; }

    const TDeviceParams& Device;
    // The catalogue's record of the device, where the session's device came from the catalogue:
    // a programmer that needs more than the classic record (a UPDI part's memories and fuses by
    // address) takes it from here. Set by the front end as it selects the device.
    const DeviceRecord* Record = nullptr;
    // The kind of the programmer the session's chip access is of (OpenProgrammer sets it): what
    // the programmer itself does is told in its own words.
    ProgrammerKind Kind = ProgrammerKind::SerialCable;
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

private:
    ChipAccess* Access = nullptr;
    Clock* SessionClock;
    std::atomic<bool> StopFlag{false};
};
