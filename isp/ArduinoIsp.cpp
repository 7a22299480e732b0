#include "isp/ArduinoIsp.h"

#include <algorithm>
#include <array>

#include "chip/ProgrammingSession.h"
#include "isp/SketchSync.h"
#include "isp/Stk500v1.h"
#include "platform/Clock.h"

namespace {

// Answers taken at the latest after this many instructions: the host's input buffer never fills.
constexpr std::size_t MaxOutstanding = 64;
// The sketch writes and reads EEPROM in chunks of 32 bytes read whole before they are written;
// a PROG_PAGE of one chunk leaves nothing but its end byte waiting in the sketch's receive
// buffer while it writes, at 45 ms a byte.
constexpr int EepromPieceBytes = 32;
// The sketch's serial receive buffer, 64 bytes on every board with 1 KiB of RAM or more, holds
// 63: while the sketch writes a flash page and reads nothing, the next page's command goes out
// ahead of its answer only as far as those 63 bytes hold it.
constexpr int SketchReceiveRoom = 63;
// Flash addresses above this need the extended address byte: the sketch's LOAD_ADDRESS holds
// 16 bits of a word address.
constexpr std::uint32_t BankBytes = 128u * 1024u;
// The sketch reads only whether the device code is an AT89 part's (0xE0 and up), whose reset
// is active high; every AVR's is active low.
constexpr std::uint8_t AvrDeviceCode = 0x00;

// How long the sketch may work before it answers, for the time an answer may take: its SPI
// takes about 0.3 ms an instruction, it waits 30 ms after a flash page and 45 ms after an EEPROM
// byte, and 70 ms as it enters programming mode. Twice these, and a second more, are waited.
constexpr std::int64_t SpiMicros = 300;
constexpr std::int64_t PageCommitMicros = 31'000;
constexpr std::int64_t EepromByteMicros = 46'000;
constexpr std::int64_t EnterMicros = 80'000;

std::uint8_t ByteOf(std::int32_t value, int n) { return static_cast<std::uint8_t>((value >> (8 * n)) & 0xFF); }

}  // namespace

std::string ArduinoIspVersionText(const ArduinoIspVersion& version) {
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + " (hardware " +
           std::to_string(version.Hardware) + ")";
}

ArduinoIsp::ArduinoIsp(const TDeviceParams& device, ByteStreamFactory streams, int baud)
    : Device(device), Streams(std::move(streams)), Baud(baud > 0 ? baud : DefaultBaud) {}

ArduinoIsp::~ArduinoIsp() { Close(); }

bool ArduinoIsp::PagesFlash() const {
    const std::int32_t page = Device.CodePageSize;
    return page == 32 || page == 64 || page == 128 || page == 256;
}

IspChannelTraits ArduinoIsp::Traits() const {
    IspChannelTraits traits;
    traits.AnswerBits = FourthByteAnswer;
    traits.BlockFlash = PagesFlash();
    traits.BlockEeprom = Device.DataMemory > 0;
    traits.MaxBlock = MaxBlockBytes;
    traits.LineDiagnosis = false;
    traits.Batches = true;
    return traits;
}

std::int64_t ArduinoIsp::ByteMicros() const { return (10'000'000 + Baud - 1) / Baud; }

bool ArduinoIsp::Fail(LinkTrouble why) {
    ChannelFailed = true;
    LastDiagnosis = {Stream && Stream->Failed() ? LinkTrouble::LineFailed : why, PortOpenFailure::None};
    return false;
}

bool ArduinoIsp::Send(const std::vector<std::uint8_t>& bytes) {
    if (ChannelFailed) return false;
    if (!Stream->Write(bytes.data(), static_cast<int>(bytes.size()))) return Fail(LinkTrouble::LineFailed);
    return true;
}

