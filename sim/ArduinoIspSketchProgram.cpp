// The ISP sketch's commands as the sketch runs them, field by field, with its own waits. Its
// protocol bytes are written here again on purpose: the model does not share the programmer's
// constants, so that a programmer that gets one wrong fails against it.
#include "sim/ArduinoIspSketch.h"

namespace {

constexpr std::uint8_t StkOk = 0x10;
constexpr std::uint8_t StkFailed = 0x11;
constexpr std::uint8_t StkUnknown = 0x12;
constexpr std::uint8_t StkInSync = 0x14;
constexpr std::uint8_t StkNoSync = 0x15;
constexpr std::uint8_t CrcEop = 0x20;

// The sketch's version as it reports it.
constexpr std::uint8_t HardwareVersion = 2;
constexpr std::uint8_t SoftwareMajor = 1;
constexpr std::uint8_t SoftwareMinor = 18;

// Hardware SPI on a 16 MHz board: the sketch asks for 1 MHz / 6 and the SPI unit's nearest
// slower rate is F_CPU / 128, 125 kHz: 64 us a byte, and about a microsecond to start the next.
constexpr std::int64_t SpiByteMicros = 65;
// The sketch's waits: after a flash page commit (its programming lamp's flicker), after each
// EEPROM byte, and as it enters programming mode.
constexpr std::int64_t CommitWaitMicros = 30'000;
constexpr std::int64_t EepromByteWaitMicros = 45'000;
constexpr unsigned EepromChunk = 32;
// At start-up each of its three LEDs is pulsed three times, 30 ms on and 30 ms off.
constexpr std::int64_t StartUpMicros = 3 * 3 * 60'000;

}  // namespace

FirmwareTask<> ArduinoIspSketch::SketchMain(bool startUp) {
    if (startUp) {
        // Its serial port is open from the start, so that bytes wait in the buffer meanwhile.
        Count.SketchWaitMicros += StartUpMicros;
        co_await Delay(StartUpMicros);
    }
    for (;;) {
        const std::uint8_t command = co_await Getch();
        ++Count.Commands;
        co_await Command(command);
    }
}

FirmwareTask<> ArduinoIspSketch::Command(std::uint8_t command) {
    switch (command) {
    case '0':  // GET_SYNC
        Error = 0;
        co_await EmptyReply();
        break;
    case '1': {  // GET_SIGN_ON
        const std::uint8_t end = co_await Getch();
        if (end == CrcEop) {
            co_await Print(StkInSync);
            co_await PrintText("AVR ISP");
            co_await Print(StkOk);
        } else {
            ++Error;
            co_await Print(StkNoSync);
        }
        break;
    }
    case 'A':  // GET_PARAMETER
        co_await GetVersion(co_await Getch());
        break;
    case 'B':  // SET_DEVICE
        co_await Fill(20);
        SetParameters();
        co_await EmptyReply();
        break;
    case 'E':  // SET_DEVICE_EXT: read and ignored
        co_await Fill(5);
        co_await EmptyReply();
        break;
    case 'P':  // ENTER_PROGMODE
        if (!Pmode) co_await StartProgrammingMode();
        co_await EmptyReply();
        break;
    case 'U': {  // LOAD_ADDRESS: a word address, low byte first
        const std::uint8_t low = co_await Getch();
        const std::uint8_t high = co_await Getch();
        Here = static_cast<std::uint16_t>(low + 256 * high);
        co_await EmptyReply();
        break;
    }
    case 0x60:  // PROG_FLASH: its address read, nothing written
        co_await Getch();
        co_await Getch();
        co_await EmptyReply();
        break;
    case 0x61:  // PROG_DATA: its byte read, nothing written
        co_await Getch();
        co_await EmptyReply();
        break;
    case 0x64:  // PROG_PAGE
        co_await ProgramPage();
        break;
    case 0x74:  // READ_PAGE
        co_await ReadPage();
        break;
    case 'V':  // UNIVERSAL
        co_await Universal();
        break;
    case 'Q':  // LEAVE_PROGMODE
        Error = 0;
        EndProgrammingMode();
        co_await EmptyReply();
        break;
    case 0x75:  // READ_SIGN
        co_await ReadSignature();
        break;
    case CrcEop:  // an end of command where a command belongs: how a host gets back in step
        ++Error;
        co_await Print(StkNoSync);
        break;
    default:
        ++Error;
        co_await Print(co_await Getch() == CrcEop ? StkUnknown : StkNoSync);
        break;
    }
}

