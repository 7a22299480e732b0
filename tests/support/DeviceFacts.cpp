#include "DeviceFacts.h"

#include <fstream>
#include <sstream>

namespace {

// Splits one CSV record; fields may be quoted (the notes hold commas), with "" for a quote.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

const std::map<std::string, DeviceFactsRow>& DeviceFacts() {
    static const std::map<std::string, DeviceFactsRow> rows = [] {
        std::map<std::string, DeviceFactsRow> result;
        std::ifstream in(std::string(PELORIX_SOURCE_DIR) + "/tests/support/avr-devices.csv");
        std::string line;
        if (!std::getline(in, line)) return result;
        const std::vector<std::string> header = CsvFields(line);
        while (std::getline(in, line)) {
            const std::vector<std::string> fields = CsvFields(line);
            DeviceFactsRow row;
            for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
            result[row["name"]] = row;
        }
        return result;
    }();
    return rows;
}

std::vector<std::uint8_t> FactBytes(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint8_t> bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}
