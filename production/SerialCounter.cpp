#include "production/SerialCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/FileRead.h"
#include "platform/FileReplacement.h"
#include "production/SerialNumber.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number the file holds: decimal digits with blanks and line ends around them, nothing
// else; nothing when it holds anything else or a number beyond 64 bits.
std::optional<std::uint64_t> ParseCounter(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    const std::size_t start = at;
    std::uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        if (number > (~std::uint64_t{0} - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    if (at == start)
        return std::nullopt;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    if (at != text.size())
        return std::nullopt;
    return number;
}

bool RangeUsable(const SerialRange& range)
{
    return range.Step >= 1 && range.Step <= MaxSerialNumber && range.First <= range.Last &&
           range.Last <= MaxSerialNumber;
}

SerialReservation Refusal(const char* message, const std::filesystem::path& file, const char* reason = nullptr,
                          int error = 0)
{
    SerialReservation result;
    result.Problem = {message, file.string(), reason, error != 0 ? std::strerror(error) : ""};
    return result;
}

}  // namespace

SerialCounter::SerialCounter(std::filesystem::path file, SerialRange range, LockPatience patience)
    : CounterFile(std::move(file)), NumberRange(range), Patience(std::move(patience))
{
}

SerialReservation SerialCounter::Reserve() { return Take(true, LockWait::Wait, Patience); }

SerialReservation SerialCounter::Reserve(const LockPatience& patience) { return Take(true, LockWait::Wait, patience); }

SerialReservation SerialCounter::Peek(LockWait wait) { return Take(false, wait, Patience); }

SerialReservation SerialCounter::Peek(LockWait wait, const LockPatience& patience) { return Take(false, wait, patience); }

SerialReservation SerialCounter::Take(bool reserve, LockWait wait, const LockPatience& patience)
{
    if (!RangeUsable(NumberRange))
        return Refusal(SerialRangeInvalidMessage, CounterFile);
    const std::lock_guard<std::mutex> turn(Turn);
    const FileLock lock(CounterFile, wait, patience);
    if (!lock.Held()) {
        SerialReservation refused;
        refused.Problem = LockProblemOf(SerialCounterNotLockedMessage, CounterFile.string(), lock.Error());
        return refused;
    }
    Reached(Step::Locked);

    const FileReadResult read = ReadWholeFile(CounterFile);
    std::uint64_t next = NumberRange.First;
    if (read.Problem == FileReadProblem::None) {
        const std::optional<std::uint64_t> kept = ParseCounter(read.Bytes);
        if (!kept)
            return Refusal(SerialCounterMalformedMessage, CounterFile);
        next = std::max(*kept, NumberRange.First);
    } else if (read.Problem != FileReadProblem::Missing) {
        return Refusal(SerialCounterUnreadableMessage, CounterFile, FileReadProblemText(read.Problem), read.Error);
    }
    Reached(Step::Read);

    if (next > NumberRange.Last) {
        SerialReservation exhausted = Refusal(SerialNumbersExhaustedMessage, CounterFile);
        exhausted.Outcome = SerialReserveOutcome::Exhausted;
        return exhausted;
    }
    if (reserve) {
        // next <= Last <= MaxSerialNumber and Step <= MaxSerialNumber: the sum fits.
        const std::string after = std::to_string(next + NumberRange.Step) + "\n";
        if (const FileReplaceResult written = ReplaceFileContents(CounterFile, after); !written.Ok())
            return Refusal(SerialCounterNotWrittenMessage, CounterFile, nullptr, written.Error);
        Reached(Step::Written);
    }
    SerialReservation result;
    result.Outcome = SerialReserveOutcome::Reserved;
    result.Number = next;
    return result;
}
