#include "sim/SimUpdiSocket.h"

#include <sys/stat.h>

#include "platform/FileReplacement.h"
#include "sim/SimChipFolder.h"
#include "sim/UpdiStateFile.h"
#include "sim/UpdiVirtualChip.h"

// One stay's stream: the socket's chip while it is open.
class SimUpdiSocket::AdapterStream final : public ByteStream {
public:
    explicit AdapterStream(SimUpdiSocket& socket) : Socket(socket) {}
    ~AdapterStream() override { Close(); }

    bool Open(const std::string& portName, const ByteStreamSettings& settings) override {
        Opened = Socket.Open(portName, settings);
        return Opened;
    }
    PortOpenFailure LastOpenFailure() const override { return Socket.OpenFailure; }
    void Close() override {
        if (Opened) Socket.Close();
        Opened = false;
    }
    bool Reconfigure(const ByteStreamSettings& settings) override {
        return Usable() && Socket.Current().Reconfigure(settings);
    }
    bool Write(const std::uint8_t* data, int count) override { return Usable() && Socket.Current().Write(data, count); }
    int Read(std::uint8_t* out, int count, int timeoutMs) override {
        return Usable() ? Socket.Current().Read(out, count, timeoutMs) : -1;
    }
    bool Drain() override { return Usable() && Socket.Current().Drain(); }
    bool DiscardInput() override { return Usable() && Socket.Current().DiscardInput(); }
    bool SendBreak(int durationMicros) override { return Usable() && Socket.Current().SendBreak(durationMicros); }
    bool SetDtr(bool on) override { return Usable() && Socket.Current().SetDtr(on); }
    bool SetRts(bool on) override { return Usable() && Socket.Current().SetRts(on); }
    bool Failed() const override { return Opened && (Socket.Pulled || Socket.Current().Failed()); }

private:
    bool Usable() { return Opened && Socket.Present(); }

    SimUpdiSocket& Socket;
    bool Opened = false;
};

namespace {

bool Exists(const std::filesystem::path& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0;
}

}  // namespace

SimUpdiSocket::SimUpdiSocket(std::filesystem::path chipFile, std::filesystem::path unpluggedFile, Clock& clock)
    : File(std::move(chipFile)), UnpluggedPath(std::move(unpluggedFile)), Time(clock) {
    UpdiChipFacts none;
    none.Name = "no chip";
    Nothing = std::make_unique<UpdiVirtualChip>(none, Time);
    Nothing->SetAbsent(true);
}

SimUpdiSocket::~SimUpdiSocket() {
    if (StreamOpen) Close();
}

std::unique_ptr<ByteStream> SimUpdiSocket::Stream() { return std::make_unique<AdapterStream>(*this); }

UpdiVirtualChip& SimUpdiSocket::Current() { return Loaded ? *Loaded : *Nothing; }

bool SimUpdiSocket::Present() {
    if (Pulled) return false;
    // Often enough that a pulled adapter stops a transfer within a page.
    if (++OperationsSinceLook >= SimUnplugCheckInterval) {
        OperationsSinceLook = 0;
        Pulled = Exists(UnpluggedPath);
    }
    return !Pulled;
}

void SimUpdiSocket::LookAtChipFile() {
    if (!File.Changed()) return;
    Loaded.reset();
    SavedText.clear();
    const SimChipFile::Taken taken = File.Take();
    if (!taken.Bytes) return;
    const std::optional<UpdiSimState> state = ParseUpdiSimState(*taken.Bytes);
    if (!state) return;
    Loaded = UpdiChipOfState(*state, Time);
    if (Loaded) SavedText = FormatUpdiSimState(UpdiSimStateOf(*Loaded));
}

void SimUpdiSocket::SaveIfWritten() {
    if (!Loaded) return;
    const std::string now = FormatUpdiSimState(UpdiSimStateOf(*Loaded));
    if (now == SavedText) return;
    if (File.WriteBack([&now](const std::filesystem::path& file) { return ReplaceFileContents(file, now).Ok(); }))
        SavedText = now;
}

bool SimUpdiSocket::Open(const std::string& portName, const ByteStreamSettings& settings) {
    if (StreamOpen) {
        OpenFailure = PortOpenFailure::InUse;
        return false;
    }
    if (Exists(UnpluggedPath)) {
        OpenFailure = PortOpenFailure::NoSuchPort;
        return false;
    }
    LookAtChipFile();
    if (!Current().Open(portName, settings)) {
        OpenFailure = Current().LastOpenFailure();
        return false;
    }
    OpenFailure = PortOpenFailure::None;
    StreamOpen = true;
    Pulled = false;
    OperationsSinceLook = 0;
    return true;
}

void SimUpdiSocket::Close() {
    if (!StreamOpen) return;
    Current().Close();
    StreamOpen = false;
    SaveIfWritten();
}
