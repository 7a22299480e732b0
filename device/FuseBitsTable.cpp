#include "device/FuseBitsTable.h"

#include <cstring>
#include <utility>

#include "device/BuiltInFuseBits.h"
#include "platform/FileRead.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t CommonStartLength(std::string_view a, std::string_view b)
{
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && Lower(a[n]) == Lower(b[n]))
        ++n;
    return n;
}

std::string ProblemDetail(const std::filesystem::path& file, const FileReadResult& read)
{
    std::string detail = file.string() + ": " + FileReadProblemText(read.Problem);
    if (read.Problem == FileReadProblem::Unreadable && read.Error != 0)
        detail += std::string(" (") + std::strerror(read.Error) + ")";
    return detail;
}

}  // namespace

FuseBitsTable::FuseBitsTable(const IniFile& fuseBits) : Sections(fuseBits.ReadAllSections())
{
    for (std::size_t k = 0; k < Sections.size(); ++k)
        if (auto split = SplitFuseBitsSectionName(Sections[k].Name))
            BySignature[split->first].emplace_back(k, std::move(split->second));
}

const FuseBitsTable& FuseBitsTable::BuiltIn()
{
    static const FuseBitsTable table(IniFile::FromText(BuiltInFuseBitsText()));
    return table;
}

FuseLayoutLookup FuseBitsTable::Find(const std::string& deviceName, std::int32_t signature) const
{
    // Only the three signature bytes take part; a value with a fourth byte matches nothing.
    const auto found = BySignature.find(static_cast<std::uint32_t>(signature));
    if (found == BySignature.end())
        return {};
    const IniSection* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [k, chip] : found->second) {
        const std::size_t length = CommonStartLength(chip, deviceName);
        if (!best || length > bestLength) {
            best = &Sections[k];
            bestLength = length;
        }
    }
    return LoadFuseLayoutEntries(best->Name, best->Entries);
}

FuseBitsFile FuseBitsFile::Read(const std::filesystem::path& file)
{
    FuseBitsFile read;
    FileReadResult bytes = ReadWholeFile(file);
    if (bytes.Problem == FileReadProblem::None)
        read.Table.emplace(IniFile::FromText(std::move(bytes.Bytes)));
    else if (bytes.Problem != FileReadProblem::Missing)
        read.Unreadable = {FuseBitsUnreadableMessage, ProblemDetail(file, bytes)};
    return read;
}

FuseLayoutChoice FuseBitsFile::Choose(const std::string& deviceName, std::int32_t signature) const
{
    FuseLayoutChoice choice;
    if (Table) {
        FuseLayoutLookup lookup = Table->Find(deviceName, signature);
        if (lookup.Layout) {
            choice.Layout = std::move(lookup.Layout);
            return choice;
        }
        if (!lookup.Problem.empty())
            choice.Notice = {FuseLayoutRefusalMessage, lookup.Problem};
    } else {
        choice.Notice = Unreadable;
    }
    choice.Layout = FuseBitsTable::BuiltIn().Find(deviceName, signature).Layout;
    return choice;
}
