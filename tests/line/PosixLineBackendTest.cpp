// The tty backend, through a fake system-call layer (and once on a pseudo-terminal): how it
// opens, what it configures, and that each line operation is exactly one ioctl.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line/PosixLineBackend.h"

namespace {

struct Call {
    std::string Name;
    unsigned long Request = 0;  // ioctl request, flock operation, open flags, tcflush queue
    int Arg = 0;                // the int an ioctl passes in
};

class FakeSyscalls final : public PosixSyscalls {
public:
    std::vector<Call> Calls;
    std::string OpenedPath;
    termios Initial{};
    termios Applied{};
    int ModemStatus = 0;
    bool FailOpen = false, FailFlock = false, FailGetAttr = false, FailIoctl = false;
    int FailErrno = EIO;  // what a failing call leaves in errno

    int Open(const char* path, int flags) override {
        OpenedPath = path;
        Calls.push_back({"open", static_cast<unsigned long>(flags)});
        return FailOpen ? Fail() : 42;
    }
    int Close(int) override {
        Calls.push_back({"close"});
        return 0;
    }
    int Ioctl(int, unsigned long request, int* arg) override {
        Calls.push_back({"ioctl", request, arg != nullptr ? *arg : 0});
        if (FailIoctl) return Fail();
        if (request == TIOCMGET && arg != nullptr) *arg = ModemStatus;
        return 0;
    }
    int Flock(int, int operation) override {
        Calls.push_back({"flock", static_cast<unsigned long>(operation)});
        return FailFlock ? Fail() : 0;
    }
    int TcGetAttr(int, termios* t) override {
        Calls.push_back({"tcgetattr"});
        if (FailGetAttr) return Fail();
        *t = Initial;
        return 0;
    }
    int TcSetAttr(int, int, const termios* t) override {
        Calls.push_back({"tcsetattr"});
        Applied = *t;
        return 0;
    }
    int TcFlush(int, int queue) override {
        Calls.push_back({"tcflush", static_cast<unsigned long>(queue)});
        return 0;
    }

    int Fail() const {
        errno = FailErrno;
        return -1;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& c : Calls) names.push_back(c.Name);
        return names;
    }
};

TEST(PosixLineBackendTest, PortNamesBecomeDevicePaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"ttyS0", "/dev/ttyS0"},
        {"ttyUSB12", "/dev/ttyUSB12"},
        {"pts/3", "/dev/pts/3"},
        {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(PosixLineBackend::DevicePath(name), path);
}

TEST(PosixLineBackendTest, OpensExclusivelyAndConfiguresOnly9600_8N1Raw) {
    FakeSyscalls sys;
    sys.Initial.c_cflag = CRTSCTS | PARENB | PARODD | CSTOPB | CS7 | HUPCL;
    sys.Initial.c_iflag = IXON | IXOFF | ICRNL;
    sys.Initial.c_lflag = ICANON | ECHO | ISIG;
    sys.Initial.c_oflag = OPOST;
    sys.Initial.c_cc[VMIN] = 1;
    sys.Initial.c_cc[VTIME] = 5;
    cfsetispeed(&sys.Initial, B115200);
    cfsetospeed(&sys.Initial, B115200);
    PosixLineBackend line(sys);

    ASSERT_TRUE(line.Open("ttyUSB0"));
    EXPECT_EQ(sys.OpenedPath, "/dev/ttyUSB0");
    EXPECT_EQ(sys.Names(), (std::vector<std::string>{"open", "flock", "ioctl", "tcgetattr", "tcsetattr"}));
    EXPECT_EQ(sys.Calls[0].Request, static_cast<unsigned long>(O_RDWR | O_NOCTTY | O_NONBLOCK));
    EXPECT_EQ(sys.Calls[1].Request, static_cast<unsigned long>(LOCK_EX | LOCK_NB));
    EXPECT_EQ(sys.Calls[2].Request, static_cast<unsigned long>(TIOCEXCL));

    const termios& t = sys.Applied;
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // Flow control and modem control stay as the port had them.
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), static_cast<tcflag_t>(CRTSCTS | HUPCL));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));

    sys.Calls.clear();
    line.Close();
    EXPECT_EQ(sys.Names(), (std::vector<std::string>{"ioctl", "close"}));
    EXPECT_EQ(sys.Calls[0].Request, static_cast<unsigned long>(TIOCNXCL));
}

