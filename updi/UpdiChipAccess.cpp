#include "updi/UpdiChipAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chip/ProgrammingSession.h"
#include "platform/Clock.h"
#include "updi/UpdiProtocol.h"

using namespace updi;

namespace {

// The rate every adapter takes and the default UPDI clock allows: where a stay starts when a
// faster rate is asked for.
constexpr int StartBaud = 115200;
// How long NVM programming may take to come up after its key and a reset, and a chip erase by
// its key to clear the lock.
constexpr int ProgrammingModeBoundMs = 100;
constexpr int KeyEraseBoundMs = 500;

LinkTrouble TroubleOf(UpdiLinkFault fault)
{
    switch (fault) {
    case UpdiLinkFault::None:
    case UpdiLinkFault::NoAnswer:
    case UpdiLinkFault::NoAck: return LinkTrouble::UpdiNoAnswer;
    case UpdiLinkFault::NoEcho: return LinkTrouble::UpdiNoEcho;
    case UpdiLinkFault::WrongEcho: return LinkTrouble::UpdiWrongEcho;
    case UpdiLinkFault::LineFailed: return LinkTrouble::LineFailed;
    }
    return LinkTrouble::UpdiNoAnswer;
}

std::string Printable(const std::array<std::uint8_t, SibBytes>& sib)
{
    std::string text;
    for (std::uint8_t c : sib) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return text;
}

std::string Trim(std::string text)
{
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

// A stay of an operation's own when it is called outside one.
class UpdiChipAccess::Stay {
public:
    Stay(UpdiChipAccess& access, ChipHost& host) : Access(access), Host(host)
    {
        if (!access.InStay) {
            Own = true;
            Entered = access.Begin(host);
        }
    }
    ~Stay()
    {
        if (Own) Access.End(Host);
    }
    Outcome Entered = Outcome::Done;

private:
    UpdiChipAccess& Access;
    ChipHost& Host;
    bool Own = false;
};

UpdiChipAccess::UpdiChipAccess(DeviceRecord device, int baud, UpdiStreamSource streams)
    : Record(std::move(device)), RequestedBaud(baud), Streams(std::move(streams))
{
}

std::unique_ptr<UpdiChipAccess> UpdiChipAccess::ForAnyPart(int baud, UpdiStreamSource streams)
{
    // Every UPDI part has its signature row at 0x1100, which 16-bit addresses reach.
    DeviceRecord any;
    any.Interface = ProgrammingInterface::Updi;
    MemoryInfo row;
    row.Kind = Memory::SignatureRow;
    row.Base = 0x1100;
    row.Size = 3;
    row.Writable = false;
    any.Memories.push_back(row);
    any.Updi = UpdiFacts{};
    auto access = std::make_unique<UpdiChipAccess>(std::move(any), baud, std::move(streams));
    access->AnyPart = true;
    return access;
}

UpdiChipAccess::~UpdiChipAccess() { CloseStream(); }

ChipAbilities UpdiChipAccess::Can() const
{
    ChipAbilities can;
    if (AnyPart) {
        can.Memories.push_back({Memory::SignatureRow, true, false});
        can.ReadSignature = true;
        return can;
    }
    if (!Record.Updi || !UpdiNvmVersionSupported(Record.Updi->NvmVersion)) return can;
    for (const MemoryInfo& memory : Record.Memories)
        can.Memories.push_back({memory.Kind, memory.Readable, memory.Writable && memory.Kind != Memory::SignatureRow});
    for (std::size_t k = 0; k < Record.Fuses.size(); ++k)
        can.Fuses.push_back({static_cast<int>(k), Record.Fuses[k].Readable, Record.Fuses[k].Writable});
    can.ReadSignature = can.Erase = can.ReadLock = can.WriteLock = true;
    return can;
}

void UpdiChipAccess::CloseStream()
{
    Nvm.reset();
    Link.reset();
    if (Stream) Stream->Close();
    Stream.reset();
}

Outcome UpdiChipAccess::Told(ChipHost& host, LinkTrouble trouble)
{
    if (host.LastLinkDiagnosis.Trouble == LinkTrouble::None) host.LastLinkDiagnosis.Trouble = trouble;
    return OutcomeOf(LinkDiagnosis{trouble});
}

Outcome UpdiChipAccess::LinkFailure(ChipHost& host, Outcome during)
{
    const LinkTrouble trouble = Link ? TroubleOf(Link->Fault()) : LinkTrouble::LineFailed;
    Told(host, trouble);
    return trouble == LinkTrouble::LineFailed ? Outcome::LineFailed : during;
}

Outcome UpdiChipAccess::NvmOutcome(ChipHost& host, Outcome nvm)
{
    switch (nvm) {
    case Outcome::ChipBusyTooLong: return Told(host, LinkTrouble::UpdiNvmBusy);
    case Outcome::NvmFailed: return Told(host, LinkTrouble::UpdiNvmError);
    case Outcome::WriteFailed: return LinkFailure(host, Outcome::WriteFailed);
    default: return nvm;
    }
}

Outcome UpdiChipAccess::Connect(ChipHost& host)
{
    const UpdiFacts& facts = *Record.Updi;
    if (!AnyPart && !UpdiNvmVersionSupported(facts.NvmVersion)) return Told(host, LinkTrouble::UpdiNvmNotSupported);
    if (RequestedBaud < 300 || RequestedBaud > MaxBaudAt16MHz) return Outcome::UsageError;
    const int startBaud = RequestedBaud <= MaxBaudAt4MHz ? RequestedBaud : StartBaud;

    Stream = Streams();
    if (!Stream || !Stream->Open(host.ComPortText(), {startBaud, StreamParity::Even, 2})) {
        LinkDiagnosis diagnosis{LinkTrouble::PortNotOpened};
        diagnosis.OpenFailure = Stream ? Stream->LastOpenFailure() : PortOpenFailure::Other;
        host.LastLinkDiagnosis = diagnosis;
        return OutcomeOf(diagnosis);
    }
    host.ChipHeld(true);
    Link = std::make_unique<UpdiLink>(*Stream, host.Session().Time(), facts.AddressBits, startBaud);
    const auto revision = Link->Start();
    if (!revision) return Told(host, TroubleOf(Link->Fault()));
    Revision = *revision;

    ClockMHz = 4;
    if (RequestedBaud > startBaud) {
        // The default 4 MHz UPDI clock takes up to 225 kbaud: raise it before the rate.
        const std::uint8_t clock = RequestedBaud <= MaxBaudAt8MHz ? Clock8MHz : Clock16MHz;
        ClockMHz = clock == Clock8MHz ? 8 : 16;
        if (!Link->Stcs(AsiCtrlA, clock) || !Link->SetBaud(RequestedBaud))
            return Told(host, TroubleOf(Link->Fault()));
        if (!Link->Ldcs(StatusA)) {
            const UpdiLinkFault fault = Link->Fault();
            return Told(host, fault == UpdiLinkFault::NoAnswer ? LinkTrouble::UpdiFastBaudNotTaken : TroubleOf(fault));
        }
    }

    const auto sib = Link->ReadSib();
    if (!sib) return Told(host, TroubleOf(Link->Fault()));
    Sib = Printable(*sib);
    if (AnyPart) return Outcome::Done;
    const std::string family = Trim(Sib.substr(0, 7));
    const bool versionNamed = Sib.size() >= 11 && Sib[8] == 'P' && Sib[9] == ':';
    if (family != facts.Family || !versionNamed || Sib[10] != static_cast<char>('0' + facts.NvmVersion))
        return Told(host, LinkTrouble::UpdiOtherChip);
    return Outcome::Done;
}

Outcome UpdiChipAccess::EnterNvmProgramming(ChipHost& host)
{
    const auto status = Link->Ldcs(AsiSysStatus);
    if (!status) return Told(host, TroubleOf(Link->Fault()));
    // A chip still in NVM programming (a stay whose end could not reset it) needs no key again.
    if ((*status & SysStatusNvmProg) && !(*status & SysStatusLocked)) {
        Nvm = MakeUpdiNvm(*Link, Record);
        return Outcome::Done;
    }
    if (*status & SysStatusLocked) return Told(host, LinkTrouble::UpdiLocked);

    // The key, then a reset through the reset request register: the chip comes out of it in
    // NVM programming, its CPU held.
    if (!Link->Key(NvmProgKey)) return Told(host, TroubleOf(Link->Fault()));
    const auto keys = Link->Ldcs(AsiKeyStatus);
    if (!keys) return Told(host, TroubleOf(Link->Fault()));
    if (!(*keys & KeyStatusNvmProg)) return Told(host, LinkTrouble::UpdiNoAnswer);
    if (!Link->Stcs(AsiResetReq, ResetRequestSignature) || !Link->Stcs(AsiResetReq, 0))
        return Told(host, TroubleOf(Link->Fault()));
    Clock& clock = host.Session().Time();
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        const auto now = Link->Ldcs(AsiSysStatus);
        if (!now) return Told(host, TroubleOf(Link->Fault()));
        if ((*now & SysStatusNvmProg) && !(*now & SysStatusLocked)) break;
        if (clock.NowMicroseconds() - start > ProgrammingModeBoundMs * 1000)
            return Told(host, (*now & SysStatusLocked) ? LinkTrouble::UpdiLocked : LinkTrouble::UpdiNoAnswer);
        clock.SleepMs(1);
    }
    Nvm = MakeUpdiNvm(*Link, Record);
    return Outcome::Done;
}

Outcome UpdiChipAccess::Begin(ChipHost& host)
{
    if (host.StopRequested()) return Outcome::Stopped;
    if (InStay) return Outcome::Done;
    if (!Record.Updi) return Outcome::NotSupported;
    host.ChipAboutToBeHeld();
    Outcome outcome = Connect(host);
    if (outcome == Outcome::Done) outcome = EnterNvmProgramming(host);
    if (outcome != Outcome::Done) {
        End(host);
        return outcome;
    }
    InStay = true;
    host.InProgMode = true;
    host.LastLinkDiagnosis = {};
    return Outcome::Done;
}

void UpdiChipAccess::End(ChipHost& host)
{
    const bool held = Stream != nullptr;
    if (Link && Link->Fault() == UpdiLinkFault::None) {
        // A reset lets the chip run its program with the NVM programming key gone; then the
        // UPDI is switched off until the next break.
        Link->ResponseSignature(true);
        Link->Stcs(AsiResetReq, ResetRequestSignature);
        Link->Stcs(AsiResetReq, 0);
        Link->Stcs(CtrlB, CtrlBUpdiDisable | CtrlBCollisionDetectionOff);
    }
    CloseStream();
    InStay = false;
    host.InProgMode = false;
    if (held) host.ChipHeld(false);
}

Outcome UpdiChipAccess::EraseByKey(ChipHost& host)
{
    if (!Link->Key(ChipEraseKey)) return Told(host, TroubleOf(Link->Fault()));
    const auto keys = Link->Ldcs(AsiKeyStatus);
    if (!keys) return Told(host, TroubleOf(Link->Fault()));
    if (!(*keys & KeyStatusChipErase)) return Told(host, LinkTrouble::UpdiNoAnswer);
    if (!Link->Stcs(AsiResetReq, ResetRequestSignature) || !Link->Stcs(AsiResetReq, 0))
        return Told(host, TroubleOf(Link->Fault()));
    // The erase runs out of the reset; the chip counts as locked until it is done.
    Clock& clock = host.Session().Time();
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        const auto status = Link->Ldcs(AsiSysStatus);
        if (!status) return Told(host, TroubleOf(Link->Fault()));
        if (!(*status & SysStatusLocked)) return Outcome::Done;
        if (clock.NowMicroseconds() - start > KeyEraseBoundMs * 1000) return Told(host, LinkTrouble::UpdiNvmBusy);
        clock.SleepMs(1);
    }
}

