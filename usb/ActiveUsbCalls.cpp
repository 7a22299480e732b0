#include <mutex>

#include "usb/LibUsbCalls.h"
#include "usb/UsbCalls.h"

namespace {

std::mutex Turn;
UsbCallsFactory& Installed() {
    static UsbCallsFactory factory;
    return factory;
}

}  // namespace

UsbCallsFactory ActiveUsbCallsFactory() {
    const std::lock_guard<std::mutex> lock(Turn);
    return Installed() ? Installed() : LibUsbCallsFactory();
}

void SetUsbCallsFactory(UsbCallsFactory factory) {
    const std::lock_guard<std::mutex> lock(Turn);
    Installed() = std::move(factory);
}
