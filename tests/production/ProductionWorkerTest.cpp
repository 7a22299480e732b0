// A production worker over a simulated socket (sim/SimChipFolder.h), run on the test's thread,
// with an operator who acts in the worker's pauses between two looks into the socket: those
// pass on a virtual clock of the test's, so minutes at the bench take no time. The chips a
// worker must not program again (a locked one, one that failed, one an earlier run finished)
// are each programmed once, however long they stay in the socket; the chips it will not program
// are said.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/FuseText.h"
#include "device/DeviceFiles.h"
#include "platform/Clock.h"
#include "platform/FileRead.h"
#include "platform/FileReplacement.h"
#include "production/JobCheck.h"
#include "production/ProductionLog.h"
#include "production/ProductionLogLine.h"
#include "production/ProductionRun.h"
#include "production/ProductionStation.h"
#include "production/ProductionWorker.h"
#include "production/SerialNumber.h"
#include "sim/SimChipFolder.h"
#include "sim/SimStateFile.h"
#include "sim/UpdiStateFile.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

const fs::path Resources = fs::path(PELORIX_SOURCE_DIR) / "resources";
constexpr const char* Chip = "ATtiny13";
constexpr std::uint32_t SerialAddress = 0x10;  // four bytes little-endian in the EEPROM

// The time of the pauses between two looks; each pause is where the operator acts.
class OperatorClock final : public Clock {
public:
    void SleepMs(unsigned milliseconds) override {
        Now += std::int64_t{milliseconds} * 1000;
        if (Act) Act(Now / 1000);
    }
    std::int64_t CalendarSeconds() override { return 1'700'000'000 + Now / 1'000'000; }
    std::int64_t NowMicroseconds() override { return Now; }

    // Called with the milliseconds passed, in each pause.
    std::function<void(std::int64_t)> Act;

private:
    std::int64_t Now = 0;
};

class ProductionWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Scratch.File("chips"));
        // One page of code.
        WriteText(Scratch.File("firmware.hex"), ":0400000001020304F2\n:00000001FF\n");
    }

    // A job for the ATtiny13 with a serial number in its EEPROM; extra lines go into [Job].
    ProductionJob Job(const std::string& extra = "") {
        WriteText(Scratch.File("job.ini"), std::string("[Job]\nDevice=") + Chip +
                                               "\nCodeFile=firmware.hex\nLogFile=log.csv\n" + extra +
                                               "[SerialNumber]\nMemory=EEPROM\nAddress=0x10\nWidth=4\n"
                                               "Form=little-endian\nFirst=1000\nLast=9999\nCounterFile=serial.txt\n");
        JobCheck check = CheckJob(Scratch.File("job.ini"), Resources / "Device.ini", Resources / "FuseBits.ini");
        EXPECT_TRUE(check.Job) << check.Problem.Message << " " << check.Problem.About;
        return check.Job.value_or(ProductionJob{});
    }

    // A job of its own text, checked against every device the program ships (the UPDI parts'
    // file with them).
    ProductionJob JobOfText(const std::string& text) {
        WriteText(Scratch.File("job.ini"), text);
        const DeviceCatalogue devices = LoadDeviceCatalogue(
            {Resources / "Device.ini", {}, Resources / "FuseBits.ini", Resources / "DeviceUpdi.ini"});
        JobCheck check = CheckJob(Scratch.File("job.ini"), devices);
        EXPECT_TRUE(check.Job) << check.Problem.Message << " " << check.Problem.About;
        return check.Job.value_or(ProductionJob{});
    }

    fs::path ChipFile() const { return Scratch.File("chips/1.chip"); }

    // A chip as the state file gives it, changed by change (memory, lock bits), put in whole.
    void Plug(const std::string& chip = Chip, const std::function<void(SimState&)>& change = {}) const {
        const std::optional<std::string> text = NewChipStateText(chip);
        ASSERT_TRUE(text) << chip;
        if (ParseUpdiSimState(*text)) {
            // A UPDI part, as new.
            ASSERT_FALSE(change);
            ASSERT_TRUE(ReplaceFileContents(ChipFile(), *text).Ok());
            return;
        }
        std::optional<SimState> state = ParseSimState(*text);
        ASSERT_TRUE(state);
        if (change) change(*state);
        ASSERT_TRUE(ReplaceFileContents(ChipFile(), FormatSimState(*state)).Ok());
    }
    void Pull() const { fs::remove(ChipFile()); }
    void Empty() const {
        SimState none;
        none.ChipName = NoChipName;
        ASSERT_TRUE(ReplaceFileContents(ChipFile(), FormatSimState(none)).Ok());
    }

    // The chip in the socket as its file holds it.
    std::optional<SimState> InSocket() const { return ParseSimState(ReadText(ChipFile())); }
    static std::optional<std::uint64_t> SerialIn(const SimState& state) {
        std::vector<std::uint8_t> eeprom(64, 0xFF);
        if (!ApplyBlocks(state.Eeprom, eeprom)) return std::nullopt;
        return SerialNumberIn(eeprom, {SerialMemory::Eeprom, SerialAddress, 4, SerialForm::LittleEndian});
    }

    std::vector<std::vector<std::string>> LogLines() const {
        const auto records = ReadCsvRecords(ReadText(Scratch.File("log.csv")));
        if (!records || records->empty()) return {};
        return {records->begin() + 1, records->end()};
    }
    static constexpr std::size_t SerialColumn = 4, LockColumn = 10, ResultColumn = 11, FailureColumn = 13;

    // Runs one worker on socket 1 until the operator stops the run (at the latest after ten
    // virtual minutes, which fails the test), the operator's act called in each pause.
    // The socket's line is made as a run makes it: through the job's programmer.
    void RunWorker(const ProductionJob& job, const std::function<void(std::int64_t, ProductionRun&)>& act) {
        SimChipFolder sockets(Scratch.File("chips"), 1);
        ProductionLog log;
        ASSERT_FALSE(log.Open(job.LogFile));
        ProductionRun run(job, log, std::nullopt);
        RunLines lines = ProductionLines({SimChipFolder::PortName(1)}, &sockets, job);
        ASSERT_EQ(lines.Problem, RunPortsProblem::None) << (lines.Message ? lines.Message : "");
        WorkerLine line = lines.Lines.at(0);
        line.LookPauses = &Pauses;
        ProductionWorker worker(run, line);
        Worker = &worker;
        Pauses.Act = [&](std::int64_t ms) {
            NoteNotice(worker.Status());
            if (ms > 600'000) {
                ADD_FAILURE() << "the run went on for ten minutes";
                run.RequestStop();
            }
            act(ms, run);
        };
        worker.Run();
        Last = worker.Status();
        Worker = nullptr;
        Pauses.Act = nullptr;
    }

    // Every notice the worker showed, once for each change.
    void NoteNotice(const WorkerStatus& status) {
        const std::string text = WorkerNoticeText(status.Notice, [](const std::string& english) { return english; });
        if (Notices.empty() || Notices.back() != text) Notices.push_back(text);
    }
    bool Noticed(const std::string& text) const {
        return std::find(Notices.begin(), Notices.end(), text) != Notices.end();
    }

    ScratchDirectory Scratch;
    OperatorClock Pauses;
    ProductionWorker* Worker = nullptr;  // while it runs
    WorkerStatus Last;                   // once it has run
    std::vector<std::string> Notices;
};