Outcome UpdiChipAccess::Erase(ChipHost& host)
{
    if (host.StopRequested()) return Outcome::Stopped;
    if (!Record.Updi || AnyPart) return Outcome::NotSupported;
    if (InStay) return NvmOutcome(host, Nvm->ChipErase());
    // Outside a stay the chip-erase key does it: the one way into a locked chip, which it
    // unlocks.
    host.ChipAboutToBeHeld();
    Outcome outcome = Connect(host);
    if (outcome == Outcome::Done) outcome = EraseByKey(host);
    if (outcome == Outcome::Done) host.LastLinkDiagnosis = {};
    End(host);
    return outcome;
}

Result<std::uint32_t> UpdiChipAccess::ReadSignature(ChipHost& host)
{
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return Result<std::uint32_t>::Failed(stay.Entered);
    const MemoryInfo* row = Record.Find(Memory::SignatureRow);
    std::uint8_t bytes[3]{};
    if (!row || !Link->ReadBlock(row->Base, bytes, 3, false))
        return Result<std::uint32_t>::Failed(row ? LinkFailure(host, Outcome::ReadFailed) : Outcome::NotSupported);
    return Result<std::uint32_t>::Of(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16));
}

Outcome UpdiChipAccess::Transfer(ChipHost& host, Memory memory, std::uint8_t* into, const std::uint8_t* against,
                                 int count)
{
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return stay.Entered;
    const MemoryInfo* info = Record.Find(memory);
    if (!info || count < 0 || static_cast<std::uint32_t>(count) > info->Size) return Outcome::NotSupported;
    host.ShowMemory(memory);
    host.SetProgBarMax(count);
    // Flash is read by words, 512 bytes an instruction; the other memories by bytes.
    const bool words = memory == Memory::Code && info->Base % 2 == 0;
    const int block = words ? 512 : 256;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block));
    for (int position = 0; position < count;) {
        if (host.StopRequested()) return Outcome::Stopped;
        const int n = std::min(block, count - position);
        const int asked = words ? (n + 1) / 2 * 2 : n;
        if (!Link->ReadBlock(info->Base + static_cast<std::uint32_t>(position), buffer.data(), asked, words))
            return LinkFailure(host, Outcome::ReadFailed);
        if (into) std::memcpy(into + position, buffer.data(), static_cast<std::size_t>(n));
        if (!into)
            for (int k = 0; k < n; ++k)
                if (buffer[static_cast<std::size_t>(k)] != (against ? against[position + k] : 0xFF))
                    return Outcome::VerifyMismatch;
        position += n;
        host.SetProgBarPosition(position);
        host.ProcessMessages();
    }
    return Outcome::Done;
}

