#include <mutex>
#include <utility>

#include "line/FtdiCalls.h"
#include "line/FtdiTimedRates.h"

namespace {

std::mutex FactoryTurn;
FtdiCallsFactory& InstalledFactory() {
    static FtdiCallsFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<FtdiCalls> MakeFtdiCalls() {
    FtdiCallsFactory factory;
    {
        const std::lock_guard<std::mutex> lock(FactoryTurn);
        factory = InstalledFactory();
    }
    return factory ? factory() : MakeLibFtdiCalls();
}

void SetFtdiCallsFactory(FtdiCallsFactory factory) {
    {
        const std::lock_guard<std::mutex> lock(FactoryTurn);
        InstalledFactory() = std::move(factory);
    }
    ProgramFtdiTimedRates().ForgetAll();
}
