#pragma once
// Rows of the device reference facts (tests/support/avr-devices.csv), by device name: the sizes,
// signatures, instructions and delays the device databases give for each part.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using DeviceFactsRow = std::map<std::string, std::string>;

// Every row by its "name" column; empty when the file cannot be read.
const std::map<std::string, DeviceFactsRow>& DeviceFacts();

// A column of hexadecimal bytes ("1E 95 0F") in order.
std::vector<std::uint8_t> FactBytes(const std::string& text);
