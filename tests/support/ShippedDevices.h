#pragma once
// The devices the shipped Device.ini must hold; the simulator's catalogue models
// each of them, so that every shipped record can be tried against a virtual chip.
#include <string>
#include <vector>

inline const std::vector<std::string>& ShippedDeviceNames() {
    static const std::vector<std::string> names = {
        "AT90S1200", "AT90S2313", "AT90S4433", "AT90S8515", "AT90S8535", "ATtiny12", "ATtiny13", "ATtiny13A",
        "ATtiny2313", "ATtiny2313A", "ATtiny4313", "ATtiny24", "ATtiny44", "ATtiny84", "ATtiny25", "ATtiny45",
        "ATtiny85", "ATtiny26", "ATmega8", "ATmega8A", "ATmega8515", "ATmega8535", "ATmega16", "ATmega32",
        "ATmega48", "ATmega48P", "ATmega88", "ATmega88P", "ATmega168", "ATmega168P", "ATmega328", "ATmega328P",
        "ATmega64", "ATmega128", "ATmega162", "ATmega164P", "ATmega324P", "ATmega644P", "ATmega1284P",
        "ATmega640", "ATmega1280", "ATmega1281", "ATmega2560", "ATmega2561", "ATmega16U2", "ATmega32U4",
        "AT90USB1286"
    };
    return names;
}
