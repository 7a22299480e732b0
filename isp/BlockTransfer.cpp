#include "isp/BlockTransfer.h"

#include <algorithm>
#include <vector>

#include "isp/IspChipAccess.h"

namespace {

IspChannel& ChannelOf(const ChipHost& host) { return IspOf(host).Channel(); }

// The largest block, a whole number of units (pages) where the channel takes more than one.
int BlockBytes(const ChipHost& host, int unit) {
    const int most = std::max(ChannelOf(host).Traits().MaxBlock, 1);
    return std::max(unit, most / unit * unit);
}

// What a block that failed tells the host: the channel's own words for it (a programmer that went
// away during the command) where it has any.
Outcome BlockFailed(ChipHost& host, Outcome failed) {
    const LinkDiagnosis diagnosis = ChannelOf(host).Diagnosis();
    if (failed != Outcome::Stopped && diagnosis.Trouble != LinkTrouble::None) host.LastLinkDiagnosis = diagnosis;
    return failed;
}

bool Blank(const std::uint8_t* image, int first, int count) {
    return std::all_of(image + first, image + first + count, [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

bool ChannelTakesBlocks(const ChipHost& host, Memory memory) {
    const IspChannelTraits traits = ChannelOf(host).Traits();
    if (memory == Memory::Code) return traits.BlockFlash;
    if (memory == Memory::Data) return traits.BlockEeprom;
    return false;
}

Outcome ReadInBlocks(ChipHost& host, Memory memory, std::uint8_t* image, int first, int count) {
    const int block = BlockBytes(host, 1);
    for (int at = first; at < count; at += block) {
        if (host.StopRequested()) return Outcome::Stopped;
        const int n = std::min(block, count - at);
        if (const Outcome read = ChannelOf(host).ReadBlock(memory, static_cast<std::uint32_t>(at), image + at, n);
            read != Outcome::Done)
            return BlockFailed(host, read);
        host.SetProgBarPosition(at + n - 1);
        host.ProcessMessages();
    }
    return Outcome::Done;
}

Outcome VerifyInBlocks(ChipHost& host, Memory memory, const std::uint8_t* image, int first, int count,
                       bool perWord) {
    const int block = BlockBytes(host, 2);
    std::vector<std::uint8_t> read(static_cast<std::size_t>(block));
    for (int at = first; at < count; at += block) {
        if (host.StopRequested()) return Outcome::Stopped;
        const int n = std::min(block, count - at);
        if (const Outcome got = ChannelOf(host).ReadBlock(memory, static_cast<std::uint32_t>(at), read.data(), n);
            got != Outcome::Done)
            return BlockFailed(host, got);
        for (int k = 0; k < n; ++k)
            if (read[static_cast<std::size_t>(k)] != (image != nullptr ? image[at + k] : 0xFF))
                return Outcome::VerifyMismatch;
        host.SetProgBarPosition(perWord ? (at + n) / 2 - 1 : at + n - 1);
        host.ProcessMessages();
    }
    return Outcome::Done;
}

Outcome WriteInBlocks(ChipHost& host, Memory memory, const std::uint8_t* image, int first, int count, int pageSize,
                      const ErasedBeforeWrite& erased) {
    const int unit = std::max(pageSize, 1);
    const int block = BlockBytes(host, unit);
    bool firstOfRun = true;
    for (int at = first; at < count;) {
        if (host.StopRequested()) return Outcome::Stopped;
        // The pages that go in this block: up to a block, and up to a blank page the erase
        // already left as it is (neither loaded nor committed).
        int n = 0;
        while (at + n < count && n < block) {
            const int page = std::min(unit, count - (at + n));
            if (erased && erased() && Blank(image, at + n, page)) break;
            n += page;
        }
        if (n == 0) {
            // A blank page: left out; the run of pages before it has ended.
            at += std::min(unit, count - at);
            firstOfRun = true;
            host.SetProgBarPosition(at);
            host.ProcessMessages();
            continue;
        }
        const bool runEnds = at + n >= count || (erased && erased() &&
                                                Blank(image, at + n, std::min(unit, count - (at + n))));
        const Outcome written = ChannelOf(host).WriteBlock(memory, static_cast<std::uint32_t>(at), image + at, n,
                                                           BlockPlace{firstOfRun, runEnds});
        if (written != Outcome::Done) return BlockFailed(host, written);
        firstOfRun = runEnds;
        at += n;
        host.SetProgBarPosition(at);
        host.ProcessMessages();
    }
    return Outcome::Done;
}
