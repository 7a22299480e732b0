#include "line/LineRouter.h"

#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/PosixLineBackend.h"
#include "line/SerialLine.h"

LineRouter::LineRouter() = default;
LineRouter::~LineRouter() {
    if (Served == nullptr) return;
    Served->Close();
    Served->SetBackendResolver(nullptr);
}

LineBackend* LineRouter::BackendFor(const std::string& portName) {
    if (Simulated) {
        if (LineBackend* simulated = Simulated(portName)) return simulated;
    }
    if (IsFtdiPortName(portName)) return &Adapter();
    if (!Tty) Tty = std::make_unique<PosixLineBackend>();
    return Tty.get();
}

FtdiLineBackend& LineRouter::Adapter() {
    if (!Ftdi) Ftdi = std::make_unique<FtdiLineBackend>();
    return *Ftdi;
}

void LineRouter::Serve(TSerialLine& line) {
    Served = &line;
    line.SetBackendResolver([this](const std::string& portName) { return BackendFor(portName); });
}
