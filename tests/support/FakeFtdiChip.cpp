#include "tests/support/FakeFtdiChip.h"

#include <algorithm>

#include "line/FtdiPinRate.h"
#include "line/FtdiTimedRates.h"
#include "platform/Clock.h"

namespace {

constexpr std::uint8_t TxdPin = 0x01;
constexpr std::uint8_t RtsPin = 0x04;
constexpr std::uint8_t CtsPin = 0x08;
constexpr std::uint8_t DtrPin = 0x10;

// ftdi_usb_open_dev resets the chip, sets 9600 baud and reads the latency timer.
constexpr int OpenControlRequests = 3;
// A UART character: start bit, eight data bits, stop bit.
constexpr int BitsPerCharacter = 10;

// The lines as the cable hands them to the target: a 0 bit is an asserted line.
bool Asserted(std::uint8_t pins, std::uint8_t pin) { return (pins & pin) == 0; }

bool SameSocket(const FtdiUsbDevice& a, const FtdiUsbDevice& b) { return a.Bus == b.Bus && a.PortPath == b.PortPath; }

}  // namespace

FakeFtdiChip::FakeFtdiChip(LineBackend& target, VirtualClock* clock)
    : Devices{Ft232r("A12345")}, Target(target), TheClock(clock) {
    ProgramFtdiTimedRates().ForgetAll();
}

FtdiUsbDevice FakeFtdiChip::Ft232r(const std::string& serial, const std::string& portPath) {
    return OfRelease(0x0600, serial, portPath);
}

FtdiUsbDevice FakeFtdiChip::OfRelease(std::uint16_t release, const std::string& serial, const std::string& portPath) {
    FtdiUsbDevice device;
    device.Bus = 1;
    device.PortPath = portPath;
    device.Release = release;
    device.Serial = serial;
    return device;
}

void FakeFtdiChip::FollowReading(BitBangClockReading reading) {
    Reading = reading;
    ProgramFtdiTimedRates().ForgetAll();
}

bool FakeFtdiChip::AnswersFor(const FtdiUsbDevice& device) const {
    const std::lock_guard<std::mutex> lock(Turn);
    return std::any_of(Devices.begin(), Devices.end(), [&](const FtdiUsbDevice& d) { return SameSocket(d, device); });
}

void FakeFtdiChip::AppendDevices(std::vector<FtdiUsbDevice>& devices) const {
    const std::lock_guard<std::mutex> lock(Turn);
    devices.insert(devices.end(), Devices.begin(), Devices.end());
}

FtdiOpenStatus FakeFtdiChip::Claim(const FakeFtdiContext* holder, const FtdiUsbDevice& device, int channel,
                                   const LibFtdiDivisor& openRate) {
    {
        const std::lock_guard<std::mutex> lock(Turn);
        if (OpenAnswer) {
            const FtdiOpenStatus answer = *OpenAnswer;
            OpenAnswer.reset();
            return answer;
        }
        // The interface is claimed by another context (another backend, another program).
        if (Holder != nullptr) return FtdiOpenStatus::Busy;
        const bool present = std::any_of(Devices.begin(), Devices.end(),
                                         [&](const FtdiUsbDevice& d) { return SameSocket(d, device); });
        if (!present) return FtdiOpenStatus::Gone;
        Holder = holder;
    }
    Count.ControlRequests += OpenControlRequests;
    Spend(OpenControlRequests * RoundTripMicroseconds);
    // An adapter left in bit-bang by the last user still drives the target until now.
    if (TargetOpen) Target.Close();
    TargetOpen = Target.Open("FTDI");
    Opened = true;
    Unplugged = false;
    LeftInBitBang = false;
    OpenedDevice = device;
    Channel = channel;
    Mode = FtdiBitModeReset;
    Outputs = 0;
    Divisor = openRate;
    Latency = 16;
    ToHost.clear();
    ReadRunning = false;
    WriteRunning = false;
    return FtdiOpenStatus::Opened;
}

void FakeFtdiChip::Release(const FakeFtdiContext* holder) {
    if (!HeldBy(holder)) return;
    Opened = false;
    ReadRunning = false;
    WriteRunning = false;
    // A chip still in bit-bang mode keeps driving its pins after the program lets go of it.
    LeftInBitBang = !Unplugged && Mode == FtdiBitModeSyncBitBang;
    if (!LeftInBitBang && TargetOpen) {
        Target.Close();
        TargetOpen = false;
    }
    const std::lock_guard<std::mutex> lock(Turn);
    Holder = nullptr;
}

bool FakeFtdiChip::HeldBy(const FakeFtdiContext* holder) const {
    const std::lock_guard<std::mutex> lock(Turn);
    return Holder == holder && holder != nullptr;
}

int FakeFtdiChip::SetLatencyTimer(std::uint8_t milliseconds) {
    if (!Usable()) return -1;
    ++Count.ControlRequests;
    Spend(RoundTripMicroseconds);
    if (Fails(FakeFtdiCall::LatencyTimer)) return -1;
    Latency = milliseconds;
    return 0;
}

