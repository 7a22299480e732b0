#include "link/MemoryTransfer.h"

#include "device/DeviceParams.h"
#include "link/IspInstructions.h"
#include "link/SerialLine.h"

namespace {

std::uint8_t ByteOf(std::int32_t value, int k) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

void ShowProgress(ProgrammerHost& host, int position) {
    host.SetProgBarPosition(position);
    host.ProcessMessages();
}

// A line that failed mid-transfer: the target is let out of reset and the port closed, so the
// caller can report the failure with nothing left held.
bool AbandonOnLineFailure(ProgrammerHost& host) {
    if (!SerialLine.Failed()) return false;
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

bool ChipEraseOptionOn(ProgrammerHost& host) { return host.Options().ChipErase; }

// Words per bank of the 16-bit word address in the read instruction; beyond it the chip takes
// bits 16-23 from its extended address register.
constexpr int WordsPerBank = 0x10000;

}  // namespace

int ReadCodeMemory(ProgrammerHost& host, std::uint8_t* image, int count) {
    if (ByteOf(DeviceParams.ReadProgram, 0) == 0) return 0;
    host.SetProgBarPosition(0);
    host.SetProgLbl(host.Translate("CodeMemory"));
    host.SetProgBarMax(count);
    if (image == nullptr && count > 0) return 0;
    if (!EnterProgramming(host)) return 0;
    for (int i = 0; i < count; ++i) {
        image[i] = i < DeviceParams.StartPosCode ? 0x00 : ReadCodeByte(host, i);
        if (AbandonOnLineFailure(host)) return 0;
        ShowProgress(host, i);
    }
    LeaveProgramming(host);
    return SerialLine.Failed() ? 0 : count;
}

int ReadDataMemory(ProgrammerHost& host, std::uint8_t* image, int count) {
    if (ByteOf(DeviceParams.ReadEEPROM, 0) == 0) return 0;
    host.SetProgLbl(host.Translate("DataMemory"));
    host.SetProgBarPosition(0);
    host.SetProgBarMax(count);
    if (image == nullptr && count > 0) return 0;
    if (!EnterProgramming(host)) return 0;
    for (int i = 0; i < count; ++i) {
        image[i] = i < DeviceParams.StartPosData ? 0x00 : ReadDataByte(host, i);
        if (AbandonOnLineFailure(host)) return 0;
        ShowProgress(host, i);
    }
    LeaveProgramming(host);
    return SerialLine.Failed() ? 0 : count;
}

namespace {

// What differs between the code and the EEPROM write.
struct WriteMemory {
    int PageSize;
    int Start;
    int WaitKind;
    void (*WriteByte)(ProgrammerHost&, int, std::uint8_t);
    void (*CommitPage)(ProgrammerHost&, int lastAddress, std::uint8_t lastByte);
};

void CommitCodePage(ProgrammerHost& host, int lastAddress, std::uint8_t lastByte) {
    const int pageSize = DeviceParams.CodePageSize;
    // The word address of the page's first byte (page number x words per page).
    const int pageWord = (lastAddress / pageSize) * pageSize / 2;
    SendInstruction(ByteOf(DeviceParams.WriteProgramPage, 0), static_cast<std::uint8_t>(pageWord >> 8),
                    static_cast<std::uint8_t>(pageWord), 0x00);
    WaitReady(host, 0, lastAddress, lastByte);
}

void CommitDataPage(ProgrammerHost& host, int lastAddress, std::uint8_t) {
    // The byte address of the page's first byte. (The page number times 4 would be right only
    // for 4-byte pages; parts with 8-byte pages would have each page written over another.)
    const int pageAddress = (lastAddress / DeviceParams.DataPageSize) * DeviceParams.DataPageSize;
    SendInstruction(ByteOf(DeviceParams.WriteEEPROMPage, 0),
                    static_cast<std::uint8_t>(pageAddress >> 8),
                    static_cast<std::uint8_t>(pageAddress), 0x00);
    WaitReady(host, 1, -1, -1);
}

int WriteMemoryRoutine(ProgrammerHost& host, const std::uint8_t* image, int count,
                       const WriteMemory& memory) {
    if (image == nullptr && count > 0) return 0;
    if (!EnterProgramming(host)) return 0;
    host.SetProgBarMax(count);
    const int pageSize = memory.PageSize;
    for (int i = StartOf(memory.Start); i < count; ++i) {
        if (pageSize != 0 && i % pageSize == 0 && ChipEraseOptionOn(host) &&
            PageIsBlank(image, i, pageSize, count)) {
            // The erase already left this page 0xFF: neither load nor commit it.
            i += pageSize - 1;
            ShowProgress(host, i + 1);
            continue;
        }
        if (pageSize == 0 && image[i] == 0xFF && ChipEraseOptionOn(host)) continue;
        memory.WriteByte(host, i, image[i]);
        WaitReady(host, memory.WaitKind, i, image[i]);
        // A page is committed once its last byte is loaded. The image's last byte also ends a
        // page, so a short last page is written rather than left in the chip's buffer.
        if (pageSize != 0 && ((i + 1) % pageSize == 0 || i + 1 == count)) {
            memory.CommitPage(host, i, image[i]);
        }
        if (AbandonOnLineFailure(host)) return 0;
        ShowProgress(host, i + 1);
    }
    LeaveProgramming(host);
    return SerialLine.Failed() ? 0 : count;
}

}  // namespace

int WriteCodeMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    host.SetProgBarPosition(0);
    host.SetProgLbl(host.Translate("CodeMemory"));
    if (ByteOf(DeviceParams.WriteProgram, 0) == 0) return 0;
    return WriteMemoryRoutine(host, image, count,
                              {DeviceParams.CodePageSize, DeviceParams.StartPosCode, 0,
                               &WriteCodeByte, &CommitCodePage});
}

int WriteDataMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    host.SetProgBarPosition(0);
    host.SetProgLbl(host.Translate("DataMemory"));
    if (ByteOf(DeviceParams.WriteEEPROM, 0) == 0) return 0;
    return WriteMemoryRoutine(host, image, count,
                              {DeviceParams.DataPageSize, DeviceParams.StartPosData, 1,
                               &WriteDataByte, &CommitDataPage});
}

namespace {

// Compares one byte read back with the image (or with 0xFF for the blank check). On a
// difference the progress bar goes back to 0 and programming mode is left.
bool Matches(ProgrammerHost& host, std::uint8_t read, const std::uint8_t* image, int address) {
    const std::uint8_t expected = image != nullptr ? image[address] : 0xFF;
    if (!SerialLine.Failed() && read == expected) return true;
    host.SetProgBarPosition(0);
    LeaveProgramming(host);
    return false;
}

}  // namespace

bool VerifyCodeMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    host.SetProgLbl(host.Translate("CodeMemory"));
    host.SetProgBarPosition(0);
    const std::uint8_t opcode = ByteOf(DeviceParams.ReadProgram, 0);
    if (opcode == 0) return true;
    const int words = count / 2;  // an odd last byte has no word to read it with
    host.SetProgBarMax(words);
    if (!EnterProgramming(host)) return false;
    // Beyond 64 Ki words the read instruction's 16-bit address needs the extended address
    // byte; it is sent before the first read too, rather than trusting the reset to have
    // cleared it.
    const bool banked = DeviceParams.CodeMemory > 2 * WordsPerBank;
    int bankSent = -1;
    for (int w = StartOf(DeviceParams.StartPosCode); w < words; ++w) {
        if (banked && w / WordsPerBank != bankSent) {
            bankSent = w / WordsPerBank;
            SendInstruction(ByteOf(DeviceParams.ExtAdress, 0), 0x00,
                            static_cast<std::uint8_t>(bankSent), 0x00);
        }
        const auto high = static_cast<std::uint8_t>(w >> 8);
        const auto low = static_cast<std::uint8_t>(w);
        if (!Matches(host, SendInstruction(opcode, high, low, 0xFF), image, 2 * w)) return false;
        const auto opcodeHigh = static_cast<std::uint8_t>(opcode | 0x08);
        if (!Matches(host, SendInstruction(opcodeHigh, high, low, 0xFF), image, 2 * w + 1))
            return false;
        ShowProgress(host, w);
    }
    LeaveProgramming(host);
    return !SerialLine.Failed();
}

bool VerifyDataMemory(ProgrammerHost& host, const std::uint8_t* image, int count) {
    host.SetProgLbl(host.Translate("DataMemory"));
    host.SetProgBarPosition(0);
    const std::uint8_t opcode = ByteOf(DeviceParams.ReadEEPROM, 0);
    if (opcode == 0) return true;
    if (!EnterProgramming(host)) return false;
    host.SetProgBarMax(count);
    for (int i = StartOf(DeviceParams.StartPosData); i < count; ++i) {
        const std::uint8_t read = SendInstruction(opcode, static_cast<std::uint8_t>(i >> 8),
                                                  static_cast<std::uint8_t>(i), 0xFF);
        if (!Matches(host, read, image, i)) return false;
        ShowProgress(host, i);
    }
    LeaveProgramming(host);
    return !SerialLine.Failed();
}
