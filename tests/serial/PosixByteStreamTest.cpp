// The tty byte stream through a fake kernel: how it opens, the settings it makes and checks,
// rates the driver sets, rounds or keeps, what it refuses, reads against their deadlines, and
// an adapter unplugged on the way.
#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "serial/ByteStreamFactory.h"
#include "serial/PosixByteStream.h"
#include "tests/support/FakeTty.h"

namespace {

constexpr const char* Path = "/dev/ttyACM0";

class PosixByteStreamTest : public ::testing::Test {
protected:
    VirtualClock Clock;
    FakeTty Kernel{Clock};
    FakeTtyPort& Port = Kernel.Port(Path);
    PosixByteStream Stream{Kernel, Clock};

    // Bytes that come in at offsets from now, in microseconds.
    void ArriveIn(std::int64_t micros, std::vector<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) Port.Incoming.push_back({Clock.NowMicroseconds() + micros, b});
    }
};

struct Frame {
    ByteStreamSettings Settings;
    std::uint32_t Flags;  // the frame's control flags as the port must hold them
};

TEST_F(PosixByteStreamTest, OpensExclusivelyRawWithTheFrameAskedFor) {
    const Frame frames[] = {
        {{19200, StreamParity::None, 1}, CS8},
        {{115200, StreamParity::Even, 2}, CS8 | PARENB | CSTOPB},
        {{9600, StreamParity::Odd, 1}, CS8 | PARENB | PARODD},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.Settings.Baud);
        Kernel.Calls.clear();
        Port.Settings = FakeTty::CookedSettings();
        ASSERT_TRUE(Stream.Open("ttyACM0", frame.Settings));
        EXPECT_EQ(Kernel.Names(), (std::vector<std::string>{"open", "flock", "ioctl", "getsettings", "setsettings",
                                                            "getsettings"}));
        EXPECT_EQ(Kernel.Calls[0].Request, static_cast<unsigned long>(O_RDWR | O_NOCTTY | O_NONBLOCK));
        EXPECT_EQ(Kernel.Calls[1].Request, static_cast<unsigned long>(LOCK_EX | LOCK_NB));
        EXPECT_EQ(Kernel.Calls[2].Request, static_cast<unsigned long>(TIOCEXCL));

        const TtySettings& t = Port.Settings;
        EXPECT_EQ(t.ControlFlags & (CSIZE | PARENB | PARODD | CSTOPB | CMSPAR), frame.Flags);
        EXPECT_EQ(t.ControlFlags & (CREAD | CLOCAL), static_cast<std::uint32_t>(CREAD | CLOCAL));
        EXPECT_EQ(t.ControlFlags & CRTSCTS, 0u) << "no hardware flow control";
        EXPECT_EQ(t.InputFlags & (IXON | IXOFF | ICRNL | INPCK | ISTRIP), 0u);
        EXPECT_EQ(t.OutputFlags & OPOST, 0u);
        EXPECT_EQ(t.LocalFlags & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.ControlChars[VMIN], 0);
        EXPECT_EQ(t.ControlChars[VTIME], 0);
        EXPECT_EQ(t.ControlFlags & HUPCL, static_cast<std::uint32_t>(HUPCL)) << "the port's hang-up on close is kept";
        EXPECT_EQ(t.OutputRate, static_cast<std::uint32_t>(frame.Settings.Baud));
        EXPECT_EQ(Stream.ActualBaud(), frame.Settings.Baud);

        Kernel.Calls.clear();
        Stream.Close();
        EXPECT_EQ(Kernel.Names(), (std::vector<std::string>{"ioctl", "close"}));
        EXPECT_EQ(Kernel.Calls[0].Request, static_cast<unsigned long>(TIOCNXCL));
        EXPECT_EQ(Kernel.OpenCount(), 0);
    }
}

// Rates that have no fixed code are set as numbers, and what the driver did is read back.
TEST_F(PosixByteStreamTest, AnyRateTheDriverMakesIsSetAndChecked) {
    // An FT232R-like divisor: 3 MHz over a multiple of 1/8.
    Port.Driver = [](std::uint32_t asked, std::uint32_t) -> std::optional<std::uint32_t> {
        const std::uint32_t eighths = (3'000'000u * 8u + asked / 2) / asked;
        return 3'000'000u * 8u / eighths;
    };
    for (int baud : {345600, 460800, 500000, 921600, 19200, 250000}) {
        SCOPED_TRACE(baud);
        ASSERT_TRUE(Stream.Open(Path, {baud, StreamParity::None, 1}));
        const std::int64_t off = Stream.ActualBaud() - baud;
        EXPECT_LE(std::abs(off), baud / 100) << "rounded to the divisor, within a frame's tolerance";
        EXPECT_EQ(static_cast<std::uint32_t>(Stream.ActualBaud()), Port.Settings.OutputRate);
        Stream.Close();
    }
}

