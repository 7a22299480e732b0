#include "production/SocketReads.h"

#include "commands/SignatureAtStart.h"

namespace {

// Why a read of host's session was not made: a stop, programming mode not entered, the line.
Outcome NotRead(const ProgrammerHost& host, Outcome said) {
    if (host.StopRequested()) return Outcome::Stopped;
    if (said != Outcome::Done) return said;
    return OutcomeOf(host.LastLinkDiagnosis) != Outcome::Done ? OutcomeOf(host.LastLinkDiagnosis) : Outcome::ReadFailed;
}

}  // namespace

Result<std::uint32_t> ReadSocketSignature(ProgrammerHost& host) {
    // A signature read too fast for the chip's clock comes back with bits lost: another is read
    // at the factory clock's rate before a chip is said to be of another device.
    const SignatureCheck check = CheckSignatureAtStart(host, host.Session().Device.Signature);
    if (check.Read && !host.Session().Chip().Failed()) return Result<std::uint32_t>::Of(*check.Read);
    return Result<std::uint32_t>::Failed(NotRead(host, host.Session().Chip().Failed() ? Outcome::LineFailed : Outcome::Done));
}

Result<std::vector<std::uint8_t>> ReadSerialPlace(ProgrammerHost& host, const SerialNumberPlace& place) {
    using Bytes = Result<std::vector<std::uint8_t>>;
    ChipAccess& chip = host.Session().Chip();
    const Memory memory = ChipMemoryOf(place.Memory);
    const ChipAbilities can = chip.Can();
    if (!can.CanRead(memory)) return Bytes::Failed(Outcome::NotSupported);
    if (const Outcome entered = chip.Begin(host); entered != Outcome::Done) return Bytes::Failed(NotRead(host, entered));
    bool locked = false;
    Outcome read = Outcome::Done;
    std::vector<std::uint8_t> held(static_cast<std::size_t>(place.Width));
    if (can.ReadLock) {
        const Result<LockState> lock = chip.ReadLock(host);
        if (!lock) read = lock.Code();
        locked = lock && LockForbidsReads(*lock);
    }
    if (read == Outcome::Done && !locked)
        read = chip.ReadBytes(host, memory, place.Address, held.data(), place.Width);
    chip.End(host);
    if (read != Outcome::Done) return Bytes::Failed(NotRead(host, read));
    if (locked) return Bytes::Failed(Outcome::ChipLocked);
    return Bytes::Of(std::move(held));
}
