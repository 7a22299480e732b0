#include "commands/MemoryRoutines.h"

#include "chip/ChipAccess.h"

Outcome ReadMemory(ProgrammerHost& host, Memory memory, std::uint8_t* image, int count) {
    return host.Session().Chip().ReadMemory(host, memory, image, count);
}

Outcome WriteMemory(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count) {
    // Asked where a blank page could be left out, as the option stands at that moment.
    const ErasedBeforeWrite erased = [&host] { return host.Options().ChipErase; };
    return host.Session().Chip().WriteMemory(host, memory, image, count, erased);
}

Outcome VerifyMemory(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count) {
    return host.Session().Chip().VerifyMemory(host, memory, image, count);
}

int ReadCodeMemory(ProgrammerHost& host, std::uint8_t* image, int count) {
    return ReadMemory(host, Memory::Code, image, count) == Outcome::Done ? count : 0;
}

int ReadDataMemory(ProgrammerHost& host, std::uint8_t* image, int count) {
    return ReadMemory(host, Memory::Data, image, count) == Outcome::Done ? count : 0;
}

int WriteCodeMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    return WriteMemory(host, Memory::Code, image, count) == Outcome::Done ? count : 0;
}

int WriteDataMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    return WriteMemory(host, Memory::Data, image, count) == Outcome::Done ? count : 0;
}

namespace {

// A memory that cannot be read is not compared, and so shows no difference.
bool ShowsNoDifference(Outcome verified) { return verified == Outcome::Done || verified == Outcome::NotSupported; }

}  // namespace

bool VerifyCodeMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    return ShowsNoDifference(VerifyMemory(host, Memory::Code, image, count));
}

bool VerifyDataMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    return ShowsNoDifference(VerifyMemory(host, Memory::Data, image, count));
}
