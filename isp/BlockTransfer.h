#pragma once
// Memory transfers in the blocks of a channel that pages and waits for itself (a USBasp, an
// Arduino running the ISP sketch), in a stay in programming mode the caller has entered. The
// memory transfers (isp/MemoryTransfer) take this way where the channel, once entered, says it
// takes blocks of that memory; every other way is the instructions'.
#include <cstdint>

#include "chip/ChipAccess.h"
#include "chip/ChipHost.h"
#include "chip/Outcome.h"
#include "device/Memory.h"

// Whether the session's channel moves this memory in blocks, asked once programming mode is
// entered (a channel may narrow what it does once it has met its programmer's firmware).
bool ChannelTakesBlocks(const ChipHost& host, Memory memory);

// image[first..count) read; the host's progress advanced by byte, or by word with perWord (the
// code verify's bar counts words). Done, Stopped between blocks, or why a block failed.
Outcome ReadInBlocks(ChipHost& host, Memory memory, std::uint8_t* image, int first, int count);
// Compared with image (0xFF where image is nullptr): VerifyMismatch at the first difference.
Outcome VerifyInBlocks(ChipHost& host, Memory memory, const std::uint8_t* image, int first, int count,
                       bool perWord);
// image[first..count) written by pages of pageSize bytes (1 for a memory written byte by byte);
// a page of 0xFF only is left out where erased says the chip was erased (asked at each page).
Outcome WriteInBlocks(ChipHost& host, Memory memory, const std::uint8_t* image, int first, int count, int pageSize,
                      const ErasedBeforeWrite& erased);
