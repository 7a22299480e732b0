#include "isp/MemoryTransfer.h"

#include <algorithm>
#include <vector>

#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "isp/IspChipAccess.h"
#include "isp/IspInstructions.h"
#include "isp/TransferPolicy.h"

namespace {

std::uint8_t ByteOf(std::int32_t value, int k) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

void ShowProgress(ChipHost& host, int position) {
    host.SetProgBarPosition(position);
    host.ProcessMessages();
}

// A line that failed mid-transfer: the target is let out of reset and the port closed, so the
// caller can report the failure with nothing left held.
bool AbandonOnLineFailure(ChipHost& host) {
    if (!IspOf(host).Channel().Failed()) return false;
    LeaveProgramming(host);
    return true;
}

// A stop asked for while the transfer runs ends it before the next byte, with the chip out of
// reset and the port closed.
bool AbandonOnStop(ChipHost& host) {
    if (!host.StopRequested()) return false;
    LeaveProgramming(host);
    return true;
}

// True when the bytes of the page starting at first are all 0xFF: an erased chip already holds
// them. Bytes past the end of the image count as erased.
bool PageIsBlank(const std::uint8_t* image, int first, int pageSize, int count) {
    std::uint8_t all = 0xFF;
    for (int k = first; k < first + pageSize && k < count; ++k) all &= image[k];
    return all == 0xFF;
}

// A negative start position from Device.ini starts at the beginning.
int StartOf(std::int32_t startPos) { return startPos > 0 ? startPos : 0; }

// Whether the chip was erased before this write, asked where a blank page (or byte) could be
// left out.
bool ErasedBefore(const ErasedBeforeWrite& erased) { return erased && erased(); }

enum class ReadEnd { Done, Differs, Stopped, LineFailed };

// Reads the items first..last-1 (a byte each): send(item) queues the one read instruction that
// answers it, and accept(item, byte) takes the answers in order, returning false at a
// difference. On a line that batches, the reads go out in chunks of the session policy's size
// before their answers are taken. Elsewhere a chunk would only hold back the progress and the
// window's stop (both wait for an answer), so every answer is taken before the next read, as
// the classic sequence does. A stop request is honoured at every item.
template <class Send, class Accept>
ReadEnd ReadInChunks(ChipHost& host, int first, int last, Send send, Accept accept) {
    ProgrammingSession& session = host.Session();
    const IspChipAccess& isp = IspOf(host);
    const int chunk = isp.Channel().Traits().Batches ? std::max(1, isp.Policy->ReadChunk) : 1;
    std::vector<std::uint32_t> answers;
    for (int begin = first; begin < last; begin += std::min(chunk, last - begin)) {
        const int end = begin + std::min(chunk, last - begin);
        for (int item = begin; item < end; ++item) {
            if (host.StopRequested()) return ReadEnd::Stopped;
            send(item);
        }
        if (!TakeAnswers(session, answers) || answers.size() != static_cast<std::size_t>(end - begin))
            return ReadEnd::LineFailed;
        for (int item = begin; item < end; ++item) {
            if (host.StopRequested()) return ReadEnd::Stopped;
            if (!accept(item, static_cast<std::uint8_t>(answers[static_cast<std::size_t>(item - begin)])))
                return ReadEnd::Differs;
        }
    }
    return ReadEnd::Done;
}

// The outcome of a transfer whose reads ended with end, once programming mode is left: the line's
// failure outlives the close, so a line that died even while reset was being released counts.
Outcome OutcomeOf(const ChipHost& host, ReadEnd end) {
    if (IspOf(host).Channel().Failed()) return Outcome::LineFailed;
    switch (end) {
    case ReadEnd::Done: return Outcome::Done;
    case ReadEnd::Differs: return Outcome::VerifyMismatch;
    case ReadEnd::Stopped: return Outcome::Stopped;
    case ReadEnd::LineFailed: break;
    }
    return Outcome::LineFailed;
}

// Fills image[0..count) from a memory whose bytes below start read as 0x00 without being read.
Outcome ReadMemoryRoutine(ChipHost& host, std::uint8_t* image, int count, int start,
                          bool (*queueRead)(ChipHost&, int)) {
    if (image == nullptr && count > 0) return Outcome::ReadFailed;
    if (!EnterProgramming(host)) return EnterFailure(host);
    const int first = std::min(StartOf(start), std::max(count, 0));
    for (int i = 0; i < first; ++i) {
        if (AbandonOnStop(host)) return Outcome::Stopped;
        image[i] = 0x00;
        ShowProgress(host, i);
    }
    const ReadEnd end = ReadInChunks(
        host, first, count, [&](int i) { queueRead(host, i); },
        [&](int i, std::uint8_t byte) {
            image[i] = byte;
            ShowProgress(host, i);
            return true;
        });
    LeaveProgramming(host);
    return OutcomeOf(host, end);
}

Outcome ReadCode(ChipHost& host, std::uint8_t* image, int count) {
    const TDeviceParams& device = host.Session().Device;
    if (ByteOf(device.ReadProgram, 0) == 0) return Outcome::NotSupported;
    host.SetProgBarPosition(0);
    host.ShowMemory(Memory::Code);
    host.SetProgBarMax(count);
    return ReadMemoryRoutine(host, image, count, device.StartPosCode, &QueueReadCodeByte);
}

Outcome ReadData(ChipHost& host, std::uint8_t* image, int count) {
    const TDeviceParams& device = host.Session().Device;
    if (ByteOf(device.ReadEEPROM, 0) == 0) return Outcome::NotSupported;
    host.ShowMemory(Memory::Data);
    host.SetProgBarPosition(0);
    host.SetProgBarMax(count);
    return ReadMemoryRoutine(host, image, count, device.StartPosData, &QueueReadDataByte);
}

// What differs between the code and the EEPROM write.
struct WriteRoutine {
    int PageSize;
    int Start;
    int WaitKind;
    void (*WriteByte)(ChipHost&, int, std::uint8_t);
    // Sends the page-write instruction and waits for it; false when the chip did not finish.
    bool (*CommitPage)(ChipHost&, int lastAddress, std::uint8_t lastByte);
};

bool CommitCodePage(ChipHost& host, int lastAddress, std::uint8_t lastByte) {
    ProgrammingSession& session = host.Session();
    const int pageSize = session.Device.CodePageSize;
    // The word address of the page's first byte (page number x words per page).
    const int pageWord = (lastAddress / pageSize) * pageSize / 2;
    SendInstructionNoAnswer(session, ByteOf(session.Device.WriteProgramPage, 0), static_cast<std::uint8_t>(pageWord >> 8),
                            static_cast<std::uint8_t>(pageWord), 0x00);
    return WaitReady(host, 0, lastAddress, lastByte);
}

bool CommitDataPage(ChipHost& host, int lastAddress, std::uint8_t) {
    // The byte address of the page's first byte. (The page number times 4 would be right only
    // for 4-byte pages; parts with 8-byte pages would have each page written over another.)
    ProgrammingSession& session = host.Session();
    const int pageSize = session.Device.DataPageSize;
    const int pageAddress = (lastAddress / pageSize) * pageSize;
    SendInstructionNoAnswer(session, ByteOf(session.Device.WriteEEPROMPage, 0), static_cast<std::uint8_t>(pageAddress >> 8),
                            static_cast<std::uint8_t>(pageAddress), 0x00);
    return WaitReady(host, 1, -1, -1);
}

Outcome WriteMemoryRoutine(ChipHost& host, const std::uint8_t* image, int count, const WriteRoutine& memory,
                           const ErasedBeforeWrite& erased) {
    if (image == nullptr && count > 0) return Outcome::WriteFailed;
    if (!EnterProgramming(host)) return EnterFailure(host);
    host.SetProgBarMax(count);
    const int pageSize = memory.PageSize;
    // Loading a page buffer never makes the chip busy; the classic sequence waits anyway.
    const bool waitAfterEachByte = pageSize == 0 || IspOf(host).Policy->WaitAfterPageLoad;
    for (int i = StartOf(memory.Start); i < count; ++i) {
        if (AbandonOnStop(host)) return Outcome::Stopped;
        if (pageSize != 0 && i % pageSize == 0 && ErasedBefore(erased) &&
            PageIsBlank(image, i, pageSize, count)) {
            // The erase already left this page 0xFF: neither load nor commit it.
            i += pageSize - 1;
            ShowProgress(host, i + 1);
            continue;
        }
        if (pageSize == 0 && image[i] == 0xFF && ErasedBefore(erased)) continue;
        memory.WriteByte(host, i, image[i]);
        bool ready = !waitAfterEachByte || WaitReady(host, memory.WaitKind, i, image[i]);
        // A page is committed once its last byte is loaded. The image's last byte also ends a
        // page, so a short last page is written rather than left in the chip's buffer.
        if (ready && pageSize != 0 && ((i + 1) % pageSize == 0 || i + 1 == count)) {
            ready = memory.CommitPage(host, i, image[i]);
        }
        if (AbandonOnLineFailure(host)) return Outcome::LineFailed;
        // A chip still busy at the bound of its wait did not take the write; going on would
        // send the next one into a busy chip.
        if (!ready) {
            LeaveProgramming(host);
            return Outcome::ChipBusyTooLong;
        }
        ShowProgress(host, i + 1);
    }
    LeaveProgramming(host);
    return IspOf(host).Channel().Failed() ? Outcome::LineFailed : Outcome::Done;
}

Outcome WriteCode(ChipHost& host, const std::uint8_t* image, int count, const ErasedBeforeWrite& erased) {
    host.SetProgBarPosition(0);
    host.ShowMemory(Memory::Code);
    const TDeviceParams& device = host.Session().Device;
    if (ByteOf(device.WriteProgram, 0) == 0) return Outcome::NotSupported;
    return WriteMemoryRoutine(host, image, count,
                              {device.CodePageSize, device.StartPosCode, 0, &WriteCodeByte, &CommitCodePage}, erased);
}

Outcome WriteData(ChipHost& host, const std::uint8_t* image, int count, const ErasedBeforeWrite& erased) {
    host.SetProgBarPosition(0);
    host.ShowMemory(Memory::Data);
    const TDeviceParams& device = host.Session().Device;
    if (ByteOf(device.WriteEEPROM, 0) == 0) return Outcome::NotSupported;
    return WriteMemoryRoutine(host, image, count,
                              {device.DataPageSize, device.StartPosData, 1, &WriteDataByte, &CommitDataPage}, erased);
}

// The end of a verify that did not run to its end: on a difference or a line failure the
// progress bar goes back to 0; every way out leaves programming mode.
Outcome VerifyFailed(ChipHost& host, ReadEnd end) {
    if (end != ReadEnd::Stopped) host.SetProgBarPosition(0);
    LeaveProgramming(host);
    return OutcomeOf(host, end);
}

std::uint8_t Expected(const std::uint8_t* image, int address) { return image != nullptr ? image[address] : 0xFF; }

Outcome VerifyCode(ChipHost& host, const std::uint8_t* image, int count) {
    host.ShowMemory(Memory::Code);
    host.SetProgBarPosition(0);
    ProgrammingSession& session = host.Session();
    const std::uint8_t opcode = ByteOf(session.Device.ReadProgram, 0);
    if (opcode == 0) return Outcome::NotSupported;
    const int words = count / 2;  // an odd last byte has no word to read it with
    host.SetProgBarMax(words);
    if (!EnterProgramming(host)) return EnterFailure(host);
    // Byte by byte, low then high byte of each word. Beyond 64 Ki words the read instruction's
    // 16-bit address needs the extended address byte; it is sent before the first read too,
    // rather than trusting the reset to have cleared it.
    const int first = 2 * std::min(StartOf(session.Device.StartPosCode), std::max(words, 0));
    const ReadEnd end = ReadInChunks(
        host, first, 2 * std::max(words, 0),
        [&](int byte) {
            const int w = byte / 2;
            if (byte % 2 == 0) SelectCodeBank(session, w);
            const auto readOpcode = static_cast<std::uint8_t>(byte % 2 != 0 ? opcode | 0x08 : opcode);
            QueueInstruction(session, {readOpcode, static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 0xFF},
                             FourthByteAnswer);
        },
        [&](int byte, std::uint8_t read) {
            if (read != Expected(image, byte)) return false;
            if (byte % 2 != 0) ShowProgress(host, byte / 2);
            return true;
        });
    if (end != ReadEnd::Done) return VerifyFailed(host, end);
    LeaveProgramming(host);
    return OutcomeOf(host, end);
}

Outcome VerifyData(ChipHost& host, const std::uint8_t* image, int count) {
    host.ShowMemory(Memory::Data);
    host.SetProgBarPosition(0);
    const TDeviceParams& device = host.Session().Device;
    if (ByteOf(device.ReadEEPROM, 0) == 0) return Outcome::NotSupported;
    if (!EnterProgramming(host)) return EnterFailure(host);
    host.SetProgBarMax(count);
    const ReadEnd end = ReadInChunks(
        host, StartOf(device.StartPosData), count, [&](int i) { QueueReadDataByte(host, i); },
        [&](int i, std::uint8_t read) {
            if (read != Expected(image, i)) return false;
            ShowProgress(host, i);
            return true;
        });
    if (end != ReadEnd::Done) return VerifyFailed(host, end);
    LeaveProgramming(host);
    return OutcomeOf(host, end);
}

}  // namespace

Outcome ReadMemoryBytes(ChipHost& host, Memory memory, std::uint8_t* image, int count) {
    switch (memory) {
    case Memory::Code: return ReadCode(host, image, count);
    case Memory::Data: return ReadData(host, image, count);
    case Memory::UserRow:
    case Memory::SignatureRow: break;
    }
    return Outcome::NotSupported;
}

Outcome WriteMemoryBytes(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                         const ErasedBeforeWrite& erased) {
    switch (memory) {
    case Memory::Code: return WriteCode(host, image, count, erased);
    case Memory::Data: return WriteData(host, image, count, erased);
    case Memory::UserRow:
    case Memory::SignatureRow: break;
    }
    return Outcome::NotSupported;
}

Outcome VerifyMemoryBytes(ChipHost& host, Memory memory, const std::uint8_t* image, int count) {
    switch (memory) {
    case Memory::Code: return VerifyCode(host, image, count);
    case Memory::Data: return VerifyData(host, image, count);
    case Memory::UserRow:
    case Memory::SignatureRow: break;
    }
    return Outcome::NotSupported;
}
