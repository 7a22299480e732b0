#include "commands/ProgrammerHost.h"

const char* MemoryLabel(Memory memory) {
    switch (memory) {
    case Memory::Code: return "CodeMemory";
    case Memory::Data: return "DataMemory";
    case Memory::UserRow: return "User row";
    case Memory::SignatureRow: return "Signature row";
    }
    return "CodeMemory";
}

void ProgrammerHost::ShowMemory(Memory memory) { SetProgLbl(Translate(MemoryLabel(memory))); }
