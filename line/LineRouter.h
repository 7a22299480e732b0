#pragma once
// Which backend serves a port name: the Simulator's sockets for the names they serve, an FTDI
// adapter for an adapter's name (line/FtdiAdapters), and the tty for every other name. The
// window and pelorix-cli route their lines here, and each production worker has a router of
// its own, so that no two lines share a backend.
#include <functional>
#include <memory>
#include <string>

class FtdiLineBackend;
class LineBackend;
class PosixLineBackend;
class TSerialLine;

class LineRouter {
public:
    // The simulated ports: the backend for a name they serve, nullptr for any other.
    using SimulatedPorts = std::function<LineBackend*(const std::string& portName)>;

    LineRouter();
    ~LineRouter();
    LineRouter(const LineRouter&) = delete;
    LineRouter& operator=(const LineRouter&) = delete;

    void SetSimulatedPorts(SimulatedPorts ports) { Simulated = std::move(ports); }
    // The backend for portName; made on first use, and the same one for the router's life.
    LineBackend* BackendFor(const std::string& portName);
    // line's port names go through this router from now on, until the router goes: it then
    // closes the line and takes its routing away, so that no line keeps a backend that is gone.
    void Serve(TSerialLine& line);

    // The FTDI backend, made on first use (what it chose at its last open, for --verbose).
    FtdiLineBackend& Adapter();

private:
    SimulatedPorts Simulated;
    TSerialLine* Served = nullptr;
    std::unique_ptr<PosixLineBackend> Tty;
    std::unique_ptr<FtdiLineBackend> Ftdi;
};