// LockLevel=2 leaves the chip unreadable: its serial number reads as stand-in bytes. Left in
// its socket, and then swapped for the next chip without the socket ever being seen empty, it
// is not taken for a new chip; once the socket has been seen empty the next chip is programmed.
TEST_F(ProductionWorkerTest, ALockedChipLeftInItsSocketIsProgrammedOnce) {
    const ProductionJob job = Job("LockLevel=2\n");
    Plug();
    std::size_t linesWhileLeft = 0;
    std::size_t linesAfterSwap = 0;
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 10'000) {
            linesWhileLeft = LogLines().size();
            Plug();  // the next chip, in the same moment the locked one came out
        } else if (ms == 20'000) {
            linesAfterSwap = LogLines().size();
            Pull();
        } else if (ms == 21'000) {
            Plug();
        } else if (ms == 30'000) {
            run.RequestStop();
        }
    });
    EXPECT_EQ(linesWhileLeft, 1u) << "ten seconds in its socket, programmed once";
    EXPECT_EQ(linesAfterSwap, 1u) << "a chip that cannot be told from the locked one waits for an empty socket";
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_EQ(line[ResultColumn], "pass");
    EXPECT_EQ(lines[0][SerialColumn], "1000");
    EXPECT_EQ(lines[1][SerialColumn], "1001");
    EXPECT_EQ(lines[0][LockColumn], "0xFC") << "the lock byte as the chip holds it, LB1 and LB2 programmed";
    EXPECT_TRUE(Noticed(EmptySocketFirstLockedMessage));
    EXPECT_EQ(ReadText(Scratch.File("serial.txt")), "1002\n");
}