int FakeFtdiChip::SetBitMode(std::uint8_t outputs, std::uint8_t mode) {
    if (!Usable()) return -1;
    ++Count.ControlRequests;
    Spend(RoundTripMicroseconds);
    if (Fails(FakeFtdiCall::BitMode)) return -1;
    if (mode == FtdiBitModeReset && UartSwitchesToFail > 0) {
        --UartSwitchesToFail;
        return -1;
    }
    if (mode == FtdiBitModeSyncBitBang && BitBangRefused) return -1;
    if (mode == FtdiBitModeSyncBitBang && BitBangIgnored) return 0;
    const std::uint8_t before = DrivenPins();
    if (mode == FtdiBitModeReset) PinsBeforeUart = before;
    if (LatchClearedAtModeChange) Latch = 0;
    Mode = mode;
    Outputs = mode == FtdiBitModeReset ? 0 : outputs;
    Drive(before, DrivenPins());
    return 0;
}

// The control transfer of ftdi_set_baudrate: -2 when it fails.
int FakeFtdiChip::SetDivisor(const LibFtdiDivisor& divisor) {
    if (!Usable()) return -2;
    ++Count.ControlRequests;
    Spend(RoundTripMicroseconds);
    if (Fails(FakeFtdiCall::BaudRate)) return -2;
    Divisor = divisor;
    return 0;
}

int FakeFtdiChip::PurgeBuffers() {
    if (!Usable()) return -1;
    ++Count.ControlRequests;
    Spend(RoundTripMicroseconds);
    if (Fails(FakeFtdiCall::Purge)) return -1;
    ToHost.clear();
    return 0;
}

bool FakeFtdiChip::SubmitRead(std::uint8_t* buffer, int size) {
    if (!Usable() || ReadRunning) return false;
    ReadBuffer = buffer;
    ReadSize = size;
    ReadRunning = true;
    return true;
}

bool FakeFtdiChip::SubmitWrite(const std::uint8_t* data, int size) {
    if (!Usable() || WriteRunning) return false;
    WriteData = data;
    WriteSize = size;
    WriteRunning = true;
    return true;
}

int FakeFtdiChip::WaitWrite() {
    if (!WriteRunning) return -1;
    WriteRunning = false;
    if (!Usable() || Fails(FakeFtdiCall::Write)) return -1;
    // A write that leaves reset released: a RESET pulse inside one write (held again at its end)
    // does not let the chip go.
    if (ReleaseWritesToFail > 0 && Asserted(DrivenPins(), TxdPin) && Mode == FtdiBitModeSyncBitBang && WriteSize > 0 &&
        !Asserted(static_cast<std::uint8_t>((WriteData[WriteSize - 1] & Outputs) | ~Outputs), TxdPin)) {
        --ReleaseWritesToFail;
        return -1;
    }
    // The chip takes bytes only while it has room for their samples towards the host.
    const std::size_t room = (ReadRunning ? static_cast<std::size_t>(ReadSize) : 0) + ChipBufferBytes;
    std::size_t take = std::min(static_cast<std::size_t>(WriteSize), room - std::min(room, ToHost.size()));
    const bool unplugs = BytesBeforeUnplug && *BytesBeforeUnplug < take;
    if (unplugs) take = static_cast<std::size_t>(*BytesBeforeUnplug);
    if (BytesBeforeUnplug) *BytesBeforeUnplug -= take;
    Count.BytesWritten += take;
    if (Mode != FtdiBitModeSyncBitBang) {
        Count.CharactersSent += take;
    } else {
        CtsKnown = false;
        for (std::size_t k = 0; k < take; ++k) {
            ToHost.push_back(Sample());
            const std::uint8_t before = DrivenPins();
            Latch = WriteData[k];
            Drive(before, DrivenPins());
        }
    }
    Spend(0, static_cast<std::int64_t>(take));
    if (unplugs) Unplug();
    if (Unplugged) return -1;
    if (take < static_cast<std::size_t>(WriteSize)) {
        ++Count.StalledWrites;
        return -1;
    }
    return WriteSize;
}

int FakeFtdiChip::WaitRead() {
    if (!ReadRunning) return -1;
    ReadRunning = false;
    ++Count.Exchanges;
    Spend(RoundTripMicroseconds);
    if (!Usable() || Fails(FakeFtdiCall::Read)) return -1;
    const int wanted = std::max(0, ReadSize - ReadShortBy);
    ReadShortBy = 0;
    // Asked for more than the chip has read: a real read would wait for ever (and be given up).
    if (static_cast<std::size_t>(wanted) > ToHost.size()) return -1;
    std::copy_n(ToHost.begin(), wanted, ReadBuffer);
    ToHost.erase(ToHost.begin(), ToHost.begin() + wanted);  // mostly everything: cheap
    return wanted;
}

