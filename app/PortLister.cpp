#include "app/PortLister.h"

#include "platform/TtyPortList.h"

#include "link/FtdiAdapters.h"

// Only enumerates (sysfs); no port is opened or touched here.
std::vector<std::string> SystemSerialPorts() {
    return SystemTtyPorts();
}

PortLister& ActivePortLister() {
    static PortLister lister = [] { return WithFtdiAdapters(SystemSerialPorts()); };
    return lister;
}