Outcome UpdiChipAccess::ReadMemory(ChipHost& host, Memory memory, std::uint8_t* image, int count)
{
    if (!image) return Outcome::NotSupported;
    return Transfer(host, memory, image, nullptr, count);
}

Outcome UpdiChipAccess::VerifyMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count)
{
    return Transfer(host, memory, nullptr, image, count);
}

Outcome UpdiChipAccess::ReadBytes(ChipHost& host, Memory memory, std::uint32_t address, std::uint8_t* out, int count)
{
    const MemoryInfo* info = Record.Find(memory);
    if (!info || !out || count < 0 || address > info->Size || static_cast<std::uint32_t>(count) > info->Size - address)
        return Outcome::NotSupported;
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return stay.Entered;
    for (int position = 0; position < count;) {
        const int n = std::min(256, count - position);
        if (!Link->ReadBlock(info->Base + address + static_cast<std::uint32_t>(position), out + position, n, false))
            return LinkFailure(host, Outcome::ReadFailed);
        position += n;
    }
    return Outcome::Done;
}

bool UpdiChipAccess::Failed() const { return Link && Link->Fault() == UpdiLinkFault::LineFailed; }

Outcome UpdiChipAccess::WriteMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                                    const ErasedBeforeWrite& erased)
{
    const MemoryInfo* info = Record.Find(memory);
    if (!info || !info->Writable || memory == Memory::SignatureRow || !image || count < 0 ||
        static_cast<std::uint32_t>(count) > info->Size)
        return Outcome::NotSupported;
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return stay.Entered;
    host.ShowMemory(memory);
    host.SetProgBarMax(count);
    const auto isErased = [&] { return erased && erased(); };
    const auto blank = [](const std::uint8_t* bytes, int n) {
        return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0xFF; });
    };

    if (memory == Memory::UserRow) {
        const Outcome written = NvmOutcome(host, Nvm->WriteUserRow(info->Base, image, count));
        if (written == Outcome::Done) host.SetProgBarPosition(count);
        return written;
    }

    // Flash by whole pages (the last one filled with 0xFF); EEPROM by its pages, or byte by byte
    // where the controller has none.
    const int page = static_cast<int>(memory == Memory::Code || info->PageSize ? info->PageSize : 1);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(page), 0xFF);
    Outcome outcome = Outcome::Done;
    for (int position = 0; position < count && outcome == Outcome::Done; position += page) {
        if (host.StopRequested()) {
            outcome = Outcome::Stopped;
            break;
        }
        const int n = std::min(page, count - position);
        std::fill(buffer.begin(), buffer.end(), 0xFF);
        std::memcpy(buffer.data(), image + position, static_cast<std::size_t>(n));
        const bool wasErased = isErased();
        if (wasErased && blank(buffer.data(), n)) continue;
        const std::uint32_t address = info->Base + static_cast<std::uint32_t>(position);
        outcome = memory == Memory::Code ? NvmOutcome(host, Nvm->WriteFlashPage(address, buffer.data(), wasErased))
                                         : NvmOutcome(host, Nvm->WriteEeprom(address, buffer.data(), n));
        host.SetProgBarPosition(position + n);
        host.ProcessMessages();
    }
    if (memory == Memory::Code) {
        const Outcome finished = NvmOutcome(host, Nvm->FinishFlash());
        if (outcome == Outcome::Done) outcome = finished;
    }
    return outcome;
}

