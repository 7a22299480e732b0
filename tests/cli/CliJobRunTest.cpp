// Production runs of the built pelorix-cli over simulated sockets: chips plugged in and pulled
// out as a bench operator would, by making and removing the sockets' chip files, while the run
// goes on in a process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "CliRun.h"
#include "platform/FileReplacement.h"
#include "production/ProductionLogLine.h"
#include "sim/SimChipFolder.h"
#include "sim/SimStateFile.h"
#include "sim/UpdiStateFile.h"
#include "tests/support/LockHolder.h"

namespace {

constexpr const char* Chip = "ATtiny13";
constexpr std::uint32_t SerialAddress = 0x10;  // in the EEPROM, four bytes little-endian

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class JobRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Cli.Dir() / "chips");
        Cli.WriteHex("firmware.hex", PatternImage(1024, 600, 7));
        WriteJob("job.ini", "0x10");
    }

    void WriteJob(const std::string& name, const std::string& serialAddress, const std::string& codeFile = "firmware.hex") {
        Cli.WriteText(name, std::string("[Job]\nDevice=") + Chip + "\nCodeFile=" + codeFile +
                                "\nLogFile=log.csv\n[SerialNumber]\nMemory=EEPROM\nAddress=" + serialAddress +
                                "\nWidth=4\nForm=little-endian\nFirst=1000\nLast=9999\nCounterFile=serial.txt\n");
    }

    std::filesystem::path ChipFile(int socket) const {
        return Cli.Dir() / Chips / (std::to_string(socket) + ".chip");
    }

    // A new chip in the socket, written whole in one rename as a worker must find it.
    void Plug(int socket) const {
        ASSERT_EQ(ReplaceFileContents(ChipFile(socket), *NewChipStateText(PluggedChip)).Error, 0);
    }

    // A chip in every socket that an operator left empty when the run was killed.
    void FillEmptySockets(int sockets) const {
        for (int k = 1; k <= sockets; ++k)
            if (!std::filesystem::exists(ChipFile(k))) Plug(k);
    }

    // The chip taken out of the socket: the serial number it holds, if any.
    std::optional<std::uint64_t> Pull(int socket) const {
        const std::string chip = ReadFile(ChipFile(socket));
        std::filesystem::remove(ChipFile(socket));
        return SerialIn(chip);
    }

    // The serial number in a chip file's EEPROM (or UPDI user row), four bytes little-endian at
    // SerialAddress; nothing where the place is erased.
    std::optional<std::uint64_t> SerialIn(const std::string& chip) const {
        std::vector<SimMemoryBlock> blocks;
        if (const std::optional<SimState> state = ParseSimState(chip)) blocks = state->Eeprom;
        else if (const std::optional<UpdiSimState> updi = ParseUpdiSimState(chip))
            blocks = SerialInUserRow ? updi->UserRow : updi->Eeprom;
        else return std::nullopt;
        std::vector<std::uint8_t> memory(256, 0xFF);
        if (!ApplyBlocks(blocks, memory)) return std::nullopt;
        if (memory[SerialAddress] == 0xFF && memory[SerialAddress + 3] == 0xFF) return std::nullopt;
        std::uint64_t number = 0;
        for (int k = 3; k >= 0; --k) number = number << 8 | memory[SerialAddress + k];
        return number;
    }

    // The log's records after the header; fails the test when the log cannot be read as CSV.
    std::vector<std::vector<std::string>> LogLines() const {
        const std::string text = ReadFile(Cli.Dir() / "log.csv");
        const auto records = ReadCsvRecords(text);
        EXPECT_TRUE(records.has_value()) << text;
        if (!records || records->empty()) return {};
        return {records->begin() + 1, records->end()};
    }

    static constexpr std::size_t PortColumn = 1, SerialColumn = 4, ResultColumn = 11;

    // Plays the operator over sockets 1..sockets, each holding a chip already (plugged before the
    // run, which counts its sockets by their files): every socket whose chip the log says is done,
    // or that the run's output (run, where given) says to take out, has it pulled out (its serial
    // number noted) and, until plugs chips were used in all (a chip taken out unprogrammed is
    // replaced on top of them), a new one plugged in a moment later, as a hand would; returns when
    // until(lines) holds or 60 s have passed.
    template <class Until>
    void Operate(int sockets, int plugs, Until until, const CliScratch::Started* run = nullptr) {
        using Moment = std::chrono::steady_clock::time_point;
        std::map<std::string, std::size_t> doneAt;
        for (const auto& line : LogLines()) ++doneAt[line[PortColumn]];
        std::map<int, Moment> emptySince;
        std::map<int, int> toldAt;
        int plugged = sockets;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto lines = LogLines();
            const Moment now = std::chrono::steady_clock::now();
            if (until(lines) || now > deadline) return;
            std::map<std::string, std::size_t> done;
            for (const auto& line : lines) ++done[line[PortColumn]];
            const std::map<int, int> told = run ? TakeOutsTold(*run, sockets) : std::map<int, int>{};
            for (int k = 1; k <= sockets; ++k) {
                const std::string port = SimChipFolder::PortName(k);
                if (emptySince.count(k) != 0) {
                    // The worker must see the socket empty before the next chip goes in.
                    if (plugged < plugs && now - emptySince[k] >= Hand) {
                        Plug(k);
                        ++plugged;
                        emptySince.erase(k);
                    }
                    continue;
                }
                const bool toldOut = told.count(k) != 0 && told.at(k) != toldAt[k];
                if ((done[port] == doneAt[port] && !toldOut) || !std::filesystem::exists(ChipFile(k))) continue;
                if (toldOut && done[port] == doneAt[port]) ++plugs;
                doneAt[port] = done[port];
                toldAt[k] = told.count(k) != 0 ? told.at(k) : 0;
                if (const auto number = Pull(k)) Serials.push_back(*number);
                emptySince[k] = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // How often the run has said so far, for each socket, that the chip in it is to be taken out
    // without being programmed (one an earlier run finished).
    std::map<int, int> TakeOutsTold(const CliScratch::Started& run, int sockets) const {
        std::map<int, int> told;
        std::istringstream out(ReadFile(run.OutFile));
        for (std::string line; std::getline(out, line);) {
            if (line.find("take it out") == std::string::npos) continue;
            for (int k = 1; k <= sockets; ++k)
                if (line.starts_with(SimChipFolder::PortName(k) + ": ")) ++told[k];
        }
        return told;
    }

    // How long a hand takes to put the next chip in: by default longer than a worker's pause
    // between two looks at its socket.
    std::chrono::milliseconds Hand{800};
    // The sockets' folder, the chip plugged in, and where its serial number is looked for.
    std::string Chips = "chips";
    std::string PluggedChip = Chip;
    bool SerialInUserRow = false;

    CliScratch Cli;
    std::vector<std::uint64_t> Serials;  // read back from the chips pulled out
};

TEST_F(JobRunTest, FourSocketsProgramTwentyChipsWithConsecutiveSerialNumbers) {
    for (int k = 1; k <= 4; ++k) Plug(k);
    const auto run = Cli.Start({"job", "run", "job.ini", "--sim-chips", "chips", "--count", "20", "-P", "Simulator 1",
                                "-P", "Simulator 2", "-P", "Simulator 3", "-P", "Simulator 4"});
    Operate(4, 20, [](const auto& lines) { return lines.size() >= 20; });
    const CliResult result = Cli.Wait(run);
    for (int k = 1; k <= 4; ++k) {
        if (std::filesystem::exists(ChipFile(k))) {
            if (const auto number = Pull(k)) Serials.push_back(*number);
        }
    }
    ASSERT_EQ(result.Status, 0) << result.Out << result.Err;
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 20u);
    std::set<std::uint64_t> logged;
    for (const auto& line : lines) {
        EXPECT_EQ(line[ResultColumn], "pass");
        logged.insert(std::stoull(line[SerialColumn]));
    }
    std::sort(Serials.begin(), Serials.end());
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = 1000; n < 1020; ++n) expected.push_back(n);
    EXPECT_EQ(Serials, expected) << "each chip holds its own number, read back from its memory";
    EXPECT_EQ(logged, std::set<std::uint64_t>(expected.begin(), expected.end()));
    EXPECT_NE(result.Out.find("Chips passed: 20"), std::string::npos) << result.Out;
}

