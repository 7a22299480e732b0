#include "IspTestDriver.h"

#include <algorithm>

#include "device/DeviceInstructions.h"
#include "device/LockLevels.h"

namespace {

std::uint8_t Byte(std::int32_t field, int k) { return InstructionByte(field, k); }

}  // namespace

std::uint32_t IspTestDriver::Exchange(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                      std::uint32_t bits) {
    ++Instructions;
    Channel.Queue({b0, b1, b2, b3}, bits);
    std::vector<std::uint32_t> answers;
    if (!Channel.TakeAnswers(answers) || answers.size() != 1) return 0;
    return answers.front();
}

void IspTestDriver::Send(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    ++Instructions;
    Channel.Queue({b0, b1, b2, b3}, NoAnswer);
}

void IspTestDriver::ExtendedAddress(std::uint32_t byteAddress) {
    if (Device.CodeMemory <= 128 * 1024) return;
    const int bank = static_cast<int>(byteAddress >> 17);
    if (bank == BankSent) return;
    Send(Byte(Device.ExtAdress, 0), 0x00, static_cast<std::uint8_t>(bank), 0x00);
    BankSent = bank;
}

std::optional<std::uint32_t> IspTestDriver::ReadSignature() {
    std::uint32_t signature = 0;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::uint32_t answer = Exchange(Byte(Device.ReadSignature, 0), 0x00, i, 0x00, FourthByteAnswer);
        if (Channel.Failed()) return std::nullopt;
        signature |= (answer & 0xFF) << (8 * i);
    }
    return signature;
}

bool IspTestDriver::Erase() {
    Send(Byte(Device.ChipErase, 0), Byte(Device.ChipErase, 1), 0x00, 0x00);
    Channel.Pause(static_cast<unsigned>(Device.wtErase));
    return !Channel.Failed();
}

int IspTestDriver::BlockBytes(Memory memory) const {
    const int page = memory == Memory::Code ? Device.CodePageSize : 1;
    const int largest = Channel.Traits().MaxBlock;
    return std::max(page, largest - largest % std::max(page, 1));
}

bool IspTestDriver::Write(Memory memory, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    const IspChannelTraits traits = Channel.Traits();
    if (!(memory == Memory::Code ? traits.BlockFlash : traits.BlockEeprom))
        return WriteByInstructions(memory, address, data);
    const int block = BlockBytes(memory);
    for (std::size_t done = 0; done < data.size(); done += static_cast<std::size_t>(block)) {
        const int count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), data.size() - done));
        ++Blocks;
        LastBlockOutcome = Channel.WriteBlock(memory, address + static_cast<std::uint32_t>(done), data.data() + done,
                                              count, {done == 0, done + static_cast<std::size_t>(count) == data.size()});
        if (LastBlockOutcome != Outcome::Done) return false;
    }
    return true;
}

bool IspTestDriver::WriteByInstructions(Memory memory, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    if (memory == Memory::Data) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint32_t at = address + static_cast<std::uint32_t>(i);
            Send(Byte(Device.WriteEEPROM, 0), static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), data[i]);
            Channel.Pause(static_cast<unsigned>(Device.wtEEPROM));
        }
        return !Channel.Failed();
    }
    const std::uint32_t page = static_cast<std::uint32_t>(Device.CodePageSize);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        const std::uint8_t opcode = static_cast<std::uint8_t>(Byte(Device.WriteProgram, 0) | ((at & 1) ? 0x08 : 0x00));
        const std::uint32_t word = (page != 0 ? at % page : at) >> 1;
        ExtendedAddress(at);
        Send(opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), data[i]);
        const bool pageDone = page != 0 && ((at + 1) % page == 0 || i + 1 == data.size());
        if (page == 0) {
            Channel.Pause(static_cast<unsigned>(Device.wtFlash));
        } else if (pageDone) {
            const std::uint32_t pageWord = (at - at % page) >> 1;
            Send(Byte(Device.WriteProgramPage, 0), static_cast<std::uint8_t>(pageWord >> 8),
                 static_cast<std::uint8_t>(pageWord), 0x00);
            Channel.Pause(static_cast<unsigned>(Device.wtFlash));
        }
    }
    return !Channel.Failed();
}