// Erase=no with a blank check: a used chip fails before its number is written. Left in its
// socket it fails once, not five times a second with a number spent each time; swapped for
// a blank chip without the socket seen empty, that one waits too.
TEST_F(ProductionWorkerTest, AChipThatFailedBeforeItsNumberFailsOnce) {
    const ProductionJob job = Job("Erase=no\nBlankCheck=yes\n");
    const auto used = [](SimState& state) { state.Flash = {{0x0100, {0x12, 0x34}}}; };
    Plug(Chip, used);
    std::size_t linesWhileLeft = 0;
    std::size_t linesAfterSwap = 0;
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 10'000) {
            linesWhileLeft = LogLines().size();
            Plug();
        } else if (ms == 20'000) {
            linesAfterSwap = LogLines().size();
            Empty();
        } else if (ms == 21'000) {
            Plug();
        } else if (ms == 30'000) {
            run.RequestStop();
        }
    });
    EXPECT_EQ(linesWhileLeft, 1u);
    EXPECT_EQ(linesAfterSwap, 1u);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][ResultColumn], "fail");
    EXPECT_NE(lines[0][FailureColumn].find("Blank Check"), std::string::npos) << lines[0][FailureColumn];
    EXPECT_EQ(lines[1][ResultColumn], "pass");
    EXPECT_EQ(lines[1][SerialColumn], "1001");
    EXPECT_EQ(ReadText(Scratch.File("serial.txt")), "1002\n") << "one number spent on the failed chip";
    EXPECT_TRUE(Noticed(EmptySocketFirstFailedMessage));
    EXPECT_EQ(Last.Passed, 1);
    EXPECT_EQ(Last.Failed, 1);
    EXPECT_EQ(Last.LastPassedSerial, 1001u);
}

// A stop with a chip in the socket, then a start (the window's Stop and Start): the chip holds
// a number the log shows as passed, and is not programmed again. The worker says so and waits
// until it is taken out; the next chip is programmed.
TEST_F(ProductionWorkerTest, AChipLeftFromTheLastRunIsNotProgrammedAgain) {
    const ProductionJob job = Job();
    Plug();
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms >= 2'000) run.RequestStop();
    });
    ASSERT_EQ(LogLines().size(), 1u);
    const std::optional<SimState> first = InSocket();
    ASSERT_TRUE(first);
    ASSERT_EQ(SerialIn(*first), 1000u);

    WorkerState stateWhileLeft = WorkerState::Starting;
    std::size_t linesWhileLeft = 0;
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 10'000) {
            stateWhileLeft = Worker->Status().State;
            linesWhileLeft = LogLines().size();
            Pull();
        } else if (ms == 11'000) {
            Plug();
        } else if (ms == 20'000) {
            run.RequestStop();
        }
    });
    EXPECT_EQ(stateWhileLeft, WorkerState::ChipNotTaken);
    EXPECT_EQ(linesWhileLeft, 1u) << "the chip of the last run was left alone";
    EXPECT_TRUE(Noticed("This chip passed in an earlier run, with the serial number 1000: take it out"));
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1][SerialColumn], "1001");
    EXPECT_EQ(lines[1][ResultColumn], "pass");
}