TEST_F(JobRunTest, AChipSwappedBetweenTwoLooksIsTakenAsTheNextChip) {
    // The worker never sees the socket empty: the chip that holds another serial number than the
    // one just written is the next chip.
    Hand = std::chrono::milliseconds(0);
    Plug(1);
    Plug(2);
    const auto run = Cli.Start({"job", "run", "job.ini", "--sim-chips", "chips", "--count", "6"});
    Operate(2, 6, [](const auto& lines) { return lines.size() >= 6; });
    const CliResult result = Cli.Wait(run);
    ASSERT_EQ(result.Status, 0) << result.Out << result.Err;
    std::set<std::uint64_t> logged;
    for (const auto& line : LogLines()) logged.insert(std::stoull(line[SerialColumn]));
    EXPECT_EQ(logged, (std::set<std::uint64_t>{1000, 1001, 1002, 1003, 1004, 1005}));
}

TEST_F(JobRunTest, ARunKilledBetweenChipsAndDuringOneNeverGivesANumberTwice) {
    const std::vector<std::string> arguments{"job", "run", "job.ini", "--sim-chips", "chips"};
    Plug(1);
    Plug(2);
    // Killed once two chips are logged (the others between chips or in the middle of one) ...
    auto run = Cli.Start(arguments);
    Operate(2, 1000, [](const auto& lines) { return lines.size() >= 2; });
    kill(run.Pid, SIGKILL);
    Cli.Wait(run);
    // ... and once a number was reserved for a chip that is not logged yet: during one. A chip
    // that passed before the kill and is still in its socket is not programmed again: the run
    // says to take it out, and a new one goes in at once.
    FillEmptySockets(2);
    run = Cli.Start(arguments);
    const std::string counterBefore = ReadFile(Cli.Dir() / "serial.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::map<int, int> toldAt;
    while (ReadFile(Cli.Dir() / "serial.txt") == counterBefore && std::chrono::steady_clock::now() < deadline) {
        for (const auto& [socket, told] : TakeOutsTold(run, 2)) {
            if (told == toldAt[socket]) continue;
            toldAt[socket] = told;
            if (const auto number = Pull(socket)) Serials.push_back(*number);
            Plug(socket);
        }
        std::this_thread::yield();
    }
    kill(run.Pid, SIGKILL);
    Cli.Wait(run);
    const std::size_t loggedBefore = LogLines().size();
    // A third run finishes the chips still in the sockets and two more, the chips that passed
    // before the kill taken out as the run says.
    FillEmptySockets(2);
    run = Cli.Start(arguments);
    Operate(2, 4, [&](const auto& lines) { return lines.size() >= loggedBefore + 4; }, &run);
    kill(run.Pid, SIGINT);
    const CliResult last = Cli.Wait(run);
    EXPECT_NE(last.Err.find("Stopped"), std::string::npos) << last.Err;

    std::vector<std::uint64_t> numbers;
    for (const auto& line : LogLines()) {
        if (!line[SerialColumn].empty()) numbers.push_back(std::stoull(line[SerialColumn]));
    }
    ASSERT_GE(numbers.size(), loggedBefore + 4);
    const std::set<std::uint64_t> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size()) << "no number is logged twice";
    const std::uint64_t next = std::stoull(ReadFile(Cli.Dir() / "serial.txt"));
    EXPECT_GT(next, *distinct.rbegin()) << "the counter is past every number given";
    EXPECT_GT(next - 1000, numbers.size()) << "the number reserved for the killed chip is spent, not given again";
    std::sort(Serials.begin(), Serials.end());
    EXPECT_EQ(std::adjacent_find(Serials.begin(), Serials.end()), Serials.end()) << "no two chips hold one number";
}