TEST(PosixLineBackendTest, RefusedOpensLeaveNothingOpen) {
    struct Case {
        const char* What;
        std::string Name;
        void (*Arrange)(FakeSyscalls&);
        std::vector<std::string> Expected;
    };
    const std::string longest(127 - 5, 'x');  // "/dev/" + 122 characters = 127
    const Case cases[] = {
        {"empty name", "", [](FakeSyscalls&) {}, {}},
        {"path over 127 characters", longest + "y", [](FakeSyscalls&) {}, {}},
        {"no such port", "ttyS9", [](FakeSyscalls& s) { s.FailOpen = true; }, {"open"}},
        // Held by another program: its exclusive mode is left alone.
        {"port held", "ttyS0", [](FakeSyscalls& s) { s.FailFlock = true; }, {"open", "flock", "close"}},
        {"not a terminal", "null", [](FakeSyscalls& s) { s.FailGetAttr = true; },
         {"open", "flock", "ioctl", "tcgetattr", "ioctl", "close"}},
    };
    for (const auto& c : cases) {
        FakeSyscalls sys;
        c.Arrange(sys);
        PosixLineBackend line(sys);
        EXPECT_FALSE(line.Open(c.Name)) << c.What;
        EXPECT_FALSE(line.IsOpen()) << c.What;
        EXPECT_EQ(sys.Names(), c.Expected) << c.What;
    }
    FakeSyscalls sys;
    PosixLineBackend line(sys);
    EXPECT_TRUE(line.Open(longest)) << "a path of exactly 127 characters opens";
}

// Why a port did not open, for the message: read from errno of the call that refused.
TEST(PosixLineBackendTest, RefusedOpenSaysWhy) {
    struct Case {
        const char* What;
        std::string Name;
        void (*Arrange)(FakeSyscalls&);
        int Errno;
        PortOpenFailure Expected;
    };
    const auto failOpen = [](FakeSyscalls& s) { s.FailOpen = true; };
    const Case cases[] = {
        {"empty name", "", [](FakeSyscalls&) {}, 0, PortOpenFailure::NoSuchPort},
        {"missing device", "ttyUSB3", failOpen, ENOENT, PortOpenFailure::NoSuchPort},
        {"driver without the device", "ttyS4", failOpen, ENODEV, PortOpenFailure::NoSuchPort},
        {"legacy port without hardware", "ttyS5", failOpen, ENXIO, PortOpenFailure::NoSuchPort},
        {"not in the dialout group", "ttyS0", failOpen, EACCES, PortOpenFailure::PermissionDenied},
        {"not permitted", "ttyS0", failOpen, EPERM, PortOpenFailure::PermissionDenied},
        {"held exclusively by another program", "ttyS0", failOpen, EBUSY, PortOpenFailure::InUse},
        {"locked by another program", "ttyS0", [](FakeSyscalls& s) { s.FailFlock = true; }, EWOULDBLOCK,
         PortOpenFailure::InUse},
        {"exclusive mode refused", "ttyS0", [](FakeSyscalls& s) { s.FailIoctl = true; }, EBUSY,
         PortOpenFailure::InUse},
        {"not a terminal", "null", [](FakeSyscalls& s) { s.FailGetAttr = true; }, ENOTTY, PortOpenFailure::Other},
        {"anything else", "ttyS0", failOpen, EIO, PortOpenFailure::Other},
    };
    for (const auto& c : cases) {
        FakeSyscalls sys;
        c.Arrange(sys);
        sys.FailErrno = c.Errno;
        PosixLineBackend line(sys);
        EXPECT_FALSE(line.Open(c.Name)) << c.What;
        EXPECT_EQ(line.LastOpenFailure(), c.Expected) << c.What;
        // The next open that succeeds has nothing to explain.
        sys.FailOpen = sys.FailFlock = sys.FailIoctl = sys.FailGetAttr = false;
        EXPECT_TRUE(line.Open("ttyS0")) << c.What;
        EXPECT_EQ(line.LastOpenFailure(), PortOpenFailure::None) << c.What;
    }
}

TEST(PosixLineBackendTest, EachLineOperationIsExactlyOneIoctl) {
    struct Case {
        const char* What;
        bool (*Run)(PosixLineBackend&);
        unsigned long Request;
        int Arg;
    };
    const Case cases[] = {
        {"DTR on", [](PosixLineBackend& l) { return l.SetDtr(true); }, TIOCMBIS, TIOCM_DTR},
        {"DTR off", [](PosixLineBackend& l) { return l.SetDtr(false); }, TIOCMBIC, TIOCM_DTR},
        {"RTS on", [](PosixLineBackend& l) { return l.SetRts(true); }, TIOCMBIS, TIOCM_RTS},
        {"RTS off", [](PosixLineBackend& l) { return l.SetRts(false); }, TIOCMBIC, TIOCM_RTS},
        {"break on", [](PosixLineBackend& l) { return l.SetBreak(true); }, TIOCSBRK, 0},
        {"break off", [](PosixLineBackend& l) { return l.SetBreak(false); }, TIOCCBRK, 0},
        {"CTS", [](PosixLineBackend& l) { bool a; return l.GetCts(a); }, TIOCMGET, 0},
    };
    for (const auto& c : cases) {
        for (bool failing : {false, true}) {
            FakeSyscalls sys;
            PosixLineBackend line(sys);
            ASSERT_TRUE(line.Open("ttyS0"));
            sys.Calls.clear();
            sys.FailIoctl = failing;  // EIO from a pulled adapter
            EXPECT_EQ(c.Run(line), !failing) << c.What;
            ASSERT_EQ(sys.Calls.size(), 1u) << c.What;
            EXPECT_EQ(sys.Calls[0].Name, "ioctl");
            EXPECT_EQ(sys.Calls[0].Request, c.Request) << c.What;
            EXPECT_EQ(sys.Calls[0].Arg, c.Arg) << c.What;
        }
    }
}

