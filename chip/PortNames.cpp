#include "chip/PortNames.h"

#include "line/FtdiAdapters.h"
#include "usb/UsbAspPorts.h"

std::vector<std::string> ProgrammerPortNames() {
    std::vector<std::string> names = SystemPortNames();
    for (std::string& usbasp : UsbAspPortNames()) names.push_back(std::move(usbasp));
    return names;
}

std::vector<std::string> AdapterPortNames(ProgrammerKind kind) {
    switch (kind) {
    case ProgrammerKind::FtdiBitBang: return FtdiAdapterPortNames();
    case ProgrammerKind::UsbAsp: return UsbAspPortNames();
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::ArduinoIsp:
    case ProgrammerKind::SerialUpdi: break;
    }
    return {};
}
