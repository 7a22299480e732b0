// Every shipped device as the catalogue gives it: the record that selecting its section always
// loaded, the fuse layout chosen as before, its lists of memories and fuses, and guard rules that
// send, for every fuse and every value, exactly what the guard computed from the layout sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <vector>

#include "device/DeviceCatalogue.h"
#include "device/DeviceFiles.h"
#include "device/DeviceParams.h"
#include "device/FuseGuard.h"
#include "device/IspDeviceFile.h"
#include "device/SelectedFuseLayout.h"
#include "platform/IniFile.h"

namespace {

const std::filesystem::path Resources = std::filesystem::path(PELORIX_SOURCE_DIR) / "resources";

// The guard as it was computed from the layout before its rules became data of the record, kept
// here as the reference the rules must match: SPIEN programmed, RSTDISBL and DWEN unprogrammed in
// the fuse where the layout names them; without a layout, bit 5 of the high fuse cleared and bit
// 0 set.
std::vector<FuseGuardChange> LayoutGuardedBits(const FuseLayout* layout, int fuse) {
    std::vector<FuseGuardChange> bits;
    if (fuse < 0 || fuse >= MaxFuseBytes) return bits;
    if (!layout) {
        if (fuse == 1) {
            bits.push_back({5, {}, true, FuseGuardReason::UnknownLayout});
            bits.push_back({0, {}, false, FuseGuardReason::UnknownLayout});
        }
        return bits;
    }
    auto keep = [&](const char* name, bool programmed, FuseGuardReason reason) {
        const auto where = layout->Find(name);
        if (where && where->Fuse == fuse) bits.push_back({where->Bit, name, programmed, reason});
    };
    keep("SPIEN", true, FuseGuardReason::SerialProgramming);
    keep("RSTDISBL", false, FuseGuardReason::ResetPin);
    keep("DWEN", false, FuseGuardReason::DebugWire);
    return bits;
}

std::uint8_t LayoutGuardedValue(const FuseLayout* layout, std::uint8_t value, int fuse) {
    for (const FuseGuardChange& bit : LayoutGuardedBits(layout, fuse)) value = WithFuseBit(value, bit.Bit, bit.KeptProgrammed);
    return value;
}

using ChangeRow = std::tuple<int, std::string, bool, FuseGuardReason>;

std::vector<ChangeRow> LayoutGuardChanges(const FuseLayout* layout, std::uint8_t value, int fuse) {
    std::vector<ChangeRow> changes;
    for (const FuseGuardChange& bit : LayoutGuardedBits(layout, fuse))
        if ((((value >> bit.Bit) & 1) == 0) != bit.KeptProgrammed)
            changes.emplace_back(bit.Bit, bit.Name, bit.KeptProgrammed, bit.Reason);
    std::sort(changes.begin(), changes.end(), [](const ChangeRow& a, const ChangeRow& b) { return std::get<0>(a) > std::get<0>(b); });
    return changes;
}

std::vector<ChangeRow> Rows(const std::vector<FuseGuardChange>& changes) {
    std::vector<ChangeRow> rows;
    for (const FuseGuardChange& c : changes) rows.emplace_back(c.Bit, c.Name, c.KeptProgrammed, c.Reason);
    return rows;
}

class ShippedDeviceRecords : public ::testing::Test {
protected:
    IniFile Ini{Resources / "Device.ini"};
    DeviceCatalogue Catalogue = LoadDeviceCatalogue({Resources / "Device.ini", {}, Resources / "FuseBits.ini"});
};

TEST_F(ShippedDeviceRecords, EachIsItsSectionAsSelectingItLoadedIt) {
    const std::vector<std::string> sections = Ini.ReadSections();
    ASSERT_EQ(Catalogue.Devices().size(), sections.size());
    EXPECT_TRUE(Catalogue.Problems().empty());
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const CatalogueDevice& device = Catalogue.Devices()[k];
        const DeviceRecord& record = device.Record;
        SCOPED_TRACE(sections[k]);
        EXPECT_EQ(record.Name, sections[k]);
        EXPECT_EQ(Catalogue.Find(sections[k]), &device);
        EXPECT_EQ(record.SourceFile, (Resources / "Device.ini").string());
        EXPECT_EQ(record.Interface, ProgrammingInterface::Isp);
        EXPECT_FALSE(device.Refusal);

        const TDeviceParams params = LoadDeviceSection(Ini, sections[k]);
        ASSERT_TRUE(record.Isp);
        EXPECT_TRUE(*record.Isp == params);
        EXPECT_EQ(record.Signature, params.Signature);

        // The fuse bits the device was always given, without a word.
        const FuseLayoutChoice before = ChooseFuseLayout(Resources / "FuseBits.ini", sections[k], params.Signature);
        EXPECT_EQ(device.FuseBits(), before.Layout);
        EXPECT_FALSE(device.FuseBitsNotice);

        const MemoryInfo* code = record.Find(Memory::Code);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->Size, static_cast<std::uint32_t>(params.CodeMemory));
        EXPECT_EQ(code->PageSize, static_cast<std::uint32_t>(params.CodePageSize));
        EXPECT_EQ(code->Base, 0u);
        EXPECT_EQ(code->Readable, (params.ReadProgram & 0xFF) != 0);
        EXPECT_EQ(code->Writable, (params.WriteProgram & 0xFF) != 0);
        const MemoryInfo* data = record.Find(Memory::Data);
        ASSERT_EQ(data != nullptr, params.DataMemory > 0);
        if (data) {
            EXPECT_EQ(data->Size, static_cast<std::uint32_t>(params.DataMemory));
            EXPECT_EQ(data->PageSize, static_cast<std::uint32_t>(params.DataPageSize));
            EXPECT_EQ(data->Writable, (params.WriteEEPROM & 0xFF) != 0);
        }

