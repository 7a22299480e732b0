#include "tests/support/FakeChipAccess.h"

#include <cstdio>

#include "chip/ProgrammingSession.h"
#include "chip/SessionFuses.h"
#include "device/LockLevels.h"

namespace {

const char* NameOf(Memory memory) {
    switch (memory) {
    case Memory::Code: return "code";
    case Memory::Data: return "data";
    case Memory::UserRow: return "userrow";
    case Memory::SignatureRow: return "sigrow";
    }
    return "?";
}

std::string Hex(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

FakeChipAccess::FakeChipAccess(std::uint32_t signature, int codeBytes, int dataBytes)
    : Signature(signature), Flash(static_cast<std::size_t>(codeBytes), 0xFF),
      Eeprom(static_cast<std::size_t>(dataBytes), 0xFF) {}

ChipAbilities FakeChipAccess::Can() const {
    ChipAbilities can;
    can.Memories = {{Memory::Code, true, true}, {Memory::Data, !Eeprom.empty(), !Eeprom.empty()}};
    for (int fuse = 0; fuse < 3; ++fuse) can.Fuses.push_back({fuse, true, true});
    can.ReadSignature = can.Erase = can.ReadLock = can.WriteLock = true;
    return can;
}

std::vector<std::uint8_t>* FakeChipAccess::MemoryOf(Memory memory) {
    if (memory == Memory::Code) return &Flash;
    if (memory == Memory::Data && !Eeprom.empty()) return &Eeprom;
    return nullptr;
}

Outcome FakeChipAccess::Begin(ChipHost& host) {
    if (host.StopRequested()) return Outcome::Stopped;
    Log.push_back("begin");
    if (Absent) {
        host.LastLinkDiagnosis = {LinkTrouble::NoEcho, PortOpenFailure::None};
        return Outcome::NoEcho;
    }
    PulledOut = false;
    host.ChipHeld(true);
    host.InProgMode = true;
    ++OpenStays;
    return Outcome::Done;
}

void FakeChipAccess::End(ChipHost& host) {
    if (!host.InProgMode) return;
    Log.push_back("end");
    host.InProgMode = false;
    host.ChipHeld(false);
    --OpenStays;
}

bool FakeChipAccess::StayFor(ChipHost& host, bool& began, Outcome& outcome) {
    began = !host.InProgMode;
    if (!began) return true;
    outcome = Begin(host);
    return outcome == Outcome::Done;
}

void FakeChipAccess::EndStay(ChipHost& host, bool began) {
    if (began) End(host);
}

Result<std::uint32_t> FakeChipAccess::ReadSignature(ChipHost& host) {
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return Result<std::uint32_t>::Failed(why);
    Log.push_back("signature");
    EndStay(host, began);
    return Result<std::uint32_t>::Of(Signature);
}

Outcome FakeChipAccess::Erase(ChipHost& host) {
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    Log.push_back("erase");
    std::fill(Flash.begin(), Flash.end(), 0xFF);
    std::fill(Eeprom.begin(), Eeprom.end(), 0xFF);
    LockBits = 0x03;
    EndStay(host, began);
    return Outcome::Done;
}

Outcome FakeChipAccess::ReadMemory(ChipHost& host, Memory memory, std::uint8_t* image, int count) {
    std::vector<std::uint8_t>* bytes = MemoryOf(memory);
    if (bytes == nullptr) return Outcome::NotSupported;
    if (image == nullptr && count > 0) return Outcome::ReadFailed;
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    Log.push_back(std::string("read ") + NameOf(memory) + " " + std::to_string(count));
    host.ShowMemory(memory);
    host.SetProgBarMax(count);
    for (int i = 0; i < count; ++i) {
        if (host.StopRequested()) {
            EndStay(host, began);
            return Outcome::Stopped;
        }
        if (FailingRead == memory && i >= BytesBeforeFailure) {
            PulledOut = true;
            EndStay(host, began);
            return Outcome::LineFailed;
        }
        image[i] = (*bytes)[static_cast<std::size_t>(i)];
        host.SetProgBarPosition(i);
    }
    EndStay(host, began);
    return Outcome::Done;
}

Outcome FakeChipAccess::WriteMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                                    const ErasedBeforeWrite& erased) {
    std::vector<std::uint8_t>* bytes = MemoryOf(memory);
    if (bytes == nullptr) return Outcome::NotSupported;
    if (image == nullptr && count > 0) return Outcome::WriteFailed;
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    Log.push_back(std::string("write ") + NameOf(memory) + " " + std::to_string(count));
    host.ShowMemory(memory);
    host.SetProgBarMax(count);
    for (int i = 0; i < count; ++i) {
        if (host.StopRequested()) {
            EndStay(host, began);
            return Outcome::Stopped;
        }
        if (image[i] == 0xFF && erased && erased()) continue;
        // Flash cells only go from 1 to 0 without an erase, as on the chip.
        (*bytes)[static_cast<std::size_t>(i)] &= image[i];
        host.SetProgBarPosition(i + 1);
    }
    EndStay(host, began);
    return Outcome::Done;
}

Outcome FakeChipAccess::VerifyMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count) {
    std::vector<std::uint8_t>* bytes = MemoryOf(memory);
    if (bytes == nullptr) return Outcome::NotSupported;
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    Log.push_back(std::string("verify ") + NameOf(memory) + " " + std::to_string(count));
    host.ShowMemory(memory);
    Outcome verified = Outcome::Done;
    for (int i = 0; i < count && verified == Outcome::Done; ++i) {
        if (host.StopRequested()) verified = Outcome::Stopped;
        else if ((*bytes)[static_cast<std::size_t>(i)] != (image != nullptr ? image[i] : 0xFF))
            verified = Outcome::VerifyMismatch;
    }
    EndStay(host, began);
    return verified;
}

