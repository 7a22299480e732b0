#include "chip/ProgrammerKind.h"

#include "isp/ArduinoIsp.h"
#include "line/FtdiAdapters.h"
#include "platform/AsciiCase.h"
#include "sim/SimulatedArduinoIsp.h"
#include "sim/SimulatedUsbAspPort.h"
#include "sim/UpdiSimulatorPort.h"
#include "updi/UpdiChipAccess.h"
#include "updi/UpdiProtocol.h"
#include "usb/UsbAspPorts.h"

const std::vector<ProgrammerKindInfo>& ProgrammerKinds() {
    static const std::vector<ProgrammerKindInfo> kinds{
        {ProgrammerKind::SerialCable, "cable", "Serial cable", "the PC serial port's control lines bit-banged"},
        {ProgrammerKind::FtdiBitBang, "ftdi", "FTDI adapter", "an FTDI adapter's pins in synchronous bit-bang"},
        {ProgrammerKind::UsbAsp, "usbasp", "USBasp", "a USBasp on USB, by its own firmware"},
        {ProgrammerKind::ArduinoIsp, "arduino-isp", "Arduino as ISP", "an Arduino running the ArduinoISP sketch"},
        {ProgrammerKind::SerialUpdi, "serialupdi", "SerialUPDI",
         "a USB-serial adapter, TX and RX joined to the UPDI pin"},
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
    if (IsFtdiPortName(portName)) return ProgrammerKind::FtdiBitBang;
    if (SameIgnoringAsciiCase(portName, SimulatedUsbAspPortName) || IsUsbAspPortName(portName))
        return ProgrammerKind::UsbAsp;
    if (SameIgnoringAsciiCase(portName, ArduinoIspSimulatorPortName)) return ProgrammerKind::ArduinoIsp;
    if (IsSimulatedUpdiPort(portName)) return ProgrammerKind::SerialUpdi;
    return ProgrammerKind::SerialCable;
}

bool PortNameFixesKind(const std::string& portName) {
    return ImpliedProgrammerKind(portName) != ProgrammerKind::SerialCable;
}

int DefaultBaudOf(ProgrammerKind kind) {
    switch (kind) {
    case ProgrammerKind::ArduinoIsp: return ArduinoIsp::DefaultBaud;
    case ProgrammerKind::SerialUpdi: return DefaultUpdiBaud;
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::FtdiBitBang:
    case ProgrammerKind::UsbAsp: break;
    }
    return 0;
}

int HighestBaudOf(ProgrammerKind kind) { return kind == ProgrammerKind::SerialUpdi ? updi::MaxBaudAt16MHz : 0; }

bool KindReachesUpdi(ProgrammerKind kind) { return kind == ProgrammerKind::SerialUpdi; }
