#include "chip/ProgrammerKind.h"

#include "line/FtdiAdapters.h"
#include "platform/AsciiCase.h"

const std::vector<ProgrammerKindInfo>& ProgrammerKinds() {
    static const std::vector<ProgrammerKindInfo> kinds{
        {ProgrammerKind::SerialCable, "cable", "Serial cable", "the PC serial port's control lines bit-banged"},
        {ProgrammerKind::FtdiBitBang, "ftdi", "FTDI adapter", "an FTDI adapter's pins in synchronous bit-bang"},
    };
    return kinds;
}

const ProgrammerKindInfo& InfoOf(ProgrammerKind kind) {
    for (const ProgrammerKindInfo& info : ProgrammerKinds())
        if (info.Kind == kind) return info;
    return ProgrammerKinds().front();
}

std::optional<ProgrammerKind> ProgrammerKindNamed(std::string_view name) {
    for (const ProgrammerKindInfo& info : ProgrammerKinds())
        if (SameIgnoringAsciiCase(info.Name, name)) return info.Kind;
    return std::nullopt;
}

ProgrammerKind ImpliedProgrammerKind(const std::string& portName) {
    return IsFtdiPortName(portName) ? ProgrammerKind::FtdiBitBang : ProgrammerKind::SerialCable;
}
