#include "chip/OpenProgrammer.h"

#include "chip/PinRateText.h"
#include "isp/BitBangProgrammer.h"
#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/LineRouter.h"
#include "line/SerialLine.h"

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

}  // namespace

std::unique_ptr<Programmer> OpenProgrammer(ProgrammerKind kind, const std::string& port,
                                           ProgrammingSession& session, const ProgrammerEnvironment& environment) {
    switch (kind) {
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::FtdiBitBang: return std::make_unique<RoutedBitBangProgrammer>(session, port, environment);
    }
    return nullptr;
}
