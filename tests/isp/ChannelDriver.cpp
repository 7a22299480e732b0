#include "ChannelDriver.h"

#include <algorithm>

#include "device/DeviceInstructions.h"
#include "device/LockLevels.h"

namespace {

InstructionBytes BytesOf(std::uint32_t instruction) {
    return {static_cast<std::uint8_t>(instruction >> 24), static_cast<std::uint8_t>(instruction >> 16),
            static_cast<std::uint8_t>(instruction >> 8), static_cast<std::uint8_t>(instruction)};
}

constexpr std::int32_t LockInFourthByte = 0xE0AC;
constexpr std::size_t Batch = 64;

}  // namespace

Outcome ChannelDriver::Exchange(const std::vector<InstructionBytes>& instructions, std::uint32_t answerBits,
                                std::vector<std::uint32_t>& answers) {
    answers.clear();
    std::vector<std::uint32_t> taken;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        Channel.Queue(instructions[i], answerBits);
        if ((i + 1) % Batch == 0 || i + 1 == instructions.size()) {
            if (!Channel.TakeAnswers(taken)) return Failure();
            answers.insert(answers.end(), taken.begin(), taken.end());
        }
    }
    return answers.size() == (answerBits == NoAnswer ? 0 : instructions.size()) ? Outcome::Done : Failure();
}

Result<std::uint32_t> ChannelDriver::Signature() {
    const std::uint8_t opcode = InstructionByte(Device.ReadSignature, 0);
    std::vector<std::uint32_t> answers;
    const Outcome read = Exchange({{opcode, 0, 0, 0}, {opcode, 0, 1, 0}, {opcode, 0, 2, 0}}, FourthByteAnswer, answers);
    if (read != Outcome::Done) return Result<std::uint32_t>::Failed(read);
    return Result<std::uint32_t>::Of(answers[0] | answers[1] << 8 | answers[2] << 16);
}

Outcome ChannelDriver::Erase() {
    std::vector<std::uint32_t> none;
    const Outcome sent = Exchange({{InstructionByte(Device.ChipErase, 0), InstructionByte(Device.ChipErase, 1), 0, 0}},
                                  NoAnswer, none);
    if (sent != Outcome::Done) return sent;
    Channel.Pause(static_cast<unsigned>(Device.wtErase));
    return Channel.Failed() ? Outcome::LineFailed : Outcome::Done;
}

Outcome ChannelDriver::Write(Memory memory, const std::vector<std::uint8_t>& image, std::uint32_t first) {
    const IspChannelTraits traits = Channel.Traits();
    const bool blocks = memory == Memory::Code ? traits.BlockFlash : traits.BlockEeprom;
    const int size = static_cast<int>(image.size());
    if (blocks) {
        for (int done = 0; done < size; done += traits.MaxBlock) {
            const int count = std::min(traits.MaxBlock, size - done);
            const Outcome written = Channel.WriteBlock(memory, first + static_cast<std::uint32_t>(done),
                                                       image.data() + done, count,
                                                       {done == 0, done + count == size});
            if (written != Outcome::Done) return written;
        }
        return Outcome::Done;
    }
    for (int i = 0; i < size; ++i) {
        const std::uint32_t address = first + static_cast<std::uint32_t>(i);
        InstructionBytes write{};
        if (memory == Memory::Code) {
            const std::uint32_t word = address / 2;
            write = {static_cast<std::uint8_t>(InstructionByte(Device.WriteProgram, 0) | (address % 2 != 0 ? 0x08 : 0)),
                     static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), image[i]};
        } else {
            write = {InstructionByte(Device.WriteEEPROM, 0), static_cast<std::uint8_t>(address >> 8),
                     static_cast<std::uint8_t>(address), image[i]};
        }
        Channel.Queue(write, NoAnswer);
        Channel.Pause(static_cast<unsigned>(memory == Memory::Code ? Device.wtFlash : Device.wtEEPROM));
        if (Channel.Failed()) return Outcome::LineFailed;
    }
    return Outcome::Done;
}

