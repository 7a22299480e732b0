#include "DeviceFacts.h"

#include <fstream>
#include <vector>

namespace {

// The file quotes fields that hold commas (the notes); no field holds a quote itself.
std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

}  // namespace

const std::map<std::string, DeviceFactsRow>& DeviceFacts() {
    static const std::map<std::string, DeviceFactsRow> rows = [] {
        std::map<std::string, DeviceFactsRow> result;
        std::ifstream in(std::string(PELORIX_SOURCE_DIR) + "/tests/sim/avr-devices.csv");
        std::string line;
        if (!std::getline(in, line)) return result;
        std::vector<std::string> header = SplitCsvLine(line);
        while (std::getline(in, line)) {
            std::vector<std::string> fields = SplitCsvLine(line);
            DeviceFactsRow row;
            for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
            result[row["name"]] = row;
        }
        return result;
    }();
    return rows;
}