Result<std::uint8_t> UpdiChipAccess::ReadFuse(ChipHost& host, int fuse)
{
    if (fuse < 0 || fuse >= static_cast<int>(Record.Fuses.size()) || !Record.Fuses[fuse].Address)
        return Result<std::uint8_t>::Failed(Outcome::NotSupported);
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return Result<std::uint8_t>::Failed(stay.Entered);
    const auto value = Link->Load(*Record.Fuses[fuse].Address);
    if (!value) return Result<std::uint8_t>::Failed(LinkFailure(host, Outcome::ReadFailed));
    return Result<std::uint8_t>::Of(*value);
}

Outcome UpdiChipAccess::WriteFuse(ChipHost& host, int fuse, std::uint8_t value)
{
    if (fuse < 0 || fuse >= static_cast<int>(Record.Fuses.size()) || !Record.Fuses[fuse].Address ||
        !Record.Fuses[fuse].Writable)
        return Outcome::NotSupported;
    // The guard: the bits that keep the UPDI pin a UPDI pin are sent as they must be.
    for (const FuseGuardRule& rule : Record.Guard)
        if (rule.Fuse == fuse) value = static_cast<std::uint8_t>((value & ~rule.Mask) | (rule.Required & rule.Mask));
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return stay.Entered;
    return NvmOutcome(host, Nvm->WriteFuse(*Record.Fuses[fuse].Address, value));
}

