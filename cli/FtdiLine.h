#pragma once
// An FTDI adapter's synchronous bit-bang on the serial line, for one run of pelorix-cli whose
// port is an adapter's name.
#include "link/FtdiLineBackend.h"

class FtdiLine {
public:
    FtdiLine();
    ~FtdiLine();
    FtdiLine(const FtdiLine&) = delete;
    FtdiLine& operator=(const FtdiLine&) = delete;

private:
    FtdiLineBackend Backend;
};
