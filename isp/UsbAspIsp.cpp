#include "isp/UsbAspIsp.h"

#include <algorithm>
#include <functional>

#include "chip/ProgrammingSession.h"
#include "device/DeviceInstructions.h"
#include "isp/UsbAspSck.h"
#include "isp/UsbAspTiming.h"
#include "platform/Clock.h"
#include "usb/LibUsbCalls.h"
#include "usb/UsbAspPorts.h"

namespace {

constexpr int UsbAspInterface = 0;
// The data sheets ask for at least 20 ms from RESET going low to Programming Enable; Connect
// pulls it low and the firmware's programming enable sends at once.
constexpr unsigned ResetSettleMs = 20;
// How long one transfer of a block may take, so that a stop is taken soon enough.
constexpr std::int64_t TransferBudgetNanos = 250'000'000;
// Addresses the firmware takes from a block request itself, before a long address is set.
constexpr std::uint32_t ShortAddressLimit = 0x10000;
// Above this the firmware must send Load Extended Address, which only some firmware does.
constexpr std::int32_t ExtendedAddressLimit = 128 * 1024;

// The instructions the firmware sends for its blocks, whatever the device record says.
constexpr std::uint8_t FirmwareReadProgram = 0x20;
constexpr std::uint8_t FirmwareLoadProgram = 0x40;
constexpr std::uint8_t FirmwareWriteProgramPage = 0x4C;
constexpr std::uint8_t FirmwareLoadExtendedAddress = 0x4D;
constexpr std::uint8_t FirmwareReadEeprom = 0xA0;
constexpr std::uint8_t FirmwareWriteEeprom = 0xC0;
// The firmware waits 9.6 ms after each EEPROM byte: a device whose byte write takes longer loses
// bytes to it.
constexpr std::int32_t FirmwareEepromWaitMs = 9;
// The firmware's page size field has 12 bits.
constexpr std::int32_t FirmwareLargestPage = 0x0FFF;

bool Sends(std::int32_t field, std::uint8_t opcode) { return InstructionByte(field, 0) == opcode; }

PortOpenFailure SharedReason(UsbAspOpenFailure failure) {
    switch (failure) {
    case UsbAspOpenFailure::NoneFound:
    case UsbAspOpenFailure::NotFound: return PortOpenFailure::NoSuchPort;
    case UsbAspOpenFailure::NotPermitted: return PortOpenFailure::PermissionDenied;
    case UsbAspOpenFailure::Busy: return PortOpenFailure::InUse;
    default: return PortOpenFailure::Other;
    }
}

UsbAspOpenFailure OpenFailureOf(UsbStatus status) {
    switch (status) {
    case UsbStatus::NotFound:
    case UsbStatus::Gone: return UsbAspOpenFailure::NotFound;
    case UsbStatus::Denied: return UsbAspOpenFailure::NotPermitted;
    case UsbStatus::Busy: return UsbAspOpenFailure::Busy;
    default: return UsbAspOpenFailure::UsbError;
    }
}

std::uint32_t AnswerWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

UsbAspIsp::UsbAspIsp(UsbCallsFactory calls, const TDeviceParams* device) : MakeCalls(std::move(calls)), Device(device) {}

UsbAspIsp::~UsbAspIsp() { Leave(); }

bool UsbAspIsp::BlocksFlash() const {
    // Byte by byte the firmware polls for 0x7F and waits 4.8 ms after a 0x7F: chips that answer
    // otherwise while busy, or take 9 to 20 ms a byte, would lose bytes. Only pages suit it.
    if (!Device) return false;
    const TDeviceParams& d = *Device;
    if (d.CodePageSize <= 0 || d.CodePageSize > FirmwareLargestPage || !Sends(d.WriteProgramPage, FirmwareWriteProgramPage) ||
        !Sends(d.ReadProgram, FirmwareReadProgram) || !Sends(d.WriteProgram, FirmwareLoadProgram))
        return false;
    // Before the firmware is met, the one that sends the extended address is assumed.
    const bool extended = !FirmwareFound.Asked || FirmwareFound.CapabilitiesAnswered;
    return d.CodeMemory <= ExtendedAddressLimit || (extended && Sends(d.ExtAdress, FirmwareLoadExtendedAddress));
}

bool UsbAspIsp::BlocksEeprom() const {
    if (!Device) return false;
    const TDeviceParams& d = *Device;
    return d.DataMemory > 0 && Sends(d.ReadEEPROM, FirmwareReadEeprom) && Sends(d.WriteEEPROM, FirmwareWriteEeprom) &&
           d.wtEEPROM <= FirmwareEepromWaitMs;
}

IspChannelTraits UsbAspIsp::Traits() const {
    IspChannelTraits traits;
    traits.AnswerBits = 0xFFFFFFFF;
    traits.BlockFlash = Device == nullptr || BlocksFlash();
    traits.BlockEeprom = Device == nullptr || BlocksEeprom();
    traits.MaxBlock = MaxBlockBytes;
    traits.LineDiagnosis = false;
    traits.Batches = false;
    return traits;
}

std::uint8_t UsbAspIsp::OptionInForce() const {
    return FirmwareFound.SckSettable ? FirmwareFound.SckOption : UsbAspSck8kHz;
}

UsbTransfer UsbAspIsp::Request(UsbAspRequest request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                               int length, bool out, unsigned timeoutMs) {
    UsbSetup setup;
    setup.RequestType = static_cast<std::uint8_t>(UsbVendorToDevice | (out ? 0 : UsbDirectionIn));
    setup.Request = request;
    setup.Value = value;
    setup.Index = index;
    setup.Length = static_cast<std::uint16_t>(length);
    return Calls->Control(setup, data, timeoutMs);
}

void UsbAspIsp::Fail(UsbStatus status) {
    FailedSinceEnter = true;
    GoneSinceEnter = GoneSinceEnter || status == UsbStatus::Gone;
    if (Entered) Diagnosed = {LinkTrouble::ProgrammerUnplugged, PortOpenFailure::None};
    Answers.clear();
    FirmwareNext.reset();
}

bool UsbAspIsp::Ask(UsbAspRequest request, std::uint16_t value, std::uint8_t* answer, int length, int& answered) {
    const UsbTransfer transfer =
        Request(request, value, 0, answer, length, false, UsbAspTimeoutMs(request, 0, 0, OptionInForce()));
    answered = transfer.Bytes;
    if (!transfer.Ok()) Fail(transfer.Status);
    return transfer.Ok();
}

bool UsbAspIsp::SetSck(std::uint8_t option, bool& taken) {
    std::uint8_t answer[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    int answered = 0;
    if (!Ask(UsbAspSetIspSck, option, answer, 4, answered)) return false;
    // Firmware without the request answers nothing at all.
    taken = answered == 1 && answer[0] == 0;
    return true;
}

Outcome UsbAspIsp::NotOpened(UsbAspOpenFailure failure, std::vector<std::string> choices) {
    Leave();
    Diagnosed = {LinkTrouble::PortNotOpened, SharedReason(failure), FtdiOpenFailure::None, ResetHeld, failure,
                 std::move(choices)};
    return OutcomeOf(Diagnosed);
}

Outcome UsbAspIsp::OpenChosen(const std::string& portName) {
    std::vector<UsbDeviceInfo> devices;
    if (Calls->List(UsbAspVendorId, UsbAspProductId, devices) != UsbStatus::Done)
        return NotOpened(UsbAspOpenFailure::UsbError);
    const UsbAspChoice choice = ChooseUsbAsp(portName, UsbAspPorts(devices));
    if (!choice.Port) return NotOpened(choice.Failure, choice.Names);
    const UsbDeviceInfo& device = choice.Port->Device;
    if (const UsbStatus status = Calls->Open(device); status != UsbStatus::Done) return NotOpened(OpenFailureOf(status));
    Opened = true;
    // The socket may hold another USBasp since the list was made: one chosen by its serial number
    // must still carry it.
    if (!device.Serial.empty() && device.SerialIndex != 0) {
        std::string serial;
        const UsbStatus status = Calls->ReadString(device.SerialIndex, serial);
        if (status != UsbStatus::Done)
            return NotOpened(status == UsbStatus::Gone ? UsbAspOpenFailure::NotFound : UsbAspOpenFailure::UsbError);
        if (serial != device.Serial) return NotOpened(UsbAspOpenFailure::NotFound);
    }
    if (const UsbStatus status = Calls->Claim(UsbAspInterface); status != UsbStatus::Done)
        return NotOpened(OpenFailureOf(status));
    return Outcome::Done;
}

Outcome UsbAspIsp::Enter(ChipHost& host, const IspEntry& entry) {
    Leave();
    Diagnosed = {};
    FailedSinceEnter = false;
    GoneSinceEnter = false;
    ResetHeld = false;
    FirmwareFound = {};
    Answers.clear();
    Host = &host;
    SessionClock = &host.Session().Time();
    Device = entry.Device;
    if (host.StopRequested()) return Outcome::Stopped;
    if (!Calls && MakeCalls) Calls = MakeCalls();
    if (!Calls) return NotOpened(UsbAspOpenFailure::UsbError);
    if (const Outcome opened = OpenChosen(FixedPort.empty() ? entry.Port : FixedPort); opened != Outcome::Done) return opened;

    std::uint8_t capabilities[4] = {};
    int answered = 0;
    if (!Ask(UsbAspGetCapabilities, 0, capabilities, 4, answered)) return NotOpened(UsbAspOpenFailure::UsbError);
    FirmwareFound.Asked = true;
    FirmwareFound.CapabilitiesAnswered = answered == 4;
    // The first byte carries flags 0-7.
    if (FirmwareFound.CapabilitiesAnswered)
        FirmwareFound.Capabilities = capabilities[0] | static_cast<std::uint32_t>(capabilities[1]) << 8 |
                                     static_cast<std::uint32_t>(capabilities[2]) << 16 |
                                     static_cast<std::uint32_t>(capabilities[3]) << 24;
    const bool has3MHz = (FirmwareFound.Capabilities & UsbAspCapability3MHz) != 0;
    // A chip this command reached only at the slowest option is entered there at once: the
    // faster attempts before it failed for this command's earlier steps already.
    const bool slowestAlready = host.AtSlowestProgrammerClock;
    const std::uint8_t option = slowestAlready ? UsbAspSckSlowest : UsbAspSckFor(entry.ChipClockKHz, has3MHz);
    bool taken = false;
    if (!SetSck(option, taken)) return NotOpened(UsbAspOpenFailure::UsbError);
    FirmwareFound.SckSettable = taken;
    FirmwareFound.SckOption = taken ? option : 0;
    FirmwareFound.AtSlowestSck = taken && slowestAlready;
    return TryProgrammingMode(host, std::max(1, entry.Attempts));
}

Outcome UsbAspIsp::TryProgrammingMode(ChipHost& host, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            host.ReceiveStopRequest();
            if (host.StopRequested()) break;
        }
        // The last of several attempts at the slowest SCK: a chip whose clock is slower than the
        // host was told still answers there. A host that only looks whether a chip is there asks
        // once, and an empty socket costs it no seconds of 500 Hz.
        const bool slowest = FirmwareFound.SckSettable && attempts > 1 && attempt == attempts - 1 &&
                             FirmwareFound.SckOption != UsbAspSckSlowest;
        if (slowest) {
            bool taken = false;
            if (!SetSck(UsbAspSckSlowest, taken)) return NotOpened(UsbAspOpenFailure::UsbError);
            FirmwareFound.SckOption = UsbAspSckSlowest;
        }
        std::uint8_t answer[4] = {1, 0, 0, 0};
        int answered = 0;
        if (!Ask(UsbAspConnect, 0, answer, 4, answered)) return NotOpened(UsbAspOpenFailure::UsbError);
        Connected = true;
        LongAddressSet = false;
        FirmwareNext.reset();
        SessionClock->SleepMs(ResetSettleMs);
        answer[0] = 1;
        if (!Ask(UsbAspEnableProgramming, 0, answer, 4, answered)) return NotOpened(UsbAspOpenFailure::UsbError);
        if (answered >= 1 && answer[0] == 0) {
            Entered = true;
            FirmwareFound.AtSlowestSck = FirmwareFound.AtSlowestSck || slowest;
            if (slowest) host.AtSlowestProgrammerClock = true;
            return Outcome::Done;
        }
        // Let the chip go before the next attempt resets it afresh.
        if (!Ask(UsbAspDisconnect, 0, answer, 4, answered)) return NotOpened(UsbAspOpenFailure::UsbError);
        Connected = false;
    }
    const bool stopped = host.StopRequested();
    Leave();
    if (stopped) return Outcome::Stopped;
    Diagnosed = {FirmwareFound.SckSettable ? LinkTrouble::ChipDoesNotAnswer : LinkTrouble::ClockNotSettable,
                 PortOpenFailure::None};
    return OutcomeOf(Diagnosed);
}

