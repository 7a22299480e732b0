#include "chip/OpenProgrammer.h"

#include "chip/PinRateText.h"
#include "chip/ProgrammingSession.h"
#include "chip/RefusingChipAccess.h"
#include "chip/SimulatedProgrammers.h"
#include "device/DeviceRecord.h"
#include "isp/ArduinoIsp.h"
#include "isp/BitBangProgrammer.h"
#include "isp/ChannelProgrammer.h"
#include "isp/UsbAspIsp.h"
#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/LineRouter.h"
#include "line/SerialLine.h"
#include "serial/ByteStreamFactory.h"
#include "serial/SerialSyscalls.h"
#include "sim/SimSocketAdapter.h"
#include "sim/SimulatedArduinoIsp.h"
#include "sim/SimulatedUsbAspPort.h"
#include "sim/UpdiSimulatorPort.h"
#include "updi/AdapterLatency.h"
#include "updi/UpdiChipAccess.h"
#include "usb/UsbCalls.h"

namespace {

// A bit-bang programmer with the line it drives and the router that finds the line's backend
// for each port name. The line is the front end's, or its own.
class RoutedBitBangProgrammer final : public Programmer {
public:
    RoutedBitBangProgrammer(ProgrammingSession& session, std::string port, const ProgrammerEnvironment& environment)
        : Port(std::move(port)), Line(environment.ProgramWideLine ? SerialLine : OwnLine) {
        if (environment.FixedLine != nullptr) {
            LineBackend* backend = environment.FixedLine;
            Line.SetBackendResolver([backend](const std::string&) { return backend; });
            Fixed = true;
        } else {
            Router.SetSimulatedPorts(environment.SimulatedLines);
            Router.Serve(Line);
        }
        Bits = std::make_unique<BitBangProgrammer>(session, Line, environment.SessionClock);
    }
    ~RoutedBitBangProgrammer() override {
        Bits.reset();
        if (Fixed) {
            CloseLink(Line);
            Line.SetBackendResolver(nullptr);
        }
    }

