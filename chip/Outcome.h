#pragma once
// What came of an operation on a chip, one vocabulary for the link, the commands and every front
// end: the window words it, pelorix-cli chooses its exit status from it (cli/ExitStatus), and a
// production log may record its number.
//
// The numbers are for keeps. A code is never given another meaning or another number, and a
// number is never reused: a code that is no longer needed stays here commented out, with its
// number, and a new code takes the number after the highest one ever used.
enum class Outcome : int {
    Done = 0,               // the operation did all it was asked to
    Stopped = 1,            // the user asked for a stop, and the operation ended before its end

    // The port did not open (the line's diagnosis says more, in the adapter's own terms too).
    PortMissing = 2,        // no such port, or an adapter that is not plugged in
    PermissionDenied = 3,   // this user may not open it
    PortBusy = 4,           // another program holds it
    PortNotOpened = 5,      // it did not open for another reason (an adapter that does not bit-bang)
    UsbError = 6,           // USB failed while an adapter was being set up

    // The line and the chip's answers.
    LineFailed = 7,         // a line operation failed (the adapter was unplugged)
    NoEcho = 8,             // the chip never echoed programming enable (the diagnosis says how MISO read)
    ChipBusyTooLong = 9,    // the chip still answered busy at the bound of its wait

    // What the chip did with what it was sent.
    NotSupported = 10,      // the device (or this program) has no way to do it: nothing was sent
    WrittenNotTaken = 11,   // sent, and read back other than sent (fuses, lock bits)
    VerifyMismatch = 12,    // the chip's memory differs from the image
    SignatureMismatch = 13, // the chip's signature is not the device's (or no device's)
    BlankCheckFailed = 14,  // the chip's memory is not erased
    ReadFailed = 15,        // a read did not complete, for no reason the link could name
    WriteFailed = 16,       // a write did not complete, for no reason the link could name
    EraseFailed = 17,       // the chip erase did not complete, for no reason the link could name

    // Files.
    FileUnreadable = 18,    // a file that cannot be opened or read
    FileMalformed = 19,     // a file whose contents cannot be used (a checksum error, data beyond the memory)
    FileNotWritten = 20,    // a file (or standard output) that cannot be written

    UsageError = 21,        // the command line, or something it names, cannot be used
    ResetMayBeHeld = 22,    // the adapter did not take the release of reset: the chip may be held in reset
    UnexpectedError = 23,   // an error that no outcome foresees ended the run

    // Production runs.
    SerialsExhausted = 24,  // every serial number of the job's range was given before the run's count
    ChipsFailed = 25,       // the run ended as asked, but chips of it failed or were stopped

    // UPDI chips.
    ChipLocked = 26,        // the chip is locked: only a chip erase reaches it
    NvmFailed = 27,         // the chip's NVM controller reported an error for the operation
};
