// The NVM controller of version 0 (tinyAVR 0/1/2, megaAVR 0): a page buffer filled by plain
// stores to the memory's addresses, committed by a command in CTRLA that acts on the page last
// stored to; fuses and the lock byte written through the ADDR and DATA registers.
#include "updi/UpdiNvmV0.h"

#include <vector>

#include "updi/UpdiLink.h"
#include "updi/UpdiNvmWait.h"

namespace {

// NVMCTRL registers, from its base.
constexpr std::uint32_t CtrlA = 0x00;
constexpr std::uint32_t Status = 0x02;
constexpr std::uint32_t Data = 0x06;
constexpr std::uint32_t Addr = 0x08;
// STATUS: FBUSY 0, EEBUSY 1, WRERROR 2.
constexpr std::uint8_t BusyFlags = 0x03;
constexpr std::uint8_t WriteError = 0x04;
// CTRLA commands.
constexpr std::uint8_t PageWrite = 0x01;
constexpr std::uint8_t PageEraseWrite = 0x03;
constexpr std::uint8_t PageBufferClear = 0x04;
constexpr std::uint8_t ChipEraseCommand = 0x05;
constexpr std::uint8_t FuseWrite = 0x07;

// The controller's own times (the electrical characteristics): a page write and a page erase
// take 2 ms each, an erase-write 4 ms, a chip erase and a fuse write 4 ms at most.
constexpr std::int64_t PageWriteMicros = 2000;
constexpr std::int64_t PageEraseWriteMicros = 4000;
constexpr std::int64_t ChipEraseMicros = 4000;
constexpr std::int64_t FuseWriteMicros = 4000;
constexpr int BoundMs = 100;

}  // namespace

UpdiNvmV0::UpdiNvmV0(UpdiLink& link, std::uint32_t nvmBase, std::uint32_t flashPage)
    : Link(link), Base(nvmBase), FlashPage(flashPage)
{
}

Outcome UpdiNvmV0::Wait(std::int64_t expectedMicros)
{
    return WaitNvmReady(Link, {Base + Status, BusyFlags, WriteError}, expectedMicros, BoundMs);
}

Outcome UpdiNvmV0::Command(std::uint8_t command)
{
    return Link.Store(Base + CtrlA, command) ? Outcome::Done : Outcome::WriteFailed;
}

Outcome UpdiNvmV0::ChipErase()
{
    NextFlashAddress.reset();
    if (Outcome o = Command(ChipEraseCommand); o != Outcome::Done) return o;
    return Wait(ChipEraseMicros);
}

Outcome UpdiNvmV0::WriteFlashPage(std::uint32_t address, const std::uint8_t* data, bool erased)
{
    // The buffer's leftovers would be committed with the first page; later pages fill it whole.
    if (!BufferCleared) {
        if (Outcome o = Command(PageBufferClear); o != Outcome::Done) return o;
        BufferCleared = true;
    }
    // With the response signature off, the page's stores, the command and the status poll
    // that follows go out in one write.
    if (!Link.ResponseSignature(false)) return Outcome::WriteFailed;
    const int count = static_cast<int>(FlashPage);
    const bool written = NextFlashAddress == address ? Link.WriteBlockOn(data, count, true)
                                                     : Link.WriteBlock(address, data, count, true);
    if (!written) return Outcome::WriteFailed;
    NextFlashAddress = address + FlashPage;
    if (Outcome o = Command(erased ? PageWrite : PageEraseWrite); o != Outcome::Done) return o;
    return Wait(erased ? PageWriteMicros : PageEraseWriteMicros);
}

Outcome UpdiNvmV0::FinishFlash()
{
    NextFlashAddress.reset();
    return Link.ResponseSignature(true) ? Outcome::Done : Outcome::WriteFailed;
}

Outcome UpdiNvmV0::WriteEeprom(std::uint32_t address, const std::uint8_t* data, int count)
{
    NextFlashAddress.reset();
    BufferCleared = false;
    // An EEPROM page writes only the bytes stored to its buffer: clear what an earlier page left.
    if (Outcome o = Command(PageBufferClear); o != Outcome::Done) return o;
    if (!Link.ResponseSignature(false)) return Outcome::WriteFailed;
    const bool stored = count == 1 ? Link.Store(address, data[0]) : Link.WriteBlock(address, data, count, false);
    if (!stored) return Outcome::WriteFailed;
    if (Outcome o = Command(PageEraseWrite); o != Outcome::Done) return o;
    const Outcome waited = Wait(PageEraseWriteMicros);
    if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
    return waited;
}

Outcome UpdiNvmV0::WriteUserRow(std::uint32_t address, const std::uint8_t* data, int count)
{
    // The user row is written as an EEPROM page is.
    return WriteEeprom(address, data, count);
}

Outcome UpdiNvmV0::WriteFuse(std::uint32_t address, std::uint8_t value)
{
    NextFlashAddress.reset();
    if (!Link.ResponseSignature(false)) return Outcome::WriteFailed;
    const bool stored = Link.Store(Base + Addr, static_cast<std::uint8_t>(address)) &&
                        Link.Store(Base + Addr + 1, static_cast<std::uint8_t>(address >> 8)) &&
                        Link.Store(Base + Data, value);
    if (!stored) return Outcome::WriteFailed;
    if (Outcome o = Command(FuseWrite); o != Outcome::Done) return o;
    const Outcome waited = Wait(FuseWriteMicros);
    if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
    return waited;
}

Outcome UpdiNvmV0::WriteLock(std::uint32_t address, const std::uint8_t* data, int count)
{
    // The lock byte sits among the fuses and is written as one.
    for (int k = 0; k < count; ++k)
        if (Outcome o = WriteFuse(address + static_cast<std::uint32_t>(k), data[k]); o != Outcome::Done) return o;
    return Outcome::Done;
}
