#include "tests/support/FakeFtdiBuses.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/ThreadClocks.h"

// One libftdi context on the buses: libftdi's own state (the chip type guessed at open, whether
// a bit-bang mode is on) and the chip it holds.
class FakeFtdiContext final : public FtdiCalls {
public:
    FakeFtdiContext(FakeFtdiBuses& buses, int number) : Buses(buses), Number(number) {}
    ~FakeFtdiContext() override { Close(); }

    bool FindAll(std::vector<FtdiUsbDevice>& devices) override {
        devices = Buses.AllDevices();
        return true;
    }

    FtdiOpenStatus Open(const FtdiUsbDevice& device, int channel) override {
        if (Chip != nullptr) {
            Buses.Misuse(Number, "opened again while it holds an adapter: two backends share one context");
            return FtdiOpenStatus::Failed;
        }
        const InCall call(*this, "Open");
        FakeFtdiChip* chip = Buses.ChipFor(device);
        if (chip == nullptr) return FtdiOpenStatus::Gone;
        // ftdi_usb_open_dev guesses the type once it has claimed the chip, then sets 9600 baud
        // (four times that if the context's bit-bang flag is still on from an earlier open).
        const LibFtdiChipType type = LibFtdiGuessType(device.Release, !device.Serial.empty()).value_or(Type);
        const std::optional<LibFtdiDivisor> nineSixHundred = LibFtdiSetBaudrate(type, 9600, BitBang);
        const FtdiOpenStatus status = chip->Claim(this, device, channel, *nineSixHundred);
        if (status != FtdiOpenStatus::Opened) return status;
        Type = type;
        Chip = chip;
        Buses.Opened(Number, *chip);
        if (Buses.ThreadsTakeAdapterClocks) ThreadClocks::UseOnThisThread(chip->TimeKept());
        return status;
    }

    void Close() override {
        if (Chip == nullptr) return;
        const InCall call(*this, "Close");
        Chip->Release(this);
        Chip = nullptr;
    }

    int SetLatencyTimer(std::uint8_t milliseconds) override {
        const InCall call(*this, "SetLatencyTimer");
        return call.Held ? Chip->SetLatencyTimer(milliseconds) : -3;
    }
    int SetBitMode(std::uint8_t outputs, std::uint8_t mode) override {
        const InCall call(*this, "SetBitMode");
        if (!call.Held) return -2;
        const int result = Chip->SetBitMode(outputs, mode);
        if (result == 0) BitBang = mode != FtdiBitModeReset;
        return result;
    }
    int SetBaudRate(int baud) override {
        const InCall call(*this, "SetBaudRate");
        if (!call.Held) return -3;
        const std::optional<LibFtdiDivisor> divisor = LibFtdiSetBaudrate(Type, baud, BitBang);
        if (!divisor || (Chip->LibraryRefusesValue && Chip->LibraryRefusesValue(baud))) {
            ++Chip->Count.RefusedRates;
            return FtdiBaudRateRefused;
        }
        return Chip->SetDivisor(*divisor);
    }
    int PurgeBuffers() override {
        const InCall call(*this, "PurgeBuffers");
        return call.Held ? Chip->PurgeBuffers() : -3;
    }
    bool SubmitRead(std::uint8_t* buffer, int size) override {
        const InCall call(*this, "SubmitRead");
        return call.Held && Chip->SubmitRead(buffer, size);
    }
    bool SubmitWrite(const std::uint8_t* data, int size) override {
        const InCall call(*this, "SubmitWrite");
        return call.Held && Chip->SubmitWrite(data, size);
    }
    int WaitWrite() override {
        const InCall call(*this, "WaitWrite");
        return call.Held ? Chip->WaitWrite() : -1;
    }
    int WaitRead() override {
        const InCall call(*this, "WaitRead");
        return call.Held ? Chip->WaitRead() : -1;
    }
    void CancelRead() override {
        const InCall call(*this, "CancelRead");
        if (call.Held) Chip->CancelRead();
    }

private:
    // One call into the context: told as a misuse when another call is still running in it (two
    // threads at once) and, but for Open, when it holds no chip (after its close).
    struct InCall {
        InCall(FakeFtdiContext& context, const char* name) : Context(context) {
            if (Context.Running.fetch_add(1) != 0)
                Context.Buses.Misuse(Context.Number, std::string(name) + " while another thread is in a call");
            Held = Context.Chip != nullptr;
            if (!Held && std::string(name) != "Open")
                Context.Buses.Misuse(Context.Number, std::string(name) + " while it holds no adapter (after its close)");
        }
        ~InCall() { Context.Running.fetch_sub(1); }
        FakeFtdiContext& Context;
        bool Held = false;
    };