// A chip of the last run locked against reads cannot show its number: where the job locks its
// chips so, it may be one the run finished, and is left alone until the socket is seen empty.
TEST_F(ProductionWorkerTest, ALockedChipLeftFromTheLastRunWaitsForAnEmptySocket) {
    const ProductionJob job = Job("LockLevel=2\n");
    Plug();
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms >= 2'000) run.RequestStop();
    });
    ASSERT_EQ(LogLines().size(), 1u);
    std::size_t linesAfterSwap = 0;
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 5'000) {
            Plug();  // swapped at once: the worker never sees the socket empty
        } else if (ms == 10'000) {
            linesAfterSwap = LogLines().size();
            Pull();
        } else if (ms == 11'000) {
            Plug();
        } else if (ms == 20'000) {
            run.RequestStop();
        }
    });
    EXPECT_EQ(linesAfterSwap, 1u);
    EXPECT_TRUE(Noticed(LockedMayBeFinishedMessage));
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1][SerialColumn], "1001");
}

// What a worker will not program is said, and no serial number is spent on it: a chip of
// another device, an empty socket, and a locked chip that a job without erase cannot write.
TEST_F(ProductionWorkerTest, EveryChipTheWorkerWillNotProgramIsSaid) {
    const ProductionJob job = Job("Erase=no\n");
    Plug("ATmega328P");
    WorkerState stateLocked = WorkerState::Starting;
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 2'000) {
            Empty();
        } else if (ms == 4'000) {
            Plug(Chip, [](SimState& state) { state.Lock = 0xFE; });  // LB1: program disable
        } else if (ms == 6'000) {
            stateLocked = Worker->Status().State;
            run.RequestStop();
        }
    });
    EXPECT_TRUE(Noticed("ATmega328P (1E 95 0F) in the socket, not the job's ATtiny13"));
    EXPECT_TRUE(Noticed(NoChipAnswersMessage));
    EXPECT_TRUE(Noticed(LockedChipNotErasedMessage));
    EXPECT_EQ(stateLocked, WorkerState::ChipNotTaken);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(fs::exists(Scratch.File("serial.txt"))) << "no number was spent";
}

// A chip that passed holds its number: swapped for the next one between two looks, the next
// one is taken at once (an operator who never leaves a socket empty).
TEST_F(ProductionWorkerTest, APassedChipSwappedBetweenTwoLooksIsTakenAsTheNext) {
    const ProductionJob job = Job();
    Plug();
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 2'000 || ms == 4'000) Plug();
        if (ms == 6'000) run.RequestStop();
    });
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k][SerialColumn], std::to_string(1000 + k));
    EXPECT_EQ(Last.Passed, 3);
}

// Another program holds the counter file as a chip is to get its number: the worker says what it
// waits for, and a stop ends the wait with the chip untouched and no number spent.
TEST_F(ProductionWorkerTest, AWaitForTheCounterInARunIsSaidAndEndsOnAStop) {
    const ProductionJob job = Job();
    Plug();
    const std::string chipBefore = ReadText(ChipFile());
    LockHolder otherRun(Scratch.File("serial.txt"));
    ASSERT_TRUE(otherRun.Holding());
    SimChipFolder sockets(Scratch.File("chips"), 1);
    ProductionLog log;
    ASSERT_FALSE(log.Open(job.LogFile));
    ProductionRun run(job, log, std::nullopt);
    WorkerLine line{SimChipFolder::PortName(1), &sockets.Socket(1), &sockets.Socket(1).SocketClock()};
    line.LookPauses = &Pauses;
    ProductionWorker worker(run, line);
    WorkerStatus waiting;
    std::thread watcher([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            waiting = worker.Status();
            if (waiting.Notice) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run.RequestStop();
    });
    worker.Run();
    watcher.join();
    EXPECT_EQ(waiting.State, WorkerState::Programming);
    EXPECT_EQ(WorkerNoticeText(waiting.Notice, [](const std::string& english) { return english; }),
              "Waiting for " + Scratch.File("serial.txt").string() + ", held by another program");
    EXPECT_EQ(worker.Status().State, WorkerState::Finished);
    EXPECT_FALSE(worker.Status().Notice) << "the wait is over";
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(ReadText(ChipFile()), chipBefore) << "the chip was not touched";
    EXPECT_FALSE(fs::exists(Scratch.File("serial.txt")));
    otherRun.Release();
    EXPECT_EQ(otherRun.Result(), 0);
}

