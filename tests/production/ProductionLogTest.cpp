// The production log: its CSV lines, and the file they are appended to.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileRead.h"
#include "production/ProductionLog.h"
#include "production/ProductionLogLine.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

using Records = std::vector<std::vector<std::string>>;

const std::vector<std::string> Columns = {"time_utc",     "port",      "device",        "signature", "serial_number",
                                          "code_crc32",   "eeprom_crc32", "fuse_low",   "fuse_high", "fuse_extended",
                                          "lock",         "result",    "seconds",       "failure"};

ProductionLogEntry PassedChip() {
    ProductionLogEntry entry;
    entry.UtcSeconds = 1'700'000'000;
    entry.Port = "Simulator 2";
    entry.Device = "ATmega328P";
    entry.Signature = std::array<std::uint8_t, 3>{0x1E, 0x95, 0x0F};
    entry.SerialNumber = 1005;
    entry.CodeCrc = 0x0000ABCD;
    entry.EepromCrc = 0xCBF43926;
    entry.Fuses = {0x62, 0xD9, std::nullopt};
    entry.Lock = 0xFC;
    entry.Result = ChipResult::Pass;
    entry.Milliseconds = 12'045;
    return entry;
}

TEST(ProductionLogLineTest, AFieldIsQuotedOnlyWhereItMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"no\"", "\"say \"\"no\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded", "\" padded\""},
        {"日本語", "日本語"},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(CsvField(text), field);
        const auto records = ReadCsvRecords(field + "\r\n");
        ASSERT_TRUE(records) << field;
        EXPECT_EQ(*records, (Records{{text}})) << "read back";
    }
}

TEST(ProductionLogLineTest, ALineHoldsTheColumnsOfTheHeaderInOrder) {
    const auto header = ReadCsvRecords(ProductionLogHeader());
    ASSERT_TRUE(header);
    EXPECT_EQ(*header, Records{Columns});

    const std::string line = ProductionLogLine(PassedChip());
    EXPECT_TRUE(line.ends_with("\r\n"));
    const auto records = ReadCsvRecords(line);
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, (Records{{"2023-11-14T22:13:20Z", "Simulator 2", "ATmega328P", "0x1E950F", "1005",
                                  "0x0000ABCD", "0xCBF43926", "0x62", "0xD9", "", "0xFC", "pass", "12.045", ""}}));
}

// A chip that failed still spent its number; whatever the run did not get stays empty, and the
// failure text, commas and line breaks and all, stays one field.
TEST(ProductionLogLineTest, AFailedChipLogsItsNumberAndItsReason) {
    ProductionLogEntry entry;
    entry.UtcSeconds = 951'782'400;
    entry.Port = "Simulator 1";
    entry.Device = "ATtiny13";
    entry.SerialNumber = 7;
    entry.Result = ChipResult::Fail;
    entry.Milliseconds = 5;
    entry.Failure = "Verify Error!, at 0x0010\n\"expected\" 0x12";
    const auto records = ReadCsvRecords(ProductionLogLine(entry));
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, (Records{{"2000-02-29T00:00:00Z", "Simulator 1", "ATtiny13", "", "7", "", "", "", "", "", "",
                                  "fail", "0.005", entry.Failure}}));
    entry.Result = ChipResult::Stopped;
    entry.SerialNumber.reset();
    EXPECT_EQ((*ReadCsvRecords(ProductionLogLine(entry)))[0][11], "stopped");
}

TEST(ProductionLogLineTest, Crc32IsTheCommonOne) {
    const std::string check = "123456789";
    EXPECT_EQ(ImageCrc32(std::vector<std::uint8_t>(check.begin(), check.end())), 0xCBF43926u);
    EXPECT_EQ(ImageCrc32({}), 0u);
    EXPECT_EQ(Iso8601Utc(0), "1970-01-01T00:00:00Z");
}

TEST(ProductionLogLineTest, MalformedCsvIsRefused) {
    for (const char* text : {"\"open", "a\"b\r\n", "\"x\"y\r\n"})
        EXPECT_FALSE(ReadCsvRecords(text)) << text;
    EXPECT_EQ(*ReadCsvRecords("a,b\r\nc"), (Records{{"a", "b"}, {"c"}})) << "a last line without its end";
}

class ProductionLogTest : public ::testing::Test {
protected:
    ScratchDirectory Scratch;
    fs::path File = Scratch.File("production.csv");

    Records Read() const {
        const auto records = ReadCsvRecords(ReadText(File));
        EXPECT_TRUE(records) << "the log parses";
        return records.value_or(Records{});
    }
};

TEST_F(ProductionLogTest, ANewFileGetsTheHeaderOnceAndEveryLineAfterIt) {
    for (int run = 0; run < 2; ++run) {
        ProductionLog log;
        ASSERT_FALSE(log.Open(File));
        ASSERT_FALSE(log.Append(PassedChip()));
    }
    const Records records = Read();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], Columns);
    EXPECT_EQ(records[2][4], "1005");
    EXPECT_EQ(ReadText(File), ProductionLogHeader() + ProductionLogLine(PassedChip()) + ProductionLogLine(PassedChip()));
}

