// The FTDI calls of the running system, over libftdi1 (and the few libusb calls it leaves to
// its user: where a device sits on the bus). Nothing here runs in tests.
#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "line/FtdiCalls.h"
#include "platform/Clock.h"

namespace {

// A transfer that moves no byte for this long has stalled (a chip that stopped answering); at
// the slowest bit-bang rate a chunk of libftdi's takes a small part of it.
constexpr std::int64_t StallMicroseconds = 2'000'000;
constexpr long EventWaitMicroseconds = 100'000;
constexpr int MaxPortDepth = 7;  // USB allows at most 7 tiers

std::string PortPathOf(libusb_device* device) {
    std::uint8_t ports[MaxPortDepth];
    const int depth = libusb_get_port_numbers(device, ports, MaxPortDepth);
    std::string path;
    for (int i = 0; i < depth; ++i) {
        if (i > 0) path += '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

// The serial number as the kernel read it when the adapter was plugged in: sysfs gives it to
// every user, so an adapter keeps its name whether or not this user may open it yet.
std::string SerialFromSysfs(int bus, const std::string& portPath) {
    std::ifstream file("/sys/bus/usb/devices/" + std::to_string(bus) + "-" + portPath + "/serial");
    std::string serial;
    std::getline(file, serial);
    return serial;
}

// libftdi reports a failed libusb_open without its reason; the device node tells it.
FtdiOpenStatus WhyNotOpened(libusb_device* device) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    if (access(node, R_OK | W_OK) == 0) return FtdiOpenStatus::Failed;
    if (errno == ENOENT) return FtdiOpenStatus::Gone;
    if (errno == EACCES || errno == EPERM) return FtdiOpenStatus::NotPermitted;
    return FtdiOpenStatus::Failed;
}

// The entries of a directory; none where it cannot be read (a process that has just ended).
std::vector<std::filesystem::path> Entries(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

// Taking the chip from its kernel driver would hang up its tty under a program that has it open
// (a serial monitor, say); such a chip counts as claimed. Only the processes this user may look
// at are seen.
bool TtyInUse(const FtdiUsbDevice& device, int channel) {
    namespace fs = std::filesystem;
    std::vector<fs::path> ttys;
    for (const fs::path& entry : Entries("/sys/bus/usb/devices/" + std::to_string(device.Bus) + "-" +
                                         device.PortPath + ":1." + std::to_string(channel)))
        if (entry.filename().string().rfind("tty", 0) == 0) ttys.push_back("/dev" / entry.filename());
    if (ttys.empty()) return false;
    const std::string self = std::to_string(getpid());
    for (const fs::path& process : Entries("/proc")) {
        const std::string pid = process.filename().string();
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const fs::path& fd : Entries(process / "fd")) {
            std::error_code error;
            const fs::path target = fs::read_symlink(fd, error);
            if (!error && std::find(ttys.begin(), ttys.end(), target) != ttys.end()) return true;
        }
    }
    return false;
}

// One libftdi context of its own, made at the first call that needs it and freed with the
// object; ftdi_usb_close leaves it ready for the next open.
class LibFtdiCalls final : public FtdiCalls {
public:
    ~LibFtdiCalls() override {
        Close();
        if (Context != nullptr) ftdi_free(Context);
    }

    bool FindAll(std::vector<FtdiUsbDevice>& devices) override {
        devices.clear();
        if (!HasContext()) return false;
        ftdi_device_list* list = nullptr;
        // Vendor and product 0: every product id of FTDI's own.
        const int found = ftdi_usb_find_all(Context, &list, 0, 0);
        for (ftdi_device_list* entry = list; found > 0 && entry != nullptr; entry = entry->next) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(entry->dev, &descriptor) != 0) continue;
            FtdiUsbDevice device;
            device.Bus = libusb_get_bus_number(entry->dev);
            device.PortPath = PortPathOf(entry->dev);
            device.Release = descriptor.bcdDevice;
            if (descriptor.iSerialNumber != 0) device.Serial = SerialFromSysfs(device.Bus, device.PortPath);
            devices.push_back(device);
        }
        ftdi_list_free(&list);
        return found >= 0;
    }