// The bytes of a memory ("flash", "eeprom", "userrow") as a chip file keeps them, of either
// form; empty when the file holds no chip.
std::vector<std::uint8_t> MemoryInChipFile(const std::string& text, const std::string& memory) {
    std::vector<SimMemoryBlock> blocks;
    if (const std::optional<SimState> classic = ParseSimState(text)) {
        blocks = memory == "flash" ? classic->Flash : classic->Eeprom;
    } else if (const std::optional<UpdiSimState> updi = ParseUpdiSimState(text)) {
        blocks = memory == "flash" ? updi->Flash : memory == "eeprom" ? updi->Eeprom : updi->UserRow;
    } else {
        return {};
    }
    std::size_t size = 1;
    for (const SimMemoryBlock& block : blocks) size = std::max(size, block.Address + block.Bytes.size());
    std::vector<std::uint8_t> bytes(size, 0xFF);
    ApplyBlocks(blocks, bytes);
    return bytes;
}

// Every kind of programmer reaches its socket's chip through a simulated adapter of its own: a
// USBasp, an Arduino running the sketch, a SerialUPDI adapter on a UPDI part of each NVM
// controller, the serial number in the EEPROM, the user row or the flash. Each chip, swapped for
// the next between two looks, is programmed once, with the next number, and holds its code.
TEST_F(ProductionWorkerTest, EveryKindOfProgrammerProgramsEachChipOnceWithTheNextNumber) {
    struct Case {
        const char* Programmer;
        const char* Device;
        const char* Memory;  // as the job names it
        const char* Kept;    // as the chip file keeps it
        std::uint32_t Address;
    };
    const Case cases[] = {
        {"usbasp", "ATtiny13", "EEPROM", "eeprom", 0x10},
        {"arduino-isp", "ATtiny13", "EEPROM", "eeprom", 0x10},
        {"serialupdi", "ATtiny1614", "EEPROM", "eeprom", 0x10},
        {"serialupdi", "ATtiny1614", "UserRow", "userrow", 0x04},
        {"serialupdi", "AVR128DA28", "Code", "flash", 0x200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Programmer) + " " + c.Device + " " + c.Memory);
        for (const char* file : {"log.csv", "serial.txt"}) fs::remove(Scratch.File(file));
        char address[16];
        std::snprintf(address, sizeof address, "0x%X", c.Address);
        const ProductionJob job =
            JobOfText(std::string("[Job]\nDevice=") + c.Device + "\nCodeFile=firmware.hex\nLogFile=log.csv\n" +
                      "Programmer=" + c.Programmer + "\n[SerialNumber]\nMemory=" + c.Memory + "\nAddress=" + address +
                      "\nWidth=4\nForm=little-endian\nFirst=1000\nLast=9999\nCounterFile=serial.txt\n");
        Plug(c.Device);
        std::vector<std::string> takenOut;
        // The operator's clock goes on from the case before.
        const std::int64_t start = Pauses.NowMicroseconds() / 1000;
        RunWorker(job, [&](std::int64_t now, ProductionRun& run) {
            const std::int64_t ms = now - start;
            if (ms == 4'000 || ms == 8'000) {
                takenOut.push_back(ReadText(ChipFile()));
                Plug(c.Device);  // the next chip, in the same moment
            } else if (ms == 12'000) {
                takenOut.push_back(ReadText(ChipFile()));
                run.RequestStop();
            }
        });
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 3u);
        ASSERT_EQ(takenOut.size(), 3u);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k][ResultColumn], "pass") << lines[k][FailureColumn];
            EXPECT_EQ(lines[k][SerialColumn], std::to_string(1000 + k));
            const std::vector<std::uint8_t> held = MemoryInChipFile(takenOut[k], c.Kept);
            ASSERT_GE(held.size(), c.Address + 4) << takenOut[k];
            const std::vector<std::uint8_t> serial(held.begin() + c.Address, held.begin() + c.Address + 4);
            EXPECT_EQ(DecodeSerialNumber(serial, SerialForm::LittleEndian), 1000 + k) << takenOut[k];
            const std::vector<std::uint8_t> code = MemoryInChipFile(takenOut[k], "flash");
            ASSERT_GE(code.size(), 4u);
            EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.begin() + 4),
                      (std::vector<std::uint8_t>{1, 2, 3, 4}));
        }
        EXPECT_EQ(ReadText(Scratch.File("serial.txt")), "1003\n");
        EXPECT_EQ(Last.Passed, 3);
    }
}