ArduinoIsp::Answer ArduinoIsp::Expect(std::uint8_t* out, int count, int sentBytes, std::int64_t workMicros) {
    if (ChannelFailed) return Answer::Lost;
    const std::int64_t micros = 2 * ((sentBytes + count) * ByteMicros() + workMicros) + 1'000'000;
    const int timeoutMs = static_cast<int>((micros + 999) / 1000);
    // The first byte alone, so that an answer out of step is known at once.
    int got = Stream->Read(out, 1, timeoutMs);
    if (got == 1 && out[0] == stk500::InSync && count > 1) {
        const int rest = Stream->Read(out + 1, count - 1, timeoutMs);
        got = rest < 0 ? -1 : 1 + rest;
    }
    if (got < 0) {
        Fail(LinkTrouble::LineFailed);
        return Answer::Lost;
    }
    if (got < count || out[0] != stk500::InSync) {
        Fail(LinkTrouble::ArduinoStoppedAnswering);
        return Answer::Lost;
    }
    if (out[count - 1] == stk500::Ok) return Answer::Taken;
    if (out[count - 1] == stk500::Failed) return Answer::Refused;
    Fail(LinkTrouble::ArduinoStoppedAnswering);
    return Answer::Lost;
}

void ArduinoIsp::AppendUniversal(std::vector<std::uint8_t>& bytes, const InstructionBytes& instruction) const {
    bytes.push_back(stk500::Universal);
    bytes.insert(bytes.end(), instruction.begin(), instruction.end());
    bytes.push_back(stk500::CrcEop);
}

void ArduinoIsp::AppendLoadAddress(std::vector<std::uint8_t>& bytes, std::uint32_t wordAddress) const {
    bytes.insert(bytes.end(), {stk500::LoadAddress, static_cast<std::uint8_t>(wordAddress & 0xFF),
                               static_cast<std::uint8_t>((wordAddress >> 8) & 0xFF), stk500::CrcEop});
}

bool ArduinoIsp::AppendBank(std::vector<std::uint8_t>& bytes, std::uint32_t byteAddress) {
    const std::uint8_t opcode = ByteOf(Device.ExtAdress, 0);
    if (Device.CodeMemory <= static_cast<std::int32_t>(BankBytes) || opcode == 0) return false;
    const int bank = static_cast<int>(byteAddress / BankBytes);
    if (bank == BankSent) return false;
    AppendUniversal(bytes, {opcode, 0x00, static_cast<std::uint8_t>(bank), 0x00});
    BankSent = bank;
    return true;
}

// ---- Instructions.

void ArduinoIsp::Queue(const InstructionBytes& out, std::uint32_t answerBits) {
    if (ChannelFailed) return;
    // SPI outside programming mode hangs the sketch, and no other answer bits come back: such an
    // instruction is never sent, and no answer is made up for it.
    if (!InProgrammingMode || (answerBits & ~FourthByteAnswer) != 0) {
        ChannelFailed = true;
        return;
    }
    // An instruction never waits in the sketch's buffer behind a page it writes.
    if (!PagesInFlight.empty()) SettlePages();
    if (ChannelFailed) return;
    // The chip's extended address byte, as the caller selects it.
    const std::uint8_t extended = ByteOf(Device.ExtAdress, 0);
    if (extended != 0 && out[0] == extended) BankSent = out[2];
    std::vector<std::uint8_t> bytes;
    AppendUniversal(bytes, out);
    if (!Send(bytes)) return;
    Outstanding.push_back(answerBits);
    if (Outstanding.size() >= MaxOutstanding) SettleQueued();
}

bool ArduinoIsp::SettleInstructions() {
    if (ChannelFailed) return false;
    const int waiting = static_cast<int>(Outstanding.size());
    for (std::uint32_t bits : Outstanding) {
        std::array<std::uint8_t, 3> answer{};
        // Everything still outstanding may lie before this answer on the line.
        if (Expect(answer.data(), 3, 6 * waiting, SpiMicros * waiting) != Answer::Taken) {
            Outstanding.clear();
            return Fail(LinkTrouble::ArduinoStoppedAnswering);
        }
        if (bits != NoAnswer) Answers.push_back(answer[1] & bits);
    }
    Outstanding.clear();
    return true;
}

bool ArduinoIsp::SettleQueued() {
    SettlePages();
    return SettleInstructions();
}

bool ArduinoIsp::TakeAnswers(std::vector<std::uint32_t>& answers) {
    answers.clear();
    if (!SettleQueued()) {
        Answers.clear();
        return false;
    }
    answers.swap(Answers);
    return true;
}

