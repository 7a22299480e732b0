#pragma once
// What the timing of each FTDI adapter found, kept for the life of the program: an adapter is
// timed at its first open, and every later open (a command opens it for every stay in
// programming mode) takes its value from what was learned. Kept by adapter (its port name:
// chip type, serial number or else socket, channel), so that nothing learned about one adapter
// is used for another; several production workers use it at once.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Pin states a second that an adapter made at one value of ftdi_set_baudrate.
struct FtdiTimedRate {
    int Baud = 0;
    std::int64_t StatesPerSecond = 0;
};

class FtdiTimedRates {
public:
    std::optional<FtdiTimedRate> Recall(const std::string& adapter) const;
    void Remember(const std::string& adapter, FtdiTimedRate rate);
    // An adapter plugged in under a known name may be another one (a clone with the same serial
    // number): whoever knows it is, says so.
    void ForgetAll();

private:
    mutable std::mutex Turn;
    std::map<std::string, FtdiTimedRate> Rates;
};

// The program's own.
FtdiTimedRates& ProgramFtdiTimedRates();
