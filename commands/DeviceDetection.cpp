#include "commands/DeviceDetection.h"

#include <algorithm>
#include <cstdio>

#include "commands/CommandOutcome.h"
#include "commands/SignatureAtStart.h"
#include "device/DeviceCatalogue.h"
#include "device/DeviceParams.h"
#include "device/IspDeviceFile.h"
#include "platform/IniFile.h"
#include "platform/TextCodecs.h"

namespace {

constexpr const char* DetectedMessage = "Device detected";
constexpr const char* AlsoMatchingMessage = "Other devices with this signature";
constexpr const char* UnknownSignatureMessage = "No device of Device.ini has this signature";
constexpr const char* SignatureNotReadMessage = "The signature could not be read";

std::string JoinedNames(std::vector<std::string>::const_iterator first,
                        std::vector<std::string>::const_iterator last)
{
    std::string names;
    for (auto it = first; it != last; ++it)
        names += (names.empty() ? "" : ", ") + DisplayText(*it);
    return names;
}

}  // namespace

DeviceDetection DetectDevice(ProgrammerHost& host, const DeviceCatalogue& devices, const std::string& selected)
{
    DeviceDetection detection;
    const std::optional<std::uint32_t> signature = ReadSignatureAtStart(host);
    if (!signature) {
        detection.Code = FailedStep(host, Outcome::ReadFailed);
        return detection;
    }
    detection.SignatureRead = true;
    detection.Signature = *signature;

    detection.Devices = devices.NamesWithSignature(*signature);
    const auto chosen = std::find(detection.Devices.begin(), detection.Devices.end(), selected);
    if (chosen != detection.Devices.end())
        std::rotate(detection.Devices.begin(), chosen, chosen + 1);
    detection.Code = detection.Devices.empty() ? Outcome::SignatureMismatch : Outcome::Done;
    return detection;
}

DeviceDetection DetectDevice(ProgrammerHost& host, const IniFile& deviceIni,
                             const std::vector<std::string>& sections, const std::string& selected)
{
    return DetectDevice(host, IspCatalogueOfSections(deviceIni, sections), selected);
}

std::vector<std::string> DevicesWithSignature(const IniFile& deviceIni, const std::vector<std::string>& sections,
                                              std::uint32_t signature)
{
    return IspCatalogueOfSections(deviceIni, sections).NamesWithSignature(signature);
}

std::string SignatureBytesText(std::uint32_t signature)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", signature & 0xFFu, (signature >> 8) & 0xFFu,
                  (signature >> 16) & 0xFFu);
    return text;
}

std::string DetectionText(ProgrammerHost& host, const DeviceDetection& detection)
{
    if (!detection.SignatureRead)
        return host.Translate(SignatureNotReadMessage);
    const std::string bytes = SignatureBytesText(detection.Signature);
    if (detection.Devices.empty())
        return host.Translate(UnknownSignatureMessage) + ": " + bytes;
    std::string text =
        host.Translate(DetectedMessage) + ": " + DisplayText(detection.Devices.front()) + " (" + bytes + ")";
    if (detection.Devices.size() > 1) {
        text += "\n" + host.Translate(AlsoMatchingMessage) + ": " +
                JoinedNames(detection.Devices.begin() + 1, detection.Devices.end());
    }
    return text;
}
