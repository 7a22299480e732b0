#include "chip/PortNames.h"

#include <memory>

#include "line/FtdiAdapters.h"
#include "usb/UsbAspPorts.h"
#include "usb/UsbCalls.h"

std::vector<std::string> ProgrammerPortNames() {
    std::vector<std::string> names = SystemPortNames();
    for (std::string& usbasp : UsbAspPortNames()) names.push_back(std::move(usbasp));
    return names;
}

std::vector<std::string> AdapterPortNames(ProgrammerKind kind) {
    switch (kind) {
    case ProgrammerKind::FtdiBitBang: return FtdiAdapterPortNames();
    case ProgrammerKind::UsbAsp: {
        // Through the calls the USBasps are opened with, as the FTDI adapters are listed.
        const std::unique_ptr<UsbCalls> calls = ActiveUsbCallsFactory()();
        return calls ? UsbAspPortNames(*calls) : std::vector<std::string>{};
    }
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::ArduinoIsp:
    case ProgrammerKind::SerialUpdi: break;
    }
    return {};
}
