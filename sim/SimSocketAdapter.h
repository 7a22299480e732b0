#pragma once
// A socket of a folder of simulated chips (sim/SimChipFolder.h) reached through a simulated
// programmer of another kind than the bit-bang line, for one production run, so that a run on
// USBasps, Arduinos or SerialUPDI adapters can be tried, and tested, with chips plugged in and
// pulled out by their files as on the bit-bang sockets:
// - a USBasp: the firmware's model (sim/UsbAspFirmware.h) on the socket's pins, the chip on the
//   socket's clock. The run's USBasps share one USB bus, as on a bench's hub; socket k's has
//   the serial number "SIMk", by which its programmer chooses it ("usb:SIMk").
// - an Arduino running the ISP sketch (sim/ArduinoIspSketch.h) on the socket's pins, its chip
//   on the sketch's time; the board is plugged in for the run, and the first open of its port
//   resets it, as a board with auto-reset is.
// - a SerialUPDI adapter on the UPDI chip the socket's file keeps (sim/SimUpdiSocket.h).
// The socket's ".unplugged" file pulls the adapter out: the USBasp leaves its bus, the Arduino's
// port and the SerialUPDI adapter's fail.
#include <cstddef>
#include <memory>
#include <string>

#include "serial/ByteStream.h"
#include "serial/ByteStreamFactory.h"
#include "usb/UsbCalls.h"

class ArduinoIspSketch;
class SimSocket;
class SimUpdiSocket;
class SimulatedUsbBus;

enum class SimAdapterKind { UsbAsp, ArduinoIsp, SerialUpdi };

class SimSocketAdapter {
public:
    ~SimSocketAdapter();
    SimSocketAdapter(const SimSocketAdapter&) = delete;
    SimSocketAdapter& operator=(const SimSocketAdapter&) = delete;

    SimAdapterKind Kind() const { return AdapterKind; }

    // USBasp: the calls of the run's bus (each calls object a library context of its own, as
    // every programmer makes one), and the port name that chooses this socket's USBasp on it.
    UsbCallsFactory UsbCalls();
    const std::string& UsbAspPort() const { return UsbPort; }
    // Arduino: the streams of the board's port, each a handle on the one board.
    ByteStreamFactory ArduinoStreams();
    // SerialUPDI: the adapter's stream for one stay.
    std::unique_ptr<ByteStream> UpdiStream();

    // The socket's board and UPDI socket, for tests (nullptr for the other kinds).
    ArduinoIspSketch* Board() { return Sketch.get(); }
    SimUpdiSocket* Updi() { return UpdiSocket.get(); }

private:
    friend class SimRunAdapters;
    SimSocketAdapter(SimSocket& socket, SimAdapterKind kind);

    SimSocket& Socket;
    SimAdapterKind AdapterKind;
    // USBasp.
    std::shared_ptr<SimulatedUsbBus> Bus;
    std::size_t BusIndex = 0;
    std::string UsbPort;
    // Arduino.
    std::unique_ptr<ArduinoIspSketch> Sketch;
    // SerialUPDI.
    std::unique_ptr<SimUpdiSocket> UpdiSocket;
};

// The adapters of one run's sockets; each adapter lasts as long as whoever holds it (the run's
// workers), and keeps what it shares with the others (the USB bus) for as long.
class SimRunAdapters {
public:
    SimRunAdapters();
    ~SimRunAdapters();

    // Socket number of a folder (its port "Simulator number") reached through kind. Made before
    // the run's workers start: the bus is not added to while it is used.
    std::shared_ptr<SimSocketAdapter> For(SimSocket& socket, int number, SimAdapterKind kind);

    // The serial number of socket number's USBasp.
    static std::string UsbAspSerial(int number) { return "SIM" + std::to_string(number); }

private:
    std::shared_ptr<SimulatedUsbBus> Bus;
};
