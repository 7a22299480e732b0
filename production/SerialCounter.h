#pragma once
// The counter file of a production job: the next serial number to give, kept between runs and
// shared by every worker and every program that runs the job.
//
// The file holds one line, the next number in decimal ("1005"). Reserve() takes the file's lock
// (platform/FileLock.h), reads the number, writes the number after it (this one plus the
// step) through a temporary file that is synced and renamed over the file, the folder synced
// too (platform/FileReplacement.h), lets go of the lock, and only then hands the number out. So
// a number is never given twice, however the program ends: killed before the rename, the number
// was never handed out and the next reservation gives it; killed after it, the number is
// skipped. A number handed out and then not written into a chip (the chip failed, the program
// was killed) is spent: it is never given again.
//
// A missing file starts at the range's first number. A number below the first (the job's
// range was moved up) goes on from the first: numbers are only ever skipped, never repeated. A
// file that holds anything but a number is refused, never reset: whoever made it so must say
// which number comes next.
//
// One SerialCounter may serve several threads at once (the workers of one run); programs that
// share the file take turns through its lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/FileLock.h"
#include "production/ProductionProblem.h"

struct SerialRange {
    std::uint64_t First = 1;
    std::uint64_t Step = 1;
    std::uint64_t Last = 1;  // the last number that may be given (the range's end, included)
};

enum class SerialReserveOutcome {
    Reserved,   // Number is this chip's
    Exhausted,  // every number of the range was given: nothing was reserved
    Failed,     // the file could not be read, locked or written: nothing was reserved (a lock
                // that another program holds, or whose wait was given up, is Problem.Lock)
};

struct SerialReservation {
    SerialReserveOutcome Outcome = SerialReserveOutcome::Failed;
    std::uint64_t Number = 0;  // when Reserved
    ProductionProblem Problem; // when Exhausted or Failed
};

inline constexpr const char* SerialNumbersExhaustedMessage = "Every serial number of the job's range has been given";
inline constexpr const char* SerialCounterMalformedMessage =
    "The counter file does not hold the next serial number; it was left as it is";
inline constexpr const char* SerialCounterUnreadableMessage = "The counter file cannot be read";
inline constexpr const char* SerialCounterNotLockedMessage = "The counter file cannot be locked";
inline constexpr const char* SerialCounterNotWrittenMessage = "The counter file cannot be written";
inline constexpr const char* SerialRangeInvalidMessage = "The job's range of serial numbers is not valid";

class SerialCounter {
public:
    // range: as the checked job gives it (First <= Last <= MaxSerialNumber, 1 <= Step <=
    // MaxSerialNumber); another range makes every reservation fail. patience: how a wait for
    // another program's lock is given up (a stop request).
    SerialCounter(std::filesystem::path file, SerialRange range, LockPatience patience = {});
    SerialCounter(const SerialCounter&) = delete;
    SerialCounter& operator=(const SerialCounter&) = delete;

    const std::filesystem::path& File() const { return CounterFile; }
    const SerialRange& Range() const { return NumberRange; }

    // The next number, now this caller's alone; or Exhausted, or Failed. A wait for another
    // program's lock goes as the counter's patience says, or as patience says.
    SerialReservation Reserve();
    SerialReservation Reserve(const LockPatience& patience);
    // What Reserve would give now, read under the lock but nothing written: a job is checked
    // with it before anything is sent (a malformed file, a range already used up). With
    // LockWait::Refuse a lock held elsewhere fails at once (Problem.Lock is Held).
    SerialReservation Peek(LockWait wait = LockWait::Wait);
    SerialReservation Peek(LockWait wait, const LockPatience& patience);

    // The points of a reservation at which a test kills the program: the lock held, the file
    // read, the next number renamed into place (the number not yet handed out).
    enum class Step { Locked, Read, Written };
    void SetStepObserver(std::function<void(Step)> observer) { Observer = std::move(observer); }

private:
    SerialReservation Take(bool reserve, LockWait wait, const LockPatience& patience);
    void Reached(Step step) const {
        if (Observer) Observer(step);
    }

    std::filesystem::path CounterFile;
    SerialRange NumberRange;
    LockPatience Patience;
    std::function<void(Step)> Observer;
    // Threads of this program take turns here; the file's lock makes programs take turns, and
    // a lock is taken per reservation, so one thread's wait never holds the file for long.
    std::mutex Turn;
};
