// pelorix --sim-state FILE: the window's Simulator port holds the chip of a state file, the same
// file pelorix-cli keeps its chip in.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "WindowFixture.h"
#include "app/WindowArguments.h"
#include "device/MemoryImages.h"
#include "platform/FileLock.h"
#include "sim/SimStateFile.h"
#include "tests/cli/CliRun.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* NotUsed = "\nThe Simulator port emulates the selected device instead.";

class SimStateWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartWindow(true);
    }

    fs::path State() const { return Dir / "chip.state"; }

    std::optional<SimState> StateInFile() const { return ParseSimState(ReadText(State())); }

    // pelorix-cli on the window's state file.
    CliResult RunCli(const std::string& device, const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{"--device-file", Cli.PathOf("Device.ini"), "-P", "Simulator", "-d", device,
                                     "--sim-state", State().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return Cli.Run(all);
    }

    std::vector<std::string> Take() {
        std::vector<std::string> messages;
        messages.swap(Recorder.Messages);
        return messages;
    }

    void UseSimulatorPort() { Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator")); }

    CliScratch Cli;
};

using Messages = std::vector<std::string>;

TEST_F(SimStateWindowTest, AChipOfPelorixCliIsDetectedInOneClickAndWhatTheWindowDoesIsFoundByPelorixCli) {
    const std::vector<std::uint8_t> programmed = PatternImage(32768, 300, 7);
    Cli.WriteHex("programmed.hex", programmed);
    ASSERT_EQ(RunCli("ATmega328P", {"program", "programmed.hex"}).Status, 0);
    const std::string cliFile = ReadText(State());

    ChooseDevice("ATtiny13");
    ApplyWindowArguments(ParseWindowArguments({"--sim-state", State().string()}), *Form);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Form->ComPortText(), "Simulator");

    // The chip on the line is the file's, whatever device is selected: a wrong one fails.
    for (const char* wrong : {"ATtiny13", "ATtiny85"}) {
        ChooseDevice(wrong);
        Form->ReadBtn->click();
        // The chip's bytes are named with the device that has them.
        EXPECT_EQ(Take(), Messages{"Signature Error: the chip's signature is 1E 95 0F (ATmega328P)\n"
                                   "Tool > Detect Device finds the device of the chip"})
            << wrong;
    }
    Form->mnDetect->trigger();
    EXPECT_EQ(Take(), Messages{"Device detected: ATmega328P (1E 95 0F)"});
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega328P");
    Form->ReadBtn->click();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(CodeBuffer, programmed);
    // Reading and detecting wrote nothing to the chip: the file is as pelorix-cli left it.
    EXPECT_EQ(ReadText(State()), cliFile);

    // What the window writes is in the file as soon as each command ends.
    const std::vector<std::uint8_t> changed = PatternImage(32768, 200, 90);
    CodeBuffer = changed;
    Form->ProgBtn->click();
    EXPECT_EQ(Take(), Messages{"Program End (fuses left as they were)"});
    std::optional<SimState> state = StateInFile();
    ASSERT_TRUE(state);
    ASSERT_FALSE(state->Flash.empty());
    EXPECT_EQ(state->Flash[0].Bytes[0], changed[0]);
    Config->edLFuse->setText("E2");
    Config->LFWriteBtn->click();
    EXPECT_TRUE(Take().empty());
    state = StateInFile();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Fuses[0], 0xE2);

    // The window lets go of the file at exit; pelorix-cli then finds the chip as the window left it.
    StopWindow();
    Cli.WriteHex("changed.hex", changed);
    const CliResult verify = RunCli("ATmega328P", {"verify", "changed.hex"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
    const CliResult fuses = RunCli("ATmega328P", {"fuse", "read"});
    EXPECT_TRUE(fuses.Out.starts_with("low=E2 high=D9 ext=FF")) << fuses.Out;
}

TEST_F(SimStateWindowTest, AMissingFileStartsFromTheDeviceUsedFirstAndIsWrittenAfterEachCommand) {
    ChooseDevice("ATtiny13");
    ASSERT_TRUE(Form->HoldSimState(State()));
    EXPECT_FALSE(fs::exists(State()));  // no chip was used yet

    Form->ReadBtn->click();
    EXPECT_TRUE(Take().empty());
    std::optional<SimState> state = StateInFile();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->ChipName, "ATtiny13");

    // That chip stays on the line when another device is selected (the Read, kept in no file, is
    // given up for it).
    Recorder.Answer = true;
    ChooseDevice("ATmega328P");
    Recorder.Answer = false;
    EXPECT_EQ(Recorder.Questions.size(), 1u);
    Form->ReadBtn->click();
    EXPECT_EQ(Take(), Messages{"Signature Error: the chip's signature is 1E 90 07 (ATtiny13, ATtiny13A)\n"
                               "Tool > Detect Device finds the device of the chip"});

    // A file that cannot be written is said after the command's own message, and written at
    // the next command.
    fs::remove(State());
    fs::create_directory(State());
    ChooseDevice("ATtiny13");
    Form->DevEraseBtn->click();
    EXPECT_EQ(Take(), (Messages{"Device Erased", State().string() + ": the simulator state cannot be written"}));
    fs::remove(State());
    Form->BlankCheckBtn->click();
    EXPECT_EQ(Take(), Messages{"Blank check OK!"});
    EXPECT_TRUE(StateInFile());
}

