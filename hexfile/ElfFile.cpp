#include "hexfile/ElfFile.h"

#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/FileRead.h"

namespace {

constexpr unsigned ElfMachineAvr = 83;   // EM_AVR
// An AVR program with all its debugging information stays far below this; a larger file is
// no chip's program, picked by mistake.
constexpr std::uintmax_t MaxElfFileBytes = 64u * 1024u * 1024u;

// Where avr-gcc's linker scripts put each memory in the one address space of an AVR ELF.
constexpr std::uint64_t RamBase = 0x800000;
constexpr std::uint64_t EepromBase = 0x810000;
constexpr std::uint64_t FuseBase = 0x820000;
constexpr std::uint64_t LockBase = 0x830000;
constexpr std::uint64_t SignatureBase = 0x840000;
constexpr std::uint64_t RegionSize = 0x10000;

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

// The address a section is loaded at: its place in the program segment that holds its bytes.
// Initialised data runs in RAM but is stored in code memory, and only the segment says where.
std::uint64_t LoadAddress(const GElf_Shdr& section, const std::vector<GElf_Phdr>& segments)
{
    for (const GElf_Phdr& segment : segments) {
        if (segment.p_type != PT_LOAD)
            continue;
        if (section.sh_offset >= segment.p_offset &&
            section.sh_offset + section.sh_size <= segment.p_offset + segment.p_filesz)
            return segment.p_paddr + (section.sh_offset - segment.p_offset);
    }
    return section.sh_addr;
}

// Places bytes at an offset within a small memory (fuses, lock, signature), growing it.
void PlaceSmall(std::vector<std::uint8_t>& memory, std::uint64_t offset, const std::uint8_t* bytes,
                std::size_t size)
{
    if (memory.size() < offset + size)
        memory.resize(offset + size, 0xFF);
    std::copy(bytes, bytes + size, memory.begin() + static_cast<std::ptrdiff_t>(offset));
}

ElfReadResult Refused(ElfReadProblem problem)
{
    ElfReadResult result;
    result.Problem = problem;
    return result;
}

} // namespace

bool HasElfMagic(const std::string& fileName)
{
    FileReadResult refusal;
    const int fd = OpenFileForReading(fileName, MaxElfFileBytes, refusal);
    if (fd < 0)
        return false;
    char magic[SELFMAG] = {};
    const ssize_t got = ::read(fd, magic, SELFMAG);
    ::close(fd);
    return got == SELFMAG && std::equal(magic, magic + SELFMAG, ELFMAG);
}

