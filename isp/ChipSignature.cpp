#include "isp/ChipSignature.h"

#include "isp/IspChipAccess.h"
#include "isp/IspInstructions.h"

std::optional<std::uint32_t> ReadChipSignature(ChipHost& host, std::int32_t readSignature) {
    ProgrammingSession& session = host.Session();
    if (!EnterProgramming(host)) return std::nullopt;
    const auto code = static_cast<std::uint32_t>(readSignature);
    std::uint32_t signature = 0;
    for (int n = 0; n < 3; ++n) {
        const std::uint8_t b = SendInstruction(session, static_cast<std::uint8_t>(code),
                                               static_cast<std::uint8_t>(code >> 8),
                                               static_cast<std::uint8_t>(n), 0xFF);
        signature |= static_cast<std::uint32_t>(b) << (8 * n);
    }
    LeaveProgramming(host);
    // The failure flag outlives the close, so a line that died even while reset was being
    // released is reported.
    if (IspOf(host).Channel().Failed()) return std::nullopt;
    return signature;
}
