#pragma once
// The FTDI adapters as the port list offers them: one entry for each channel that can do
// synchronous bit-bang, named so that a user recognises it ("FTDI FT232R A12345") and so that
// the same adapter has the same name at the next start: by its serial number, or by the USB
// socket it is plugged into when it has none ("FTDI FT232R at USB 1-1.4").
#include <string>
#include <vector>

#include "line/FtdiCalls.h"

struct FtdiAdapter {
    FtdiUsbDevice Device;
    int Channel = 0;  // 0 for channel A
    std::string Name;
    // For an adapter named by its serial number: the name with its socket as well, which it
    // bears while another adapter shares that number. The name saved then still finds it once
    // the other is unplugged.
    std::string NameWithSocket;

    // True when portName is one of its names, without regard to case.
    bool IsNamed(const std::string& portName) const;
};

// Every port name of an FTDI adapter starts with this (no device path does).
inline constexpr const char* FtdiPortPrefix = "FTDI ";

// The adapters among the devices found, in the order found; chips without synchronous bit-bang
// (the FT232AM and FT232BM) are left out.
std::vector<FtdiAdapter> FtdiAdapters(const std::vector<FtdiUsbDevice>& devices);
// The port names of the adapters on the buses; none when the buses cannot be listed. Listed
// through calls, or through a context of the listing's own from the installed factory.
std::vector<std::string> FtdiAdapterPortNames(FtdiCalls& calls);
std::vector<std::string> FtdiAdapterPortNames();
// The ports of this machine, as the window and pelorix-cli offer them: the serial ports sysfs
// lists, then the adapters, each offered for bit-bang beside its tty, which stays a plain
// serial port. Listing opens none of them.
std::vector<std::string> SystemPortNames();
// True for a name of the form FtdiAdapters gives, without regard to case.
bool IsFtdiPortName(const std::string& portName);