TEST_F(PosixByteStreamTest, ARateOrFrameTheDriverDoesNotMakeIsRefusedAndThePortClosed) {
    struct Case {
        const char* What;
        std::function<std::optional<std::uint32_t>(std::uint32_t, std::uint32_t)> Driver;
        ByteStreamSettings Settings;
        bool TwoStopBits = true;
    };
    const Case cases[] = {
        {"keeps the old rate", [](std::uint32_t, std::uint32_t current) { return current; },
         {345600, StreamParity::None, 1}},
        {"rounds 5 % away", [](std::uint32_t asked, std::uint32_t) { return asked * 105 / 100; },
         {921600, StreamParity::None, 1}},
        {"refuses the rate", [](std::uint32_t, std::uint32_t) { return std::optional<std::uint32_t>{}; },
         {500000, StreamParity::None, 1}},
        {"drops the second stop bit", nullptr, {115200, StreamParity::Even, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Port.Settings = FakeTty::CookedSettings();
        Port.Driver = c.Driver;
        Port.TakesTwoStopBits = c.TwoStopBits;
        EXPECT_FALSE(Stream.Open(Path, c.Settings));
        EXPECT_EQ(Stream.LastOpenFailure(), PortOpenFailure::SettingsRefused);
        EXPECT_FALSE(Stream.IsOpen());
        EXPECT_EQ(Kernel.OpenCount(), 0);
        EXPECT_EQ(Port.ExclusiveFd, -1) << "exclusive mode given back";
    }
}

TEST_F(PosixByteStreamTest, RefusedOpensSayWhyAsTheLineDoes) {
    struct Case {
        const char* What;
        std::string Name;
        void (*Arrange)(FakeTty&);
        PortOpenFailure Expected;
    };
    const Case cases[] = {
        {"empty name", "", [](FakeTty&) {}, PortOpenFailure::NoSuchPort},
        {"path over 127 characters", std::string(130, 'x'), [](FakeTty&) {}, PortOpenFailure::NoSuchPort},
        {"no such port", "ttyACM7", [](FakeTty&) {}, PortOpenFailure::NoSuchPort},
        {"no permission", Path, [](FakeTty& k) { k.Port(Path).Permitted = false; }, PortOpenFailure::PermissionDenied},
        {"held exclusively", Path, [](FakeTty& k) { k.Port(Path).ExclusiveFd = 99; }, PortOpenFailure::InUse},
        {"locked by another program", Path, [](FakeTty& k) { k.Port(Path).LockFd = 99; }, PortOpenFailure::InUse},
        {"not a terminal", Path, [](FakeTty& k) { k.Port(Path).IsTerminal = false; }, PortOpenFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FakeTty kernel(Clock);
        kernel.Port(Path);
        c.Arrange(kernel);
        PosixByteStream stream(kernel, Clock);
        EXPECT_FALSE(stream.Open(c.Name, {19200, StreamParity::None, 1}));
        EXPECT_EQ(stream.LastOpenFailure(), c.Expected);
        EXPECT_EQ(kernel.OpenCount(), 0);
    }
}

TEST_F(PosixByteStreamTest, ASecondStreamOnAnOpenPortIsRefused) {
    ASSERT_TRUE(Stream.Open(Path, {19200, StreamParity::None, 1}));
    PosixByteStream second(Kernel, Clock);
    EXPECT_FALSE(second.Open(Path, {19200, StreamParity::None, 1}));
    EXPECT_EQ(second.LastOpenFailure(), PortOpenFailure::InUse);
    Stream.Close();
    EXPECT_TRUE(second.Open(Path, {19200, StreamParity::None, 1})) << "free again once closed";
}

TEST_F(PosixByteStreamTest, ReadsReturnWhenAllHaveComeOrAtTheirDeadline) {
    ASSERT_TRUE(Stream.Open(Path, {19200, StreamParity::None, 1}));
    ArriveIn(1'000, {0x14});
    ArriveIn(3'500, {0x10, 0x20});
    std::uint8_t in[4] = {};
    const std::int64_t start = Clock.NowMicroseconds();
    EXPECT_EQ(Stream.Read(in, 3, 100), 3);
    EXPECT_EQ(Clock.NowMicroseconds() - start, 3'500) << "back as the last byte came";
    EXPECT_EQ(in[0], 0x14);
    EXPECT_EQ(in[2], 0x20);

    ArriveIn(20'000, {0x55});
    ArriveIn(200'000, {0x66});
    const std::int64_t second = Clock.NowMicroseconds();
    EXPECT_EQ(Stream.Read(in, 2, 50), 1) << "what came within 50 ms";
    EXPECT_EQ(Clock.NowMicroseconds() - second, 50'000);
    EXPECT_EQ(in[0], 0x55);

    // A byte that has come is dropped by DiscardInput; one still on its way is not.
    Clock.Advance(200'000);
    ArriveIn(10'000, {0x77});
    EXPECT_TRUE(Stream.DiscardInput());
    EXPECT_EQ(Stream.Read(in, 1, 0), 0);
    EXPECT_EQ(Stream.Read(in, 1, 20), 1);
    EXPECT_EQ(in[0], 0x77);
}

TEST_F(PosixByteStreamTest, WritesAllEvenWhenTheDriverTakesThemInPieces) {
    ASSERT_TRUE(Stream.Open(Path, {19200, StreamParity::None, 1}));
    Port.WriteChunk = 5;
    std::vector<std::uint8_t> data(23);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(Stream.Write(data.data(), static_cast<int>(data.size())));
    EXPECT_EQ(Port.Written, data);
}

TEST_F(PosixByteStreamTest, BreaksAndModemLines) {
    ASSERT_TRUE(Stream.Open(Path, {115200, StreamParity::Even, 2}));
    Kernel.Calls.clear();
    const std::int64_t start = Clock.NowMicroseconds();
    EXPECT_TRUE(Stream.SendBreak(24'600));
    ASSERT_EQ(Kernel.Names(), (std::vector<std::string>{"drain", "ioctl", "ioctl"}));
    EXPECT_EQ(Kernel.Calls[1].Request, static_cast<unsigned long>(TIOCSBRK));
    EXPECT_EQ(Kernel.Calls[2].Request, static_cast<unsigned long>(TIOCCBRK));
    EXPECT_EQ(Kernel.Calls[2].At - Kernel.Calls[1].At, 25'000) << "held on the session's clock, rounded up";
    EXPECT_EQ(Kernel.Calls[1].At, start);

    Kernel.Calls.clear();
    EXPECT_TRUE(Stream.SendBreak(300'000));
    ASSERT_EQ(Kernel.Names(), (std::vector<std::string>{"drain", "sendbreak"}));
    EXPECT_EQ(Kernel.Calls[1].Arg, 3) << "whole tenths of a second, timed by the kernel";

    Port.ModemBits = 0;
    EXPECT_TRUE(Stream.SetDtr(true));
    EXPECT_TRUE(Stream.SetRts(true));
    EXPECT_EQ(Port.ModemBits, TIOCM_DTR | TIOCM_RTS);
    EXPECT_TRUE(Stream.SetDtr(false));
    EXPECT_EQ(Port.ModemBits, TIOCM_RTS);
}

TEST_F(PosixByteStreamTest, ReconfigureDrainsThenSetsTheNewRate) {
    ASSERT_TRUE(Stream.Open(Path, {115200, StreamParity::Even, 2}));
    Kernel.Calls.clear();
    EXPECT_TRUE(Stream.Reconfigure({460800, StreamParity::Even, 2}));
    EXPECT_EQ(Kernel.Names(), (std::vector<std::string>{"drain", "getsettings", "setsettings", "getsettings"}));
    EXPECT_EQ(Port.Settings.OutputRate, 460800u);
    Port.Driver = [](std::uint32_t, std::uint32_t current) { return current; };
    EXPECT_FALSE(Stream.Reconfigure({921600, StreamParity::Even, 2}));
    EXPECT_EQ(Stream.LastOpenFailure(), PortOpenFailure::SettingsRefused);
}

TEST_F(PosixByteStreamTest, AnUnpluggedAdapterFailsTheStreamUntilItIsOpenedAgain) {
    using Step = std::function<bool(PosixByteStream&)>;
    std::uint8_t in[2] = {};
    const std::pair<const char*, Step> steps[] = {
        {"read", [&](PosixByteStream& s) { return s.Read(in, 2, 100) >= 0; }},
        {"write", [](PosixByteStream& s) { const std::uint8_t b = 0x30; return s.Write(&b, 1); }},
        {"drain", [](PosixByteStream& s) { return s.Drain(); }},
        {"DTR", [](PosixByteStream& s) { return s.SetDtr(true); }},
        {"break", [](PosixByteStream& s) { return s.SendBreak(1000); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        Port.Unplugged = false;
        ASSERT_TRUE(Stream.Open(Path, {19200, StreamParity::None, 1}));
        EXPECT_FALSE(Stream.Failed());
        Port.Unplugged = true;
        EXPECT_FALSE(step(Stream));
        EXPECT_TRUE(Stream.Failed());
        // Nothing more is asked of the system but the close.
        const std::size_t calls = Kernel.Calls.size();
        const std::uint8_t b = 0;
        EXPECT_FALSE(Stream.Write(&b, 1));
        EXPECT_EQ(Stream.Read(in, 1, 10), -1);
        EXPECT_FALSE(Stream.SetRts(true));
        EXPECT_EQ(Kernel.Calls.size(), calls);
        Stream.Close();
        EXPECT_EQ(Kernel.OpenCount(), 0);
    }
    Port.Unplugged = false;
    ASSERT_TRUE(Stream.Open(Path, {19200, StreamParity::None, 1}));
    EXPECT_FALSE(Stream.Failed());
}

TEST(PosixByteStreamFactory, MakesOneStreamPerCallOnTheCallsGiven) {
    VirtualClock clock;
    FakeTty kernel(clock);
    kernel.Port(Path);
    const ByteStreamFactory make = PosixByteStreams(kernel);
    std::unique_ptr<ByteStream> first = make(clock);
    std::unique_ptr<ByteStream> second = make(clock);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->Open(Path, {19200, StreamParity::None, 1}));
    EXPECT_EQ(kernel.Calls.front().Name, "open") << "the fake's calls, never the system's";
}

}  // namespace
