#include "app/PortLister.h"

#include <libserialport.h>

#include "link/FtdiAdapters.h"

// Only enumerates (sysfs on Linux); no port is opened or touched here.
std::vector<std::string> SystemSerialPorts() {
    std::vector<std::string> names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return names;
    for (sp_port** port = ports; *port != nullptr; ++port) {
        if (const char* name = sp_get_port_name(*port)) names.emplace_back(name);
    }
    sp_free_port_list(ports);
    return names;
}

PortLister& ActivePortLister() {
    static PortLister lister = [] { return WithFtdiAdapters(SystemSerialPorts()); };
    return lister;
}
