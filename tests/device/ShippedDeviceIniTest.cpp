// The Device.ini that ships, checked section by section against the reference facts in
// tests/support/avr-devices.csv (sizes, signatures, opcodes and delays from the device databases).
#include "device/DeviceParams.h"
#include "device/FuseForms.h"

#include "platform/IniFile.h"
#include "tests/support/DeviceFacts.h"
#include "tests/support/ShippedDevices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string SourceDir = PELORIX_SOURCE_DIR;

int FirstByte(const std::string& text)
{
    const std::vector<std::uint8_t> bytes = FactBytes(text);
    return bytes.empty() ? -1 : bytes[0];
}

int Signature(const std::string& text)
{
    const std::vector<std::uint8_t> b = FactBytes(text);
    return b.size() == 3 ? b[0] | b[1] << 8 | b[2] << 16 : -1;
}

int Milliseconds(const std::string& microseconds)
{
    return (std::stoi(microseconds) + 999) / 1000;
}

// The instruction form WriteLockBits understands for this lock-bit layout, or 0 when it
// cannot express it.
std::int32_t LockForm(std::string bits)
{
    std::erase(bits, ' ');
    if (bits.rfind("10101100111xxxxx", 0) == 0)
        return 0xE0AC; // lock byte in the fourth byte
    const std::string second = bits.substr(8, 8);
    if (second == "11111ii1" || second == "111xxiix")
        return 0xF9AC; // lock bits in bits 2-1 of the second byte
    return 0;
}

int FamilyRank(const std::string& name)
{
    for (const auto& [prefix, rank] : {std::pair{"AT90USB", 3}, {"AT90S", 0}, {"ATtiny", 1}, {"ATmega", 2}})
        if (name.rfind(prefix, 0) == 0)
            return rank;
    return -1;
}


// The form the facts give for one fuse instruction ("fuse.write=1010 ...; fuse.read=..."), or
// nothing where the part uses the usual one.
std::optional<FuseForm> FactForm(const std::string& forms, const std::string& key, FuseForm::Use use)
{
    const std::size_t at = forms.find(key + "=");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + key.size() + 1;
    return FuseForm::Parse(forms.substr(start, forms.find(';', start) - start), use);
}

// A part without serial fuse instructions has no forms; one with the usual instructions has the
// classic ones; any other sends the facts' fixed bits and carries its data in the facts' places.
void ExpectFuseFormsOfTheFacts(const DeviceFuseForms& forms, DeviceFactsRow& f)
{
    if (f["fuse_bytes"] == "0") {
        for (int fuse = 0; fuse < 3; ++fuse)
            EXPECT_FALSE(forms.Read[fuse] || forms.Write[fuse]) << fuse;
        return;
    }
    if (f["fuse_instr_std"] == "1") {
        EXPECT_EQ(forms, DeviceFuseForms{});
        return;
    }
    EXPECT_EQ(f["fuse_bytes"], "1");
    const auto write = FactForm(f["fuse_instr_nonstd"], "fuse.write", FuseForm::Use::Write);
    ASSERT_TRUE(write && forms.Write[0]);
    EXPECT_EQ(forms.Write[0]->Instruction(0x00), write->Instruction(0x00));
    EXPECT_EQ(forms.Write[0]->Instruction(0xFF), write->Instruction(0xFF));
    const auto read = FactForm(f["fuse_instr_nonstd"], "fuse.read", FuseForm::Use::Read);
    ASSERT_TRUE(forms.Read[0]);
    EXPECT_EQ(forms.Read[0]->Instruction(0) >> 24, read ? read->Instruction(0) >> 24 : 0x50);
    // The facts name the bits that the tools read; ours may carry more of the answer (SPIEN).
    if (read) {
        EXPECT_EQ(forms.Read[0]->AnswerBits() & read->AnswerBits(), read->AnswerBits());
    }
    for (int fuse = 1; fuse < 3; ++fuse)
        EXPECT_FALSE(forms.Read[fuse] || forms.Write[fuse]) << fuse;
}

class ShippedDeviceIni : public ::testing::Test {
protected:
    IniFile Ini{SourceDir + "/resources/Device.ini"};
    // A copy, so the checks can look up a column a row lacks as an empty text.
    std::map<std::string, DeviceFactsRow> Facts = DeviceFacts();
};

