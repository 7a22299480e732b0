// Before a Program that is expected to take more than a few minutes: the user learns how long,
// and the ways to make it short, before anything reaches the chip. A Program of hours stopped
// half-way is a chip half-programmed; better not to start it unknowing.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/Mainfrm.h"
#include "app/ProgramDuration.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "lang/qt/MessageBox.h"
#include "platform/TextPlaceholder.h"

namespace {

constexpr const char* FtdiWayOut =
    "An FTDI adapter (FT232R and others), chosen by its \"FTDI\" entry in the port list, makes it a matter of "
    "seconds to a few minutes, with Fast transfers on.";

// Minutes up to an hour and a half, then hours to the half hour.
std::string RoughDuration(TMainForm& form, double seconds) {
    char number[16];
    const double minutes = seconds / 60;
    if (minutes < 90) {
        std::snprintf(number, sizeof number, "%.0f", std::round(minutes));
        return WithPlaceholder(form.Translate("%1 minutes"), number);
    }
    std::snprintf(number, sizeof number, "%g", std::round(minutes / 30) / 2);
    return WithPlaceholder(form.Translate("%1 hours"), number);
}

}  // namespace

bool TMainForm::ConfirmLongProgram() {
    const ProgramSettings options = Options();
    const LineKind line = LineKindOfPort(ComPortText());
    const double seconds = ExpectedProgramSeconds(ProgramWorkOf(DeviceParams, options, CodeBuffer, DataBuffer), line,
                                                  options.FastTransfers);
    if (seconds <= LongProgramSeconds) return true;
    std::string text =
        WithPlaceholder(Translate("This Program is expected to take about %1 on this port."), RoughDuration(*this, seconds));
    if (!options.FastTransfers)
        text += "\n" + Translate("Fast transfers (Tool > Configuration) make it several times faster.");
    if (line != LineKind::FtdiAdapter)
        text += "\n" + Translate(FtdiWayOut);
    text += "\n\n" + Translate("Start it anyway?");
    return AskQuestion(text);
}
