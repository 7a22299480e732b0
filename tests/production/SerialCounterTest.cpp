// The counter file: numbers handed out once only, across threads, programs and kills.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "production/SerialCounter.h"
#include "production/SerialNumber.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

class SerialCounterTest : public ::testing::Test {
protected:
    ScratchDirectory Scratch;
    fs::path Counter = Scratch.File("serial.txt");
    // Where a child writes each number it was handed, one line each, as soon as it has it.
    fs::path Handed = Scratch.File("handed.txt");

    static void Record(const fs::path& file, std::uint64_t number) {
        const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const std::string line = std::to_string(number) + "\n";
        if (fd >= 0) {
            (void)!write(fd, line.data(), line.size());
            close(fd);
        }
    }

    std::vector<std::uint64_t> HandedNumbers() const {
        std::vector<std::uint64_t> numbers;
        std::istringstream lines(ReadText(Handed));
        for (std::uint64_t number; lines >> number;) numbers.push_back(number);
        return numbers;
    }
};

void ExpectDistinct(const std::vector<std::uint64_t>& numbers) {
    const std::set<std::uint64_t> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size()) << "a number was given twice";
}

TEST_F(SerialCounterTest, AMissingFileStartsAtTheFirstNumberAndEachReservationSteps) {
    SerialCounter counter(Counter, {100, 5, 1000});
    for (std::uint64_t expected : {100u, 105u, 110u}) {
        const SerialReservation reservation = counter.Reserve();
        ASSERT_EQ(reservation.Outcome, SerialReserveOutcome::Reserved);
        EXPECT_EQ(reservation.Number, expected);
    }
    EXPECT_EQ(ReadText(Counter), "115\n") << "the file holds the next number";
    EXPECT_EQ(counter.Peek().Number, 115u);
    EXPECT_EQ(ReadText(Counter), "115\n") << "a peek writes nothing";
}

// Numbers are only ever skipped, never repeated: a file behind the job's first number goes on
// from the first, one beyond it goes on from where it is.
TEST_F(SerialCounterTest, TheFilesNumberWinsUnlessItIsBelowTheRange) {
    WriteText(Counter, "  7\r\n");
    EXPECT_EQ(SerialCounter(Counter, {50, 1, 100}).Reserve().Number, 50u);
    EXPECT_EQ(ReadText(Counter), "51\n");
    WriteText(Counter, "70");
    EXPECT_EQ(SerialCounter(Counter, {50, 1, 100}).Reserve().Number, 70u);
}

TEST_F(SerialCounterTest, AnExhaustedRangeGivesNoNumberAndLeavesTheFile) {
    SerialCounter counter(Counter, {1, 2, 5});
    EXPECT_EQ(counter.Reserve().Number, 1u);
    EXPECT_EQ(counter.Reserve().Number, 3u);
    EXPECT_EQ(counter.Reserve().Number, 5u) << "the last number is given";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SerialReservation done = counter.Reserve();
        EXPECT_EQ(done.Outcome, SerialReserveOutcome::Exhausted);
        EXPECT_STREQ(done.Problem.Message, SerialNumbersExhaustedMessage);
    }
    EXPECT_EQ(counter.Peek().Outcome, SerialReserveOutcome::Exhausted);
    EXPECT_EQ(ReadText(Counter), "7\n");
}

// The largest range there is still steps without overflow to its last number.
TEST_F(SerialCounterTest, TheLargestNumbersStepWithoutOverflow) {
    WriteText(Counter, std::to_string(MaxSerialNumber) + "\n");
    SerialCounter counter(Counter, {0, MaxSerialNumber, MaxSerialNumber});
    EXPECT_EQ(counter.Reserve().Number, MaxSerialNumber);
    EXPECT_EQ(counter.Reserve().Outcome, SerialReserveOutcome::Exhausted);
    EXPECT_EQ(ReadText(Counter), std::to_string(2 * MaxSerialNumber) + "\n");
    EXPECT_EQ(SerialCounter(Counter, {1, 0, 5}).Reserve().Outcome, SerialReserveOutcome::Failed) << "step 0";
    EXPECT_EQ(SerialCounter(Counter, {6, 1, 5}).Reserve().Outcome, SerialReserveOutcome::Failed) << "empty range";
}

// Whoever spoilt the file must say which number comes next: nothing resets it.
TEST_F(SerialCounterTest, AMalformedFileIsRefusedAndLeftAsItIs) {
    const char* texts[] = {"", "\n", "abc", "12x", "-5", "+5", "1 2", "0x10", "18446744073709551616", "5\n6\n"};
    for (const char* text : texts) {
        WriteText(Counter, text);
        for (const bool reserve : {true, false}) {
            SerialCounter counter(Counter, {1, 1, 100});
            const SerialReservation refused = reserve ? counter.Reserve() : counter.Peek();
            EXPECT_EQ(refused.Outcome, SerialReserveOutcome::Failed) << "'" << text << "'";
            EXPECT_STREQ(refused.Problem.Message, SerialCounterMalformedMessage) << "'" << text << "'";
            EXPECT_EQ(refused.Problem.About, Counter.string());
        }
        EXPECT_EQ(ReadText(Counter), text);
    }
}

