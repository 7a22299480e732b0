#include "device/DeviceParams.h"

#include "hexfile/HexFile.h"
#include "platform/IniFile.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

TDeviceParams DeviceParams;

void ResetDeviceParams()
{
    // The start addresses survive a reset; every load sets them from Device.ini anyway.
    const std::int32_t startPosCode = DeviceParams.StartPosCode;
    const std::int32_t startPosData = DeviceParams.StartPosData;
    DeviceParams = TDeviceParams{};
    DeviceParams.StartPosCode = startPosCode;
    DeviceParams.StartPosData = startPosData;
}

namespace {

std::uint32_t ItemValue(std::string_view item)
{
    const std::size_t dollar = item.find('$');
    if (dollar != std::string_view::npos)
        return ScanHex(item.substr(dollar + 1)).value_or(0);
    return static_cast<std::uint32_t>(StrToIntDef(item, 0));
}

} // namespace

std::int32_t ParseValueList(const std::string& text, std::int32_t defaultValue)
{
    std::string_view rest = text;
    while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 0x20)
        rest.remove_prefix(1);
    while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 0x20)
        rest.remove_suffix(1);
    if (rest.empty())
        return defaultValue;

    // Items are added, not ORed: an item above 255 carries into the next byte, and the fifth
    // item lands in the lowest byte again. That is how existing Device.ini values read.
    std::uint32_t result = 0;
    unsigned index = 0;
    auto add = [&](std::string_view item) {
        result += ItemValue(item) << (8 * (index % 4));
        ++index;
    };
    for (std::size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
        add(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    if (!rest.empty()) // a trailing comma adds no item
        add(rest);
    return static_cast<std::int32_t>(result);
}

namespace {

bool SameKey(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// "0" or "none": the device has no such instruction.
bool NamesNoInstruction(std::string_view value)
{
    return value == "0" || SameKey(value, "none");
}

// The fuse forms the section gives; a fuse whose key is missing keeps its classic form.
void LoadFuseForms(const std::vector<std::pair<std::string, std::string>>& entries, TDeviceParams& params)
{
    for (const FuseForm::Use use : {FuseForm::Use::Read, FuseForm::Use::Write}) {
        auto& forms = use == FuseForm::Use::Read ? params.FuseForms.Read : params.FuseForms.Write;
        for (int fuse = 0; fuse < 3; ++fuse) {
            const std::string key = FuseFormKey(use, fuse);
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const auto& e) { return SameKey(e.first, key); });
            if (entry == entries.end())
                continue;
            auto& form = forms[static_cast<std::size_t>(fuse)];
            if (NamesNoInstruction(entry->second)) {
                form.reset();
                continue;
            }
            form = FuseForm::Parse(entry->second, use);
            if (!form && params.FuseFormProblem.empty())
                params.FuseFormProblem = key + "=" + entry->second;
        }
    }
}

} // namespace

TDeviceParams LoadDeviceSection(const IniFile& deviceIni, const std::string& section)
{
    // One read of the section instead of one per key; the first entry of a name counts, as
    // with ReadString.
    return LoadDeviceEntries(deviceIni.ReadSectionValues(section));
}

TDeviceParams LoadDeviceEntries(const std::vector<std::pair<std::string, std::string>>& entries)
{
    TDeviceParams params; // the built-in defaults, start addresses 0
    const TDeviceParams defaults;
    struct Key {
        const char* Name;
        std::int32_t TDeviceParams::*Field;
    };
    // The order in which the keys are read.
    static constexpr Key Keys[] = {
        {"CodeMemory", &TDeviceParams::CodeMemory},
        {"DataMemory", &TDeviceParams::DataMemory},
        {"CodePageSize", &TDeviceParams::CodePageSize},
        {"DataPageSize", &TDeviceParams::DataPageSize},
        {"Signature", &TDeviceParams::Signature},
        {"ProgramEnable", &TDeviceParams::ProgramEnable},
        {"ChipErase", &TDeviceParams::ChipErase},
        {"ReadProgram", &TDeviceParams::ReadProgram},
        {"WriteProgram", &TDeviceParams::WriteProgram},
        {"WriteProgramPage", &TDeviceParams::WriteProgramPage},
        {"ReadEEPROM", &TDeviceParams::ReadEEPROM},
        {"WriteEEPROM", &TDeviceParams::WriteEEPROM},
        {"WriteEEPROMPage", &TDeviceParams::WriteEEPROMPage},
        {"WriteLockBit", &TDeviceParams::WriteLockBit},
        {"Polling", &TDeviceParams::Polling},
        {"ExtAdress", &TDeviceParams::ExtAdress},
        {"ReadSignature", &TDeviceParams::ReadSignature},
        {"wtFlash", &TDeviceParams::wtFlash},
        {"wtEEPROM", &TDeviceParams::wtEEPROM},
        {"wtErase", &TDeviceParams::wtErase},
        {"StartPosCode", &TDeviceParams::StartPosCode},
        {"StartPosData", &TDeviceParams::StartPosData},
        // Read after the keys above, whose order stays as it is.
        {"ReadLockBit", &TDeviceParams::ReadLockBit},
        {"ResyncBySck", &TDeviceParams::ResyncBySck},
    };
    for (const Key& key : Keys) {
        std::string text;
        for (const auto& [name, value] : entries)
            if (SameKey(name, key.Name)) {
                text = value;
                break;
            }
        params.*key.Field = ParseValueList(text, defaults.*key.Field);
    }
    LoadFuseForms(entries, params);
    return params;
}

namespace {

// Above any AVR's memories, and no larger than an image the program can save: a memory that
// could be read but never saved would cost minutes of reading for nothing.
constexpr std::int32_t MaxMemorySize = MaxHexImageBytes;

bool ValidMemorySize(std::int32_t size)
{
    return size >= 0 && size <= MaxMemorySize;
}

// The transfer routines mask addresses with (page size - 1) and commit a page when its last
// byte is loaded, so a page size must be a power of two that tiles the memory exactly.
bool ValidPageSize(std::int32_t pageSize, std::int32_t memorySize)
{
    if (pageSize == 0)
        return true;
    if (pageSize < 0 || (pageSize & (pageSize - 1)) != 0)
        return false;
    return memorySize % pageSize == 0;
}

} // namespace

std::optional<std::string> DeviceRefusal(const TDeviceParams& params)
{
    if (const auto reason = DeviceRefusalOf(params))
        return reason->Message;
    return std::nullopt;
}

std::optional<DeviceRefusalReason> DeviceRefusalOf(const TDeviceParams& params)
{
    if (!params.FuseFormProblem.empty())
        return DeviceRefusalReason{DeviceFuseFormRefusalMessage,
                                   params.FuseFormProblem.substr(0, params.FuseFormProblem.find('='))};
    const char* key = nullptr;
    if (!ValidMemorySize(params.CodeMemory))
        key = "CodeMemory";
    else if (!ValidMemorySize(params.DataMemory))
        key = "DataMemory";
    else if (!ValidPageSize(params.CodePageSize, params.CodeMemory))
        key = "CodePageSize";
    else if (!ValidPageSize(params.DataPageSize, params.DataMemory))
        key = "DataPageSize";
    if (!key)
        return std::nullopt;
    return DeviceRefusalReason{DeviceRefusalMessage, key};
}