        // The fuses the layout has (all three where it is not known), each as the forms allow.
        const std::size_t fuses = before.Layout ? before.Layout->Fuses.size() : 3;
        ASSERT_EQ(record.Fuses.size(), fuses);
        const char* names[] = {"low", "high", "extended"};
        for (std::size_t fuse = 0; fuse < fuses; ++fuse) {
            EXPECT_EQ(record.Fuses[fuse].Name, names[fuse]);
            EXPECT_EQ(record.FindFuse(names[fuse]), static_cast<int>(fuse));
            EXPECT_FALSE(record.Fuses[fuse].Address);
            EXPECT_EQ(record.Fuses[fuse].Readable, params.FuseForms.Read[fuse].has_value());
            EXPECT_EQ(record.Fuses[fuse].Writable, params.FuseForms.Write[fuse].has_value());
        }
    }
}

// Every shipped device, and one the fuse data does not know (the classic forcing), every fuse
// number (outside the three too) and every value: the rules of the record send what the guard
// of the layout sent, and name the same bits for the same reasons; so do the wrappers over the
// layout that the instruction layer and the fuse panel call.
TEST_F(ShippedDeviceRecords, TheGuardRulesSendWhatTheGuardOfTheLayoutSent) {
    DeviceCatalogue unknown;
    unknown.AddBase(ReadIspDeviceIni(IniFile::FromText("[My board]\nSignature=$12,$34,$56\n"), "boards.ini",
                                     FuseBitsFile::Read(Resources / "FuseBits.ini")));
    std::vector<const CatalogueDevice*> devices{&unknown.Devices().front()};
    for (const CatalogueDevice& device : Catalogue.Devices()) devices.push_back(&device);
    int guarded = 0;
    for (const CatalogueDevice* device : devices) {
        SCOPED_TRACE(device->Record.Name);
        const std::optional<FuseLayout> layout = device->FuseBits();
        const FuseLayout* known = layout ? &*layout : nullptr;
        for (int fuse = -1; fuse <= 3; ++fuse) {
            for (int value = 0; value < 256; ++value) {
                const auto byte = static_cast<std::uint8_t>(value);
                const std::uint8_t expected = LayoutGuardedValue(known, byte, fuse);
                ASSERT_EQ(GuardedFuseValue(device->Record, byte, fuse), expected) << fuse << " " << value;
                ASSERT_EQ(GuardedFuseValue(known, byte, fuse), expected) << fuse << " " << value;
                const std::vector<ChangeRow> changes = LayoutGuardChanges(known, byte, fuse);
                ASSERT_EQ(Rows(FuseGuardChanges(device->Record, byte, fuse)), changes) << fuse << " " << value;
                ASSERT_EQ(Rows(FuseGuardChanges(known, byte, fuse)), changes) << fuse << " " << value;
                guarded += expected != byte;
            }
        }
    }
    EXPECT_GT(guarded, 0) << "the table never met a value the guard changes";
}

}  // namespace