// The state file is for one run: the port saved at exit stays the user's, unless the user
// picked one meanwhile.
TEST_F(SimStateWindowTest, ThePortSavedAtExitIsTheUsersNotTheStateFiles) {
    for (const bool userPicks : {false, true}) {
        SCOPED_TRACE(userPicks ? "the user picks COM1" : "the user picks none");
        StopWindow();
        WriteFile("pelorix.ini", "[MainSetting]\nPort=COM3\n");
        StartWindow(true);
        ASSERT_TRUE(Form->HoldSimState(State()));
        EXPECT_EQ(Form->ComPortText(), "Simulator");
        if (userPicks) {
            const int com1 = Form->ComPort->findText("COM1");
            Form->ComPort->setCurrentIndex(com1);
            emit Form->ComPort->activated(com1);
        }
        StopWindow();
        EXPECT_NE(ReadFile("pelorix.ini").find(userPicks ? "Port=COM1" : "Port=COM3"), std::string::npos)
            << ReadFile("pelorix.ini");
        StartWindow(true);
    }
}

TEST_F(SimStateWindowTest, AFileThatCannotBeUsedIsSaidAndTheSimulatorStaysAsWithoutAFile) {
    fs::create_directory(Dir / "folder.state");
    fs::create_symlink("loop-b.state", Dir / "loop-a.state");
    fs::create_symlink("loop-a.state", Dir / "loop-b.state");
    WriteFile("notes.state", "not a chip\n");
    WriteFile("held.state", "Pelorix simulated chip 1\nchip ATmega328P\nfuses FF FF FF\nlock FF\nend\n");
    const FileLock otherProgram(Dir / "held.state");
    ASSERT_TRUE(otherProgram.Held());

    struct Case {
        std::string File;
        std::string Reason;
    };
    const Case cases[] = {
        {"folder.state", "this is a folder, not a file"},
        {"loop-a.state", "the file cannot be read: Too many levels of symbolic links"},
        {"notes.state", "not a simulator state file"},
        {"held.state", "another program is using this state file"},
    };
    const std::string portBefore = Form->ComPortText();
    for (const Case& c : cases) {
        EXPECT_FALSE(Form->HoldSimState(Dir / c.File));
        EXPECT_EQ(Take(), Messages{(Dir / c.File).string() + ": " + c.Reason + NotUsed});
        EXPECT_EQ(Form->ComPortText(), portBefore) << c.File;
    }
    EXPECT_EQ(ReadFile("notes.state"), "not a chip\n");
    // A refused file is not held: another program may take it.
    EXPECT_TRUE(FileLock(Dir / "notes.state", LockWait::Refuse).Held());

    // The plain Simulator: the chip of the selected device, nothing written anywhere.
    UseSimulatorPort();
    for (const char* device : {"ATtiny13", "ATmega328P"}) {
        ChooseDevice(device);
        Form->ReadBtn->click();
        EXPECT_TRUE(Take().empty()) << device;
    }
    EXPECT_EQ(ReadFile("notes.state"), "not a chip\n");
    EXPECT_TRUE(fs::is_directory(Dir / "folder.state"));
}