void ArduinoIsp::Pause(unsigned milliseconds) {
    // The sketch answers once the instruction has gone to the chip: the pause starts there.
    if (!SettleQueued()) return;
    Time->SleepMs(milliseconds);
}

// ---- Entering and leaving.

bool ArduinoIsp::SetUpDevice() {
    const std::uint32_t flash = static_cast<std::uint32_t>(std::max(0, Device.CodeMemory));
    const std::uint32_t eeprom = static_cast<std::uint32_t>(std::clamp(Device.DataMemory, 0, 0xFFFF));
    const std::uint32_t page = PagesFlash() ? static_cast<std::uint32_t>(Device.CodePageSize) : 0;
    // The sketch keeps the flash page size (its pages) and the EEPROM size (its limit for a
    // block); the rest it reads and ignores.
    std::vector<std::uint8_t> bytes{stk500::SetDevice,
                                    AvrDeviceCode,
                                    0x00,  // revision
                                    0x00,  // serial and parallel programming
                                    0x01,  // pseudo-parallel interface
                                    0x01,  // polling
                                    0x01,  // self-timed
                                    0x01,  // lock bytes
                                    0x03,  // fuse bytes
                                    0xFF,
                                    0xFF,  // flash polling values
                                    0xFF,
                                    0xFF,  // EEPROM polling values
                                    static_cast<std::uint8_t>(page >> 8),
                                    static_cast<std::uint8_t>(page),
                                    static_cast<std::uint8_t>(eeprom >> 8),
                                    static_cast<std::uint8_t>(eeprom),
                                    static_cast<std::uint8_t>(flash >> 24),
                                    static_cast<std::uint8_t>(flash >> 16),
                                    static_cast<std::uint8_t>(flash >> 8),
                                    static_cast<std::uint8_t>(flash),
                                    stk500::CrcEop};
    // Its length byte and four bytes that the sketch reads and ignores.
    const std::uint8_t eepromPage = static_cast<std::uint8_t>(std::clamp(Device.DataPageSize, 0, 0xFF));
    bytes.insert(bytes.end(), {stk500::SetDeviceExt, 0x05, eepromPage, 0x00, 0x00, 0x00, stk500::CrcEop});
    if (!Send(bytes)) return false;
    std::array<std::uint8_t, 2> answer{};
    for (int i = 0; i < 2; ++i)
        if (Expect(answer.data(), 2, static_cast<int>(bytes.size()), SpiMicros) != Answer::Taken)
            return Fail(LinkTrouble::ArduinoStoppedAnswering);
    return true;
}

bool ArduinoIsp::ReadChipSignature(std::uint32_t& signature) {
    const std::uint8_t opcode = ByteOf(Device.ReadSignature, 0);
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t index = 0; index < 3; ++index) AppendUniversal(bytes, {opcode, 0x00, index, 0x00});
    if (!Send(bytes)) return false;
    signature = 0;
    for (int index = 0; index < 3; ++index) {
        std::array<std::uint8_t, 3> answer{};
        if (Expect(answer.data(), 3, static_cast<int>(bytes.size()), 3 * SpiMicros) != Answer::Taken)
            return Fail(LinkTrouble::ArduinoStoppedAnswering);
        signature |= static_cast<std::uint32_t>(answer[1]) << (8 * index);
    }
    return true;
}

Outcome ArduinoIsp::EnterProgrammingMode(ChipHost& host, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            host.ReceiveStopRequest();
            if (host.StopRequested()) break;
        }
        const std::vector<std::uint8_t> enter{stk500::EnterProgMode, stk500::CrcEop};
        std::array<std::uint8_t, 2> answer{};
        if (!Send(enter) || Expect(answer.data(), 2, 2, EnterMicros) != Answer::Taken) {
            Fail(LinkTrouble::ArduinoStoppedAnswering);
            return OutcomeOf(LastDiagnosis);
        }
        InProgrammingMode = true;
        BankSent = -1;
        if (ByteOf(Device.ReadSignature, 0) == 0) return Outcome::Done;
        std::uint32_t signature = 0;
        if (!ReadChipSignature(signature)) return OutcomeOf(LastDiagnosis);
        if (signature != 0x000000 && signature != 0xFFFFFF) return Outcome::Done;
        // Nothing drove MISO, or something held it: leave and enter again, with a new pulse.
        const std::vector<std::uint8_t> leave{stk500::LeaveProgMode, stk500::CrcEop};
        if (!Send(leave) || Expect(answer.data(), 2, 2, SpiMicros) != Answer::Taken) {
            Fail(LinkTrouble::ArduinoStoppedAnswering);
            return OutcomeOf(LastDiagnosis);
        }
        InProgrammingMode = false;
    }
    if (host.StopRequested()) return Outcome::Stopped;
    LastDiagnosis = {LinkTrouble::ArduinoChipNoAnswer, PortOpenFailure::None};
    return OutcomeOf(LastDiagnosis);
}