// An empty file is new; a file whose last line was cut short by a full disk is ended first, so
// the lines after it stay lines of their own.
TEST_F(ProductionLogTest, AnEmptyFileGetsTheHeaderAndACutLineIsEnded) {
    WriteText(File, "");
    {
        ProductionLog log;
        ASSERT_FALSE(log.Open(File));
    }
    EXPECT_EQ(ReadText(File), ProductionLogHeader());
    WriteText(File, ProductionLogHeader() + "2023-11-14T22:13:20Z,Simu");
    ProductionLog log;
    ASSERT_FALSE(log.Open(File));
    ASSERT_FALSE(log.Append(PassedChip()));
    const Records records = Read();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2][1], "Simulator 2");
}

TEST_F(ProductionLogTest, APlaceThatIsNoFileIsRefused) {
    fs::create_directory(File);
    ProductionLog log;
    const auto problem = log.Open(File);
    ASSERT_TRUE(problem);
    EXPECT_STREQ(problem->Message, ProductionLogNotOpenedMessage);
    EXPECT_STREQ(problem->Reason, FileIsFolderMessage);
    EXPECT_FALSE(log.IsOpen());
    const auto unopened = log.Append(PassedChip());
    ASSERT_TRUE(unopened);
    EXPECT_STREQ(unopened->Message, ProductionLogNotWrittenMessage);

    const fs::path fifo = Scratch.File("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(log.Open(fifo)) << "a pipe, never opened (it would block)";
    EXPECT_TRUE(log.Open(Scratch.File("no-folder/production.csv")));
}

// Another program holds the log's lock while it starts the log: the open says it waits, and
// ends on a stop; a front end that must not wait is refused at once.
TEST_F(ProductionLogTest, AWaitForTheLogsLockIsToldAndEndsOnAStop) {
    LockHolder otherRun(File);
    ASSERT_TRUE(otherRun.Holding());
    ProductionLog log;
    const auto refused = log.Open(File, {}, LockWait::Refuse);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Lock, LockProblem::Held);
    EXPECT_EQ(refused->About, File.string());
    int told = 0;
    LockPatience patience;
    patience.FoundHeld = [&] { ++told; };
    patience.GiveUp = [&] { return told > 0; };
    const auto stopped = log.Open(File, patience);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->Lock, LockProblem::WaitGivenUp);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(fs::exists(File)) << "nothing was written";
    otherRun.Release();
    EXPECT_FALSE(log.Open(File, {}, LockWait::Refuse));
}

TEST_F(ProductionLogTest, ThePassedSerialNumbersAreThoseOfPassingLines) {
    EXPECT_TRUE(PassedSerialNumbers(File).empty()) << "no log yet";
    ProductionLog log;
    ASSERT_FALSE(log.Open(File));
    ProductionLogEntry entry = PassedChip();
    for (const auto& [number, result] : {std::pair{1000, ChipResult::Pass}, {1001, ChipResult::Fail},
                                         {1002, ChipResult::Stopped}, {1003, ChipResult::Pass}}) {
        entry.SerialNumber = number;
        entry.Result = result;
        ASSERT_FALSE(log.Append(entry));
    }
    entry.SerialNumber.reset();
    entry.Result = ChipResult::Pass;
    ASSERT_FALSE(log.Append(entry));
    EXPECT_EQ(PassedSerialNumbers(File), (std::set<std::uint64_t>{1000, 1003}));
    // A line spoilt by hand spoils no other.
    log.Close();
    WriteText(File, ReadText(File) + "2024-01-01T00:00:00Z,\"Simulator 1\r\n");
    ASSERT_FALSE(log.Open(File));
    entry.SerialNumber = 1004;
    ASSERT_FALSE(log.Append(entry));
    EXPECT_EQ(PassedSerialNumbers(File), (std::set<std::uint64_t>{1000, 1003, 1004}));
}

// Workers log from their own threads at once: every line whole, none lost.
TEST_F(ProductionLogTest, LinesFromManyThreadsStayWhole) {
    ProductionLog log;
    ASSERT_FALSE(log.Open(File));
    constexpr int Threads = 4;
    constexpr int PerThread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            ProductionLogEntry entry = PassedChip();
            entry.Port = "Simulator " + std::to_string(t + 1);
            entry.Failure = std::string(300, 'x') + ", \"quoted\"\n";
            for (int n = 0; n < PerThread; ++n) {
                entry.SerialNumber = static_cast<std::uint64_t>(t * 1000 + n);
                EXPECT_FALSE(log.Append(entry));
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const Records records = Read();
    ASSERT_EQ(records.size(), 1u + Threads * PerThread);
    for (std::size_t k = 1; k < records.size(); ++k) EXPECT_EQ(records[k].size(), Columns.size()) << k;
}

// A program killed again and again while it logs leaves a file of whole lines.
TEST_F(ProductionLogTest, KilledWhileLoggingTheFileStillParses) {
    for (int round = 0; round < 10; ++round) {
        const pid_t child = StartChild([&] {
            ProductionLog log;
            if (log.Open(File)) return 1;
            ProductionLogEntry entry = PassedChip();
            entry.Failure = std::string(2000, 'y') + "\n,\"";
            for (;;)
                if (log.Append(entry)) return 2;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + round));
        kill(child, SIGKILL);
        EXPECT_EQ(WaitChild(child), -1);
    }
    const Records records = Read();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], Columns);
    for (std::size_t k = 1; k < records.size(); ++k) {
        ASSERT_EQ(records[k].size(), Columns.size()) << k;
        EXPECT_EQ(records[k][13], std::string(2000, 'y') + "\n,\"");
    }
}

}  // namespace
