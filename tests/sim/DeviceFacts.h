#pragma once
// Rows of the device reference facts (tests/sim/avr-devices.csv), by device name.
#include <map>
#include <string>

using DeviceFactsRow = std::map<std::string, std::string>;

// Every row by its "name" column; empty when the file cannot be read.
const std::map<std::string, DeviceFactsRow>& DeviceFacts();
