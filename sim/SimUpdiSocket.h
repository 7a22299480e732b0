#pragma once
// A socket of a production run's folder (sim/SimChipFolder.h) as a SerialUPDI adapter reaches
// it: the UPDI chip its chip file keeps in the UPDI form (sim/UpdiStateFile.h), behind the byte
// stream of the adapter whose TX and RX are joined to the chip's UPDI pin.
//
// Each stay opens a stream of its own, and the socket looks at its file as the stream opens: a
// file it has not seen before is another chip plugged in; none, or one that holds no UPDI chip
// ("chip none", a classic chip), is an empty socket, where the adapter's echo comes and no chip
// answers. What a stay wrote is written back to the file as its stream closes, where the file
// is still the one the chip came from. The socket's ".unplugged" file pulls the adapter out: a
// stream does not open, and one open fails from the moment it sees the file.
//
// The chip runs on the clock given (the socket's). One socket is for one thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "serial/ByteStream.h"
#include "sim/SimChipFile.h"

class Clock;
class UpdiVirtualChip;

class SimUpdiSocket {
public:
    SimUpdiSocket(std::filesystem::path chipFile, std::filesystem::path unpluggedFile, Clock& clock);
    ~SimUpdiSocket();
    SimUpdiSocket(const SimUpdiSocket&) = delete;
    SimUpdiSocket& operator=(const SimUpdiSocket&) = delete;

    // The adapter's stream for one stay.
    std::unique_ptr<ByteStream> Stream();
    // The chip in the socket as last seen (nullptr while empty), for tests.
    UpdiVirtualChip* Chip() { return Loaded.get(); }

private:
    class AdapterStream;
    bool Open(const std::string& portName, const ByteStreamSettings& settings);
    void Close();
    // False once the adapter is pulled out, until the stream closes.
    bool Present();
    UpdiVirtualChip& Current();
    void LookAtChipFile();
    void SaveIfWritten();

    SimChipFile File;
    std::filesystem::path UnpluggedPath;
    Clock& Time;
    std::unique_ptr<UpdiVirtualChip> Loaded;  // the file's chip; null while the socket is empty
    std::unique_ptr<UpdiVirtualChip> Nothing;  // the empty socket
    std::string SavedText;  // the chip's state as last read or written
    PortOpenFailure OpenFailure = PortOpenFailure::None;
    bool StreamOpen = false;
    bool Pulled = false;
    std::uint64_t OperationsSinceLook = 0;
};
