#pragma once
// The fuse step of the Program command. A fuse is written only when the user typed its box in
// the fuse panel (a value a Read put there is the chip's own), and only after one Yes to a
// question that names every fuse and the byte that will be sent: a wrong low fuse can leave a
// chip that no longer answers. A byte the guard of fuse writes changes is shown with the value
// typed and the bits kept, each with its reason.
#include <cstdint>
#include <vector>

#include "chip/Outcome.h"
#include "commands/ChipChanges.h"
#include "commands/ProgrammerHost.h"

struct FuseWriteRequest {
    int Fuse;            // its place in the device's list: 0 low, 1 high, 2 extended for the classic parts
    std::uint8_t Value;  // as the box asks for it; WriteFuse may force bits of it
};

struct FuseStepPlan {
    std::vector<FuseWriteRequest> Fuses;  // what to write: empty when nothing was typed or No
    bool TextRefused = false;             // a typed box holds no hexadecimal number
    bool NotWritable = false;             // a typed fuse has no write instruction on this device
    int RefusedFuse = -1;                 // the fuse of that box, where TextRefused
};

// Asks once, before anything is sent to the chip, which fuses to write. A typed box that holds
// no number asks nothing and refuses the step: the user meant a value the program cannot know.
// So does a typed fuse that the device cannot write.
FuseStepPlan ConfirmedFuseWrites(ProgrammerHost& host);
// Writes them in order, each read back: Done, or the outcome of the first that did not happen or
// that the chip did not take (see FuseWriteResult). Each fuse that reads back as sent is added to
// written, with the byte sent.
Outcome WriteConfirmedFuses(ProgrammerHost& host, const std::vector<FuseWriteRequest>& fuses,
                            std::vector<FuseSent>& written);
