#pragma once
// What errno says about a refused open of a tty, its lock or its exclusive mode, for every
// transport on a tty (the bit-banged line, a byte stream). A port that another program has
// locked or holds exclusively answers EWOULDBLOCK (flock) or EBUSY (open after its TIOCEXCL).
#include <cerrno>

#include "chip/PortOpenFailure.h"

inline PortOpenFailure PortOpenFailureOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return PortOpenFailure::NoSuchPort;
    case EACCES:
    case EPERM:
        return PortOpenFailure::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return PortOpenFailure::InUse;
    default:
        return PortOpenFailure::Other;
    }
}
