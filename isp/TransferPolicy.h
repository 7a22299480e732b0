#pragma once
// How a programming session talks to the chip. The classic sequence and fast transfers put the
// same bytes into the chip (and read the same bytes out); they differ only in what this policy
// names: how the bits of an instruction go over the line, when the extended address is sent,
// and how long the programmer waits. The instruction layer and the memory transfers are one set
// of routines that ask the policy where the two ways part.
enum class BitStrategy {
    // For every bit: MOSI set, SCK up, CTS read, SCK down (four line operations).
    FourOperations,
    // For every bit: SCK up with MOSI already in place, a CTS sample only where the answer is
    // used, then SCK down together with the next bit's MOSI (two line operations).
    TwoOperations,
};

enum class ExtendedAddressRule {
    // Before every code byte read or written, on parts of 8 KiB or more.
    BeforeEveryCodeByte,
    // Only on parts above 128 KiB, whose 16-bit word address cannot reach all of the flash: at
    // the first code access of a programming session and whenever the 64 Ki-word bank changes.
    OnBankChange,
};

struct TransferPolicy {
    BitStrategy Bits;
    ExtendedAddressRule ExtendedAddress;
    // A ready wait after every byte loaded into a page buffer (loading never makes a chip busy).
    bool WaitAfterPageLoad;
    // After a write or an erase: poll until the chip is ready, pausing only while it answers
    // busy, and report a chip still busy at the bound as a failure. Otherwise the classic
    // waits: a pause after every poll, at most 51 polls, and the write counts as done whatever
    // the chip answered.
    bool PollUntilReady;
    // Read instructions sent before their answers are taken, on a line that batches: it sends a
    // chunk in one transfer. 1 takes every answer before the next read goes out.
    int ReadChunk;
};

const TransferPolicy& ClassicTransferPolicy();
const TransferPolicy& FastTransferPolicy();
// The fast policy when fast is true, else the classic one.
const TransferPolicy& TransferPolicyFor(bool fast);