Outcome FakeChipAccess::ReadBytes(ChipHost& host, Memory memory, std::uint32_t address, std::uint8_t* out,
                                  int count) {
    std::vector<std::uint8_t>* bytes = MemoryOf(memory);
    if (bytes == nullptr) return Outcome::NotSupported;
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    for (int k = 0; k < count; ++k) out[k] = (*bytes)[address + static_cast<std::size_t>(k)];
    EndStay(host, began);
    return Outcome::Done;
}

Result<std::uint8_t> FakeChipAccess::ReadFuse(ChipHost& host, int fuse) {
    if (fuse < 0 || fuse > 2) return Result<std::uint8_t>::Failed(Outcome::NotSupported);
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return Result<std::uint8_t>::Failed(why);
    Log.push_back("fuse read " + std::to_string(fuse));
    EndStay(host, began);
    return Result<std::uint8_t>::Of(Fuses[static_cast<std::size_t>(fuse)]);
}

Outcome FakeChipAccess::WriteFuse(ChipHost& host, int fuse, std::uint8_t value) {
    if (fuse < 0 || fuse > 2) return Outcome::NotSupported;
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    const std::uint8_t sent = FuseValueWritten(host.Session(), value, fuse);
    Log.push_back("fuse write " + std::to_string(fuse) + "=" + Hex(sent));
    // A chip whose lock bits are programmed keeps its fuses.
    if (LockBits == 0x03) Fuses[static_cast<std::size_t>(fuse)] = sent;
    EndStay(host, began);
    return Outcome::Done;
}

Result<LockState> FakeChipAccess::ReadLock(ChipHost& host) {
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return Result<LockState>::Failed(why);
    Log.push_back("lock read");
    EndStay(host, began);
    int level = -1;
    for (std::size_t k = 0; k < LockLevelValues.size(); ++k)
        if (LockLevelValues[k] == LockBits) level = static_cast<int>(k);
    return Result<LockState>::Of({LockBits, level});
}

Outcome FakeChipAccess::WriteLock(ChipHost& host, int level) {
    if (level < 0 || level > 2) return Outcome::NotSupported;
    bool began = false;
    Outcome why = Outcome::Done;
    if (!StayFor(host, began, why)) return why;
    Log.push_back("lock write " + std::to_string(level));
    // Lock bits are only ever programmed: a lower level leaves the chip as it is.
    LockBits &= LockLevelValues[static_cast<std::size_t>(level)];
    EndStay(host, began);
    return Outcome::Done;
}