TEST_F(ShippedDeviceIni, ListsTheDevicesByFamilyThenSize)
{
    ASSERT_GT(Facts.size(), 100u) << "reference facts not found";
    const std::vector<std::string> sections = Ini.ReadSections();
    // ReadSections lists a repeated name once; the file itself must not repeat one either.
    std::ifstream file(Ini.Path());
    std::size_t headers = 0;
    for (std::string line; std::getline(file, line);)
        headers += line.rfind('[', 0) == 0;
    EXPECT_EQ(headers, sections.size()) << "a section name occurs twice";
    for (const std::string& name : ShippedDeviceNames())
        EXPECT_NE(std::find(sections.begin(), sections.end(), name), sections.end()) << name << " is missing";

    for (std::size_t i = 1; i < sections.size(); ++i) {
        const std::string& a = sections[i - 1];
        const std::string& b = sections[i];
        ASSERT_TRUE(Facts.count(a) && Facts.count(b)) << a << " / " << b;
        const int familyA = FamilyRank(a), familyB = FamilyRank(b);
        EXPECT_LE(familyA, familyB) << a << " before " << b;
        if (familyA == familyB) {
            EXPECT_LE(std::stoi(Facts[a]["flash_size"]), std::stoi(Facts[b]["flash_size"])) << a << " before " << b;
        }
    }
}

TEST_F(ShippedDeviceIni, EverySectionMatchesTheFacts)
{
    const std::vector<std::string> sections = Ini.ReadSections();
    ASSERT_FALSE(sections.empty());
    for (const std::string& name : sections) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Facts.count(name));
        DeviceFactsRow& f = Facts[name];
        const TDeviceParams p = LoadDeviceSection(Ini, name);

        EXPECT_EQ(DeviceRefusal(p), std::nullopt);
        EXPECT_EQ(p.CodeMemory, std::stoi(f["flash_size"]));
        EXPECT_EQ(p.DataMemory, std::stoi(f["eeprom_size"]));
        EXPECT_EQ(p.CodePageSize, std::stoi(f["flash_page_size"]));
        EXPECT_EQ(p.DataPageSize, std::stoi(f["eeprom_page_size"]));
        EXPECT_EQ(p.Signature, Signature(f["signature"]));
        EXPECT_EQ(p.ProgramEnable, 0x53AC);
        EXPECT_EQ(FactBytes(f["pgm_enable"]), (std::vector<std::uint8_t>{0xAC, 0x53}));
        EXPECT_EQ(p.ChipErase, 0x80AC);
        EXPECT_EQ(FactBytes(f["chip_erase"]), (std::vector<std::uint8_t>{0xAC, 0x80}));
        EXPECT_EQ(p.ReadProgram, FirstByte(f["read_flash_lo"]));
        EXPECT_EQ(p.WriteProgram, FirstByte(f["load_write_flash_lo"]));
        EXPECT_EQ(p.ReadEEPROM, FirstByte(f["read_eeprom"]));
        EXPECT_EQ(p.WriteEEPROM, FirstByte(f["write_eeprom"]));
        EXPECT_EQ(p.ReadSignature, FirstByte(f["read_signature"]));
        if (p.CodePageSize != 0) {
            EXPECT_EQ(p.WriteProgramPage, FirstByte(f["write_flash_page"]));
        }
        if (p.DataPageSize != 0) {
            EXPECT_EQ(p.WriteEEPROMPage, FirstByte(f["write_eeprom_page"]));
            EXPECT_EQ(p.LoadEEPROMPage, FirstByte(f["load_eeprom_page"]));
        }
        EXPECT_EQ(p.WriteLockBit, LockForm(f["write_lock_bits"]));
        // Where the answer carries LB1 and LB2 is checked against the virtual chips.
        EXPECT_EQ(p.ReadLockBit & 0xFF, f["read_lock"].empty() ? 0 : FirstByte(f["read_lock"]));
        EXPECT_EQ(p.Polling, f["poll_rdybsy"] == "1" ? 0xF0 : 0);
        // Parts without Load Extended Address keep the built-in opcode, which they ignore.
        EXPECT_EQ(p.ExtAdress, f["load_ext_addr"].empty() ? 0x4D : FirstByte(f["load_ext_addr"]));
        EXPECT_EQ(p.CodeMemory > 128 * 1024, !f["load_ext_addr"].empty());
        EXPECT_EQ(p.wtFlash, Milliseconds(f["flash_max_write_delay_us"]));
        EXPECT_EQ(p.wtEEPROM, Milliseconds(f["eeprom_max_write_delay_us"]));
        EXPECT_EQ(p.wtErase, Milliseconds(f["chip_erase_delay_us"]));
        EXPECT_EQ(p.StartPosCode, 0);
        EXPECT_EQ(p.StartPosData, 0);
        ExpectFuseFormsOfTheFacts(p.FuseForms, f);
        // The classic AT90S parts' data sheets resync with an SCK pulse, every later family's
        // with a RESET pulse.
        EXPECT_EQ(p.ResyncBySck, name.starts_with("AT90S") ? 1 : 0);
    }
}

} // namespace