TEST_F(SerialCounterTest, AFolderInTheFilesPlaceIsRefused) {
    fs::create_directory(Counter);
    const SerialReservation refused = SerialCounter(Counter, {1, 1, 9}).Reserve();
    EXPECT_EQ(refused.Outcome, SerialReserveOutcome::Failed);
    EXPECT_STREQ(refused.Problem.Message, SerialCounterNotLockedMessage);
    EXPECT_FALSE(refused.Problem.Detail.empty()) << "the system's reason";
}

// The workers of one run share a counter; other programs on the same file take turns with them.
TEST_F(SerialCounterTest, ThreadsAndProgramsAtOnceGetEveryNumberOnce) {
    constexpr int Threads = 4;
    constexpr int PerThread = 25;
    const pid_t other = StartChild([&] {
        SerialCounter counter(Counter, {1, 1, 1'000'000});
        for (int n = 0; n < PerThread; ++n) {
            const SerialReservation reservation = counter.Reserve();
            if (reservation.Outcome != SerialReserveOutcome::Reserved) return 1;
            Record(Handed, reservation.Number);
        }
        return 0;
    });
    SerialCounter counter(Counter, {1, 1, 1'000'000});
    std::vector<std::vector<std::uint64_t>> got(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n = 0; n < PerThread; ++n) got[t].push_back(counter.Reserve().Number);
        });
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_EQ(WaitChild(other), 0);

    std::vector<std::uint64_t> all = HandedNumbers();
    for (const auto& numbers : got) all.insert(all.end(), numbers.begin(), numbers.end());
    ExpectDistinct(all);
    ASSERT_EQ(all.size(), static_cast<std::size_t>((Threads + 1) * PerThread));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.front(), 1u);
    EXPECT_EQ(all.back(), all.size()) << "consecutive: none skipped while nothing was killed";
}

// A program killed at each point of a reservation: before the next number was in place the
// number was never handed out and comes again; after, it is skipped. Either way the lock is
// gone with the program.
TEST_F(SerialCounterTest, AKillAtAnyPointOfAReservationNeverGivesANumberTwice) {
    struct KillCase {
        SerialCounter::Step Step;
        std::uint64_t NextGiven;
    };
    const KillCase cases[] = {
        {SerialCounter::Step::Locked, 2}, {SerialCounter::Step::Read, 2}, {SerialCounter::Step::Written, 3}};
    for (const KillCase& c : cases) {
        fs::remove(Counter);
        fs::remove(Handed);
        const int status = RunInChild([&] {
            SerialCounter counter(Counter, {1, 1, 100});
            Record(Handed, counter.Reserve().Number);
            counter.SetStepObserver([&](SerialCounter::Step step) {
                if (step == c.Step) raise(SIGKILL);
            });
            Record(Handed, counter.Reserve().Number);
            return 0;
        });
        EXPECT_EQ(status, -1) << "killed";
        EXPECT_EQ(HandedNumbers(), std::vector<std::uint64_t>{1});
        const SerialReservation next = SerialCounter(Counter, {1, 1, 100}).Reserve();
        ASSERT_EQ(next.Outcome, SerialReserveOutcome::Reserved) << "the file is whole";
        EXPECT_EQ(next.Number, c.NextGiven);
    }
}

// Programs killed at random moments, again and again, while they reserve as fast as they can.
TEST_F(SerialCounterTest, ProgramsKilledAtRandomNeverGetANumberTwice) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = StartChild([&] {
            SerialCounter counter(Counter, {1, 1, 1'000'000});
            for (;;) {
                const SerialReservation reservation = counter.Reserve();
                if (reservation.Outcome != SerialReserveOutcome::Reserved) return 1;
                Record(Handed, reservation.Number);
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        kill(child, SIGKILL);
        EXPECT_EQ(WaitChild(child), -1) << "the child was reserving when killed";
    }
    const std::vector<std::uint64_t> handed = HandedNumbers();
    ExpectDistinct(handed);
    const SerialReservation next = SerialCounter(Counter, {1, 1, 1'000'000}).Reserve();
    ASSERT_EQ(next.Outcome, SerialReserveOutcome::Reserved);
    if (!handed.empty()) {
        EXPECT_GT(next.Number, *std::max_element(handed.begin(), handed.end()));
    }
}

}  // namespace