TEST(PosixLineBackendTest, CtsAndPurge) {
    FakeSyscalls sys;
    PosixLineBackend line(sys);
    ASSERT_TRUE(line.Open("ttyS0"));
    for (const auto& [status, expected] :
         {std::pair{TIOCM_CTS, true}, std::pair{TIOCM_DSR | TIOCM_CD, false}, std::pair{0, false}}) {
        sys.ModemStatus = status;
        bool asserted = !expected;
        EXPECT_TRUE(line.GetCts(asserted));
        EXPECT_EQ(asserted, expected) << status;
    }
    sys.Calls.clear();
    EXPECT_TRUE(line.Purge());
    ASSERT_EQ(sys.Calls.size(), 1u);
    EXPECT_EQ(sys.Calls[0].Name, "tcflush");
    EXPECT_EQ(sys.Calls[0].Request, static_cast<unsigned long>(TCIOFLUSH));
    line.Close();
    bool asserted = true;
    EXPECT_FALSE(line.SetDtr(true));
    EXPECT_FALSE(line.GetCts(asserted));
    EXPECT_FALSE(line.Purge());
}

// DTR and RTS together: one TIOCMSET of the modem control bits, the port's other outputs kept
// as they were (OUT2 gates the interrupt of many PC serial ports). Those are learned once after
// an open, with one TIOCMGET before the first combined operation.
TEST(PosixLineBackendTest, BothLinesInOneTiocmsetThatKeepsTheOtherOutputs) {
    constexpr int Out2 = 0x4000;  // TIOCM_OUT2 of Linux
    FakeSyscalls sys;
    sys.ModemStatus = Out2 | TIOCM_DTR | TIOCM_CTS;
    PosixLineBackend line(sys);
    ASSERT_TRUE(line.Open("ttyS0"));
    sys.Calls.clear();

    EXPECT_TRUE(line.SetDtrRts(false, true));
    ASSERT_EQ(sys.Names(), (std::vector<std::string>{"ioctl", "ioctl"}));
    EXPECT_EQ(sys.Calls[0].Request, static_cast<unsigned long>(TIOCMGET));
    EXPECT_EQ(sys.Calls[1].Request, static_cast<unsigned long>(TIOCMSET));
    EXPECT_EQ(sys.Calls[1].Arg & (TIOCM_DTR | TIOCM_RTS | Out2), TIOCM_RTS | Out2);

    // From then on exactly one ioctl, also after single-line operations, which it follows.
    struct Step {
        bool (*Run)(PosixLineBackend&);
        int Expected;  // DTR and RTS in the TIOCMSET that follows
    };
    const Step steps[] = {
        {[](PosixLineBackend& l) { return l.SetDtrRts(true, false); }, TIOCM_DTR},
        {[](PosixLineBackend& l) { return l.SetRts(true) && l.SetDtrRts(true, true); }, TIOCM_DTR | TIOCM_RTS},
        {[](PosixLineBackend& l) { return l.SetDtr(false) && l.SetDtrRts(false, true); }, TIOCM_RTS},
    };
    for (const Step& step : steps) {
        sys.Calls.clear();
        EXPECT_TRUE(step.Run(line));
        ASSERT_FALSE(sys.Calls.empty());
        EXPECT_EQ(sys.Calls.back().Request, static_cast<unsigned long>(TIOCMSET));
        EXPECT_EQ(sys.Calls.back().Arg & (TIOCM_DTR | TIOCM_RTS | Out2), step.Expected | Out2);
        EXPECT_EQ(std::count_if(sys.Calls.begin(), sys.Calls.end(),
                                [](const Call& c) { return c.Request == static_cast<unsigned long>(TIOCMSET); }),
                  1);
    }

    sys.FailIoctl = true;  // EIO from a pulled adapter
    EXPECT_FALSE(line.SetDtrRts(true, true));
    // A new open learns the outputs again.
    line.Close();
    sys.FailIoctl = false;
    ASSERT_TRUE(line.Open("ttyS0"));
    sys.Calls.clear();
    EXPECT_TRUE(line.SetDtrRts(false, false));
    EXPECT_EQ(sys.Calls.size(), 2u);
}

// The real system calls, on a pseudo-terminal (never a real port): a held line cannot be
// opened a second time, and is free again once closed.
TEST(PosixLineBackendTest, PseudoTerminalOpensExclusively) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here (/dev/ptmx missing)";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);

    PosixLineBackend first;
    PosixLineBackend second;
    ASSERT_TRUE(first.Open(path));
    EXPECT_TRUE(first.Purge());
    EXPECT_FALSE(second.Open(path));
    EXPECT_EQ(second.LastOpenFailure(), PortOpenFailure::InUse);
    first.Close();
    EXPECT_TRUE(second.Open(path));
    second.Close();
    close(master);
    EXPECT_FALSE(second.Open(path + "-gone"));
    EXPECT_EQ(second.LastOpenFailure(), PortOpenFailure::NoSuchPort);
}

}  // namespace