TEST_F(SimStateWindowTest, ArgumentsThatAreNotKnownAreSaidAndIgnored) {
    ApplyWindowArguments(ParseWindowArguments({"--verbose", "--sim-state=" + State().string(), "-blink.hex"}), *Form);
    EXPECT_EQ(Take(), (Messages{"--verbose: unknown argument, ignored", "-blink.hex: unknown argument, ignored"}));
    // The state file given among them is held.
    EXPECT_EQ(Form->ComPortText(), "Simulator");
    EXPECT_EQ(FileLock(State(), LockWait::Refuse).Error(), EWOULDBLOCK);
}

// Without arguments the window is as it always was: the Simulator's chip follows the device.
TEST_F(SimStateWindowTest, NoArgumentsLeaveTheWindowAsItWas) {
    const std::string portBefore = Form->ComPortText();
    ApplyWindowArguments(ParseWindowArguments({}), *Form);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Form->ComPortText(), portBefore);
    UseSimulatorPort();
    for (const char* device : {"ATtiny13", "ATmega328P"}) {
        ChooseDevice(device);
        Form->ReadBtn->click();
        EXPECT_TRUE(Take().empty()) << device;
    }
}

TEST(WindowArgumentsTest, TheStateFileAndWhatIsIgnored) {
    struct Case {
        std::vector<std::string> Arguments;
        std::optional<fs::path> File;
        std::vector<std::string> Ignored;  // "argument: reason"
        std::optional<std::string> Image = std::nullopt;
    };
    const std::string noFile = std::string("--sim-state: ") + NoFileNameMessage;
    const Case cases[] = {
        {{}, std::nullopt, {}},
        {{"--sim-state", "a.state"}, "a.state", {}},
        {{"--sim-state=b c.state"}, "b c.state", {}},
        {{"--sim-state", "a.state", "--sim-state=b.state"}, "b.state", {}},
        {{"--sim-state"}, std::nullopt, {noFile}},
        {{"--sim-state="}, std::nullopt, {noFile}},
        // A name that is no option is an image file to open; one only.
        {{"-sim-state", "a.state"}, std::nullopt, {"-sim-state: unknown argument, ignored"}, "a.state"},
        {{"blink.hex", "--sim-state", "c.state"}, "c.state", {}, "blink.hex"},
        {{"blink.hex", "blink.eep"}, std::nullopt, {std::string("blink.eep: ") + SecondImageMessage}, "blink.hex"},
    };
    for (const Case& c : cases) {
        const WindowArguments parsed = ParseWindowArguments(c.Arguments);
        EXPECT_EQ(parsed.SimStateFile, c.File);
        EXPECT_EQ(parsed.ImageFile, c.Image);
        std::vector<std::string> ignored;
        for (const ArgumentProblem& problem : parsed.Problems) ignored.push_back(problem.Argument + ": " + problem.Reason);
        EXPECT_EQ(ignored, c.Ignored);
    }
}

// True when the process pid holds the lock taken on lockFile.
bool HeldByProcess(const fs::path& lockFile, pid_t pid) {
    struct stat status {};
    if (stat(lockFile.c_str(), &status) != 0) return false;
    // Read without taking the lock: a lock taken here could make the program refuse the file.
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, owner;
        words >> number >> kind >> mode >> access >> owner;
        if (kind == "FLOCK" && owner == std::to_string(pid) && line.find(inode) != std::string::npos) return true;
    }
    return false;
}

// The built program as a user starts it, with one of Qt's own arguments before ours: Qt takes
// -platform, and the window holds the state file (a message box about an unknown argument would
// come first and keep it from doing so).
TEST(WindowProgramTest, QtsOwnArgumentsStayQtsAndTheStateFileIsHeld) {
    ScratchDirectory scratch;
    for (const char* file : {"Device.ini", "FuseBits.ini"})
        fs::copy_file(fs::path(PELORIX_SOURCE_DIR) / "resources" / file, scratch.File(file));
    fs::copy_file(fs::path(PELORIX_BIN_DIR) / "pelorix", scratch.File("pelorix"));
    const std::string program = scratch.File("pelorix").string();
    const std::string state = scratch.File("chip.state").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-platform"),
                            const_cast<char*>("offscreen"), const_cast<char*>("--sim-state"),
                            const_cast<char*>(state.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    bool held = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!held && std::chrono::steady_clock::now() < giveUp) {
        held = HeldByProcess(state + ".lock", pid);
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(held) << "the window did not take the state file's lock";
}

}  // namespace
