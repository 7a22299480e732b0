#pragma once
// The chip access of a programmer that cannot reach the session's device (a UPDI part on an ISP
// programmer, or the other way round): every operation is NotSupported and nothing is sent. The
// front ends say why before a command (ProgrammerFitsDevice); this only makes sure that nothing
// reaches a chip the wrong way.
#include "chip/ChipAccess.h"

class RefusingChipAccess final : public ChipAccess {
public:
    ChipAbilities Can() const override { return {}; }
    Outcome Begin(ChipHost&) override { return Outcome::NotSupported; }
    void End(ChipHost&) override {}
    bool Failed() const override { return false; }
    Result<std::uint32_t> ReadSignature(ChipHost&) override { return Result<std::uint32_t>::Failed(Outcome::NotSupported); }
    Outcome Erase(ChipHost&) override { return Outcome::NotSupported; }
    Outcome ReadMemory(ChipHost&, Memory, std::uint8_t*, int) override { return Outcome::NotSupported; }
    Outcome WriteMemory(ChipHost&, Memory, const std::uint8_t*, int, const ErasedBeforeWrite&) override {
        return Outcome::NotSupported;
    }
    Outcome VerifyMemory(ChipHost&, Memory, const std::uint8_t*, int) override { return Outcome::NotSupported; }
    Outcome ReadBytes(ChipHost&, Memory, std::uint32_t, std::uint8_t*, int) override { return Outcome::NotSupported; }
    Result<std::uint8_t> ReadFuse(ChipHost&, int) override { return Result<std::uint8_t>::Failed(Outcome::NotSupported); }
    Outcome WriteFuse(ChipHost&, int, std::uint8_t) override { return Outcome::NotSupported; }
    Result<LockState> ReadLock(ChipHost&) override { return Result<LockState>::Failed(Outcome::NotSupported); }
    Outcome WriteLock(ChipHost&, int) override { return Outcome::NotSupported; }
};
