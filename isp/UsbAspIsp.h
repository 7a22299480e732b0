#pragma once
// The ISP channel of a USBasp: a USB programmer whose firmware takes one 4-byte instruction at a
// time (answering all four bytes), enters programming mode itself, and reads and writes flash and
// EEPROM in blocks, paging and waiting for the chip on its own. It talks to the firmware through
// the USB calls (usb/UsbCalls.h), made from the factory it is given: libusb's, or a test's model.
//
// Entering: the USBasp the port name chooses (usb/UsbAspPorts.h) is opened and claimed; the
// firmware is asked what it can do and given the fastest SCK that suits the chip clock the host
// gives (isp/UsbAspSck.h); then Connect, the data sheets' 20 ms, and the firmware's own
// programming enable. An attempt that finds no echo lets the chip go and tries again; the last of
// several attempts runs at the firmware's slowest SCK (500 Hz) and says so on the host
// (ChipHost::AtSlowestProgrammerClock); the rest of the command, which the host marks so, enters
// at the slowest SCK at once. A firmware that does not take the SCK request runs at its
// jumper's rate, and a failure there is told as ClockNotSettable.
//
// Traits are those of the device and the firmware: blocks only where the firmware's fixed
// instructions and waits suit the device (paged flash; EEPROM whose byte write is done within
// the firmware's 9.6 ms; flash above 128 KiB only on a firmware that sends Load Extended Address,
// which those answering the capabilities request do). Until Enter has met the firmware they
// assume one that does; the chip access reads them again after Enter. Blocks are split into transfers that each take no more than
// about a quarter of a second at the SCK in force; a stop request is taken between them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "isp/IspChannel.h"
#include "usb/UsbAspProtocol.h"
#include "usb/UsbCalls.h"

class Clock;

// What the last Enter found of the firmware.
struct UsbAspFound {
    bool Asked = false;                 // the firmware was asked what it can do
    bool CapabilitiesAnswered = false;  // the firmware of 2011 or later
    std::uint32_t Capabilities = 0;
    bool SckSettable = false;           // it took the SCK request (2009 or later)
    std::uint8_t SckOption = 0;         // the option given (when settable)
    bool AtSlowestSck = false;          // programming mode was entered only at the slowest option
};

class UsbAspIsp final : public IspChannel {
public:
    // device: the record Traits answer for before the first Enter (each Enter takes its entry's).
    explicit UsbAspIsp(UsbCallsFactory calls, const TDeviceParams* device = nullptr);
    ~UsbAspIsp() override;
    UsbAspIsp(const UsbAspIsp&) = delete;
    UsbAspIsp& operator=(const UsbAspIsp&) = delete;

    IspChannelTraits Traits() const override;
    Outcome Enter(ChipHost& host, const IspEntry& entry) override;
    LinkDiagnosis Diagnosis() const override { return Diagnosed; }
    void Leave() override;
    bool IsOpen() const override { return Opened; }
    bool ResetMayBeHeld() const override { return ResetHeld; }
    bool Failed() const override { return FailedSinceEnter; }

    void Queue(const InstructionBytes& out, std::uint32_t answerBits) override;
    bool TakeAnswers(std::vector<std::uint32_t>& answers) override;
    void Pause(unsigned milliseconds) override;

    // Flash and EEPROM; the firmware's flags for each transfer follow from where it lies (the
    // first of a block restarts the firmware's count of the page, a transfer that ends within a
    // page has that page committed), so place is not needed. Stopped when a stop request came
    // between two transfers of the block.
    Outcome ReadBlock(Memory memory, std::uint32_t address, std::uint8_t* out, int count) override;
    Outcome WriteBlock(Memory memory, std::uint32_t address, const std::uint8_t* data, int count,
                       BlockPlace place) override;

    const UsbAspFound& Found() const { return FirmwareFound; }
    // The port name every Enter takes, whatever its entry names: a USBasp whose port, as the
    // user chose it, is another name for it (the Simulator's "USBasp (simulated)").
    void UseFixedPort(std::string port) { FixedPort = std::move(port); }

    // The largest block the chip access is offered: four pages of the largest (256 bytes).
    static constexpr int MaxBlockBytes = 1024;

private:
    UsbTransfer Request(UsbAspRequest request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                        int length, bool out, unsigned timeoutMs);
    // A request of no data beyond a short answer; false (with the channel failed) when the
    // transfer failed.
    bool Ask(UsbAspRequest request, std::uint16_t value, std::uint8_t* answer, int length, int& answered);
    bool SetSck(std::uint8_t option, bool& taken);
    // choices: the USBasps the port name could mean, where it names several.
    Outcome NotOpened(UsbAspOpenFailure failure, std::vector<std::string> choices = {});
    Outcome OpenChosen(const std::string& portName);
    Outcome TryProgrammingMode(ChipHost& host, int attempts);
    bool PlaceAddress(std::uint32_t address);
    void Fail(UsbStatus status);
    // The SCK option that times the firmware's work: the one given, or (where it cannot be set)
    // the slow-clock jumper's, the slower the firmware may run at.
    std::uint8_t OptionInForce() const;
    // Where the device and the firmware (as far as it is known) allow blocks.
    bool BlocksFlash() const;
    bool BlocksEeprom() const;
    int TransferBytes(UsbAspRequest request, int pageSize, int limit) const;
    // A block in transfers of at most chunk bytes, each placed at its address first; index(bytes)
    // is the request's index for a transfer of that many bytes.
    Outcome TransferInChunks(UsbAspRequest request, std::uint32_t address, std::uint8_t* data, int count, int chunk,
                             int pageSize, bool toDevice, const std::function<std::uint16_t(int bytes)>& index);

    UsbCallsFactory MakeCalls;
    std::unique_ptr<UsbCalls> Calls;
    Clock* SessionClock = nullptr;
    ChipHost* Host = nullptr;
    const TDeviceParams* Device = nullptr;

    bool Opened = false;
    bool Connected = false;
    std::string FixedPort;
    bool Entered = false;
    bool FailedSinceEnter = false;
    bool GoneSinceEnter = false;
    bool ResetHeld = false;
    LinkDiagnosis Diagnosed;
    UsbAspFound FirmwareFound;
    std::vector<std::uint32_t> Answers;

    // Where the firmware's next block begins: it takes the address of each block request until a
    // long address is set, and counts on from the long address after that (until Connect).
    bool LongAddressSet = false;
    std::optional<std::uint32_t> FirmwareNext;
};

// The USBasp channel over libusb, for the device record given.
std::unique_ptr<UsbAspIsp> MakeUsbAspIsp(const TDeviceParams* device = nullptr);

// What --verbose says of what the last Enter found: the firmware's age and the SCK it was given
// (English).
std::string UsbAspFoundText(const UsbAspFound& found);
