#pragma once
// The Program job of ftdi_bench (chip erase, code memory written page by page, EEPROM byte by
// byte, both verified) as the FTDI bit-bang programmer of the best-known peer tool drives the
// same adapter, so that the benchmark can set Pelorix's modelled time beside it. It runs on the
// same FTDI calls, fake FTDI chip and virtual chip as Pelorix does, so its time is modelled the
// same way, and the chip it leaves is checked. Its transfer pattern, as that programmer has it:
// - two pin states a bit (MOSI with SCK low, then SCK high), and a byte of zeros after each lone
//   instruction; the answer's bits are the samples two states later;
// - pin states go out in writes of at most 128, and no more than 128 are ever sent ahead of
//   their samples: each further 128 waits for a read of the samples of the last;
// - code pages as 16 runs of 8 loads, the page write after them, then its longest write time;
// - the EEPROM a byte at a time: the byte read first (left alone when it holds the value),
//   written, then read until it holds the value or its longest write time has passed;
// - the reset pulse (5 ms low, 5 ms high, 20 ms) before Programming Enable, again after the
//   erase; the signature and the three fuses read before, the fuses again after.
// The wiring is this program's cable (TXD RESET, RTS SCK, DTR MOSI, CTS MISO), as the peer is
// told by its pin settings; its rate value is chosen for the same pin rate as Pelorix's.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "line/FtdiCalls.h"
#include "platform/Clock.h"

class PeerBitBangProgram {
public:
    struct Job {
        std::vector<std::uint8_t> Code;  // the whole code memory
        std::vector<std::uint8_t> Data;  // the whole EEPROM
        int PageBytes = 128;
        std::uint32_t Signature = 0;     // as the chip answers it, first byte highest
        unsigned PageWriteUs = 4500;     // the longest times the peer waits
        unsigned EepromWriteUs = 3600;
        unsigned EraseUs = 9000;
    };

    PeerBitBangProgram(FtdiCalls& calls, VirtualClock& clock) : Calls(calls), Clock(clock) {}

    // The whole job on device at rate value baud; true when the chip answered as it must and
    // holds the images afterwards.
    bool Run(const FtdiUsbDevice& device, int baud, const Job& job) {
        if (Calls.Open(device, 0) != FtdiOpenStatus::Opened) return false;
        const bool ok = Calls.SetLatencyTimer(1) == 0 && Calls.SetBitMode(Outputs, FtdiBitModeSyncBitBang) == 0 &&
                        Calls.SetBaudRate(baud) == 0 && Calls.SetBitMode(0, FtdiBitModeReset) == 0 &&
                        Calls.SetBitMode(Outputs, FtdiBitModeSyncBitBang) == 0 && Program(job);
        Calls.SetBitMode(0, FtdiBitModeSyncBitBang);
        Calls.SetBitMode(0, FtdiBitModeReset);
        Calls.Close();
        return ok && !Failed;
    }

    std::int64_t PausedMicroseconds() const { return Paused; }

private:
    static constexpr std::uint8_t TxdPin = 0x01, RtsPin = 0x04, CtsPin = 0x08, DtrPin = 0x10;
    static constexpr std::uint8_t Outputs = TxdPin | RtsPin | DtrPin;
    static constexpr std::size_t Chunk = 128;
    static constexpr int LoadsARun = 8;
    static constexpr int InstructionStates = 64;

    bool Program(const Job& job) {
        ResetHeld = false;
        SendDiscarded(State());
        SetReset(true);  // enabling: reset held
        Sleep(1);
        if (!Initialize()) return false;
        std::uint32_t signature = 0;
        for (std::uint8_t k = 0; k < 3; ++k) signature = signature << 8 | Instruction({0x30, 0x00, k, 0x00})[3];
        if (signature != job.Signature) return false;
        ReadFuses();
        Instruction({0xAC, 0x80, 0x00, 0x00});
        Sleep(job.EraseUs);
        if (!Initialize()) return false;
        // Each memory written, then verified.
        const int pages = static_cast<int>(job.Code.size()) / job.PageBytes;
        for (int page = 0; page < pages; ++page) WritePage(job, page);
        std::vector<std::uint8_t> code(job.Code.size(), 0xFF);
        for (int page = 0; page < pages; ++page) ReadPage(job, page, code);
        for (std::uint16_t address = 0; address < job.Data.size(); ++address) WriteEepromByte(job, address);
        std::vector<std::uint8_t> data(job.Data.size(), 0xFF);
        for (std::uint16_t address = 0; address < job.Data.size(); ++address) data[address] = ReadEeprom(address);
        ReadFuses();
        return code == job.Code && data == job.Data;
    }