ElfReadResult ReadElfFile(const std::string& fileName)
{
    FileReadResult file = ReadWholeFile(fileName, MaxElfFileBytes);
    if (file.Problem != FileReadProblem::None)
        return Refused(ElfReadProblem::CannotOpen);
    std::string& bytes = file.Bytes;
    if (bytes.size() < SELFMAG || !std::equal(bytes.begin(), bytes.begin() + SELFMAG, ELFMAG))
        return Refused(ElfReadProblem::NotElf);
    // The class is checked before libelf looks at the rest: a 64-bit header read as an AVR
    // program's would only give nonsense.
    if (bytes.size() < EI_NIDENT)
        return Refused(ElfReadProblem::Damaged);
    if (static_cast<unsigned char>(bytes[EI_CLASS]) == ELFCLASS64)
        return Refused(ElfReadProblem::Not32Bit);
    if (static_cast<unsigned char>(bytes[EI_CLASS]) != ELFCLASS32)
        return Refused(ElfReadProblem::Damaged);

    if (elf_version(EV_CURRENT) == EV_NONE)
        return Refused(ElfReadProblem::Damaged);
    ElfHandle elf(elf_memory(bytes.data(), bytes.size()));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF)
        return Refused(ElfReadProblem::Damaged);
    GElf_Ehdr header;
    if (!gelf_getehdr(elf.get(), &header))
        return Refused(ElfReadProblem::Damaged);
    if (header.e_machine != ElfMachineAvr)
        return Refused(ElfReadProblem::NotAvr);

    const std::uint64_t fileSize = bytes.size();
    // libelf quietly sees no tables where a cut-short file lost them; a program that has lost
    // its end must not pass for one with less in it.
    const auto tableFits = [fileSize](std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize) {
        return offset <= fileSize && count * entrySize <= fileSize - offset;
    };
    if (!tableFits(header.e_phoff, header.e_phnum, header.e_phentsize) ||
        !tableFits(header.e_shoff, header.e_shoff != 0 ? std::max<std::uint64_t>(header.e_shnum, 1) : 0,
                   header.e_shentsize))
        return Refused(ElfReadProblem::Damaged);
    std::vector<GElf_Phdr> segments;
    std::size_t segmentCount = 0;
    if (elf_getphdrnum(elf.get(), &segmentCount) != 0)
        return Refused(ElfReadProblem::Damaged);
    for (std::size_t i = 0; i < segmentCount; ++i) {
        GElf_Phdr segment;
        if (!gelf_getphdr(elf.get(), static_cast<int>(i), &segment))
            return Refused(ElfReadProblem::Damaged);
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset))
            return Refused(ElfReadProblem::Damaged);
        segments.push_back(segment);
    }

    std::size_t sectionCount = 0;
    if (elf_getshdrnum(elf.get(), &sectionCount) != 0)
        return Refused(ElfReadProblem::Damaged);
    ElfContents contents;
    std::vector<std::uint8_t> signature;
    bool anything = false;
    for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr section;
        if (!gelf_getshdr(scn, &section))
            return Refused(ElfReadProblem::Damaged);
        // Only what is loaded into the target counts; .bss and the like take room in RAM but
        // have no bytes in the file.
        if (!(section.sh_flags & SHF_ALLOC) || section.sh_type == SHT_NOBITS || section.sh_size == 0)
            continue;
        if (section.sh_offset > fileSize || section.sh_size > fileSize - section.sh_offset)
            return Refused(ElfReadProblem::Damaged);
        Elf_Data* data = elf_rawdata(scn, nullptr);
        if (!data || !data->d_buf || data->d_size != section.sh_size)
            return Refused(ElfReadProblem::Damaged);
        const auto* first = static_cast<const std::uint8_t*>(data->d_buf);
        const std::size_t size = data->d_size;

        const std::uint64_t address = LoadAddress(section, segments);
        const std::uint64_t offset = address % RegionSize;
        if (address + size <= RamBase) {
            contents.Code.push_back({static_cast<std::uint32_t>(address), {first, first + size}});
        } else if (address >= EepromBase && address + size <= EepromBase + RegionSize) {
            contents.Eeprom.push_back({static_cast<std::uint32_t>(offset), {first, first + size}});
        } else if (address >= FuseBase && address + size <= FuseBase + RegionSize) {
            PlaceSmall(contents.Fuses, offset, first, size);
        } else if (address >= LockBase && address + size <= LockBase + RegionSize) {
            std::vector<std::uint8_t> lock;
            PlaceSmall(lock, offset, first, size);
            contents.Lock = lock.front();
        } else if (address >= SignatureBase && address + size <= SignatureBase + RegionSize) {
            PlaceSmall(signature, offset, first, size);
        } else {
            continue;   // a memory no programmer writes (user signatures, RAM itself)
        }
        anything = true;
    }
    if (signature.size() >= 3)
        contents.Signature = std::array<std::uint8_t, 3>{signature[2], signature[1], signature[0]};
    if (!anything)
        return Refused(ElfReadProblem::NoContents);

    ElfReadResult result;
    result.Contents = std::move(contents);
    return result;
}

bool CopyElfPieces(const std::vector<ElfPiece>& pieces, std::uint8_t* image, int length)
{
    const std::uint64_t limit = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    bool fits = true;
    for (const ElfPiece& piece : pieces) {
        for (std::size_t i = 0; i < piece.Bytes.size(); ++i) {
            const std::uint64_t address = std::uint64_t{piece.Address} + i;
            if (address < limit)
                image[address] = piece.Bytes[i];
            else
                fits = false;
        }
    }
    return fits;
}

std::int32_t ElfSignatureValue(const std::array<std::uint8_t, 3>& signature)
{
    return static_cast<std::int32_t>(signature[0] | (signature[1] << 8) | (signature[2] << 16));
}
