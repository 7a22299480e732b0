#include "sim/SimulatedArduinoIsp.h"

#include "platform/AsciiCase.h"
#include "sim/ChipCatalogue.h"

namespace {

// A stream that is a session's handle on a board owned by the port.
class BoardHandle final : public ByteStream {
public:
    explicit BoardHandle(ArduinoIspSketch& board) : Board(board) {}
    ~BoardHandle() override { Close(); }

    bool Open(const std::string& portName, const ByteStreamSettings& settings) override {
        Opened = Board.Open(portName, settings);
        return Opened;
    }
    PortOpenFailure LastOpenFailure() const override { return Board.LastOpenFailure(); }
    void Close() override {
        if (Opened) Board.Close();
        Opened = false;
    }
    bool Reconfigure(const ByteStreamSettings& settings) override { return Opened && Board.Reconfigure(settings); }
    bool Write(const std::uint8_t* data, int count) override { return Opened && Board.Write(data, count); }
    int Read(std::uint8_t* out, int count, int timeoutMs) override {
        return Opened ? Board.Read(out, count, timeoutMs) : -1;
    }
    bool Drain() override { return Opened && Board.Drain(); }
    bool DiscardInput() override { return Opened && Board.DiscardInput(); }
    bool SendBreak(int durationMicros) override { return Opened && Board.SendBreak(durationMicros); }
    bool SetDtr(bool on) override { return Opened && Board.SetDtr(on); }
    bool SetRts(bool on) override { return Opened && Board.SetRts(on); }
    bool Failed() const override { return Opened && Board.Failed(); }

private:
    ArduinoIspSketch& Board;
    bool Opened = false;
};

}  // namespace

SimulatedArduinoIsp::SimulatedArduinoIsp(Clock& clock, ArduinoBoardSetup setup) : BoardClock(clock), Setup(setup) {}

SimulatedArduinoIsp::~SimulatedArduinoIsp() = default;

ArduinoIspSketch& SimulatedArduinoIsp::BoardFor(const std::string& deviceName, const TDeviceParams& params) {
    const std::string key = LowerAsciiText(deviceName);
    auto it = Boards.find(key);
    if (it == Boards.end()) {
        std::optional<ChipDescription> chip = FindCatalogueChip(deviceName);
        auto board = std::make_unique<ArduinoIspSketch>(chip ? *chip : ChipFromDeviceParams(deviceName, params),
                                                        BoardClock, Setup);
        it = Boards.emplace(key, std::move(board)).first;
    }
    return *it->second;
}

ByteStreamFactory SimulatedArduinoIsp::StreamsFor(const std::string& deviceName, const TDeviceParams& params) {
    ArduinoIspSketch& board = BoardFor(deviceName, params);
    return [&board](Clock&) -> std::unique_ptr<ByteStream> { return std::make_unique<BoardHandle>(board); };
}
