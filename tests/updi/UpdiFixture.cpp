#include "UpdiFixture.h"

#include <stdexcept>

#include "commands/OutcomeText.h"

const std::vector<DeviceRecord>& ShippedUpdiRecords()
{
    static const UpdiDeviceFileLoad load = LoadUpdiDeviceFile(std::string(PELORIX_SOURCE_DIR) + "/resources/DeviceUpdi.ini");
    return load.Records;
}

const DeviceRecord& ShippedUpdiRecord(const std::string& name)
{
    for (const DeviceRecord& record : ShippedUpdiRecords())
        if (record.Name == name) return record;
    throw std::runtime_error("no UPDI record " + name);
}

UpdiBench::UpdiBench(const std::string& device, int baud, std::string port)
    : DeviceName(device), Host(Session, std::move(port))
{
    Chip = Host.Port == SerialUpdiSimulatedPortName ? Port.ChipFor(device) : nullptr;
    if (Chip) Chip->SetRules(UpdiDataSheetRules());
    Access = AccessFor(ShippedUpdiRecord(device), baud);
    Session.UseChipAccess(Access.get());
}

std::unique_ptr<UpdiChipAccess> UpdiBench::AccessFor(DeviceRecord record, int baud)
{
    return std::make_unique<UpdiChipAccess>(std::move(record), baud,
                                            [this] { return Port.StreamFor(Host.Port, DeviceName); });
}

std::vector<std::uint8_t> PatternBytes(std::size_t count, unsigned seed)
{
    std::vector<std::uint8_t> bytes(count);
    unsigned state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

std::string DiagnosisMessageFor(const ChipHost& host) { return DiagnosisMessage(host.LastLinkDiagnosis); }
