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

    // Why the adapter could not be opened, if it could not.
    FtdiOpenFailure LastOpenFailure() const { return Backend.LastFtdiOpenFailure(); }

private:
    FtdiLineBackend Backend;
};