    FakeFtdiBuses& Buses;
    const int Number;
    // libftdi's own: TYPE_BM until an open tells, and the bit-bang flag, which a close keeps.
    LibFtdiChipType Type = LibFtdiChipType::BM;
    bool BitBang = false;
    FakeFtdiChip* Chip = nullptr;
    std::atomic<int> Running{0};
};

FakeFtdiBuses::FakeFtdiBuses(std::initializer_list<FakeFtdiChip*> chips) {
    for (FakeFtdiChip* chip : chips) Plug(*chip);
}

void FakeFtdiBuses::Plug(FakeFtdiChip& chip) {
    const std::lock_guard<std::mutex> lock(Turn);
    Chips.push_back(&chip);
}

std::unique_ptr<FtdiCalls> FakeFtdiBuses::NewContext() {
    const std::lock_guard<std::mutex> lock(Turn);
    return std::make_unique<FakeFtdiContext>(*this, ++Made);
}

FtdiCallsFactory FakeFtdiBuses::Factory() {
    return [this] { return NewContext(); };
}

std::vector<std::string> FakeFtdiBuses::Misuses() const {
    const std::lock_guard<std::mutex> lock(Turn);
    return Misused;
}

int FakeFtdiBuses::ContextsMade() const {
    const std::lock_guard<std::mutex> lock(Turn);
    return Made;
}

std::set<int> FakeFtdiBuses::ContextsThatOpened(const FakeFtdiChip& chip) const {
    const std::lock_guard<std::mutex> lock(Turn);
    std::set<int> contexts;
    for (const auto& [context, opened] : Openings)
        if (opened == &chip) contexts.insert(context);
    return contexts;
}

std::set<const FakeFtdiChip*> FakeFtdiBuses::ChipsOpenedBy(int context) const {
    const std::lock_guard<std::mutex> lock(Turn);
    std::set<const FakeFtdiChip*> chips;
    for (const auto& [opener, chip] : Openings)
        if (opener == context) chips.insert(chip);
    return chips;
}

FakeFtdiChip* FakeFtdiBuses::ChipFor(const FtdiUsbDevice& device) const {
    const std::lock_guard<std::mutex> lock(Turn);
    for (FakeFtdiChip* chip : Chips)
        if (chip->AnswersFor(device)) return chip;
    return nullptr;
}

std::vector<FtdiUsbDevice> FakeFtdiBuses::AllDevices() const {
    const std::lock_guard<std::mutex> lock(Turn);
    std::vector<FtdiUsbDevice> devices;
    for (const FakeFtdiChip* chip : Chips) chip->AppendDevices(devices);
    return devices;
}

void FakeFtdiBuses::Opened(int context, const FakeFtdiChip& chip) {
    const std::lock_guard<std::mutex> lock(Turn);
    Openings.emplace_back(context, &chip);
}

void FakeFtdiBuses::Misuse(int context, const std::string& what) {
    const std::string told = "FTDI context " + std::to_string(context) + ": " + what;
    {
        const std::lock_guard<std::mutex> lock(Turn);
        Misused.push_back(told);
    }
    if (FailTestOnMisuse) ADD_FAILURE() << told;
}