TEST_F(JobRunTest, AnAdapterPulledOutStopsOnlyItsOwnWorker) {
    for (int k = 1; k <= 3; ++k) Plug(k);
    const auto run = Cli.Start({"job", "run", "job.ini", "--sim-chips", "chips", "--count", "6", "-P", "Simulator 1",
                                "-P", "Simulator 2", "-P", "Simulator 3"});
    bool pulled = false;
    Operate(3, 9, [&](const auto& lines) {
        const bool secondDone = std::any_of(lines.begin(), lines.end(),
                                            [](const auto& line) { return line[PortColumn] == "Simulator 2"; });
        if (secondDone && !pulled) {
            // The second adapter goes while its worker waits for the chip to be taken out.
            std::ofstream(Cli.Dir() / "chips" / "2.unplugged").put('\n');
            pulled = true;
        }
        return lines.size() >= 6;
    });
    const CliResult result = Cli.Wait(run);
    EXPECT_TRUE(pulled);
    EXPECT_EQ(result.Status, 1) << "a lost adapter is no clean run";
    EXPECT_NE(result.Err.find("Simulator 2: The adapter failed; its worker has ended"), std::string::npos) << result.Err;
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 6u);
    int second = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line[ResultColumn], "pass");
        second += line[PortColumn] == "Simulator 2";
    }
    EXPECT_EQ(second, 1) << "the other adapters programmed the rest";
    EXPECT_NE(result.Out.find("Chips passed: 6"), std::string::npos) << result.Out;
}