FirmwareTask<> ArduinoIspSketch::Fill(int count) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t byte = co_await Getch();
        if (x < static_cast<int>(Buffer.size()))
            Buffer[static_cast<std::size_t>(x)] = byte;
        else
            ++Count.BufferOverruns;  // the real sketch writes over what follows its buffer
    }
}

FirmwareTask<> ArduinoIspSketch::EmptyReply() {
    const std::uint8_t end = co_await Getch();
    if (end == CrcEop) {
        co_await Print(StkInSync);
        co_await Print(StkOk);
    } else {
        ++Error;
        co_await Print(StkNoSync);
    }
}

FirmwareTask<> ArduinoIspSketch::ByteReply(std::uint8_t value) {
    const std::uint8_t end = co_await Getch();
    if (end == CrcEop) {
        co_await Print(StkInSync);
        co_await Print(value);
        co_await Print(StkOk);
    } else {
        ++Error;
        co_await Print(StkNoSync);
    }
}

FirmwareTask<> ArduinoIspSketch::PrintText(const char* text) {
    for (; *text != '\0'; ++text) co_await Print(static_cast<std::uint8_t>(*text));
}

FirmwareTask<> ArduinoIspSketch::GetVersion(std::uint8_t which) {
    switch (which) {
    case 0x80:
        co_await ByteReply(HardwareVersion);
        break;
    case 0x81:
        co_await ByteReply(SoftwareMajor);
        break;
    case 0x82:
        co_await ByteReply(SoftwareMinor);
        break;
    case 0x93:
        co_await ByteReply('S');  // a serial programmer
        break;
    default:
        co_await ByteReply(0);
        break;
    }
}

void ArduinoIspSketch::SetParameters() {
    // Of the twenty bytes the sketch uses three fields: the device code (an AT89 part, code
    // 0xE0 and up, has its reset active high), the flash page size and the EEPROM size, both in
    // bytes, most significant byte first.
    ResetActiveHigh = Buffer[0] >= 0xE0;
    PageSize = static_cast<std::uint16_t>(Buffer[12] * 256 + Buffer[13]);
    EepromSize = static_cast<std::uint16_t>(Buffer[14] * 256 + Buffer[15]);
}

void ArduinoIspSketch::ResetTarget(bool reset) {
    const bool high = (reset && ResetActiveHigh) || (!reset && !ResetActiveHigh);
    Pins->SetBreak(!high);  // the break is RESET held low
}

