#pragma once
// The simulated SerialUPDI ports: "SerialUPDI (simulated)", a UPDI virtual chip of the selected
// device on a simulated adapter with TX and RX joined, and "SerialUPDI (simulated, no chip)",
// the adapter with an empty socket (the echo comes, no chip answers). Each chip's memories last
// as long as the port object; every stay gets a byte stream of its own to the same chip.
#include <map>
#include <memory>
#include <string>

#include "serial/ByteStream.h"
#include "sim/UpdiVirtualChip.h"

class Clock;

inline constexpr const char* SerialUpdiSimulatedPortName = "SerialUPDI (simulated)";
inline constexpr const char* SerialUpdiSimulatedNoChipPortName = "SerialUPDI (simulated, no chip)";

// Either of the two names, without regard to case.
bool IsSimulatedUpdiPort(const std::string& portName);

class UpdiSimulatorPort {
public:
    explicit UpdiSimulatorPort(Clock& clock);

    // The chip of that device, made on first use; nullptr for a part the virtual chip does not
    // know.
    UpdiVirtualChip* ChipFor(const std::string& deviceName);
    UpdiVirtualChip& EmptySocket();
    // A byte stream for one stay: to the device's chip on the first port name, to the empty
    // socket on the second (and for a part the virtual chip does not know).
    std::unique_ptr<ByteStream> StreamFor(const std::string& portName, const std::string& deviceName);

private:
    Clock& ChipTime;
    std::map<std::string, std::unique_ptr<UpdiVirtualChip>> Chips;  // by lower-cased name
    std::unique_ptr<UpdiVirtualChip> NoChip;
};

// A byte stream that forwards to a virtual chip it does not own: what one stay opens and closes.
std::unique_ptr<ByteStream> StreamTo(UpdiVirtualChip& chip);