Outcome ChannelDriver::Read(Memory memory, std::vector<std::uint8_t>& image, std::uint32_t first) {
    const IspChannelTraits traits = Channel.Traits();
    const bool blocks = memory == Memory::Code ? traits.BlockFlash : traits.BlockEeprom;
    const int size = static_cast<int>(image.size());
    if (blocks) {
        for (int done = 0; done < size; done += traits.MaxBlock) {
            const int count = std::min(traits.MaxBlock, size - done);
            const Outcome read = Channel.ReadBlock(memory, first + static_cast<std::uint32_t>(done), image.data() + done, count);
            if (read != Outcome::Done) return read;
        }
        return Outcome::Done;
    }
    std::vector<InstructionBytes> reads;
    for (int i = 0; i < size; ++i) {
        const std::uint32_t address = first + static_cast<std::uint32_t>(i);
        if (memory == Memory::Code) {
            const std::uint32_t word = address / 2;
            reads.push_back({static_cast<std::uint8_t>(InstructionByte(Device.ReadProgram, 0) | (address % 2 != 0 ? 0x08 : 0)),
                             static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0});
        } else {
            reads.push_back({InstructionByte(Device.ReadEEPROM, 0), static_cast<std::uint8_t>(address >> 8),
                             static_cast<std::uint8_t>(address), 0});
        }
    }
    std::vector<std::uint32_t> answers;
    const Outcome read = Exchange(reads, FourthByteAnswer, answers);
    if (read != Outcome::Done) return read;
    for (int i = 0; i < size; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(answers[static_cast<std::size_t>(i)]);
    return Outcome::Done;
}

Result<std::uint8_t> ChannelDriver::ReadFuse(int fuse) {
    const std::optional<FuseForm>& form = Device.FuseForms.Read[static_cast<std::size_t>(fuse)];
    if (!form || (form->AnswerBits() & ~Channel.Traits().AnswerBits) != 0)
        return Result<std::uint8_t>::Failed(Outcome::NotSupported);
    std::vector<std::uint32_t> answers;
    const Outcome read = Exchange({BytesOf(form->Instruction(0))}, form->AnswerBits(), answers);
    if (read != Outcome::Done) return Result<std::uint8_t>::Failed(read);
    return Result<std::uint8_t>::Of(form->ValueOf(answers[0]));
}

Outcome ChannelDriver::WriteFuse(int fuse, std::uint8_t value) {
    const std::optional<FuseForm>& form = Device.FuseForms.Write[static_cast<std::size_t>(fuse)];
    if (!form) return Outcome::NotSupported;
    Channel.Queue(BytesOf(form->Instruction(value)), NoAnswer);
    Channel.Pause(static_cast<unsigned>(Device.wtFlash));
    return Channel.Failed() ? Outcome::LineFailed : Outcome::Done;
}

Result<std::uint8_t> ChannelDriver::ReadLockBits() {
    if (!DeviceCanReadLockBits(Device)) return Result<std::uint8_t>::Failed(Outcome::NotSupported);
    const std::int32_t code = Device.ReadLockBit;
    std::vector<std::uint32_t> answers;
    const Outcome read =
        Exchange({{InstructionByte(code, 0), InstructionByte(code, 1), 0, 0}}, FourthByteAnswer, answers);
    if (read != Outcome::Done) return Result<std::uint8_t>::Failed(read);
    const bool lb1 = (answers[0] & InstructionByte(code, 2)) != 0;
    const bool lb2 = (answers[0] & InstructionByte(code, 3)) != 0;
    return Result<std::uint8_t>::Of(static_cast<std::uint8_t>((lb1 ? 0x01 : 0) | (lb2 ? 0x02 : 0)));
}

Outcome ChannelDriver::WriteLockLevel(int level) {
    const std::int32_t code = Device.WriteLockBit;
    if (code == 0) return Outcome::NotSupported;
    const std::uint8_t lock = LockLevelValues[static_cast<std::size_t>(level)];
    const InstructionBytes write =
        code == LockInFourthByte
            ? InstructionBytes{InstructionByte(code, 0), InstructionByte(code, 1), InstructionByte(code, 2),
                               static_cast<std::uint8_t>(0xFC | lock)}
            : InstructionBytes{InstructionByte(code, 0), static_cast<std::uint8_t>(InstructionByte(code, 1) | (lock << 1)),
                               InstructionByte(code, 2), InstructionByte(code, 3)};
    Channel.Queue(write, NoAnswer);
    Channel.Pause(static_cast<unsigned>(Device.wtFlash));
    return Channel.Failed() ? Outcome::LineFailed : Outcome::Done;
}