void FakeFtdiChip::BusRate(bool bitBang, std::int64_t& numerator, std::int64_t& denominator) const {
    numerator = Divisor.ClockEighths;
    denominator = Divisor.Eighths;
    if (!bitBang) {
        denominator *= BitsPerCharacter;
        return;
    }
    switch (Reading) {
    case BitBangClockReading::SixtyFourTimes: numerator *= 16; break;
    case BitBangClockReading::SixteenTimes: numerator *= 4; break;
    case BitBangClockReading::OneToOne: denominator *= 4; break;
    }
}

int FakeFtdiChip::BytesPerSecond() const {
    std::int64_t numerator = 0, denominator = 1;
    BusRate(true, numerator, denominator);
    return static_cast<int>((numerator + denominator - 1) / denominator);
}

bool FakeFtdiChip::HoldsReset() const {
    return (Usable() || LeftInBitBang) && Mode == FtdiBitModeSyncBitBang && Asserted(DrivenPins(), TxdPin);
}

std::uint8_t FakeFtdiChip::DrivenPins() const {
    if (Mode != FtdiBitModeSyncBitBang) return 0xFF;
    return static_cast<std::uint8_t>((Latch & Outputs) | ~Outputs);
}

void FakeFtdiChip::Unplug() {
    Unplugged = true;
    {
        const std::lock_guard<std::mutex> lock(Turn);
        const auto gone = std::remove_if(Devices.begin(), Devices.end(), [&](const FtdiUsbDevice& d) {
            return !Opened || SameSocket(d, OpenedDevice);
        });
        Devices.erase(gone, Devices.end());
    }
    // Without power the outputs float and the target's pull-up ends the reset.
    if (TargetOpen) {
        Target.Close();
        TargetOpen = false;
    }
}

std::uint8_t FakeFtdiChip::Sample() {
    // MISO changes only when the target's lines do, so one read serves until the next change.
    // The chip samples its pins at every byte, but the target's MISO is read only while SCK is
    // high or reset is released: a target in programming mode counts a read with SCK low as a
    // fault of the programmer, and no programmer uses such a sample. It keeps the level last
    // read, the bit before, so that a backend that did use it would take a wrong bit.
    const std::uint8_t pins = DrivenPins();
    if (!CtsKnown && Asserted(pins, TxdPin) && !Asserted(pins, RtsPin)) CtsKnown = true;
    if (!CtsKnown) {
        bool cts = false;
        CtsAsserted = (Outputs & CtsPin) == 0 && TargetOpen && Target.GetCts(cts) && cts;
        CtsKnown = true;
    }
    return CtsAsserted ? static_cast<std::uint8_t>(pins & ~CtsPin) : pins;
}

// The cable turns one pin change into the target's line operations. A byte changes its pins
// at one instant; where order matters the worse one is taken, so that a backend that relies on
// luck is caught: a MOSI change in the byte that raises SCK reaches the chip after the edge.
void FakeFtdiChip::Drive(std::uint8_t before, std::uint8_t after) {
    if (after == before || !TargetOpen) return;
    if (RecordStates) States.push_back(after);
    CtsKnown = false;
    const bool resetBefore = Asserted(before, TxdPin), resetAfter = Asserted(after, TxdPin);
    // A target too slow for the pin rate sees SCK stand still: the exact rate the divisor makes
    // must stay strictly below the chip's limit.
    std::int64_t numerator = 0, denominator = 1;
    BusRate(true, numerator, denominator);
    const bool sckSeen = !TargetClockKHz || numerator < PinRateLimit(*TargetClockKHz) * denominator;
    const bool sckBefore = Asserted(before, RtsPin), sckAfter = sckSeen ? Asserted(after, RtsPin) : sckBefore;
    const bool mosiChanges = Asserted(before, DtrPin) != Asserted(after, DtrPin);
    const bool mosi = Asserted(after, DtrPin);
    if (resetBefore && !resetAfter) Target.SetBreak(false);
    // Reset taken in the same byte as an SCK edge: the chip may see the edge with reset held.
    if (!resetBefore && resetAfter) Target.SetBreak(true);
    if (!sckBefore && sckAfter) {
        // Both at once: the target takes the old MOSI and counts the fault itself.
        if (mosiChanges) ++Count.SetupViolations;
        if (mosiChanges)
            Target.SetDtrRts(mosi, true);
        else
            Target.SetRts(true);
    } else {
        if (sckBefore != sckAfter) Target.SetRts(sckAfter);
        if (mosiChanges) Target.SetDtr(mosi);
    }
}

void FakeFtdiChip::Spend(std::int64_t microseconds, std::int64_t bytes) {
    if (TheClock == nullptr) return;
    std::int64_t numerator = 0, denominator = 1;
    BusRate(Mode == FtdiBitModeSyncBitBang, numerator, denominator);
    OwedMicroseconds += static_cast<double>(microseconds) +
                        static_cast<double>(bytes) * 1e6 * static_cast<double>(denominator) / static_cast<double>(numerator);
    const auto whole = static_cast<std::int64_t>(OwedMicroseconds);
    TheClock->Advance(whole);
    OwedMicroseconds -= static_cast<double>(whole);
}
