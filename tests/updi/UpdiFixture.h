#pragma once
// A UPDI chip access on a simulated SerialUPDI adapter, with the session and host it works for,
// all on one virtual clock; the device records come from the shipped DeviceUpdi.ini.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceRecord.h"
#include "device/FuseLayout.h"
#include "device/UpdiDeviceFile.h"
#include "platform/Clock.h"
#include "sim/UpdiSimulatorPort.h"
#include "updi/UpdiChipAccess.h"

// Every record of the shipped UPDI device file.
const std::vector<DeviceRecord>& ShippedUpdiRecords();
const DeviceRecord& ShippedUpdiRecord(const std::string& name);

class UpdiTestHost final : public ChipHost {
public:
    UpdiTestHost(ProgrammingSession& session, std::string port) : ChipHost(session), Port(std::move(port)) {}
    std::string ComPortText() const override { return Port; }
    void ChipHeld(bool held) override { Held = held; }
    void SetProgBarPosition(int position) override { Position = position; }
    std::string Port;
    bool Held = false;
    int Position = 0;
};

struct UpdiBench {
    explicit UpdiBench(const std::string& device, int baud = DefaultUpdiBaud,
                       std::string port = SerialUpdiSimulatedPortName);
    // A chip access for another record (a wrong one, a part the chip is not) on the same port.
    std::unique_ptr<UpdiChipAccess> AccessFor(DeviceRecord record, int baud);

    VirtualClock Clock;
    TDeviceParams Params;
    std::optional<FuseLayout> Layout;
    std::vector<std::uint8_t> Code, Data;
    ProgrammingSession Session{Params, Layout, Code, Data, &Clock};
    UpdiSimulatorPort Port{Clock};
    std::string DeviceName;
    UpdiTestHost Host;
    std::unique_ptr<UpdiChipAccess> Access;
    // The device's virtual chip (nullptr on the empty socket's port).
    UpdiVirtualChip* Chip = nullptr;
};

std::vector<std::uint8_t> PatternBytes(std::size_t count, unsigned seed);
// The words of the host's last link diagnosis.
std::string DiagnosisMessageFor(const ChipHost& host);
