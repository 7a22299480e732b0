#include "device/IspDeviceRecord.h"

#include "device/FuseGuard.h"

namespace {

constexpr const char* ClassicFuseNames[MaxFuseBytes] = {"low", "high", "extended"};

// An instruction field whose first byte is 0: the device lacks the instruction.
bool Defines(std::int32_t instruction) { return (static_cast<std::uint32_t>(instruction) & 0xFFu) != 0; }

void AddMemory(DeviceRecord& record, Memory kind, std::int32_t size, std::int32_t pageSize, std::int32_t read,
               std::int32_t write)
{
    if (size <= 0)
        return;
    MemoryInfo memory;
    memory.Kind = kind;
    memory.Size = static_cast<std::uint32_t>(size);
    memory.PageSize = pageSize > 0 ? static_cast<std::uint32_t>(pageSize) : 0;
    memory.Readable = Defines(read);
    memory.Writable = Defines(write);
    record.Memories.push_back(memory);
}

}  // namespace

DeviceRecord IspDeviceRecord(const std::string& name, const std::filesystem::path& sourceFile,
                             const TDeviceParams& params, const FuseLayout* layout)
{
    DeviceRecord record;
    record.Name = name;
    record.SourceFile = sourceFile.string();
    record.Interface = ProgrammingInterface::Isp;
    record.Signature = params.Signature;
    AddMemory(record, Memory::Code, params.CodeMemory, params.CodePageSize, params.ReadProgram, params.WriteProgram);
    AddMemory(record, Memory::Data, params.DataMemory, params.DataPageSize, params.ReadEEPROM, params.WriteEEPROM);

    const int fuses = layout ? static_cast<int>(layout->Fuses.size()) : MaxFuseBytes;
    for (int k = 0; k < fuses && k < MaxFuseBytes; ++k) {
        const auto index = static_cast<std::size_t>(k);
        FuseInfo fuse;
        fuse.Name = ClassicFuseNames[k];
        if (layout)
            fuse.Layout = layout->Fuses[index];
        fuse.Readable = params.FuseForms.Read[index].has_value();
        fuse.Writable = params.FuseForms.Write[index].has_value();
        record.Fuses.push_back(std::move(fuse));
    }
    record.Guard = FuseGuardRulesOf(layout);
    record.Isp = params;
    return record;
}