// A UPDI chip's lock forbids reading it at all, its signature too: the chip the worker locked is
// still the one in the socket while no signature answers, so it is programmed once however long
// it stays, and swapped for the next without the socket seen empty it is not taken for it. A
// locked chip plugged in is left alone, said so.
TEST_F(ProductionWorkerTest, ALockedUpdiChipIsProgrammedOnceAndALockedOneIsLeftAlone) {
    const ProductionJob job = JobOfText(
        "[Job]\nDevice=ATtiny1614\nCodeFile=firmware.hex\nLogFile=log.csv\nProgrammer=serialupdi\nLockLevel=1\n"
        "[SerialNumber]\nMemory=EEPROM\nAddress=0x10\nWidth=4\nForm=little-endian\nFirst=1000\nLast=9999\n"
        "CounterFile=serial.txt\n");
    Plug("ATtiny1614");
    std::size_t linesWhileLeft = 0, linesAfterSwap = 0;
    WorkerState stateWhileLeft = WorkerState::Starting;
    std::string lockedChip;
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms == 10'000) {
            linesWhileLeft = LogLines().size();
            stateWhileLeft = Worker->Status().State;
            lockedChip = ReadText(ChipFile());
            ASSERT_TRUE(ReplaceFileContents(ChipFile(), lockedChip).Ok());  // a locked chip comes in its place
        } else if (ms == 20'000) {
            linesAfterSwap = LogLines().size();
            Pull();
        } else if (ms == 21'000) {
            Plug("ATtiny1614");
        } else if (ms == 30'000) {
            run.RequestStop();
        }
    });
    EXPECT_EQ(linesWhileLeft, 1u);
    EXPECT_EQ(stateWhileLeft, WorkerState::WaitingForRemoval) << "the chip that answers no more is still there";
    EXPECT_EQ(linesAfterSwap, 1u) << "a locked chip in its place was not programmed";
    const std::optional<UpdiSimState> locked = ParseUpdiSimState(lockedChip);
    ASSERT_TRUE(locked) << lockedChip;
    EXPECT_EQ(locked->Lock, std::vector<std::uint8_t>{0x3A}) << "locked as the job leaves its chips";
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_EQ(line[ResultColumn], "pass") << line[FailureColumn];
    EXPECT_EQ(lines[1][SerialColumn], "1001");
    EXPECT_EQ(lines[0][LockColumn], "") << "a locked chip's lock byte cannot be read";
    EXPECT_TRUE(Noticed(EmptySocketFirstLockedMessage));

    // A run that starts with a locked chip in the socket leaves it alone.
    Notices.clear();
    ASSERT_TRUE(ReplaceFileContents(ChipFile(), lockedChip).Ok());
    RunWorker(job, [&](std::int64_t ms, ProductionRun& run) {
        if (ms >= 5'000) run.RequestStop();
    });
    EXPECT_TRUE(Noticed(LockedChipInSocketMessage));
    EXPECT_EQ(LogLines().size(), 2u);
}