void UsbAspIsp::Leave() {
    if (Opened) {
        ResetHeld = false;
        // A USBasp that is gone has no power left for its pins: the chip runs.
        if (Connected && !GoneSinceEnter) {
            const UsbTransfer transfer = Request(UsbAspDisconnect, 0, 0, nullptr, 0, false,
                                                 UsbAspTimeoutMs(UsbAspDisconnect, 0, 0, OptionInForce()));
            if (!transfer.Ok()) ResetHeld = transfer.Status != UsbStatus::Gone;
        }
        Calls->Release(UsbAspInterface);
        Calls->Close();
    }
    Opened = false;
    Connected = false;
    Entered = false;
    LongAddressSet = false;
    FirmwareNext.reset();
    Answers.clear();
}

void UsbAspIsp::Queue(const InstructionBytes& out, std::uint32_t answerBits) {
    if (FailedSinceEnter) return;
    if (!Entered) {
        // Nothing to send it through: the caller's answers would come up short.
        FailedSinceEnter = true;
        return;
    }
    std::uint8_t answer[4] = {};
    const UsbTransfer transfer =
        Request(UsbAspTransmit, static_cast<std::uint16_t>(out[1] << 8 | out[0]),
                static_cast<std::uint16_t>(out[3] << 8 | out[2]), answer, 4, false,
                UsbAspTimeoutMs(UsbAspTransmit, 0, 0, OptionInForce()));
    if (!transfer.Ok() || transfer.Bytes != 4) {
        Fail(transfer.Ok() ? UsbStatus::Failed : transfer.Status);
        return;
    }
    if (answerBits != NoAnswer) Answers.push_back(AnswerWord(answer) & answerBits);
}