// Waits until ready() holds, at most a minute; false when it never did.
bool Eventually(const std::function<bool()>& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A chip of another device is said, once however many looks find it, and the job's chip put in
// its place is programmed.
TEST_F(JobRunTest, AChipOfAnotherDeviceIsSaidOnce) {
    ASSERT_EQ(ReplaceFileContents(ChipFile(1), *NewChipStateText("ATmega328P")).Error, 0);
    const auto run = Cli.Start({"job", "run", "job.ini", "--sim-chips", "chips", "--count", "1"});
    const std::string said = "Simulator 1: ATmega328P (1E 95 0F) in the socket, not the job's ATtiny13\n";
    ASSERT_TRUE(Eventually([&] { return ReadFile(run.OutFile).find(said) != std::string::npos; }))
        << ReadFile(run.OutFile);
    // Several looks more find it still.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Plug(1);
    const CliResult result = Cli.Wait(run);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(Occurrences(result.Out, said), 1u) << result.Out;
    EXPECT_NE(result.Out.find("Simulator 1: chip passed, serial number 1000"), std::string::npos) << result.Out;
    ASSERT_EQ(LogLines().size(), 1u);
}

// Chips that passed and are still in their sockets when the next run starts are left alone,
// the run saying so, until they are taken out.
TEST_F(JobRunTest, ChipsLeftFromTheLastRunAreNotProgrammedAgain) {
    Plug(1);
    Plug(2);
    const CliResult first = Cli.Run({"job", "run", "job.ini", "--sim-chips", "chips", "--count", "2"});
    ASSERT_EQ(first.Status, 0) << first.Err;
    ASSERT_EQ(LogLines().size(), 2u);

    const auto run = Cli.Start({"job", "run", "job.ini", "--sim-chips", "chips", "--count", "1"});
    ASSERT_TRUE(Eventually([&] { return Occurrences(ReadFile(run.OutFile), "in an earlier run") == 2; }))
        << ReadFile(run.OutFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(LogLines().size(), 2u) << "neither chip was programmed again";
    const std::optional<std::uint64_t> left = Pull(1);
    ASSERT_TRUE(left);
    std::this_thread::sleep_for(Hand);
    Plug(1);
    const CliResult result = Cli.Wait(run);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("Simulator 1: This chip passed in an earlier run, with the serial number " +
                              std::to_string(*left) + ": take it out"),
              std::string::npos)
        << result.Out;
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2][SerialColumn], "1002");
    EXPECT_EQ(lines[2][ResultColumn], "pass");
}

