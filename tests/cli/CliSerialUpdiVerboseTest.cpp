// --verbose on a SerialUPDI adapter, run in-process: what the chip said of itself (its UPDI
// revision and System Information Block) and the rate, and an FTDI adapter's latency timer read
// from sysfs, with the way to lower it where it is high. The sysfs tree is a scratch one, and the
// tty calls refuse every open: this test's own, counted here, in place of the test program's.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliMain.h"
#include "platform/ExecutablePath.h"
#include "serial/SerialSyscalls.h"
#include "tests/support/RefusingSerialSyscalls.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliSerialUpdiVerbose : public ::testing::Test {
protected:
    void SetUp() override {
        Installed = &ActiveSerialSyscalls();
        SetActiveSerialSyscalls(&Ttys);
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        for (const char* file : {"Device.ini", "DeviceUpdi.ini"})
            std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / file,
                                       Scratch.File(file));
    }
    void TearDown() override {
        OverrideExecutablePath({});
        SetActiveSerialSyscalls(Installed);
    }

    void SetLatencyTimer(const std::string& tty, const std::string& milliseconds) {
        const std::filesystem::path device = Scratch.Path() / "sys" / "bus" / "usb-serial" / "devices" / tty;
        std::filesystem::create_directories(device);
        WriteText(device / "latency_timer", milliseconds + "\n");
    }

    int Run(const std::string& port, const std::string& command) {
        Out.str("");
        Err.str("");
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        environment.SysfsRoot = Scratch.Path() / "sys";
        return RunCli({"-c", "serialupdi", "-P", port, "-d", "ATtiny1614", "--verbose", command}, environment);
    }

    SerialSyscalls* Installed = nullptr;
    RefusingSerialSyscalls Ttys;
    ScratchDirectory Scratch;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(CliSerialUpdiVerbose, TellsTheSystemInformationBlockAndTheRate) {
    EXPECT_EQ(Run("SerialUPDI (simulated)", "signature"), 0) << Err.str();
    EXPECT_EQ(Out.str(), "Signature OK\n");
    EXPECT_EQ(Err.str(), "pelorix-cli: UPDI revision 1, System Information Block \"tinyAVR P:0D:0-3\"; 115200 baud on "
                         "the default 4 MHz UPDI clock\n");
}

TEST_F(CliSerialUpdiVerbose, AdvisesOnAHighLatencyTimer) {
    SetLatencyTimer("ttyUSB9", "16");
    // The port is refused (no tty is opened in a test); the adapter's timer is read all the same.
    EXPECT_EQ(Run("/dev/ttyUSB9", "signature"), 2);
    EXPECT_GT(Ttys.Opens, 0) << "the open went to the refusing calls";
    EXPECT_NE(Err.str().find("pelorix-cli: The adapter's latency timer is 16 ms: every answer of the chip waits that "
                             "long. Lower it to 1 ms with the udev rule Pelorix installs "
                             "(61-pelorix-ftdi-latency.rules; unplug and replug the adapter), or now with: echo 1 | "
                             "sudo tee /sys/bus/usb-serial/devices/ttyUSB9/latency_timer\n"),
              std::string::npos)
        << Err.str();

    SetLatencyTimer("ttyUSB9", "1");
    Run("/dev/ttyUSB9", "signature");
    EXPECT_EQ(Err.str().find("latency timer"), std::string::npos) << Err.str();
}

}  // namespace
