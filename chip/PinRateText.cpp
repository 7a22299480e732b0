#include "chip/PinRateText.h"

#include "chip/ChipClockSetting.h"

std::string PinRateText(const FtdiPinRate& rate) {
    if (rate.Baud == 0) return "FTDI adapter: not opened, no pin rate chosen";
    const std::string clock = " for a chip clock of " + ChipClockMHzText(rate.ChipClockKHz) + " MHz";
    if (rate.MeasuredStatesPerSecond == 0)
        return "FTDI adapter: the timed transfers made no sense; rate value " + std::to_string(rate.Baud) +
               " kept, safe under every reading of the adapter's rate rule" + clock;
    // The adapter is timed once; at another value its rate follows the chip's divisor.
    const std::string measured = rate.TimedBaud == rate.Baud
                                     ? " pin states a second measured at rate value " + std::to_string(rate.Baud)
                                     : " pin states a second at rate value " + std::to_string(rate.Baud) +
                                           ", from the adapter's timing at rate value " + std::to_string(rate.TimedBaud);
    // SCK is high for at least one pin state and low for at least one.
    return "FTDI adapter: " + std::to_string(rate.MeasuredStatesPerSecond) + measured + ", SCK at most " +
           std::to_string(rate.MeasuredStatesPerSecond / 2000) + " kHz" + clock;
}