// Another program holds the counter file (the job's check reads it) or the log (the run opens
// it): the run says what it waits for, and Ctrl+C ends the wait before anything is sent.
TEST_F(JobRunTest, AWaitForTheCounterOrTheLogIsToldAndEndsOnCtrlC) {
    Plug(1);
    const std::string chipBefore = ReadFile(ChipFile(1));
    for (const char* file : {"serial.txt", "log.csv"}) {
        SCOPED_TRACE(file);
        LockHolder otherRun(Cli.Dir() / file);
        ASSERT_TRUE(otherRun.Holding());
        const auto run = Cli.Start({"job", "run", "job.ini", "--sim-chips", "chips"});
        const std::string waiting =
            "pelorix-cli: waiting for " + std::string(file) + ", held by another program (Ctrl+C to give up)\n";
        ASSERT_TRUE(Eventually([&] { return ReadFile(run.ErrFile) == waiting; })) << ReadFile(run.ErrFile);
        kill(run.Pid, SIGINT);
        const CliResult result = Cli.Wait(run);
        otherRun.Release();
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Err, waiting + "pelorix-cli: Stopped: nothing was written\n");
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(ReadFile(ChipFile(1)), chipBefore) << "the chip was not touched";
        EXPECT_FALSE(std::filesystem::exists(Cli.Dir() / "serial.txt"));
        EXPECT_FALSE(std::filesystem::exists(Cli.Dir() / "log.csv"));
        EXPECT_EQ(otherRun.Result(), 0);
    }
}

TEST_F(JobRunTest, ABadJobIsRefusedBeforeAnythingIsSent) {
    WriteJob("missing-file.ini", "0x10", "nowhere.hex");
    WriteJob("serial-outside.ini", "0x3E");  // four bytes from 0x3E run past the 64-byte EEPROM
    struct Case {
        const char* Job;
        const char* Said;
    } cases[] = {{"missing-file.ini", "nowhere.hex"}, {"serial-outside.ini", "does not lie inside the memory"}};
    Plug(1);
    const std::string chipBefore = ReadFile(ChipFile(1));
    for (const Case& c : cases) {
        const CliResult result = Cli.Run({"job", "run", c.Job, "--sim-chips", "chips"});
        EXPECT_EQ(result.Status, 2) << c.Job;
        EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
        EXPECT_EQ(ReadFile(ChipFile(1)), chipBefore) << "the chip was not touched";
        EXPECT_FALSE(std::filesystem::exists(Cli.Dir() / "log.csv"));
        EXPECT_FALSE(std::filesystem::exists(Cli.Dir() / "serial.txt"));
    }
}