Outcome ArduinoIsp::Enter(ChipHost& host, const IspEntry& entry) {
    // A board still open from the stay before, and in step with it, is entered again at once:
    // opening its port anew would reset it and wait out its start.
    if (PortOpen && !ChannelFailed && !InProgrammingMode && entry.Port == OpenPort) {
        if (entry.Device != nullptr) Device = *entry.Device;
        if (host.StopRequested()) return Outcome::Stopped;
        Time = &host.Session().Time();
        LastDiagnosis = {};
        auto close = [this](Outcome outcome) {
            Close();
            return outcome;
        };
        if (!SetUpDevice()) return close(OutcomeOf(LastDiagnosis));
        const Outcome entered = EnterProgrammingMode(host, std::max(1, entry.Attempts));
        if (entered != Outcome::Done) return close(entered);
        return Outcome::Done;
    }
    Close();
    ChannelFailed = false;
    ResetPerhapsHeld = false;
    LastDiagnosis = {};
    Version.reset();
    SyncMicros = 0;
    Outstanding.clear();
    Answers.clear();
    PagesInFlight.clear();
    WriteOpen = false;
    if (entry.Device != nullptr) Device = *entry.Device;
    if (host.StopRequested()) return Outcome::Stopped;

    Time = &host.Session().Time();
    if (!Stream && Streams) Stream = Streams(*Time);
    if (!Stream) {
        LastDiagnosis = {LinkTrouble::PortNotOpened, PortOpenFailure::Other};
        return OutcomeOf(LastDiagnosis);
    }
    if (!Stream->Open(entry.Port, {Baud, StreamParity::None, 1})) {
        LastDiagnosis = {LinkTrouble::PortNotOpened, Stream->LastOpenFailure()};
        return OutcomeOf(LastDiagnosis);
    }
    PortOpen = true;
    OpenPort = entry.Port;

    auto giveUp = [this](Outcome outcome) {
        Close();
        return outcome;
    };
    const SketchSyncResult sync = SyncWithSketch(*Stream, *Time, Baud, [&host] {
        host.ReceiveStopRequest();
        return host.StopRequested();
    });
    SyncMicros = sync.WaitedMicros;
    switch (sync.Result) {
    case SketchSync::InSync:
        break;
    case SketchSync::Stopped:
        return giveUp(Outcome::Stopped);
    case SketchSync::PortFailed:
        Fail(LinkTrouble::LineFailed);
        return giveUp(OutcomeOf(LastDiagnosis));
    case SketchSync::NoAnswer:
        LastDiagnosis = {LinkTrouble::ArduinoNoAnswer, PortOpenFailure::None};
        return giveUp(OutcomeOf(LastDiagnosis));
    }

    // The sketch's version, for the user to see.
    std::vector<std::uint8_t> ask;
    for (std::uint8_t parameter : {stk500::HardwareVersion, stk500::SoftwareMajor, stk500::SoftwareMinor})
        ask.insert(ask.end(), {stk500::GetParameter, parameter, stk500::CrcEop});
    if (!Send(ask)) return giveUp(OutcomeOf(LastDiagnosis));
    std::array<int, 3> values{};
    for (int& value : values) {
        std::array<std::uint8_t, 3> answer{};
        if (Expect(answer.data(), 3, static_cast<int>(ask.size()), SpiMicros) != Answer::Taken) {
            Fail(LinkTrouble::ArduinoStoppedAnswering);
            return giveUp(OutcomeOf(LastDiagnosis));
        }
        value = answer[1];
    }
    Version = ArduinoIspVersion{values[0], values[1], values[2]};

    if (!SetUpDevice()) return giveUp(OutcomeOf(LastDiagnosis));
    const Outcome entered = EnterProgrammingMode(host, std::max(1, entry.Attempts));
    if (entered != Outcome::Done) return giveUp(entered);
    return Outcome::Done;
}

