#include "app/PortLister.h"

#include "link/FtdiAdapters.h"

PortLister& ActivePortLister() {
    static PortLister lister = SystemPortNames;
    return lister;
}
