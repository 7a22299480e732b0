// The NVM controller of version 2 (AVR DA, DB, DD): no page buffer. A command selected in CTRLA
// stays selected and acts on every store that follows: a page erase on a store to the page, a
// flash write on each word stored, an EEPROM erase-write on each byte stored (fuses and the lock
// key are EEPROM-like). A new command may only be selected after NOCMD, and a store while the
// controller is still busy is refused with an error.
#include "updi/UpdiNvmV2.h"

#include <vector>

#include "updi/UpdiLink.h"
#include "updi/UpdiNvmWait.h"
#include "updi/UpdiProtocol.h"

namespace {

constexpr std::uint32_t CtrlA = 0x00;
constexpr std::uint32_t Status = 0x02;
// STATUS: FBUSY 0, EEBUSY 1, ERROR in bits 6..4.
constexpr std::uint8_t BusyFlags = 0x03;
constexpr std::uint8_t ErrorField = 0x70;
// CTRLA commands.
constexpr std::uint8_t NoCommand = 0x00;
constexpr std::uint8_t FlashWrite = 0x02;
constexpr std::uint8_t FlashPageErase = 0x08;
constexpr std::uint8_t EepromEraseWrite = 0x13;
constexpr std::uint8_t ChipEraseCommand = 0x20;

// The controller's times as this program takes them: a word write 70 us, a page erase 10 ms,
// an EEPROM (or fuse) byte erase-write 11 ms, a chip erase 100 ms at most.
constexpr std::int64_t WordWriteMicros = 70;
constexpr std::int64_t PageEraseMicros = 10000;
constexpr std::int64_t ByteEraseWriteMicros = 11000;
constexpr std::int64_t ChipEraseMicros = 100000;

}  // namespace

UpdiNvmV2::UpdiNvmV2(UpdiLink& link, std::uint32_t nvmBase, std::uint32_t flashPage)
    : Link(link), Base(nvmBase), FlashPage(flashPage)
{
}

int UpdiNvmV2::WordPacedBaud()
{
    return static_cast<int>(2 * updi::BitsPerFrame * 1'000'000LL / WordWriteMicros);
}

Outcome UpdiNvmV2::Wait(std::int64_t expectedMicros, int boundMs)
{
    return WaitNvmReady(Link, {Base + Status, BusyFlags, ErrorField}, expectedMicros, boundMs);
}

Outcome UpdiNvmV2::Select(std::uint8_t command)
{
    if (command == Selected) return Outcome::Done;
    // The last word of a run may still be being written: a new selection waits for it.
    if (Selected == FlashWrite)
        if (Outcome o = Wait(WordWriteMicros, 10); o != Outcome::Done) return o;
    if (Selected != NoCommand && command != NoCommand && !Link.Store(Base + CtrlA, NoCommand))
        return Outcome::WriteFailed;
    if (!Link.Store(Base + CtrlA, command)) return Outcome::WriteFailed;
    Selected = command;
    return Outcome::Done;
}

Outcome UpdiNvmV2::ChipErase()
{
    NextFlashAddress.reset();
    if (Outcome o = Select(ChipEraseCommand); o != Outcome::Done) return o;
    const Outcome waited = Wait(ChipEraseMicros / 2, 2 * static_cast<int>(ChipEraseMicros / 1000));
    const Outcome deselected = Select(NoCommand);
    return waited != Outcome::Done ? waited : deselected;
}

Outcome UpdiNvmV2::ErasePage(std::uint32_t address)
{
    NextFlashAddress.reset();
    if (Outcome o = Select(FlashPageErase); o != Outcome::Done) return o;
    // The store that names the page starts its erase.
    if (!Link.Store(address, 0xFF)) return Outcome::WriteFailed;
    return Wait(PageEraseMicros, 4 * static_cast<int>(PageEraseMicros / 1000));
}

