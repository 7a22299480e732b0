// For the in-process runs of pelorix-cli: every tty and USB device the program could reach for is
// refused, for the whole test program, so that no test ever opens a real one. A test that puts a
// fake of its own in place (a fake USB bus, a fake tty) puts these back when it ends; at the end
// none of them may have been reached.
#include <gtest/gtest.h>

#include "line/PosixSyscalls.h"
#include "serial/SerialSyscalls.h"
#include "tests/support/RefusingSerialSyscalls.h"
#include "tests/support/RefusingTtySyscalls.h"
#include "tests/support/RefusingUsbCalls.h"
#include "usb/UsbCalls.h"

namespace {

class NoRealPorts final : public ::testing::Environment {
public:
    void SetUp() override {
        SetActivePosixSyscalls(&LineTtys);
        SetActiveSerialSyscalls(&StreamTtys);
        SetUsbCallsFactory(Usb.Factory());
    }
    void TearDown() override {
        SetUsbCallsFactory({});
        SetActiveSerialSyscalls(nullptr);
        SetActivePosixSyscalls(nullptr);
        EXPECT_EQ(LineTtys.Opens, 0) << "a test reached for a tty";
        EXPECT_EQ(StreamTtys.Opens, 0) << "a test reached for a tty";
        EXPECT_EQ(*Usb.Made, 0) << "a test reached for USB";
    }

private:
    RefusingTtySyscalls LineTtys;
    RefusingSerialSyscalls StreamTtys;
    RefusingUsbFactory Usb;
};

[[maybe_unused]] ::testing::Environment* const Installed = ::testing::AddGlobalTestEnvironment(new NoRealPorts);

}  // namespace
