#include "sim/SimSocketAdapter.h"

#include "sim/ArduinoIspSketch.h"
#include "sim/SimChipFolder.h"
#include "sim/SimUpdiSocket.h"
#include "sim/SimulatedUsbBus.h"

namespace {

// The calls of one programmer on the run's bus; the socket's adapter leaves the bus once the
// socket's ".unplugged" file is there, whichever call comes first to see it.
class SocketUsbCalls final : public UsbCalls {
public:
    SocketUsbCalls(std::unique_ptr<UsbCalls> calls, SimSocket& socket, SimulatedUsbBus& bus, std::size_t index)
        : Calls(std::move(calls)), Socket(socket), Bus(bus), Index(index) {}

    UsbStatus List(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) override {
        LookForUnplug();
        return Calls->List(vendorId, productId, devices);
    }
    UsbStatus Open(const UsbDeviceInfo& device) override {
        LookForUnplug();
        return Calls->Open(device);
    }
    UsbStatus ReadString(std::uint8_t index, std::string& text) override {
        LookForUnplug();
        return Calls->ReadString(index, text);
    }
    UsbStatus Claim(int interfaceNumber) override {
        LookForUnplug();
        return Calls->Claim(interfaceNumber);
    }
    void Release(int interfaceNumber) override { Calls->Release(interfaceNumber); }
    UsbTransfer Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs) override {
        LookForUnplug();
        return Calls->Control(setup, data, timeoutMs);
    }
    void Close() override { Calls->Close(); }

private:
    void LookForUnplug() {
        if (!Pulled && Socket.AdapterPulledOut()) {
            Bus.PullOut(Index);
            Pulled = true;
        }
    }

    std::unique_ptr<UsbCalls> Calls;
    SimSocket& Socket;
    SimulatedUsbBus& Bus;
    std::size_t Index;
    bool Pulled = false;
};

// A session's handle on the socket's board, which pulls the board's cable once the socket's
// ".unplugged" file is there.
class BoardHandle final : public ByteStream {
public:
    BoardHandle(ArduinoIspSketch& board, SimSocket& socket) : Board(board), Socket(socket) {}
    ~BoardHandle() override { Close(); }

    bool Open(const std::string& portName, const ByteStreamSettings& settings) override {
        LookForUnplug();
        Opened = Board.Open(portName, settings);
        return Opened;
    }
    PortOpenFailure LastOpenFailure() const override { return Board.LastOpenFailure(); }
    void Close() override {
        if (Opened) Board.Close();
        Opened = false;
    }
    bool Reconfigure(const ByteStreamSettings& settings) override {
        return Usable() && Board.Reconfigure(settings);
    }
    bool Write(const std::uint8_t* data, int count) override { return Usable() && Board.Write(data, count); }
    int Read(std::uint8_t* out, int count, int timeoutMs) override {
        return Usable() ? Board.Read(out, count, timeoutMs) : -1;
    }
    bool Drain() override { return Usable() && Board.Drain(); }
    bool DiscardInput() override { return Usable() && Board.DiscardInput(); }
    bool SendBreak(int durationMicros) override { return Usable() && Board.SendBreak(durationMicros); }
    bool SetDtr(bool on) override { return Usable() && Board.SetDtr(on); }
    bool SetRts(bool on) override { return Usable() && Board.SetRts(on); }
    bool Failed() const override { return Opened && Board.Failed(); }

private:
    void LookForUnplug() {
        if (!Pulled && Socket.AdapterPulledOut()) {
            Board.Unplug();
            Pulled = true;
        }
    }
    bool Usable() {
        if (!Opened) return false;
        LookForUnplug();
        return true;
    }

    ArduinoIspSketch& Board;
    SimSocket& Socket;
    bool Opened = false;
    bool Pulled = false;
};

}  // namespace

SimSocketAdapter::SimSocketAdapter(SimSocket& socket, SimAdapterKind kind) : Socket(socket), AdapterKind(kind) {}

SimSocketAdapter::~SimSocketAdapter() {
    if (Sketch) {
        // The board lets go of the pins, and the socket's chip runs on its own clock again.
        Sketch.reset();
        Socket.RunChipOn(Socket.SocketClock());
    }
}

UsbCallsFactory SimSocketAdapter::UsbCalls() {
    if (!Bus) return {};
    std::shared_ptr<SimulatedUsbBus> bus = Bus;
    SimSocket* socket = &Socket;
    const std::size_t index = BusIndex;
    return [bus, socket, index]() -> std::unique_ptr<::UsbCalls> {
        return std::make_unique<SocketUsbCalls>(bus->Calls()(), *socket, *bus, index);
    };
}

ByteStreamFactory SimSocketAdapter::ArduinoStreams() {
    if (!Sketch) return {};
    ArduinoIspSketch* board = Sketch.get();
    SimSocket* socket = &Socket;
    return [board, socket](Clock&) -> std::unique_ptr<ByteStream> {
        return std::make_unique<BoardHandle>(*board, *socket);
    };
}

std::unique_ptr<ByteStream> SimSocketAdapter::UpdiStream() { return UpdiSocket ? UpdiSocket->Stream() : nullptr; }

SimRunAdapters::SimRunAdapters() = default;
SimRunAdapters::~SimRunAdapters() = default;

std::shared_ptr<SimSocketAdapter> SimRunAdapters::For(SimSocket& socket, int number, SimAdapterKind kind) {
    std::shared_ptr<SimSocketAdapter> adapter(new SimSocketAdapter(socket, kind));
    switch (kind) {
    case SimAdapterKind::UsbAsp:
        if (!Bus) Bus = std::make_shared<SimulatedUsbBus>();
        // Plugged into the hub's port of the socket's number.
        Bus->AddUsbAsp(socket, socket.SocketClock(), UsbAspSerial(number), std::to_string(number));
        adapter->Bus = Bus;
        adapter->BusIndex = Bus->Size() - 1;
        adapter->UsbPort = std::string("usb:") + UsbAspSerial(number);
        break;
    case SimAdapterKind::ArduinoIsp:
        // The chip on the sketch's pins runs on the sketch's time; the host waits on the
        // socket's clock.
        adapter->Sketch = std::make_unique<ArduinoIspSketch>(
            [&socket](Clock& sketchTime) -> LineBackend& {
                socket.RunChipOn(sketchTime);
                return socket;
            },
            socket.SocketClock());
        break;
    case SimAdapterKind::SerialUpdi:
        adapter->UpdiSocket =
            std::make_unique<SimUpdiSocket>(socket.ChipFile(), socket.UnpluggedFile(), socket.SocketClock());
        break;
    }
    return adapter;
}