Result<LockState> UpdiChipAccess::ReadLock(ChipHost& host)
{
    if (AnyPart) return Result<LockState>::Failed(Outcome::NotSupported);
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return Result<LockState>::Failed(stay.Entered);
    const UpdiFacts& facts = *Record.Updi;
    std::uint8_t bytes[4]{};
    if (!Link->ReadBlock(facts.LockAddress, bytes, facts.LockSize, false))
        return Result<LockState>::Failed(LinkFailure(host, Outcome::ReadFailed));
    LockState state;
    state.Bits = bytes[0];
    // The byte the chip answered, as a production log records it.
    state.Byte = bytes[0];
    const bool open = facts.LockSize == 1
                          ? bytes[0] == UpdiLockByteOpen
                          : (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24)) ==
                                UpdiLockKeyOpen;
    // A UPDI lock forbids reading and writing alike.
    state.Level = open ? 0 : 2;
    return Result<LockState>::Of(state);
}

Outcome UpdiChipAccess::WriteLock(ChipHost& host, int level)
{
    // One lock forbids both; only a chip erase opens it again.
    if ((level != 1 && level != 2) || AnyPart) return Outcome::NotSupported;
    Stay stay(*this, host);
    if (stay.Entered != Outcome::Done) return stay.Entered;
    const UpdiFacts& facts = *Record.Updi;
    std::uint8_t bytes[4]{UpdiLockByteLocked};
    if (facts.LockSize == 4)
        for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(UpdiLockKeyLocked >> (8 * k));
    return NvmOutcome(host, Nvm->WriteLock(facts.LockAddress, bytes, facts.LockSize));
}
