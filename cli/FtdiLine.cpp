#include "cli/FtdiLine.h"

#include "link/SerialLine.h"

FtdiLine::FtdiLine() {
    SerialLine.SetBackendResolver([this](const std::string&) -> LineBackend* { return &Backend; });
}

FtdiLine::~FtdiLine() {
    // The line is closed at the end of every operation; this only makes sure of it before the
    // backend goes.
    SerialLine.Close();
    SerialLine.SetBackendResolver(nullptr);
}
