#include "production/JobProgrammer.h"

#include "platform/AsciiCase.h"

const JobPortProgrammer* JobProgrammerSettings::Port(const std::string& portName) const {
    for (const JobPortProgrammer& port : Ports)
        if (SameIgnoringAsciiCase(port.Port, portName)) return &port;
    return nullptr;
}

PortProgrammer ProgrammerOfPort(const JobProgrammerSettings& job, const std::string& port,
                                std::optional<ProgrammerKind> runKind, std::optional<int> runBaud) {
    const JobPortProgrammer* own = job.Port(port);
    PortProgrammer chosen;
    const std::optional<ProgrammerKind> kind = runKind ? runKind : own && own->Kind ? own->Kind : job.Kind;
    chosen.Kind = kind.value_or(ImpliedProgrammerKind(port));
    chosen.KindGiven = kind.has_value();
    const std::optional<int> baud = runBaud ? runBaud : own && own->Baud ? own->Baud : job.Baud;
    chosen.Baud = baud.value_or(0);
    chosen.BaudGiven = baud.has_value();
    return chosen;
}

const char* PortKindMismatch(ProgrammerKind kind, const std::string& port, bool simulatedSocket) {
    if (simulatedSocket) return nullptr;
    const ProgrammerKind implied = ImpliedProgrammerKind(port);
    if (implied == ProgrammerKind::FtdiBitBang && kind != ProgrammerKind::FtdiBitBang) return PortIsFtdiAdapterMessage;
    if (implied == ProgrammerKind::UsbAsp && kind != ProgrammerKind::UsbAsp) return PortIsUsbAspMessage;
    if (kind == ProgrammerKind::FtdiBitBang && implied != ProgrammerKind::FtdiBitBang) return FtdiNeedsAdapterMessage;
    if (kind == ProgrammerKind::UsbAsp && implied != ProgrammerKind::UsbAsp) return UsbAspNeedsUsbAspMessage;
    return nullptr;
}

const char* BaudKindMismatch(ProgrammerKind kind) { return DefaultBaudOf(kind) == 0 ? BaudNotForKindMessage : nullptr; }