bool UsbAspIsp::TakeAnswers(std::vector<std::uint32_t>& answers) {
    answers.clear();
    if (FailedSinceEnter) {
        Answers.clear();
        return false;
    }
    answers.swap(Answers);
    return true;
}

void UsbAspIsp::Pause(unsigned milliseconds) {
    if (SessionClock) SessionClock->SleepMs(milliseconds);
}

bool UsbAspIsp::PlaceAddress(std::uint32_t address) {
    // Before a long address is set the firmware takes each block's own (16-bit) address; after,
    // it counts on from the one set.
    if (LongAddressSet ? FirmwareNext == address : address < ShortAddressLimit) return true;
    const UsbTransfer transfer =
        Request(UsbAspSetLongAddress, static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address >> 16),
                nullptr, 0, false, UsbAspTimeoutMs(UsbAspSetLongAddress, 0, 0, OptionInForce()));
    if (!transfer.Ok()) {
        Fail(transfer.Status);
        return false;
    }
    LongAddressSet = true;
    FirmwareNext = address;
    return true;
}

int UsbAspIsp::TransferBytes(UsbAspRequest request, int pageSize, int limit) const {
    return UsbAspBytesWithin(request, TransferBudgetNanos, pageSize, OptionInForce(), limit);
}

Outcome UsbAspIsp::ReadBlock(Memory memory, std::uint32_t address, std::uint8_t* out, int count) {
    if (FailedSinceEnter || !Entered) return Outcome::LineFailed;
    const bool code = memory == Memory::Code;
    if ((code && !BlocksFlash()) || (memory == Memory::Data && !BlocksEeprom()) || (!code && memory != Memory::Data))
        return Outcome::NotSupported;
    const UsbAspRequest request = code ? UsbAspReadFlash : UsbAspReadEeprom;
    return TransferInChunks(request, address, out, count, TransferBytes(request, 0, UsbAspMaxReadTransfer), 0,
                            false, [](int) { return std::uint16_t{0}; });
}

