#include "device/ClassicParams.h"

TDeviceParams ClassicParamsOf(const DeviceRecord& record) {
    if (record.Isp) return *record.Isp;
    TDeviceParams params;
    const MemoryInfo* code = record.Find(Memory::Code);
    const MemoryInfo* data = record.Find(Memory::Data);
    params.CodeMemory = code != nullptr ? static_cast<std::int32_t>(code->Size) : 0;
    params.DataMemory = data != nullptr ? static_cast<std::int32_t>(data->Size) : 0;
    params.CodePageSize = code != nullptr ? static_cast<std::int32_t>(code->PageSize) : 0;
    // A memory written byte by byte has no page to the classic record.
    params.DataPageSize = data != nullptr && data->PageSize > 1 ? static_cast<std::int32_t>(data->PageSize) : 0;
    params.Signature = record.Signature;
    params.ReadSignature = 0;
    params.ProgramEnable = 0;
    params.ChipErase = 0;
    params.ReadProgram = 0;
    params.WriteProgram = 0;
    params.ReadEEPROM = 0;
    params.WriteEEPROM = 0;
    params.WriteProgramPage = 0;
    params.LoadEEPROMPage = 0;
    params.WriteEEPROMPage = 0;
    params.WriteLockBit = 0;
    params.ExtAdress = 0;
    params.FuseForms.Read = {};
    params.FuseForms.Write = {};
    return params;
}