void ArduinoIsp::Leave() {
    if (!Stream || !PortOpen) return;
    // A board that failed is let go whole; one in step keeps its port for the next stay.
    if (ChannelFailed) {
        Close();
        return;
    }
    SettleQueued();
    if (InProgrammingMode) {
        // LEAVE_PROGMODE lets the chip's RESET go; unanswered, the sketch may still hold it.
        const std::vector<std::uint8_t> leave{stk500::LeaveProgMode, stk500::CrcEop};
        std::array<std::uint8_t, 2> answer{};
        const bool released = Send(leave) && Expect(answer.data(), 2, 2, SpiMicros) == Answer::Taken;
        if (!released) {
            ResetPerhapsHeld = true;
            InProgrammingMode = false;
            Close();
            return;
        }
        InProgrammingMode = false;
    }
    Outstanding.clear();
    PagesInFlight.clear();
    WriteOpen = false;
}

void ArduinoIsp::Close() {
    if (!Stream || !PortOpen) return;
    SettleQueued();
    if (InProgrammingMode) {
        // LEAVE_PROGMODE lets the chip's RESET go; unanswered, the sketch may still hold it.
        const std::vector<std::uint8_t> leave{stk500::LeaveProgMode, stk500::CrcEop};
        std::array<std::uint8_t, 2> answer{};
        const bool released = Send(leave) && Expect(answer.data(), 2, 2, SpiMicros) == Answer::Taken;
        if (!released) ResetPerhapsHeld = true;
        InProgrammingMode = false;
    }
    Outstanding.clear();
    PagesInFlight.clear();
    WriteOpen = false;
    Stream->Close();
    PortOpen = false;
}

// ---- Blocks.

Outcome ArduinoIsp::ReadPage(Memory memory, std::uint32_t address, std::uint8_t* out, int count) {
    std::vector<std::uint8_t> bytes;
    const bool bank = memory == Memory::Code && AppendBank(bytes, address);
    AppendLoadAddress(bytes, address / 2);
    bytes.insert(bytes.end(), {stk500::ReadPage, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                               memory == Memory::Code ? stk500::FlashMemory : stk500::EepromMemory, stk500::CrcEop});
    if (!Send(bytes)) return OutcomeOf(LastDiagnosis);
    const int sent = static_cast<int>(bytes.size());
    std::array<std::uint8_t, 3> small{};
    if (bank && Expect(small.data(), 3, sent, SpiMicros) != Answer::Taken) return OutcomeOf(LastDiagnosis);
    if (Expect(small.data(), 2, sent, SpiMicros) != Answer::Taken) return OutcomeOf(LastDiagnosis);
    std::vector<std::uint8_t> answer(static_cast<std::size_t>(count) + 2);
    switch (Expect(answer.data(), count + 2, sent, count * SpiMicros)) {
    case Answer::Taken:
        std::copy_n(answer.begin() + 1, count, out);
        return Outcome::Done;
    case Answer::Refused:
        return Outcome::ReadFailed;
    case Answer::Lost:
        break;
    }
    return OutcomeOf(LastDiagnosis);
}

Outcome ArduinoIsp::ReadBlock(Memory memory, std::uint32_t address, std::uint8_t* out, int count) {
    if (memory != Memory::Code && memory != Memory::Data) return Outcome::NotSupported;
    if (ChannelFailed || !InProgrammingMode) return Outcome::LineFailed;
    if (count <= 0) return Outcome::Done;
    if (!SettleQueued()) return OutcomeOf(LastDiagnosis);
    // The sketch's address is a word's: a read starts at an even byte, and flash comes in whole
    // words; a read stays within one 64 Ki-word bank of flash.
    std::uint32_t at = address & ~1u;
    const std::uint32_t end = address + static_cast<std::uint32_t>(count);
    std::vector<std::uint8_t> piece;
    while (at < end) {
        std::uint32_t length = std::min<std::uint32_t>(end - at, MaxBlockBytes);
        if (memory == Memory::Code) {
            length = std::min(length, BankBytes - at % BankBytes);
            length += length & 1u;
        }
        piece.resize(length);
        const Outcome read = ReadPage(memory, at, piece.data(), static_cast<int>(length));
        if (read != Outcome::Done) return read;
        for (std::uint32_t i = 0; i < length; ++i)
            if (at + i >= address && at + i < end) out[at + i - address] = piece[i];
        at += length;
    }
    return Outcome::Done;
}