Outcome UpdiNvmV2::WriteWords(std::uint32_t address, const std::uint8_t* data, int count)
{
    if (Outcome o = Select(FlashWrite); o != Outcome::Done) return o;
    // Words stored back to back must not come faster than the flash writes them: above that
    // rate the run goes at the fastest rate that keeps pace (the UPDI takes the new rate from
    // the next SYNCH, and any rate below the one it runs at).
    if (Link.Baud() > WordPacedBaud() && !BaudBeforePacing) {
        BaudBeforePacing = Link.Baud();
        if (!Link.SetBaud(WordPacedBaud())) return Outcome::WriteFailed;
    }
    if (!Link.ResponseSignature(false)) return Outcome::WriteFailed;
    const bool written = NextFlashAddress == address ? Link.WriteBlockOn(data, count, true)
                                                     : Link.WriteBlock(address, data, count, true);
    if (!written) return Outcome::WriteFailed;
    NextFlashAddress = address + static_cast<std::uint32_t>(count);
    return Outcome::Done;
}

Outcome UpdiNvmV2::WriteFlashPage(std::uint32_t address, const std::uint8_t* data, bool erased)
{
    if (!erased) {
        if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
        if (Outcome o = ErasePage(address); o != Outcome::Done) return o;
    }
    if (Outcome o = WriteWords(address, data, static_cast<int>(FlashPage)); o != Outcome::Done) return o;
    // The words go out while the next page is made ready; the wait at the end of the run (or
    // at the next page erase) sees the last of them written. A long run is flushed page by page
    // so that a failing line is seen at the page it failed on.
    return Link.Flush() ? Outcome::Done : Outcome::WriteFailed;
}

Outcome UpdiNvmV2::FinishFlash()
{
    NextFlashAddress.reset();
    if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
    if (BaudBeforePacing) {
        if (!Link.SetBaud(*BaudBeforePacing)) return Outcome::WriteFailed;
        BaudBeforePacing.reset();
    }
    return Select(NoCommand);
}

Outcome UpdiNvmV2::EraseWriteBytes(std::uint32_t address, const std::uint8_t* data, int count)
{
    NextFlashAddress.reset();
    if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
    if (Outcome o = Select(EepromEraseWrite); o != Outcome::Done) return o;
    if (!Link.ResponseSignature(false)) return Outcome::WriteFailed;
    Outcome result = Outcome::Done;
    for (int k = 0; k < count && result == Outcome::Done; ++k) {
        if (!Link.Store(address + static_cast<std::uint32_t>(k), data[k])) return Outcome::WriteFailed;
        result = Wait(ByteEraseWriteMicros, 4 * static_cast<int>(ByteEraseWriteMicros / 1000));
    }
    if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
    const Outcome deselected = Select(NoCommand);
    return result != Outcome::Done ? result : deselected;
}

Outcome UpdiNvmV2::WriteEeprom(std::uint32_t address, const std::uint8_t* data, int count)
{
    return EraseWriteBytes(address, data, count);
}

Outcome UpdiNvmV2::WriteUserRow(std::uint32_t address, const std::uint8_t* data, int count)
{
    // The user row is a page of flash of its own: erased, then written by words.
    if (!Link.ResponseSignature(true)) return Outcome::WriteFailed;
    if (Outcome o = ErasePage(address); o != Outcome::Done) return o;
    std::vector<std::uint8_t> words(data, data + count);
    if (words.size() % 2) words.push_back(0xFF);
    if (Outcome o = WriteWords(address, words.data(), static_cast<int>(words.size())); o != Outcome::Done) return o;
    return FinishFlash();
}

Outcome UpdiNvmV2::WriteFuse(std::uint32_t address, std::uint8_t value)
{
    return EraseWriteBytes(address, &value, 1);
}

Outcome UpdiNvmV2::WriteLock(std::uint32_t address, const std::uint8_t* data, int count)
{
    return EraseWriteBytes(address, data, count);
}