// A UPDI part's job on a part of each NVM controller: the Program command writes the code and the
// user row with the serial number in it and verifies both, then the fuses go by the record's names
// and aliases, each read back, and the lock last. The log's fuse columns are the classic three's,
// empty for a part whose fuses go by name, and its lock column is empty for a chip the lock keeps
// from being read.
TEST_F(ProductionWorkerTest, AUpdiJobWritesItsFusesByNameTheUserRowAndTheLock) {
    struct Case {
        const char* Device;
        const char* Fuses;  // the [Fuses] section's lines
        std::vector<std::pair<const char*, std::uint8_t>> Written;  // by the record's names
    };
    const Case cases[] = {
        {"ATtiny1614", "OSCCFG=01\nsyscfg0=F7\nCodeSize=20\n", {{"OSCCFG", 0x01}, {"SYSCFG0", 0xF7}, {"APPEND", 0x20}}},
        {"AVR128DA28", "WDTCFG=03\nappend=10\nBOOTSIZE=04\n", {{"WDTCFG", 0x03}, {"CODESIZE", 0x10}, {"BOOTSIZE", 0x04}}},
    };
    constexpr std::size_t FuseLowColumn = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device);
        for (const char* file : {"log.csv", "serial.txt"}) fs::remove(Scratch.File(file));
        const ProductionJob job = JobOfText(std::string("[Job]\nDevice=") + c.Device +
                                            "\nCodeFile=firmware.hex\nLogFile=log.csv\nProgrammer=serialupdi\n"
                                            "LockLevel=1\n[Fuses]\n" + c.Fuses +
                                            "[SerialNumber]\nMemory=UserRow\nAddress=0x04\nWidth=4\n"
                                            "Form=little-endian\nFirst=1000\nLast=9999\nCounterFile=serial.txt\n");
        Plug(c.Device);
        const std::optional<UpdiSimState> fresh = ParseUpdiSimState(ReadText(ChipFile()));
        ASSERT_TRUE(fresh);
        std::string done;
        const std::int64_t start = Pauses.NowMicroseconds() / 1000;
        RunWorker(job, [&](std::int64_t now, ProductionRun& run) {
            if (now - start == 4'000) {
                done = ReadText(ChipFile());
                run.RequestStop();
            }
        });
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0][ResultColumn], "pass") << lines[0][FailureColumn];
        EXPECT_EQ(lines[0][SerialColumn], "1000");
        for (std::size_t column = FuseLowColumn; column <= LockColumn; ++column)
            EXPECT_EQ(lines[0][column], "") << "column " << column;

        const std::optional<UpdiSimState> chip = ParseUpdiSimState(done);
        ASSERT_TRUE(chip) << done;
        EXPECT_NE(chip->Lock, fresh->Lock) << "locked";
        const std::vector<std::uint8_t> row = MemoryInChipFile(done, "userrow");
        ASSERT_GE(row.size(), 8u);
        EXPECT_EQ(DecodeSerialNumber({row.begin() + 4, row.begin() + 8}, SerialForm::LittleEndian), 1000u);
        const std::vector<std::uint8_t> code = MemoryInChipFile(done, "flash");
        ASSERT_GE(code.size(), 4u);
        EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.begin() + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        // The fuse block from the record's first fuse on, as the chip file keeps it.
        const std::uint32_t base = *job.Record.Fuses.front().Address;
        std::array<std::uint8_t, 16> expected = fresh->Fuses;
        for (const auto& [name, value] : c.Written) {
            const std::optional<int> place = FuseOfKey(&job.Record, name);
            ASSERT_TRUE(place) << name;
            const std::uint32_t at = *job.Record.Fuses[static_cast<std::size_t>(*place)].Address - base;
            EXPECT_NE(fresh->Fuses[at], value) << name << ": a value the new chip does not hold already";
            expected[at] = value;
        }
        EXPECT_EQ(chip->Fuses, expected) << "the job's fuses written, the others left as they were";
    }
}

// An adapter of any kind pulled out of its port ends its worker, as a pulled bit-bang adapter
// does: the USBasp leaves its bus, the Arduino's cable goes, the SerialUPDI adapter fails.
TEST_F(ProductionWorkerTest, AnAdapterOfEveryKindPulledOutEndsItsWorker) {
    const std::pair<const char*, const char*> kinds[] = {
        {"usbasp", "ATtiny13"}, {"arduino-isp", "ATtiny13"}, {"serialupdi", "ATtiny1614"}};
    for (const auto& [programmer, device] : kinds) {
        SCOPED_TRACE(programmer);
        for (const char* file : {"log.csv", "serial.txt", "chips/1.unplugged"}) fs::remove(Scratch.File(file));
        const ProductionJob job = JobOfText(std::string("[Job]\nDevice=") + device +
                                            "\nCodeFile=firmware.hex\nLogFile=log.csv\nProgrammer=" + programmer +
                                            "\n");
        Plug(device);
        const std::int64_t start = Pauses.NowMicroseconds() / 1000;
        RunWorker(job, [&](std::int64_t now, ProductionRun& run) {
            if (now - start == 2'000) std::ofstream(Scratch.File("chips/1.unplugged")).put('\n');
            if (now - start >= 60'000) run.RequestStop();
        });
        EXPECT_EQ(Last.State, WorkerState::AdapterLost);
        EXPECT_EQ(Last.Passed, 1) << "the chip before";
        EXPECT_LT(Pauses.NowMicroseconds() / 1000 - start, 60'000) << "the worker ended by itself";
    }
}

}  // namespace
