#pragma once
// The chip access of every ISP programmer: the memory algorithm of the 4-byte serial
// programming instructions (which instruction for which byte or page, the extended address, the
// waits, the fuse forms, the lock bits), over the channel of the programmer (isp/IspChannel:
// a bit-bang line, a USBasp, an Arduino as ISP). Where the classic sequence and fast transfers
// differ, the transfer policy chosen as programming mode is entered decides.
//
// The routines of isp/IspInstructions, isp/MemoryTransfer, isp/ReadBack and isp/ChipSignature
// are its parts; they find it through their host's session.
#include "chip/ChipAccess.h"
#include "isp/IspChannel.h"
#include "isp/TransferPolicy.h"

class ProgrammingSession;

class IspChipAccess final : public ChipAccess {
public:
    // session: the session whose device record the access programs (it does not make itself
    // the session's access: its owner does, with session.UseChipAccess).
    IspChipAccess(ProgrammingSession& session, IspChannel& channel);

    IspChannel& Channel() const { return TheChannel; }
    ProgrammingSession& Session() const { return TheSession; }

    // What the routines keep between instructions; set as programming mode is entered.
    const TransferPolicy* Policy = &ClassicTransferPolicy();
    // The bank the chip's extended address register was last given in this stay in programming
    // mode; -1 before the first (the value reset leaves there is not relied on).
    int BankSent = -1;

    // ChipAccess
    ChipAbilities Can() const override;
    Outcome Begin(ChipHost& host) override;
    void End(ChipHost& host) override;
    bool Failed() const override;
    Result<std::uint32_t> ReadSignature(ChipHost& host) override;
    Outcome Erase(ChipHost& host) override;
    Outcome ReadMemory(ChipHost& host, Memory memory, std::uint8_t* image, int count) override;
    Outcome WriteMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                        const ErasedBeforeWrite& erased) override;
    Outcome VerifyMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count) override;
    Outcome ReadBytes(ChipHost& host, Memory memory, std::uint32_t address, std::uint8_t* out, int count) override;
    Result<std::uint8_t> ReadFuse(ChipHost& host, int fuse) override;
    Outcome WriteFuse(ChipHost& host, int fuse, std::uint8_t value) override;
    Result<LockState> ReadLock(ChipHost& host) override;
    Outcome WriteLock(ChipHost& host, int level) override;

private:
    ProgrammingSession& TheSession;
    IspChannel& TheChannel;
};

// The ISP chip access of the host's session (the session's access must be one).
IspChipAccess& IspOf(const ChipHost& host);
IspChipAccess& IspOf(const ProgrammingSession& session);