    ChipAccess& Access() override { return Bits->Access(); }
    void LetGo() override { Bits->LetGo(); }
    std::vector<std::string> Notes() override {
        if (!IsFtdiPortName(Port)) return {};
        return {PinRateText(Router.Adapter().PinRate())};
    }

private:
    std::string Port;
    TSerialLine OwnLine;
    TSerialLine& Line;
    bool Fixed = false;
    // Declared after the line: it closes and unroutes the line when it goes.
    LineRouter Router;
    std::unique_ptr<BitBangProgrammer> Bits;
};

// A programmer that serves its session with a chip access that refuses everything.
class RefusingProgrammer final : public Programmer {
public:
    explicit RefusingProgrammer(ProgrammingSession& session) : Session(session) { Session.UseChipAccess(&Refusing); }
    ~RefusingProgrammer() override {
        if (Session.HasChipAccess() && &Session.Chip() == &Refusing) Session.UseChipAccess(nullptr);
    }
    ChipAccess& Access() override { return Refusing; }
    void LetGo() override {}

private:
    ProgrammingSession& Session;
    RefusingChipAccess Refusing;
};

// A UPDI part on a serial adapter.
class UpdiProgrammer final : public Programmer {
public:
    UpdiProgrammer(ProgrammingSession& session, std::string port, std::unique_ptr<UpdiChipAccess> access,
                   std::filesystem::path sysfsRoot)
        : Session(session), Port(std::move(port)), Updi(std::move(access)), SysfsRoot(std::move(sysfsRoot)) {
        Session.UseChipAccess(Updi.get());
    }
    ~UpdiProgrammer() override {
        if (Session.HasChipAccess() && &Session.Chip() == Updi.get()) Session.UseChipAccess(nullptr);
    }
    ChipAccess& Access() override { return *Updi; }
    void LetGo() override {}
    std::vector<std::string> Notes() override {
        std::vector<std::string> notes;
        if (!Updi->SystemInformation().empty()) {
            // The block as the chip sent it, blanks trimmed; then what the link set for the rate.
            std::string sib = Updi->SystemInformation();
            sib.erase(0, sib.find_first_not_of(' '));
            sib.erase(sib.find_last_not_of(' ') + 1);
            std::string note = "UPDI revision " + std::to_string(Updi->UpdiRevision()) +
                               ", System Information Block \"" + sib + "\"; " + std::to_string(Updi->Baud()) +
                               " baud";
            note += Updi->UpdiClockMHz() > 4
                        ? ", the UPDI clock raised to " + std::to_string(Updi->UpdiClockMHz()) + " MHz for it"
                        : " on the default 4 MHz UPDI clock";
            notes.push_back(std::move(note));
        }
        if (const std::optional<int> latency = AdapterLatencyTimerMs(Port, SysfsRoot)) {
            if (std::string advice = LatencyTimerAdvice(Port, *latency); !advice.empty())
                notes.push_back(std::move(advice));
        }
        return notes;
    }

private:
    ProgrammingSession& Session;
    std::string Port;
    std::unique_ptr<UpdiChipAccess> Updi;
    std::filesystem::path SysfsRoot;
};

bool Simulated(const ProgrammerEnvironment& environment, const std::string& port) {
    return environment.Simulated != nullptr && SimulatedProgrammers::IsSimulatedPort(port);
}

std::string DeviceName(const ProgrammingSession& session) {
    return session.Record != nullptr ? session.Record->Name : std::string();
}

std::unique_ptr<Programmer> OpenUsbAsp(const std::string& port, ProgrammingSession& session,
                                       const ProgrammerEnvironment& environment) {
    SimSocketAdapter* socket = environment.SimulatedSocket;
    const UsbCallsFactory calls = socket                         ? socket->UsbCalls()
                                  : Simulated(environment, port) ? environment.Simulated->UsbAsp().CallsFor(
                                                                       DeviceName(session), session.Device)
                                                                 : ActiveUsbCallsFactory();
    auto channel = std::make_unique<UsbAspIsp>(calls, &session.Device);
    // The simulated USBasp is the one USBasp on its simulated bus; a socket's is chosen among the
    // run's by its serial number.
    if (socket) channel->UseFixedPort(socket->UsbAspPort());
    else if (Simulated(environment, port)) channel->UseFixedPort(SimulatedUsbAspChannelPort);
    return std::make_unique<ChannelProgrammer>(session, std::move(channel), [](IspChannel& opened) {
        const UsbAspFound& found = static_cast<UsbAspIsp&>(opened).Found();
        std::vector<std::string> notes;
        if (found.Asked) notes.push_back(UsbAspFoundText(found));
        return notes;
    });
}

std::unique_ptr<Programmer> OpenArduinoIsp(const std::string& port, ProgrammingSession& session,
                                           const ProgrammerEnvironment& environment) {
    ByteStreamFactory streams = PosixByteStreams(ActiveSerialSyscalls());
    if (environment.SimulatedSocket)
        streams = environment.SimulatedSocket->ArduinoStreams();
    else if (Simulated(environment, port))
        streams = environment.Simulated->Arduino().StreamsFor(DeviceName(session), session.Device);
    const int baud = environment.Baud > 0 ? environment.Baud : ArduinoIsp::DefaultBaud;
    return std::make_unique<ChannelProgrammer>(session, MakeArduinoIsp(session.Device, streams, baud),
                                               [](IspChannel& opened) {
                                                   const auto& version = static_cast<ArduinoIsp&>(opened).SketchVersion();
                                                   std::vector<std::string> notes;
                                                   if (version)
                                                       notes.push_back("ArduinoISP sketch " +
                                                                       ArduinoIspVersionText(*version));
                                                   return notes;
                                               });
}

std::unique_ptr<Programmer> OpenSerialUpdi(const std::string& port, ProgrammingSession& session,
                                           const ProgrammerEnvironment& environment) {
    // Without a record the programmer finds out which part is there (a detection).
    const bool anyPart = session.Record == nullptr;
    if (!anyPart && session.Record->Interface != ProgrammingInterface::Updi)
        return std::make_unique<RefusingProgrammer>(session);
    const int baud = environment.Baud > 0 ? environment.Baud : DefaultUpdiBaud;
    UpdiStreamSource streams;
    if (SimSocketAdapter* socket = environment.SimulatedSocket) {
        streams = [socket] { return socket->UpdiStream(); };
    } else if (Simulated(environment, port)) {
        UpdiSimulatorPort& simulated = environment.Simulated->Updi();
        const std::string device = anyPart ? environment.SimulatedUpdiPart : session.Record->Name;
        streams = [&simulated, port, device] { return simulated.StreamFor(port, device); };
    } else {
        const ByteStreamFactory ttys = PosixByteStreams(ActiveSerialSyscalls());
        streams = [ttys, &session] { return ttys(session.Time()); };
    }
    std::unique_ptr<UpdiChipAccess> access =
        anyPart ? UpdiChipAccess::ForAnyPart(baud, std::move(streams))
                : std::make_unique<UpdiChipAccess>(*session.Record, baud, std::move(streams));
    return std::make_unique<UpdiProgrammer>(session, port, std::move(access), environment.SysfsRoot);
}

}  // namespace

std::optional<std::string> ProgrammerMismatch(ProgrammerKind kind, const DeviceRecord* device) {
    if (device == nullptr) return std::nullopt;
    const bool updi = device->Interface == ProgrammingInterface::Updi;
    if (updi && !KindReachesUpdi(kind)) return std::string(UpdiNeedsSerialUpdiMessage);
    if (!updi && KindReachesUpdi(kind)) return std::string(IspNotThroughSerialUpdiMessage);
    return std::nullopt;
}

std::unique_ptr<Programmer> OpenProgrammer(ProgrammerKind kind, const std::string& port,
                                           ProgrammingSession& session, const ProgrammerEnvironment& environment) {
    session.Kind = kind;
    // A classic programmer does not reach a UPDI part: it would send 4-byte instructions to it.
    if (session.Record != nullptr && ProgrammerMismatch(kind, session.Record))
        return std::make_unique<RefusingProgrammer>(session);
    switch (kind) {
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::FtdiBitBang: return std::make_unique<RoutedBitBangProgrammer>(session, port, environment);
    case ProgrammerKind::UsbAsp: return OpenUsbAsp(port, session, environment);
    case ProgrammerKind::ArduinoIsp: return OpenArduinoIsp(port, session, environment);
    case ProgrammerKind::SerialUpdi: return OpenSerialUpdi(port, session, environment);
    }
    return std::make_unique<RefusingProgrammer>(session);
}
