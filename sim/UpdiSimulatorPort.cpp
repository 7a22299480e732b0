#include "sim/UpdiSimulatorPort.h"

#include "platform/AsciiCase.h"

namespace {

class ForwardingStream final : public ByteStream {
public:
    explicit ForwardingStream(UpdiVirtualChip& chip) : Chip(chip) {}
    ~ForwardingStream() override { Chip.Close(); }
    bool Open(const std::string& name, const ByteStreamSettings& settings) override { return Chip.Open(name, settings); }
    PortOpenFailure LastOpenFailure() const override { return Chip.LastOpenFailure(); }
    void Close() override { Chip.Close(); }
    bool Reconfigure(const ByteStreamSettings& settings) override { return Chip.Reconfigure(settings); }
    bool Write(const std::uint8_t* data, int count) override { return Chip.Write(data, count); }
    int Read(std::uint8_t* out, int count, int timeoutMs) override { return Chip.Read(out, count, timeoutMs); }
    bool Drain() override { return Chip.Drain(); }
    bool DiscardInput() override { return Chip.DiscardInput(); }
    bool SendBreak(int durationMicros) override { return Chip.SendBreak(durationMicros); }
    bool SetDtr(bool on) override { return Chip.SetDtr(on); }
    bool SetRts(bool on) override { return Chip.SetRts(on); }
    bool Failed() const override { return Chip.Failed(); }

private:
    UpdiVirtualChip& Chip;
};

}  // namespace

std::unique_ptr<ByteStream> StreamTo(UpdiVirtualChip& chip) { return std::make_unique<ForwardingStream>(chip); }

bool IsSimulatedUpdiPort(const std::string& portName)
{
    return SameIgnoringAsciiCase(portName, SerialUpdiSimulatedPortName) ||
           SameIgnoringAsciiCase(portName, SerialUpdiSimulatedNoChipPortName);
}

UpdiSimulatorPort::UpdiSimulatorPort(Clock& clock) : ChipTime(clock) {}

UpdiVirtualChip* UpdiSimulatorPort::ChipFor(const std::string& deviceName)
{
    const std::string key = LowerAsciiText(deviceName);
    if (auto found = Chips.find(key); found != Chips.end()) return found->second.get();
    const auto facts = FindUpdiChip(deviceName);
    if (!facts) return nullptr;
    return Chips.emplace(key, std::make_unique<UpdiVirtualChip>(*facts, ChipTime)).first->second.get();
}

UpdiVirtualChip& UpdiSimulatorPort::EmptySocket()
{
    if (!NoChip) {
        UpdiChipFacts nothing;
        nothing.Name = "no chip";
        NoChip = std::make_unique<UpdiVirtualChip>(nothing, ChipTime);
        NoChip->SetAbsent(true);
    }
    return *NoChip;
}

std::unique_ptr<ByteStream> UpdiSimulatorPort::StreamFor(const std::string& portName, const std::string& deviceName)
{
    UpdiVirtualChip* chip = SameIgnoringAsciiCase(portName, SerialUpdiSimulatedPortName) ? ChipFor(deviceName) : nullptr;
    return StreamTo(chip ? *chip : EmptySocket());
}