Outcome ArduinoIsp::WriteEepromPiece(std::uint32_t address, const std::uint8_t* data, int count) {
    std::vector<std::uint8_t> bytes;
    AppendLoadAddress(bytes, address / 2);
    bytes.insert(bytes.end(), {stk500::ProgPage, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                               stk500::EepromMemory});
    bytes.insert(bytes.end(), data, data + count);
    bytes.push_back(stk500::CrcEop);
    if (!Send(bytes)) return OutcomeOf(LastDiagnosis);
    const int sent = static_cast<int>(bytes.size());
    std::array<std::uint8_t, 2> answer{};
    if (Expect(answer.data(), 2, sent, SpiMicros) != Answer::Taken) return OutcomeOf(LastDiagnosis);
    switch (Expect(answer.data(), 2, sent, count * EepromByteMicros)) {
    case Answer::Taken:
        return Outcome::Done;
    case Answer::Refused:
        return Outcome::WriteFailed;
    case Answer::Lost:
        break;
    }
    return OutcomeOf(LastDiagnosis);
}

int ArduinoIsp::BytesAheadOfOldestPage() const {
    int bytes = 0;
    for (std::size_t i = 1; i < PagesInFlight.size(); ++i) bytes += PagesInFlight[i].Bytes;
    return bytes;
}

Outcome ArduinoIsp::ConfirmOldestPage() {
    const PageInFlight page = PagesInFlight.front();
    int onTheLine = 0;
    for (const PageInFlight& p : PagesInFlight) onTheLine += p.Bytes;
    PagesInFlight.pop_front();
    std::array<std::uint8_t, 3> answer{};
    if (page.Bank && Expect(answer.data(), 3, onTheLine, SpiMicros) != Answer::Taken) return OutcomeOf(LastDiagnosis);
    if (Expect(answer.data(), 2, onTheLine, SpiMicros) != Answer::Taken) return OutcomeOf(LastDiagnosis);
    switch (Expect(answer.data(), 2, onTheLine, page.Work)) {
    case Answer::Taken:
        return Outcome::Done;
    case Answer::Refused:
        // Still in step: the pages after it are answered all the same.
        return Outcome::WriteFailed;
    case Answer::Lost:
        break;
    }
    PagesInFlight.clear();
    return OutcomeOf(LastDiagnosis);
}

Outcome ArduinoIsp::SettlePages() {
    Outcome first = Outcome::Done;
    while (!PagesInFlight.empty()) {
        const Outcome confirmed = ConfirmOldestPage();
        if (first == Outcome::Done) first = confirmed;
    }
    return first;
}

Outcome ArduinoIsp::SendFlashPage(std::uint32_t address, const std::uint8_t* data, int count) {
    std::vector<std::uint8_t> bytes;
    const bool bank = AppendBank(bytes, address);
    AppendLoadAddress(bytes, address / 2);
    // Flash goes in whole words: an odd last byte is completed with the erased value.
    const int length = count + (count & 1);
    bytes.insert(bytes.end(), {stk500::ProgPage, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                               stk500::FlashMemory});
    bytes.insert(bytes.end(), data, data + count);
    if (length > count) bytes.push_back(0xFF);
    bytes.push_back(stk500::CrcEop);

    // While the sketch writes the oldest page in flight it reads nothing: what follows it waits
    // in its receive buffer, and must fit there.
    const int size = static_cast<int>(bytes.size());
    Outcome result = Outcome::Done;
    int sent = 0;
    while (sent < size) {
        int room = size - sent;
        if (!PagesInFlight.empty()) room = std::min(room, SketchReceiveRoom - BytesAheadOfOldestPage() - sent);
        if (room > 0) {
            if (!Stream->Write(bytes.data() + sent, room)) {
                Fail(LinkTrouble::LineFailed);
                PagesInFlight.clear();
                return OutcomeOf(LastDiagnosis);
            }
            sent += room;
        }
        if (sent < size) {
            // A page refused before is told once this one is whole: a command is never left
            // half sent.
            const Outcome confirmed = ConfirmOldestPage();
            if (ChannelFailed) return confirmed;
            if (result == Outcome::Done) result = confirmed;
        }
    }
    PagesInFlight.push_back({size, bank, PageCommitMicros + length * SpiMicros});
    return result;
}