    FtdiOpenStatus Open(const FtdiUsbDevice& wanted, int channel) override {
        // A second ftdi_usb_open_dev would drop the handle of the first without closing it.
        if (IsOpen || !HasContext()) return FtdiOpenStatus::Failed;
        // The kernel's serial driver gets the chip back when it is released, so its tty
        // returns after the programming.
        Context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        if (ftdi_set_interface(Context, static_cast<ftdi_interface>(INTERFACE_A + channel)) != 0)
            return FtdiOpenStatus::Failed;
        ftdi_device_list* list = nullptr;
        FtdiOpenStatus status = FtdiOpenStatus::Gone;
        if (ftdi_usb_find_all(Context, &list, 0, 0) < 0) status = FtdiOpenStatus::Failed;
        for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
            if (libusb_get_bus_number(entry->dev) != wanted.Bus || PortPathOf(entry->dev) != wanted.PortPath)
                continue;
            if (TtyInUse(wanted, channel)) {
                status = FtdiOpenStatus::Busy;
                break;
            }
            switch (ftdi_usb_open_dev(Context, entry->dev)) {
            case 0: status = FtdiOpenStatus::Opened; break;
            case -4: status = WhyNotOpened(entry->dev); break;
            case -8: status = FtdiOpenStatus::NotPermitted; break;
            case -3:  // the configuration is held by whoever holds the interface
            case -5: status = FtdiOpenStatus::Busy; break;
            default: status = FtdiOpenStatus::Failed; break;
            }
            break;
        }
        ftdi_list_free(&list);
        IsOpen = status == FtdiOpenStatus::Opened;
        return status;
    }

    void Close() override {
        if (!IsOpen) return;
        if (Read != nullptr) CancelRead();
        if (Write != nullptr) Cancel(Write);
        ftdi_usb_close(Context);
        IsOpen = false;
    }

    int SetLatencyTimer(std::uint8_t milliseconds) override {
        return IsOpen ? ftdi_set_latency_timer(Context, milliseconds) : -3;
    }
    int SetBitMode(std::uint8_t outputs, std::uint8_t mode) override {
        return IsOpen ? ftdi_set_bitmode(Context, outputs, mode) : -2;
    }
    int SetBaudRate(int baud) override { return IsOpen ? ftdi_set_baudrate(Context, baud) : -3; }
    int PurgeBuffers() override { return IsOpen ? ftdi_tcioflush(Context) : -3; }

    bool SubmitRead(std::uint8_t* buffer, int size) override {
        if (!IsOpen || Read != nullptr) return false;
        Read = ftdi_read_data_submit(Context, buffer, size);
        return Read != nullptr;
    }
    bool SubmitWrite(const std::uint8_t* data, int size) override {
        if (!IsOpen || Write != nullptr) return false;
        // libftdi takes the buffer as non-const but only sends from it.
        Write = ftdi_write_data_submit(Context, const_cast<std::uint8_t*>(data), size);
        return Write != nullptr;
    }
    int WaitWrite() override { return Wait(Write); }
    int WaitRead() override { return Wait(Read); }
    void CancelRead() override { Cancel(Read); }

private:
    // libftdi's own wait resubmits a read that gets no data for ever; this one gives up when a
    // transfer has not moved a byte for StallMicroseconds.
    int Wait(ftdi_transfer_control*& transfer) {
        if (transfer == nullptr) return -1;
        int offset = transfer->offset;
        std::int64_t lastProgress = ProgramClock().NowMicroseconds();
        while (transfer->completed == 0) {
            timeval wait{0, EventWaitMicroseconds};
            const int result = libusb_handle_events_timeout_completed(Context->usb_ctx, &wait, &transfer->completed);
            const std::int64_t now = ProgramClock().NowMicroseconds();
            if (transfer->offset != offset) {
                offset = transfer->offset;
                lastProgress = now;
            }
            if ((result < 0 && result != LIBUSB_ERROR_INTERRUPTED) || now - lastProgress > StallMicroseconds) {
                Cancel(transfer);
                return -1;
            }
        }
        const int moved = ftdi_transfer_data_done(transfer);
        transfer = nullptr;
        return moved;
    }

    void Cancel(ftdi_transfer_control*& transfer) {
        if (transfer == nullptr) return;
        timeval wait{0, EventWaitMicroseconds};
        ftdi_transfer_data_cancel(transfer, &wait);
        transfer = nullptr;
    }

    bool HasContext() {
        if (Context == nullptr) Context = ftdi_new();
        return Context != nullptr;
    }

    ftdi_context* Context = nullptr;
    bool IsOpen = false;
    ftdi_transfer_control* Read = nullptr;
    ftdi_transfer_control* Write = nullptr;
};

}  // namespace

std::unique_ptr<FtdiCalls> MakeLibFtdiCalls() { return std::make_unique<LibFtdiCalls>(); }