std::optional<std::vector<std::uint8_t>> IspTestDriver::Read(Memory memory, std::uint32_t address, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    const IspChannelTraits traits = Channel.Traits();
    if (memory == Memory::Code ? traits.BlockFlash : traits.BlockEeprom) {
        const int block = BlockBytes(memory);
        for (int done = 0; done < count; done += block) {
            ++Blocks;
            LastBlockOutcome = Channel.ReadBlock(memory, address + static_cast<std::uint32_t>(done), bytes.data() + done,
                                                 std::min(block, count - done));
            if (LastBlockOutcome != Outcome::Done) return std::nullopt;
        }
        return bytes;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        std::uint32_t answer = 0;
        if (memory == Memory::Data) {
            answer = Exchange(Byte(Device.ReadEEPROM, 0), static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at),
                              0x00, FourthByteAnswer);
        } else {
            ExtendedAddress(at);
            const std::uint8_t opcode = static_cast<std::uint8_t>(Byte(Device.ReadProgram, 0) | ((at & 1) ? 0x08 : 0x00));
            answer = Exchange(opcode, static_cast<std::uint8_t>(at >> 9), static_cast<std::uint8_t>(at >> 1), 0x00,
                              FourthByteAnswer);
        }
        if (Channel.Failed()) return std::nullopt;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(answer);
    }
    return bytes;
}

std::optional<std::uint8_t> IspTestDriver::ReadFuse(int fuse) {
    if (!DeviceCanReadFuse(Device, fuse)) return std::nullopt;
    const FuseForm& form = *Device.FuseForms.Read[static_cast<std::size_t>(fuse)];
    const std::uint32_t word = form.Instruction(0);
    const std::uint32_t answer = Exchange(static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word),
                                          form.AnswerBits());
    if (Channel.Failed()) return std::nullopt;
    return form.ValueOf(answer);
}

bool IspTestDriver::WriteFuse(int fuse, std::uint8_t value) {
    if (!DeviceCanWriteFuse(Device, fuse)) return false;
    const std::uint32_t word = Device.FuseForms.Write[static_cast<std::size_t>(fuse)]->Instruction(value);
    Send(static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
         static_cast<std::uint8_t>(word));
    Channel.Pause(static_cast<unsigned>(Device.wtFlash));
    return !Channel.Failed();
}

std::optional<std::uint8_t> IspTestDriver::ReadLockBits() {
    if (!DeviceCanReadLockBits(Device)) return std::nullopt;
    const std::int32_t code = Device.ReadLockBit;
    const std::uint32_t answer = Exchange(Byte(code, 0), Byte(code, 1), 0x00, 0x00, FourthByteAnswer);
    if (Channel.Failed()) return std::nullopt;
    const bool lb1 = (answer & Byte(code, 2)) != 0;
    const bool lb2 = (answer & Byte(code, 3)) != 0;
    return static_cast<std::uint8_t>((lb1 ? 0x01 : 0x00) | (lb2 ? 0x02 : 0x00));
}

bool IspTestDriver::WriteLockLevel(int level) {
    const std::int32_t code = Device.WriteLockBit;
    if (code == 0) return false;
    const std::uint8_t lock = LockLevelValues[static_cast<std::size_t>(level)];
    if (code == 0xE0AC)
        Send(Byte(code, 0), Byte(code, 1), Byte(code, 2), static_cast<std::uint8_t>(0xFC | lock));
    else
        Send(Byte(code, 0), static_cast<std::uint8_t>(Byte(code, 1) | (lock << 1)), Byte(code, 2), Byte(code, 3));
    Channel.Pause(static_cast<unsigned>(Device.wtFlash));
    return !Channel.Failed();
}
