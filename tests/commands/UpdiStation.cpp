#include "UpdiStation.h"

#include <stdexcept>

#include "chip/OpenProgrammer.h"
#include "device/ClassicParams.h"
#include "device/UpdiDeviceFile.h"
#include "updi/UpdiChipAccess.h"

const std::vector<DeviceRecord>& ShippedUpdiParts()
{
    static const UpdiDeviceFileLoad load =
        LoadUpdiDeviceFile(std::string(PELORIX_SOURCE_DIR) + "/resources/DeviceUpdi.ini");
    return load.Records;
}

const DeviceRecord& ShippedUpdiPart(const std::string& name)
{
    for (const DeviceRecord& record : ShippedUpdiParts())
        if (record.Name == name) return record;
    throw std::runtime_error("no UPDI part " + name);
}

UpdiStation::UpdiStation(const std::string& device, int baud)
    : ProgrammerHost(OwnSession), SocketPart(device), Record(ShippedUpdiPart(device)), Baud(baud)
{
    Sims.Updi().ChipFor(device)->SetRules(UpdiDataSheetRules());
    Select(&Record);
}

void UpdiStation::Select(const DeviceRecord* record)
{
    Opened.reset();
    if (record) {
        Params = ClassicParamsOf(*record);
        Code.assign(static_cast<std::size_t>(Params.CodeMemory), 0xFF);
        Data.assign(static_cast<std::size_t>(Params.DataMemory), 0xFF);
        FuseTexts.assign(record->Fuses.size(), std::string());
    }
    OwnSession.Record = record;
    ProgrammerEnvironment environment;
    environment.Simulated = &Sims;
    environment.SessionClock = &Clock;
    environment.Baud = Baud;
    environment.SimulatedUpdiPart = SocketPart;
    Opened = OpenProgrammer(ProgrammerKind::SerialUpdi, Port, OwnSession, environment);
}

void UpdiStation::PutInSocket(const std::string& part)
{
    SocketPart = part;
    UpdiSimulatorPort& port = Sims.Updi();
    Swapped = std::make_unique<UpdiChipAccess>(
        Record, Baud, [&port, part] { return port.StreamFor(SerialUpdiSimulatedPortName, part); });
    OwnSession.UseChipAccess(Swapped.get());
}

std::vector<std::uint8_t> UpdiPattern(std::size_t size, std::size_t used, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size, 0xFF);
    unsigned state = seed * 2654435761u + 7;
    for (std::size_t k = 0; k < used && k < size; ++k) {
        state = state * 1103515245u + 12345u;
        bytes[k] = static_cast<std::uint8_t>((state >> 16) % 0xFF);
    }
    return bytes;
}