    bool Initialize() {
        Sck = false;
        SendDiscarded(State());
        Sleep(100);  // power-up
        SetReset(true);
        Sleep(5000);
        SetReset(false);
        Sleep(5000);
        SetReset(true);
        Sleep(20000);
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (Instruction({0xAC, 0x53, 0x00, 0x00})[2] == 0x53) return true;
            SetReset(false);
            Sleep(20);
            SetReset(true);
        }
        return false;
    }

    void ReadFuses() {
        Instruction({0x50, 0x00, 0x00, 0x00});
        Instruction({0x58, 0x08, 0x00, 0x00});
        Instruction({0x50, 0x08, 0x00, 0x00});
    }

    // A run of loads or reads as one request: its pin states, with one more at its end (SCK
    // kept high, or brought down after the last run of a page), answered later.
    struct Request {
        std::size_t States;
        std::vector<std::uint16_t> Addresses;  // whose answers are wanted (reads)
    };

    void WritePage(const Job& job, int page) {
        std::deque<Request> requests;
        const int first = page * job.PageBytes;
        for (int run = first; run < first + job.PageBytes; run += LoadsARun) {
            std::vector<std::uint8_t> states;
            for (int address = run; address < run + LoadsARun; ++address) {
                const auto word = static_cast<std::uint16_t>(address / 2);
                AddInstruction(states, {static_cast<std::uint8_t>(address & 1 ? 0x48 : 0x40),
                                        static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word),
                                        job.Code[static_cast<std::size_t>(address)]});
            }
            EndRun(states, run + LoadsARun >= first + job.PageBytes);
            Send(states);
            requests.push_back({states.size(), {}});
            if (requests.size() > 10) TakeRequest(requests, nullptr);
        }
        while (!requests.empty()) TakeRequest(requests, nullptr);
        const auto word = static_cast<std::uint16_t>(first / 2);
        Instruction({0x4C, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0x00});
        Sleep(job.PageWriteUs);
    }

    void ReadPage(const Job& job, int page, std::vector<std::uint8_t>& code) {
        std::deque<Request> requests;
        const int first = page * job.PageBytes;
        for (int run = first; run < first + job.PageBytes; run += LoadsARun) {
            std::vector<std::uint8_t> states;
            Request request{0, {}};
            for (int address = run; address < run + LoadsARun; ++address) {
                const auto word = static_cast<std::uint16_t>(address / 2);
                AddInstruction(states, {static_cast<std::uint8_t>(address & 1 ? 0x28 : 0x20),
                                        static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0x00});
                request.Addresses.push_back(static_cast<std::uint16_t>(address));
            }
            EndRun(states, run + LoadsARun >= first + job.PageBytes);
            request.States = states.size();
            Send(states);
            requests.push_back(request);
            if (requests.size() > 10) TakeRequest(requests, &code);
        }
        while (!requests.empty()) TakeRequest(requests, &code);
    }

    void WriteEepromByte(const Job& job, std::uint16_t address) {
        const std::uint8_t value = job.Data[address];
        if (ReadEeprom(address) == value) return;
        for (int tries = 0; tries <= 5; ++tries) {
            Instruction({0xC0, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), value});
            std::uint8_t read = 0;
            // A value that reads like a location being written cannot be polled for.
            if (value == 0x00) {
                Sleep(job.EepromWriteUs);
                read = ReadEeprom(address);
            } else {
                const std::int64_t start = Clock.NowMicroseconds();
                do {
                    read = ReadEeprom(address);
                } while (read != value && Clock.NowMicroseconds() - start < job.EepromWriteUs);
            }
            if (read == value) return;
        }
        Failed = true;
    }

    std::uint8_t ReadEeprom(std::uint16_t address) {
        return Instruction({0xA0, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0x00})[3];
    }

    // The pins as the peer's state stands: a held line is a 0 bit on this cable.
    std::uint8_t State() const {
        std::uint8_t pins = 0xFF;
        if (ResetHeld) pins &= static_cast<std::uint8_t>(~TxdPin);
        if (Sck) pins &= static_cast<std::uint8_t>(~RtsPin);
        if (Mosi) pins &= static_cast<std::uint8_t>(~DtrPin);
        return pins;
    }

    void SetReset(bool held) {
        ResetHeld = held;
        SendDiscarded(State());
    }

    void AddInstruction(std::vector<std::uint8_t>& states, const std::array<std::uint8_t, 4>& bytes) {
        for (const std::uint8_t byte : bytes) {
            for (int bit = 7; bit >= 0; --bit) {
                Mosi = ((byte >> bit) & 1) != 0;
                Sck = false;
                states.push_back(State());
                Sck = true;
                states.push_back(State());
            }
        }
    }

    void EndRun(std::vector<std::uint8_t>& states, bool lastOfPage) {
        if (lastOfPage) {
            Sck = false;
            states.push_back(State());
        } else {
            states.push_back(states.back());
        }
    }

    // One instruction on its own, answered at once; after it a byte of all zeros, whatever the
    // pins' sense (on this cable every line held), which the next state undoes.
    std::array<std::uint8_t, 4> Instruction(const std::array<std::uint8_t, 4>& bytes) {
        std::vector<std::uint8_t> states;
        AddInstruction(states, bytes);
        states.push_back(0x00);
        Send(states);
        std::vector<std::uint8_t> samples = Receive(states.size());
        std::array<std::uint8_t, 4> answer{};
        for (int k = 0; k < 4; ++k) answer[static_cast<std::size_t>(k)] = AnswerByte(samples, k);
        return answer;
    }

    static std::uint8_t AnswerByte(const std::vector<std::uint8_t>& samples, int instructionByte) {
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const std::size_t at = static_cast<std::size_t>(instructionByte * 16 + 2 + bit * 2);
            if (at < samples.size() && (samples[at] & CtsPin) == 0) value |= static_cast<std::uint8_t>(0x80 >> bit);
        }
        return value;
    }

    void TakeRequest(std::deque<Request>& requests, std::vector<std::uint8_t>* code) {
        const Request request = requests.front();
        requests.pop_front();
        const std::vector<std::uint8_t> samples = Receive(request.States);
        if (code == nullptr) return;
        for (std::size_t k = 0; k < request.Addresses.size(); ++k) {
            const std::vector<std::uint8_t> one(samples.begin() + static_cast<std::ptrdiff_t>(k * InstructionStates),
                                                samples.end());
            (*code)[request.Addresses[k]] = AnswerByte(one, 3);
        }
    }

    void SendDiscarded(std::uint8_t state) {
        ++Discard;
        Append(state);
    }
    void Send(const std::vector<std::uint8_t>& states) {
        for (const std::uint8_t state : states) Append(state);
    }
    void Append(std::uint8_t state) {
        Outgoing.push_back(state);
        if (Outgoing.size() >= Chunk) Flush();
    }

    void Flush() {
        std::size_t sent = 0;
        while (sent < Outgoing.size()) {
            if (Pending >= Chunk) Fill();
            const std::size_t size = std::min(Chunk - Pending, Outgoing.size() - sent);
            if (!Calls.SubmitWrite(Outgoing.data() + sent, static_cast<int>(size)) ||
                Calls.WaitWrite() != static_cast<int>(size))
                Failed = true;
            sent += size;
            Pending += size;
        }
        Outgoing.clear();
    }

    void Fill() {
        if (Pending == 0) return;
        std::vector<std::uint8_t> samples(Pending);
        if (!Calls.SubmitRead(samples.data(), static_cast<int>(Pending)) ||
            Calls.WaitRead() != static_cast<int>(Pending))
            Failed = true;
        Incoming.insert(Incoming.end(), samples.begin(), samples.end());
        Pending = 0;
    }

    std::vector<std::uint8_t> Receive(std::size_t count) {
        Flush();
        Fill();
        for (; Discard > 0 && !Incoming.empty(); --Discard) Incoming.pop_front();
        std::vector<std::uint8_t> samples;
        for (std::size_t k = 0; k < count && !Incoming.empty(); ++k) {
            samples.push_back(Incoming.front());
            Incoming.pop_front();
        }
        if (samples.size() < count) Failed = true;
        return samples;
    }

    // What is queued goes out before a pause.
    void Sleep(unsigned microseconds) {
        Flush();
        Clock.SleepMs(microseconds / 1000);
        Clock.Advance(microseconds % 1000);
        Paused += microseconds;
    }

    FtdiCalls& Calls;
    VirtualClock& Clock;
    bool ResetHeld = false, Sck = false, Mosi = false;
    std::vector<std::uint8_t> Outgoing;
    std::deque<std::uint8_t> Incoming;
    std::size_t Pending = 0;  // written, samples not read yet
    std::size_t Discard = 0;  // samples of states sent alone, before the next answer
    std::int64_t Paused = 0;
    bool Failed = false;
};
