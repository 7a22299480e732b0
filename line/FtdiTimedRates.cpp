#include "line/FtdiTimedRates.h"

std::optional<FtdiTimedRate> FtdiTimedRates::Recall(const std::string& adapter) const {
    const std::lock_guard<std::mutex> lock(Turn);
    const auto found = Rates.find(adapter);
    if (found == Rates.end()) return std::nullopt;
    return found->second;
}

void FtdiTimedRates::Remember(const std::string& adapter, FtdiTimedRate rate) {
    const std::lock_guard<std::mutex> lock(Turn);
    Rates[adapter] = rate;
}

void FtdiTimedRates::ForgetAll() {
    const std::lock_guard<std::mutex> lock(Turn);
    Rates.clear();
}

FtdiTimedRates& ProgramFtdiTimedRates() {
    static FtdiTimedRates rates;
    return rates;
}
