#include <atomic>

#include "serial/SerialSyscalls.h"

namespace {

std::atomic<SerialSyscalls*> Installed{nullptr};

}  // namespace

SerialSyscalls& ActiveSerialSyscalls() {
    SerialSyscalls* calls = Installed.load();
    return calls != nullptr ? *calls : SystemSerialSyscalls();
}

void SetActiveSerialSyscalls(SerialSyscalls* calls) { Installed.store(calls); }
