#include "app/PortLister.h"

#include "chip/PortNames.h"

PortLister& ActivePortLister() {
    static PortLister lister = ProgrammerPortNames;
    return lister;
}
