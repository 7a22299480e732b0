#pragma once
// What a command left on the chip, noted by the commands as their steps complete or are cut:
// the words of a stop and of "Program End" say it, so that the user knows what the chip holds
// without reading it back.
#include <cstdint>
#include <vector>

struct FuseSent {
    int Fuse;            // its place in the device's list (0 low, 1 high, 2 extended for the classic parts)
    std::uint8_t Value;  // the byte sent, after the guard that keeps the chip programmable
};

struct ChipChanges {
    bool Erased = false;         // a chip erase was sent
    bool MemoryCut = false;      // a memory write began and did not run to its end
    bool MemoryWritten = false;  // every memory write asked for ran to its end
    bool Verified = false;       // and the memories written were compared with the images
    // The fuses sent, with the byte sent, in order; a fuse read back other than sent is not
    // among them.
    std::vector<FuseSent> Fuses;
    bool LockBitsWritten = false;  // lock bits were sent

    bool NothingWritten() const
    {
        return !Erased && !MemoryCut && !MemoryWritten && Fuses.empty() && !LockBitsWritten;
    }
};
