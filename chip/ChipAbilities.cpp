#include "chip/ChipAccess.h"

bool ChipAbilities::CanRead(Memory kind) const {
    for (const MemoryUse& use : Memories)
        if (use.Kind == kind) return use.Read;
    return false;
}

bool ChipAbilities::CanWrite(Memory kind) const {
    for (const MemoryUse& use : Memories)
        if (use.Kind == kind) return use.Write;
    return false;
}

bool ChipAbilities::CanReadFuse(int fuse) const {
    for (const FuseUse& use : Fuses)
        if (use.Fuse == fuse) return use.Read;
    return false;
}

bool ChipAbilities::CanWriteFuse(int fuse) const {
    for (const FuseUse& use : Fuses)
        if (use.Fuse == fuse) return use.Write;
    return false;
}
