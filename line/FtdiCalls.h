#pragma once
// The libftdi1 calls that the FTDI bit-bang backend and the FTDI port list make, behind one
// interface, so that tests and benchmarks put a fake FTDI chip behind it and never touch USB.
//
// One object is one libftdi context: it belongs to one backend (or one port listing) and serves
// one opened adapter at a time. Objects are made by the installed factory (MakeFtdiCalls), never
// shared: two backends on one context would close and free each other's adapter.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One FTDI chip on the USB buses, as it is found without opening it.
struct FtdiUsbDevice {
    int Bus = 0;
    // The ports from the root hub down to the adapter ("1.4"): the socket it is plugged into.
    std::string PortPath;
    // bcdDevice, which tells the chip type.
    std::uint16_t Release = 0;
    // Empty when the adapter has none.
    std::string Serial;
};

enum class FtdiOpenStatus { Opened, Gone, NotPermitted, Busy, Failed };

// The bit modes of ftdi_set_bitmode that the backend uses.
inline constexpr std::uint8_t FtdiBitModeReset = 0x00;  // back to the UART
inline constexpr std::uint8_t FtdiBitModeSyncBitBang = 0x04;

// What ftdi_set_baudrate answers for a rate the chip cannot make within its tolerance: the
// value is refused before anything goes to the USB. Every other negative answer is the USB's.
inline constexpr int FtdiBaudRateRefused = -1;

class FtdiCalls {
public:
    virtual ~FtdiCalls() = default;

    // ftdi_usb_find_all: the FTDI chips on the buses, none of them opened; false when the buses
    // cannot be listed.
    virtual bool FindAll(std::vector<FtdiUsbDevice>& devices) = 0;
    // ftdi_set_interface and ftdi_usb_open_dev: claims channel (0 for A) of the chip found at
    // the device's bus and socket, taking it from its kernel driver until Close. A context that
    // has an adapter open is not opened again (Failed): it is closed first.
    virtual FtdiOpenStatus Open(const FtdiUsbDevice& device, int channel) = 0;
    // ftdi_usb_close: releases the chip and gives it back to its kernel driver (its tty).
    virtual void Close() = 0;

    // 0 on success, a negative libftdi result on failure.
    virtual int SetLatencyTimer(std::uint8_t milliseconds) = 0;
    virtual int SetBitMode(std::uint8_t outputs, std::uint8_t mode) = 0;
    // In a bit-bang mode libftdi gives the chip four times baud; FtdiBaudRateRefused when the
    // chip's divisors cannot make that rate within about 5 %.
    virtual int SetBaudRate(int baud) = 0;
    virtual int PurgeBuffers() = 0;  // ftdi_tcioflush

    // ftdi_read_data_submit and ftdi_write_data_submit: start a transfer without waiting for
    // it; false when it cannot be started. One read and one write at a time; the buffers stay
    // in place until the transfer has been waited for or cancelled.
    virtual bool SubmitRead(std::uint8_t* buffer, int size) = 0;
    virtual bool SubmitWrite(const std::uint8_t* data, int size) = 0;
    // ftdi_transfer_data_done of the submitted write or read: the bytes moved, or negative when
    // the transfer failed or stopped making progress (then it is cancelled).
    virtual int WaitWrite() = 0;
    virtual int WaitRead() = 0;
    // ftdi_transfer_data_cancel of the submitted read.
    virtual void CancelRead() = 0;
};

// Makes one context; may be called from any thread.
using FtdiCallsFactory = std::function<std::unique_ptr<FtdiCalls>()>;

// A context of its own for the caller: libftdi1's, unless a test or benchmark has installed
// another factory.
std::unique_ptr<FtdiCalls> MakeFtdiCalls();
// Installs factory for every context made afterwards; an empty one restores libftdi1's. Whatever
// was learned about adapters (their timed pin rates) is forgotten: other calls, other adapters.
// Install before the threads that make contexts start.
void SetFtdiCallsFactory(FtdiCallsFactory factory);
// libftdi1's own calls: a context with its own ftdi_new, freed when the object goes.
std::unique_ptr<FtdiCalls> MakeLibFtdiCalls();