Outcome UsbAspIsp::WriteBlock(Memory memory, std::uint32_t address, const std::uint8_t* data, int count,
                              BlockPlace /*place*/) {
    if (FailedSinceEnter || !Entered) return Outcome::LineFailed;
    const bool code = memory == Memory::Code;
    if ((code && !BlocksFlash()) || (memory == Memory::Data && !BlocksEeprom()) || (!code && memory != Memory::Data))
        return Outcome::NotSupported;
    const int page = code ? Device->CodePageSize : 0;
    // The firmware commits a page when it has counted a page's bytes from the start of a
    // transfer: one that began within a page would commit across two.
    if (code && address % static_cast<std::uint32_t>(page) != 0) return Outcome::WriteFailed;
    const UsbAspRequest request = code ? UsbAspWriteFlash : UsbAspWriteEeprom;
    const auto index = [code, page](int bytes) -> std::uint16_t {
        if (!code) return 0;
        // Every transfer starts at a page start; one that ends within a page (the last of a
        // memory written in part) has that page committed at its end. A transfer of whole pages
        // is not flagged last: the firmware's count of a 256-byte page wraps in its one byte, so
        // it would commit the last page once more.
        const std::uint8_t flags =
            static_cast<std::uint8_t>(UsbAspBlockFirst | (bytes % page != 0 ? UsbAspBlockLast : 0));
        return static_cast<std::uint16_t>((page & 0xFF) | (flags | ((page >> 8) & 0x0F) << 4) << 8);
    };
    return TransferInChunks(request, address, const_cast<std::uint8_t*>(data), count,
                            TransferBytes(request, page, UsbMaxControlBytes), page, true, index);
}