Outcome ArduinoIsp::WriteFlashBlock(std::uint32_t address, const std::uint8_t* data, int count, BlockPlace place) {
    // A page at a time, each sent as far ahead as the sketch's buffer allows; the answers of the
    // last pages are taken by the next block of the same write, or at its last block, so that the
    // sketch writes one page while the next one comes in.
    if (place.First) WriteOpen = true;
    const std::uint32_t page = static_cast<std::uint32_t>(Device.CodePageSize);
    const std::uint32_t end = address + static_cast<std::uint32_t>(count);
    for (std::uint32_t at = address; at < end;) {
        const std::uint32_t next = std::min(end, (at / page + 1) * page);
        const Outcome sent = SendFlashPage(at, data + (at - address), static_cast<int>(next - at));
        if (sent != Outcome::Done) {
            WriteOpen = false;
            SettlePages();
            return sent;
        }
        at = next;
    }
    if (!place.Last && WriteOpen) return Outcome::Done;
    WriteOpen = false;
    return SettlePages();
}

Outcome ArduinoIsp::WriteEepromByte(std::uint32_t address, std::uint8_t value) {
    // The sketch cannot address an odd EEPROM byte by LOAD_ADDRESS: it goes as an instruction,
    // with the device's write time waited here.
    std::vector<std::uint8_t> bytes;
    AppendUniversal(bytes, {ByteOf(Device.WriteEEPROM, 0), static_cast<std::uint8_t>(address >> 8),
                            static_cast<std::uint8_t>(address), value});
    std::array<std::uint8_t, 3> answer{};
    if (!Send(bytes) || Expect(answer.data(), 3, 6, SpiMicros) != Answer::Taken) return OutcomeOf(LastDiagnosis);
    Time->SleepMs(static_cast<unsigned>(std::max(1, Device.wtEEPROM)));
    return Outcome::Done;
}

Outcome ArduinoIsp::WriteBlock(Memory memory, std::uint32_t address, const std::uint8_t* data, int count,
                               BlockPlace place) {
    if (memory != Memory::Code && memory != Memory::Data) return Outcome::NotSupported;
    if (count <= 0) return Outcome::Done;
    // Flash by pages only where the sketch pages it, from a word's start, within its buffer
    // and within one bank.
    if (memory == Memory::Code && (!PagesFlash() || (address & 1u) != 0 || count > MaxBlockBytes ||
                                   address / BankBytes != (address + static_cast<std::uint32_t>(count) - 1) / BankBytes))
        return Outcome::NotSupported;
    if (ChannelFailed || !InProgrammingMode) return Outcome::LineFailed;
    if (memory == Memory::Code) {
        if (!SettleInstructions()) return OutcomeOf(LastDiagnosis);
        return WriteFlashBlock(address, data, count, place);
    }
    if (!SettleQueued()) return OutcomeOf(LastDiagnosis);

    if ((address & 1u) != 0) {
        const Outcome first = WriteEepromByte(address, data[0]);
        if (first != Outcome::Done) return first;
        ++address;
        ++data;
        --count;
    }
    for (int done = 0; done < count; done += EepromPieceBytes) {
        const Outcome piece = WriteEepromPiece(address + static_cast<std::uint32_t>(done), data + done,
                                               std::min(EepromPieceBytes, count - done));
        if (piece != Outcome::Done) return piece;
    }
    return Outcome::Done;
}

std::unique_ptr<IspChannel> MakeArduinoIsp(const TDeviceParams& device, ByteStreamFactory streams, int baud) {
    return std::make_unique<ArduinoIsp>(device, std::move(streams), baud);
}
