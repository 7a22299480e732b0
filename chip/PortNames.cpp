#include "chip/PortNames.h"

#include "line/FtdiAdapters.h"

std::vector<std::string> ProgrammerPortNames() { return SystemPortNames(); }

std::vector<std::string> AdapterPortNames(ProgrammerKind kind) {
    switch (kind) {
    case ProgrammerKind::FtdiBitBang: return FtdiAdapterPortNames();
    case ProgrammerKind::SerialCable: break;
    }
    return {};
}
