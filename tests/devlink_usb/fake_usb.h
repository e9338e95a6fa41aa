// Test side of the USB layer: a sysfs tree in a temporary directory (read by
// the real enumeration code) and a backend whose devices are socket pairs
// to a fake instrument, with arrival notices injected by the test.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/platform/usb_backend.h"

// A sysfs-like tree: one directory per device and per interface.
class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    const std::string& root() const { return root_; }
    struct Interface {
        int number;
        int interface_class;
    };
    // Adds device <sysname> (e.g. "1-2") with its interfaces "<sysname>:1.<n>".
    void add(const std::string& sysname, int busnum, int devnum, unsigned vendor, unsigned product,
             const char* serial, const std::vector<Interface>& interfaces);

private:
    void write(const std::string& dir, const char* name, const std::string& value);
    std::string root_;
};

class FakeUsb {
public:
    FakeUsb();
    ~FakeUsb();
    const UsbBackend* backend() { return &backend_; }

    // Gets the device end of every opened device (bus, dev, interface).
    std::function<void(int fd, int busnum, int devnum, int interface_number)> accept;
    std::vector<UsbEndpoint> endpoints = {{0x81, USB_EP_BULK}, {0x83, USB_EP_INTERRUPT},
                                          {0x02, USB_EP_BULK}};
    bool watch_available = true;

    // Sends one arrival notice (a uevent text whose fields are separated by
    // "|"), false when no watch is listening.
    bool inject(const std::string& fields);
    bool wait_watch(int timeout_ms);
    // Forgets the listening watch (before starting another).
    void reset_watch();

    // Opens so far: "bus:dev:interface".
    std::vector<std::string> opens();

    // Backend state.
    std::mutex lock;
    std::vector<std::string> opened;
    int watch_peer = -1;

private:
    UsbBackend backend_;
};
