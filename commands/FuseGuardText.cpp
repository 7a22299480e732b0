#include "commands/FuseGuardText.h"

#include <algorithm>

#include "chip/SessionFuses.h"
#include "device/FuseGuard.h"
#include "platform/TextPlaceholder.h"

namespace {

constexpr const char* SpienKeptNote =
    "SPIEN kept programmed: without it the chip no longer answers serial programming, and only a "
    "high-voltage programmer could enable it again.";
constexpr const char* RstdisblKeptNote =
    "RSTDISBL kept unprogrammed: programmed, it turns the reset pin into a port pin, and serial "
    "programming needs the reset pin; only a high-voltage programmer could undo it.";
constexpr const char* DwenKeptNote =
    "DWEN kept unprogrammed: programmed, it gives the reset pin to debugWIRE, and serial programming "
    "needs the reset pin.";
constexpr const char* UpdiPinKeptNote =
    "The UPDI pin's setting in SYSCFG0 kept: set otherwise, the pin is no longer the UPDI pin, and "
    "only a 12 V pulse would let a programmer reach the chip again.";
// The same, naming the bits the record keeps (RSTPINCFG, UPDIPINCFG).
constexpr const char* UpdiPinBitsKeptNote =
    "%1 in SYSCFG0 kept at UPDI: set otherwise, the pin is no longer the UPDI pin, and only a 12 V "
    "pulse would let a programmer reach the chip again.";
constexpr const char* UnknownBit5KeptNote =
    "Bit 5 kept programmed: this device's fuse bits are not known, and on most chips bit 5 of the "
    "high fuse is SPIEN, without which the chip no longer answers serial programming.";
constexpr const char* UnknownBit0KeptNote =
    "Bit 0 kept unprogrammed: this device's fuse bits are not known, and on many small chips bit 0 "
    "of the high fuse is RSTDISBL, which would take the reset pin that serial programming needs.";

std::string Note(ProgrammerHost& host, const FuseGuardChange& change)
{
    switch (change.Reason) {
    case FuseGuardReason::SerialProgramming: return host.Translate(SpienKeptNote);
    case FuseGuardReason::ResetPin: return host.Translate(RstdisblKeptNote);
    case FuseGuardReason::DebugWire: return host.Translate(DwenKeptNote);
    case FuseGuardReason::UpdiPin:
        return change.Name.empty() ? host.Translate(UpdiPinKeptNote)
                                   : WithPlaceholder(host.Translate(UpdiPinBitsKeptNote), change.Name);
    case FuseGuardReason::UnknownLayout: break;
    }
    return change.KeptProgrammed ? host.Translate(UnknownBit5KeptNote) : host.Translate(UnknownBit0KeptNote);
}

}  // namespace

std::vector<std::string> FuseGuardNotes(ProgrammerHost& host, const std::vector<FuseGuardRule>& rules,
                                        std::uint8_t value, int fuse)
{
    std::vector<std::string> notes;
    for (const FuseGuardChange& change : FuseGuardChanges(rules, value, fuse)) {
        std::string note = Note(host, change);
        if (std::find(notes.begin(), notes.end(), note) == notes.end())
            notes.push_back(std::move(note));
    }
    return notes;
}

std::vector<std::string> FuseGuardNotes(ProgrammerHost& host, const FuseLayout* layout, std::uint8_t value, int fuse)
{
    return FuseGuardNotes(host, FuseGuardRulesOf(layout), value, fuse);
}

std::vector<std::string> SelectedFuseGuardNotes(ProgrammerHost& host, std::uint8_t value, int fuse)
{
    return FuseGuardNotes(host, SessionGuardRules(host.Session()), value, fuse);
}