Outcome UsbAspIsp::TransferInChunks(UsbAspRequest request, std::uint32_t address, std::uint8_t* data, int count,
                                    int chunk, int pageSize, bool toDevice,
                                    const std::function<std::uint16_t(int bytes)>& index) {
    for (int done = 0; done < count;) {
        if (done > 0 && Host->StopRequested()) return Outcome::Stopped;
        const int bytes = std::min(chunk, count - done);
        const std::uint32_t at = address + static_cast<std::uint32_t>(done);
        if (!PlaceAddress(at)) return Outcome::LineFailed;
        const UsbTransfer transfer = Request(request, static_cast<std::uint16_t>(at), index(bytes), data + done, bytes,
                                             toDevice, UsbAspTimeoutMs(request, bytes, pageSize, OptionInForce()));
        if (!transfer.Ok()) {
            Fail(transfer.Status);
            return Outcome::LineFailed;
        }
        if (transfer.Bytes != bytes) {
            // The firmware lost count of the block: where it stands now is not known.
            FirmwareNext.reset();
            LongAddressSet = true;
            return toDevice ? Outcome::WriteFailed : Outcome::ReadFailed;
        }
        if (LongAddressSet) FirmwareNext = at + static_cast<std::uint32_t>(bytes);
        done += bytes;
    }
    return Outcome::Done;
}

std::unique_ptr<UsbAspIsp> MakeUsbAspIsp(const TDeviceParams* device) {
    return std::make_unique<UsbAspIsp>(LibUsbCallsFactory(), device);
}

std::string UsbAspFoundText(const UsbAspFound& found) {
    if (!found.SckSettable)
        return "USBasp: its firmware cannot set its clock (SCK 375 kHz, or 8 kHz with the slow-clock jumper)";
    const UsbAspSckOption* option = FindUsbAspSckOption(found.SckOption);
    std::string text = std::string("USBasp: SCK ") + (option != nullptr ? option->Label : "?");
    if (found.AtSlowestSck) text += ", its slowest, after the chip did not answer faster";
    if (!found.CapabilitiesAnswered) text += " (firmware older than 2011)";
    return text;
}
