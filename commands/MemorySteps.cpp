#include "commands/MemorySteps.h"

#include "device/DeviceParams.h"

bool TransferFailed(Outcome transferred, int count)
{
    return transferred != Outcome::Done && count != 0;
}

Outcome CompareMemory(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count)
{
    const Outcome verified = VerifyMemory(host, memory, image, count);
    return verified == Outcome::NotSupported ? Outcome::Done : verified;
}

Outcome CheckMemoriesBlank(ProgrammerHost& host)
{
    const TDeviceParams& device = host.Session().Device;
    // Without an image the verify routines compare every byte with the erased value 0xFF.
    Outcome checked = CompareMemory(host, Memory::Code, nullptr, device.CodeMemory);
    if (checked == Outcome::Done)
        checked = CompareMemory(host, Memory::Data, nullptr, device.DataMemory);
    return checked == Outcome::VerifyMismatch ? Outcome::BlankCheckFailed : checked;
}
