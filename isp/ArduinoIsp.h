#pragma once
// An Arduino running the ISP sketch, as an instruction channel: STK500 version 1 over its USB
// serial port, as the sketch implements it.
//
// Enter opens the port (which resets most boards), gets in step with the sketch (isp/
// SketchSync.h), reads its version, gives it the device (SET_DEVICE with the page and memory
// sizes, SET_DEVICE_EXT), enters programming mode and reads the signature: the sketch sends
// Programming Enable once without looking at its echo, so a signature of all 0 or all 1 means the
// chip did not answer, and programming mode is entered again (a new reset pulse) up to the
// attempts asked for.
//
// Instructions go out as UNIVERSAL, which answers the byte received during the fourth only.
// They are sent at once and their answers taken later (the sketch keeps up with them at any
// rate), so the traits say Batches. Flash goes in pages by PROG_PAGE and READ_PAGE where the
// sketch pages the device's flash (pages of 32 to 256 bytes); a device whose flash is written
// byte by byte goes by instructions. EEPROM goes by PROG_PAGE and READ_PAGE always: the sketch
// writes it byte by byte with a wait of its own. LOAD_ADDRESS carries a word address for both
// (the sketch doubles it for the EEPROM), and above 128 KiB the extended address byte goes first
// as an instruction.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceParams.h"
#include "isp/IspChannel.h"
#include "serial/ByteStreamFactory.h"

class Clock;

struct ArduinoIspVersion {
    int Hardware = 0;
    int Major = 0;
    int Minor = 0;
    bool operator==(const ArduinoIspVersion&) const = default;
};

// "1.18 (hardware 2)".
std::string ArduinoIspVersionText(const ArduinoIspVersion& version);

class ArduinoIsp final : public IspChannel {
public:
    // The sketch's own rate.
    static constexpr int DefaultBaud = 19200;
    // The sketch's page buffer.
    static constexpr int MaxBlockBytes = 256;

    // device: the session's device record (copied); streams: where the port's stream comes
    // from, asked once, at the first Enter, with the session's clock.
    ArduinoIsp(const TDeviceParams& device, ByteStreamFactory streams, int baud = DefaultBaud);
    ~ArduinoIsp() override;
    ArduinoIsp(const ArduinoIsp&) = delete;
    ArduinoIsp& operator=(const ArduinoIsp&) = delete;

    IspChannelTraits Traits() const override;
    Outcome Enter(ChipHost& host, const IspEntry& entry) override;
    LinkDiagnosis Diagnosis() const override { return LastDiagnosis; }
    void Leave() override;
    // The board stays open from one stay to the next (opening its port resets it, and the
    // sketch starts seconds later); Close lets go of it.
    void Close() override;
    bool IsOpen() const override { return PortOpen; }
    bool ResetMayBeHeld() const override { return ResetPerhapsHeld; }
    bool Failed() const override { return ChannelFailed; }

    void Queue(const InstructionBytes& out, std::uint32_t answerBits) override;
    bool TakeAnswers(std::vector<std::uint32_t>& answers) override;
    void Pause(unsigned milliseconds) override;

    Outcome ReadBlock(Memory memory, std::uint32_t address, std::uint8_t* out, int count) override;
    Outcome WriteBlock(Memory memory, std::uint32_t address, const std::uint8_t* data, int count,
                       BlockPlace place) override;

    // The sketch's version as read at the last Enter that reached it.
    const std::optional<ArduinoIspVersion>& SketchVersion() const { return Version; }
    // How long the last Enter waited for the sketch to answer in step, in microseconds.
    std::int64_t LastSyncMicros() const { return SyncMicros; }

private:
    enum class Answer { Taken, Refused, Lost };

    bool Send(const std::vector<std::uint8_t>& bytes);
    // Reads an answer of count bytes that must start in step and end with Ok (Refused when it
    // ends with Failed); workMicros: how long the sketch may work before it answers.
    Answer Expect(std::uint8_t* out, int count, int sentBytes, std::int64_t workMicros);
    bool Fail(LinkTrouble why);
    // The answers still to come: of flash pages sent ahead, of instructions, of both (in that
    // order, which is the order they were sent in).
    Outcome SettlePages();
    bool SettleInstructions();
    bool SettleQueued();
    void AppendUniversal(std::vector<std::uint8_t>& bytes, const InstructionBytes& instruction) const;
    void AppendLoadAddress(std::vector<std::uint8_t>& bytes, std::uint32_t wordAddress) const;
    // The extended address byte, where the device has one and the bank changes; true when sent.
    bool AppendBank(std::vector<std::uint8_t>& bytes, std::uint32_t byteAddress);
    bool SetUpDevice();
    Outcome EnterProgrammingMode(ChipHost& host, int attempts);
    bool ReadChipSignature(std::uint32_t& signature);
    Outcome ReadPage(Memory memory, std::uint32_t address, std::uint8_t* out, int count);
    Outcome WriteFlashBlock(std::uint32_t address, const std::uint8_t* data, int count, BlockPlace place);
    Outcome SendFlashPage(std::uint32_t address, const std::uint8_t* data, int count);
    Outcome ConfirmOldestPage();
    int BytesAheadOfOldestPage() const;
    Outcome WriteEepromPiece(std::uint32_t address, const std::uint8_t* data, int count);
    Outcome WriteEepromByte(std::uint32_t address, std::uint8_t value);
    bool PagesFlash() const;
    std::int64_t ByteMicros() const;

    TDeviceParams Device;
    ByteStreamFactory Streams;
    int Baud;
    std::unique_ptr<ByteStream> Stream;
    Clock* Time = nullptr;

    bool PortOpen = false;
    std::string OpenPort;  // the port PortOpen is about
    bool InProgrammingMode = false;
    bool ChannelFailed = false;
    bool ResetPerhapsHeld = false;
    LinkDiagnosis LastDiagnosis;
    std::optional<ArduinoIspVersion> Version;
    std::int64_t SyncMicros = 0;
    int BankSent = -1;

    // Instructions sent whose answers have not been read: the answer bits asked for, NoAnswer
    // for one whose answer is read and dropped.
    std::vector<std::uint32_t> Outstanding;
    // Answers read and not yet taken.
    std::vector<std::uint32_t> Answers;

    // Flash pages sent whose answers have not been read, oldest first: the bytes of each
    // command, whether it began with the extended address byte, the sketch's time to write it.
    struct PageInFlight {
        int Bytes = 0;
        bool Bank = false;
        std::int64_t Work = 0;
    };
    std::deque<PageInFlight> PagesInFlight;
    bool WriteOpen = false;  // a write's first block has come and its last not yet
};

// The channel for a port of a session: the integration's one call.
std::unique_ptr<IspChannel> MakeArduinoIsp(const TDeviceParams& device, ByteStreamFactory streams,
                                           int baud = ArduinoIsp::DefaultBaud);
