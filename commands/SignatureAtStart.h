#pragma once
// The signature read that starts a command. A chip that cannot be read at the rate its chip
// clock setting allows may not run on that clock yet: its fuses still select the factory clock
// until they are written for the crystal. Such a chip is read once more at the rate of the
// factory clock, and the rest of the command keeps that rate (host.AtFactoryClockRate, which
// the outcome's words tell). The window and pelorix-cli both start their commands here.
#include <cstdint>
#include <optional>

#include "commands/ProgrammerHost.h"

// The chip's signature, read through the session's chip access (with the device's own
// read-signature instruction, or the classic one where the device has none); nothing when it
// could not be read at either rate.
std::optional<std::uint32_t> ReadSignatureAtStart(ProgrammerHost& host);
// Whether the chip's signature is expected (or the device cannot read one), read at the
// setting's rate or else at the factory clock's; and the signature read last, which a
// "Signature Error" shows.
struct SignatureCheck {
    bool Accepted = false;
    std::optional<std::uint32_t> Read;  // nothing when it could not be read, or was not asked for
    explicit operator bool() const { return Accepted; }
};
SignatureCheck CheckSignatureAtStart(ProgrammerHost& host, std::int32_t expected);