// A run over two simulated adapters of each kind, told apart as real ones are (the USBasps by
// their serial numbers on one bus): each chip is programmed once, and the chips hold consecutive
// numbers. The kind comes from the job's Programmer=, or from -c over it.
TEST_F(JobRunTest, TwoSimulatedAdaptersOfEveryKindProgramEachChipOnceWithConsecutiveNumbers) {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "DeviceUpdi.ini",
                               Cli.Dir() / "DeviceUpdi.ini");
    struct Case {
        const char* Name;
        const char* Device;
        const char* JobProgrammer;
        std::vector<std::string> Options;
        const char* Memory;
    };
    const Case cases[] = {
        {"usbasp", "ATtiny13", "usbasp", {}, "EEPROM"},
        {"arduino", "ATtiny13", "usbasp", {"-c", "arduino-isp", "-b", "19200"}, "EEPROM"},
        {"updi-eeprom", "ATtiny1614", "serialupdi", {}, "EEPROM"},
        {"updi-userrow", "ATtiny1614", "serialupdi", {"-b", "230400"}, "UserRow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Chips = std::string("chips-") + c.Name;
        PluggedChip = c.Device;
        SerialInUserRow = std::string(c.Memory) == "UserRow";
        Serials.clear();
        std::filesystem::create_directory(Cli.Dir() / Chips);
        const std::string job = std::string(c.Name) + ".ini";
        Cli.WriteText(job, std::string("[Job]\nDevice=") + c.Device + "\nCodeFile=firmware.hex\nLogFile=" + c.Name +
                               ".csv\nProgrammer=" + c.JobProgrammer + "\n[SerialNumber]\nMemory=" + c.Memory +
                               "\nAddress=0x10\nWidth=4\nForm=little-endian\nFirst=1000\nLast=9999\nCounterFile=" +
                               c.Name + ".txt\n");
        Plug(1);
        Plug(2);
        std::vector<std::string> arguments{"job", "run", job, "--sim-chips", Chips, "--count", "4"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        const auto run = Cli.Start(arguments);
        const auto done = [&] {
            const auto records = ReadCsvRecords(ReadFile(Cli.Dir() / (std::string(c.Name) + ".csv")));
            return records ? records->size() : 0;
        };
        // An operator who takes each chip out once it is logged, and puts a new one in.
        std::map<int, std::size_t> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = ReadFile(run.OutFile);
            if (out.find("Chips passed") != std::string::npos) break;
            for (int k = 1; k <= 2; ++k) {
                const std::string said = SimChipFolder::PortName(k) + ": chip passed";
                std::size_t told = 0;
                for (std::size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) ++told;
                if (told == seen[k]) continue;
                seen[k] = told;
                if (const auto number = Pull(k)) Serials.push_back(*number);
                std::this_thread::sleep_for(Hand);
                Plug(k);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const CliResult result = Cli.Wait(run);
        for (int k = 1; k <= 2; ++k)
            if (const auto number = SerialIn(ReadFile(ChipFile(k)))) Serials.push_back(*number);
        ASSERT_EQ(result.Status, 0) << result.Out << result.Err;
        EXPECT_NE(result.Out.find("Chips passed: 4"), std::string::npos) << result.Out;
        EXPECT_EQ(done(), 5u) << "the header and one line a chip";
        std::sort(Serials.begin(), Serials.end());
        EXPECT_EQ(Serials, (std::vector<std::uint64_t>{1000, 1001, 1002, 1003}))
            << "each chip holds its own number, read back from its memory";
        for (int k = 1; k <= 2; ++k)
            EXPECT_NE(result.Out.find(SimChipFolder::PortName(k) + ": chip passed"), std::string::npos) << result.Out;
    }
}

// A job run is refused before anything is sent where the run's programmer cannot serve its
// ports or the job's device.
TEST_F(JobRunTest, AProgrammerThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
    Plug(1);
    const std::string chipBefore = ReadFile(ChipFile(1));
    struct Case {
        std::vector<std::string> Arguments;
        const char* Said;
    };
    const Case cases[] = {
        {{"job", "run", "job.ini", "--sim-chips", "chips", "-c", "serialupdi"},
         "'Simulator 1': This device is programmed with the serial programming instructions: SerialUPDI does not "
         "reach it"},
        {{"job", "run", "job.ini", "-c", "usbasp", "-P", "/dev/ttyUSB7"}, "-c usbasp takes 'usb'"},
        {{"job", "run", "job.ini", "-P", "usb:A1", "-c", "cable"}, "'usb:A1' is a port of the usbasp programmer"},
        {{"job", "run", "job.ini", "--sim-chips", "chips", "-b", "57600"},
         "'Simulator 1': This programmer takes no baud rate"},
    };
    for (const Case& c : cases) {
        const CliResult result = Cli.Run(c.Arguments);
        EXPECT_EQ(result.Status, 2) << c.Said;
        EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
        EXPECT_EQ(ReadFile(ChipFile(1)), chipBefore) << "the chip was not touched";
        EXPECT_FALSE(std::filesystem::exists(Cli.Dir() / "log.csv"));
    }
}

}  // namespace