FirmwareTask<> ArduinoIspSketch::StartProgrammingMode() {
    ++Count.ProgrammingModeEntries;
    ResetTarget(true);
    SpiOn = true;  // SCK and MOSI driven low
    Pins->SetDtrRts(false, false);
    Count.SketchWaitMicros += 20'000 + 100 + 50'000;
    co_await Delay(20'000);
    // A positive reset pulse with SCK low, then the data sheets' wait of more than 20 ms.
    ResetTarget(false);
    co_await Delay(100);
    ResetTarget(true);
    co_await Delay(50'000);
    // Programming Enable, once; whether the chip echoed it is not looked at.
    co_await SpiTransaction(0xAC, 0x53, 0x00, 0x00);
    Pmode = true;
}

void ArduinoIspSketch::EndProgrammingMode() {
    SpiOn = false;
    // SCK and MOSI become inputs, and so does RESET once at its released level: the chip's
    // own pull-up lets it run.
    Pins->SetDtrRts(false, false);
    ResetTarget(false);
    Pins->SetBreak(false);
    Pmode = false;
}

std::uint8_t ArduinoIspSketch::SpiBits(std::uint8_t out) {
    // Mode 0, most significant bit first: MOSI set, SCK rises and MISO is sampled, SCK falls.
    std::uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        Pins->SetDtr(((out >> bit) & 1) != 0);
        Pins->SetRts(true);
        bool miso = false;
        Pins->GetCts(miso);
        in = static_cast<std::uint8_t>((in << 1) | (miso ? 1 : 0));
        Pins->SetRts(false);
    }
    return in;
}

FirmwareTask<std::uint8_t> ArduinoIspSketch::SpiTransaction(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                                            std::uint8_t d) {
    // With SPI off (before ENTER_PROGMODE, after LEAVE_PROGMODE) a transfer never completes.
    if (!SpiOn) co_await HangAwait{*this};
    Count.SpiMicros += 4 * SpiByteMicros;
    co_await Delay(4 * SpiByteMicros);
    // The chip takes the instruction as its last bit comes in.
    SpiBits(a);
    SpiBits(b);
    SpiBits(c);
    co_return SpiBits(d);
}

FirmwareTask<> ArduinoIspSketch::Universal() {
    co_await Fill(4);
    const std::uint8_t answer = co_await SpiTransaction(Buffer[0], Buffer[1], Buffer[2], Buffer[3]);
    // Only the byte received during the fourth comes back.
    co_await ByteReply(answer);
}

std::uint16_t ArduinoIspSketch::CurrentPage() const {
    // Here is a word address; a page size of another value than these leaves it whole.
    switch (PageSize) {
    case 32:
        return Here & 0xFFF0;
    case 64:
        return Here & 0xFFE0;
    case 128:
        return Here & 0xFFC0;
    case 256:
        return Here & 0xFF80;
    default:
        return Here;
    }
}

FirmwareTask<> ArduinoIspSketch::ProgramPage() {
    unsigned length = 256u * (co_await Getch());
    length += co_await Getch();
    const std::uint8_t memory = co_await Getch();
    if (memory == 'F') {
        co_await WriteFlash(length);
        co_return;
    }
    if (memory == 'E') {
        const std::uint8_t result = co_await WriteEeprom(length);
        const std::uint8_t end = co_await Getch();
        if (end == CrcEop) {
            co_await Print(StkInSync);
            co_await Print(result);
        } else {
            ++Error;
            co_await Print(StkNoSync);
        }
        co_return;
    }
    co_await Print(StkFailed);
}

FirmwareTask<> ArduinoIspSketch::WriteFlash(unsigned length) {
    co_await Fill(static_cast<int>(length));
    const std::uint8_t end = co_await Getch();
    if (end == CrcEop) {
        // In sync is sent before the pages are written, the result after.
        co_await Print(StkInSync);
        if (RefusedFlashBlock && *RefusedFlashBlock == Here) {
            co_await Print(StkFailed);
            co_return;
        }
        co_await Print(co_await WriteFlashPages(length));
    } else {
        ++Error;
        co_await Print(StkNoSync);
    }
}

FirmwareTask<std::uint8_t> ArduinoIspSketch::WriteFlashPages(unsigned length) {
    // Each word loaded at Here, which counts words; a page is committed when Here leaves it, and
    // the last one at the end. An odd length loads one byte past the block.
    auto at = [this](unsigned x) -> std::uint8_t { return x < Buffer.size() ? Buffer[x] : 0xFF; };
    unsigned x = 0;
    std::uint16_t page = CurrentPage();
    while (x < length) {
        if (page != CurrentPage()) {
            co_await Commit(page);
            page = CurrentPage();
        }
        co_await SpiTransaction(0x40, static_cast<std::uint8_t>(Here >> 8), static_cast<std::uint8_t>(Here), at(x++));
        co_await SpiTransaction(0x48, static_cast<std::uint8_t>(Here >> 8), static_cast<std::uint8_t>(Here), at(x++));
        ++Here;
    }
    co_await Commit(page);
    co_return StkOk;
}

FirmwareTask<> ArduinoIspSketch::Commit(std::uint16_t address) {
    co_await SpiTransaction(0x4C, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0);
    Count.SketchWaitMicros += CommitWaitMicros;
    co_await Delay(CommitWaitMicros);
}

FirmwareTask<std::uint8_t> ArduinoIspSketch::WriteEeprom(unsigned length) {
    // Here is taken as a word address for the EEPROM too: the byte address is twice it.
    std::uint16_t start = static_cast<std::uint16_t>(Here * 2);
    unsigned remaining = length;
    if (length > EepromSize) {
        // Refused before its bytes are read: they follow as commands.
        ++Error;
        co_return StkFailed;
    }
    while (remaining > EepromChunk) {
        co_await WriteEepromChunk(start, EepromChunk);
        start = static_cast<std::uint16_t>(start + EepromChunk);
        remaining -= EepromChunk;
    }
    co_await WriteEepromChunk(start, remaining);
    co_return StkOk;
}

FirmwareTask<> ArduinoIspSketch::WriteEepromChunk(std::uint16_t start, unsigned length) {
    // A chunk is read whole, then written byte by byte; what comes meanwhile waits in the
    // receive buffer.
    co_await Fill(static_cast<int>(length));
    for (unsigned x = 0; x < length; ++x) {
        const std::uint16_t address = static_cast<std::uint16_t>(start + x);
        co_await SpiTransaction(0xC0, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                                Buffer[x]);
        Count.SketchWaitMicros += EepromByteWaitMicros;
        co_await Delay(EepromByteWaitMicros);
    }
}

FirmwareTask<> ArduinoIspSketch::ReadPage() {
    // Its length is a signed 16-bit number.
    int length = 256 * (co_await Getch());
    length += co_await Getch();
    length = static_cast<std::int16_t>(length);
    const std::uint8_t memory = co_await Getch();
    const std::uint8_t end = co_await Getch();
    if (end != CrcEop) {
        ++Error;
        co_await Print(StkNoSync);
        co_return;
    }
    co_await Print(StkInSync);
    std::uint8_t result = StkFailed;
    if (memory == 'F') {
        // Word by word: an odd length reads the whole last word.
        for (int x = 0; x < length; x += 2) {
            co_await Print(co_await SpiTransaction(0x20, static_cast<std::uint8_t>(Here >> 8),
                                                   static_cast<std::uint8_t>(Here), 0));
            co_await Print(co_await SpiTransaction(0x28, static_cast<std::uint8_t>(Here >> 8),
                                                   static_cast<std::uint8_t>(Here), 0));
            ++Here;
        }
        result = StkOk;
    }
    if (memory == 'E') {
        const std::uint16_t start = static_cast<std::uint16_t>(Here * 2);
        for (int x = 0; x < length; ++x) {
            const std::uint16_t address = static_cast<std::uint16_t>(start + x);
            co_await Print(co_await SpiTransaction(0xA0, static_cast<std::uint8_t>(address >> 8),
                                                   static_cast<std::uint8_t>(address), 0xFF));
        }
        result = StkOk;
    }
    co_await Print(result);
}

FirmwareTask<> ArduinoIspSketch::ReadSignature() {
    const std::uint8_t end = co_await Getch();
    if (end != CrcEop) {
        ++Error;
        co_await Print(StkNoSync);
        co_return;
    }
    co_await Print(StkInSync);
    for (std::uint8_t index = 0; index < 3; ++index) co_await Print(co_await SpiTransaction(0x30, 0x00, index, 0x00));
    co_await Print(StkOk);
}
