// Scripted Bluetooth and USB backends for the tests of the device seeker and
// the connect dialog: no radio or bus is needed, and a test decides what an
// inquiry finds and when a USB device arrives.
//
// Bluetooth: g_bt->radios radios; an inquiry plays g_bt->script in order and,
// with hold set, then waits until the library stops it, as a real inquiry
// runs on until its time is up. Sockets and pairing always fail.
// USB: the arrival watch reads the datagrams the test sends on
// g_usbNotices[1] (a socket pair the test opens), one uevent message each.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "devlink/platform/bt_backend.h"
#include "devlink/platform/usb_backend.h"

struct ScriptedBt {
    int radios = 1;
    std::vector<BtInquiryResult> script;
    bool hold = false; // after the script, wait until stopped
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;
    bool stopped = false;
    int ended = 0;
};

inline ScriptedBt* g_bt = nullptr;

inline BtBackend scriptedBtBackend()
{
    BtBackend b{};
    b.sockets_available = [](void*) { return 0; };
    b.radio_count = [](void*) { return g_bt ? g_bt->radios : 0; };
    b.rfcomm_socket = [](void*) { return -1; };
    b.rfcomm_connect = [](void*, int, const BtAddress*, int) { return -1; };
    b.pairing_register = [](void*, BtPinAnswer, void*, void**) { return -1; };
    b.pairing_unregister = [](void*, void*) {};
    b.inquiry_begin = [](void*, int, void** lookup) {
        std::lock_guard<std::mutex> guard(g_bt->lock);
        g_bt->next = 0;
        g_bt->stopped = false;
        *lookup = g_bt;
        return 0;
    };
    b.inquiry_next = [](void*, void*, BtInquiryResult* result) {
        std::unique_lock<std::mutex> guard(g_bt->lock);
        if (g_bt->hold && g_bt->next >= g_bt->script.size())
            g_bt->changed.wait(guard, [] { return g_bt->stopped; });
        if (g_bt->stopped || g_bt->next >= g_bt->script.size())
            return 0;
        *result = g_bt->script[g_bt->next++];
        return 1;
    };
    b.inquiry_stop = [](void*, void*) {
        std::lock_guard<std::mutex> guard(g_bt->lock);
        g_bt->stopped = true;
        g_bt->changed.notify_all();
    };
    b.inquiry_end = [](void*, void*) {
        std::lock_guard<std::mutex> guard(g_bt->lock);
        ++g_bt->ended;
    };
    return b;
}

inline const BtBackend g_btBackend = scriptedBtBackend();

inline int g_usbNotices[2] = {-1, -1};

inline UsbBackend scriptedUsbBackend()
{
    UsbBackend b{};
    b.watch_open = [](void*) { return g_usbNotices[0]; };
    b.watch_receive = [](void*, int fd, char* buffer, int size) {
        ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), 0);
        return n < 0 ? -1 : static_cast<int>(n);
    };
    b.watch_close = [](void*, int) {};
    return b;
}

inline const UsbBackend g_usbBackend = scriptedUsbBackend();

// The kernel's message for a USB device added at bus 1, port 2: zero-separated
// fields without a final terminator beyond the last field's.
inline constexpr char kUsbArrivalNotice[] =
    "add@/devices/usb1/1-2\0ACTION=add\0DEVPATH=/devices/usb1/1-2\0"
    "SUBSYSTEM=usb\0DEVTYPE=usb_device\0";
inline constexpr size_t kUsbArrivalNoticeSize = sizeof kUsbArrivalNotice - 1;
