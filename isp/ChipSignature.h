#pragma once
// Reading the chip's three signature bytes with the ISP instructions, for the signature check
// and for detecting which device is on the line.
#include <cstdint>
#include <optional>

#include "chip/ChipHost.h"

// Enters programming mode, reads the signature bytes at addresses 0, 1 and 2 with the
// read-signature instruction readSignature (its bytes in sending order, the first in bits 0-7,
// as a device record holds it) and leaves programming mode. Byte n of the result is the byte at
// address n. Nothing when programming mode could not be entered (host.LastLinkDiagnosis says
// why) or the line failed.
std::optional<std::uint32_t> ReadChipSignature(ChipHost& host, std::int32_t readSignature);
