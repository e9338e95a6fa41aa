// The default USB backend: libusb-1.0 bulk transfers and the kernel's
// uevents for arrivals (see usb_backend.h).
#include "devlink/platform/usb_backend.h"
#include "devlink/platform/posix_util.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <libusb.h>
#include <memory>
#include <linux/netlink.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A device's one read moves through these states: kIdle until submitted, kRunning while libusb
// holds the transfer, kDone or kFailed once read_done runs on the event thread, and back to kIdle
// when lu_read_reap collects the result.
enum { kIdle = 0, kRunning = 1, kDone = 2, kFailed = 3 };

// One per open device, handed to callers as the opaque device pointer. Its single transfer is
// reused for every read, which limits a device to one read at a time. Endpoints are copied from
// the claimed interface at open, at most 32.
struct LibusbDevice {
    libusb_device_handle* handle = nullptr;
    int interface_number = 0;
    libusb_transfer* transfer = nullptr;
    // state and transferred are atomic because read_done writes them on the event thread while the
    // caller's thread reads them.
    std::atomic<int> state{kIdle};
    std::atomic<int> transferred{0};
    int event_fd = -1;
    UsbEndpoint endpoints[32];
    int endpoint_count = 0;
};

// One libusb context for the library, with one thread handling its events
// while any device is open (asynchronous reads complete on it).
std::mutex g_lock;
// Created by the first lu_open and kept afterwards. g_open_devices counts open devices, so the
// first open starts the event thread and the last close stops it, all under g_lock.
libusb_context* g_context = nullptr;
int g_open_devices = 0;
// Each event thread has its own run flag: a thread being stopped must not be
// kept alive by a device opened meanwhile, which starts a thread of its own.
std::shared_ptr<std::atomic<bool>> g_events_running;
std::thread g_events;

// The 100 ms timeout bounds how long a cleared run flag goes unnoticed. The flag is held by
// shared_ptr, so it outlives its replacement in g_events_running.
void handle_events(std::shared_ptr<std::atomic<bool>> running)
{
    while (*running) {
        timeval tv = {0, 100000};
        libusb_handle_events_timeout_completed(g_context, &tv, nullptr);
    }
}

void LIBUSB_CALL read_done(libusb_transfer* transfer)
{
    auto* d = static_cast<LibusbDevice*>(transfer->user_data);
    // transferred is stored before state, so a reaper that sees kDone reads the final length.
    // Cancelled and errored transfers become kFailed.
    d->transferred = transfer->actual_length;
    d->state = transfer->status == LIBUSB_TRANSFER_COMPLETED ? kDone : kFailed;
    posix_wake_signal(d->event_fd);
}

int lu_open(void*, int busnum, int devnum, int interface_number, void** out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_context && libusb_init(&g_context) != 0) {
        g_context = nullptr;
        return -1;
    }
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(g_context, &list);
    if (n < 0)
        return -1;
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < n; ++i)
        if (libusb_get_bus_number(list[i]) == busnum && libusb_get_device_address(list[i]) == devnum)
            found = list[i];
    auto* d = new LibusbDevice();
    d->interface_number = interface_number;
    int rc = found ? libusb_open(found, &d->handle) : -1;
    libusb_config_descriptor* config = nullptr;
    if (rc == 0) {
        // Automatic detaching lets the claim succeed while a kernel driver is bound to the
        // interface.
        libusb_set_auto_detach_kernel_driver(d->handle, 1);
        rc = libusb_claim_interface(d->handle, interface_number);
    }
    if (rc == 0)
        rc = libusb_get_active_config_descriptor(found, &config);
    // The list is freed only after the config descriptor is read, because found belongs to it.
    libusb_free_device_list(list, 1);
    if (rc == 0) {
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& itf = config->interface[i];
            // Only the first alternate setting of the claimed interface is used; each endpoint's
            // type is bmAttributes & 3, matching the USB_EP_* values.
            if (itf.num_altsetting < 1 || itf.altsetting[0].bInterfaceNumber != interface_number)
                continue;
            const libusb_interface_descriptor& alt = itf.altsetting[0];
            for (int e = 0; e < alt.bNumEndpoints && d->endpoint_count < 32; ++e) {
                d->endpoints[d->endpoint_count].address = alt.endpoint[e].bEndpointAddress;
                d->endpoints[d->endpoint_count].type = alt.endpoint[e].bmAttributes & 3;
                ++d->endpoint_count;
            }
        }
        libusb_free_config_descriptor(config);
        // The completion stays readable until reaped, like a wake-up descriptor.
        d->event_fd = posix_wake_create();
        d->transfer = libusb_alloc_transfer(0);
        if (d->event_fd < 0 || !d->transfer)
            rc = -1;
    }
    if (rc != 0) {
        if (d->transfer)
            libusb_free_transfer(d->transfer);
        if (d->event_fd >= 0)
            close(d->event_fd);
        if (d->handle)
            libusb_close(d->handle);
        delete d;
        return -1;
    }
    if (g_open_devices++ == 0) {
        g_events_running = std::make_shared<std::atomic<bool>>(true);
        g_events = std::thread(handle_events, g_events_running);
    }
    *out = d;
    return 0;
}

int lu_endpoints(void*, void* device, UsbEndpoint* list, int maximum, int* count)
{
    auto* d = static_cast<LibusbDevice*>(device);
    *count = 0;
    for (int i = 0; i < d->endpoint_count && *count < maximum; ++i)
        list[(*count)++] = d->endpoints[i];
    return 0;
}

int lu_read_submit(void*, void* device, uint8_t endpoint, uint8_t* buffer, int length)
{
    auto* d = static_cast<LibusbDevice*>(device);
    if (d->state == kRunning)
        return -1;
    libusb_fill_bulk_transfer(d->transfer, d->handle, endpoint, buffer, length, read_done, d, 0);
    // Running is set before submitting because the event thread may complete the transfer before
    // libusb_submit_transfer returns, and a later store would overwrite kDone.
    d->state = kRunning;
    if (libusb_submit_transfer(d->transfer) != 0) {
        d->state = kIdle;
        return -1;
    }
    return 0;
}

int lu_read_reap(void*, void* device, int* transferred)
{
    auto* d = static_cast<LibusbDevice*>(device);
    int state = d->state;
    if (state == kRunning)
        return 0;
    // The wake descriptor is cleared before the state returns to idle, so read_fd stops reading
    // readable. A device with no read submitted also gets -1 here.
    posix_wake_clear(d->event_fd);
    d->state = kIdle;
    if (state != kDone)
        return -1;
    *transferred = d->transferred;
    return 1;
}

int lu_read_fd(void*, void* device)
{
    return static_cast<LibusbDevice*>(device)->event_fd;
}

int lu_write(void*, void* device, uint8_t endpoint, const uint8_t* data, int length, int* written,
             int timeout_ms, int wake_fd)
{
    auto* d = static_cast<LibusbDevice*>(device);
    // A timeout_ms of 0 skips the deadline entirely; e.g. 250 ms gives slices of 100, 100 and 50
    // ms before USB_WRITE_TIMEOUT.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Short slices, so that a close from another thread ends the write soon.
    for (;;) {
        int slice = 100;
        if (timeout_ms > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                return USB_WRITE_TIMEOUT;
            slice = static_cast<int>(left < 100 ? left : 100);
        }
        int done = 0;
        int rc = libusb_bulk_transfer(d->handle, endpoint, const_cast<uint8_t*>(data), length,
                                      &done, static_cast<unsigned>(slice));
        // Any bytes written count as success even when the slice timed out, so the caller sees a
        // short *written. A slice repeats only when nothing was sent, so no data goes out twice.
        if (done > 0 || rc == 0) {
            *written = done;
            return 0;
        }
        if (rc != LIBUSB_ERROR_TIMEOUT)
            return USB_WRITE_FAILED;
        if (posix_wake_is_set(wake_fd))
            return USB_WRITE_STOPPED;
    }
}

void lu_close(void*, void* device)
{
    auto* d = static_cast<LibusbDevice*>(device);
    bool transfer_free = true;
    // The wait happens before the event thread is stopped, since that thread must still run to
    // deliver the cancellation. It lasts at most 200 × 5 ms = 1 s.
    if (d->state == kRunning) {
        libusb_cancel_transfer(d->transfer);
        // The event thread delivers the cancellation; never free a transfer
        // the library still holds.
        for (int i = 0; i < 200 && d->state == kRunning; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // If the transfer is still held after the wait, the transfer, the wake descriptor and the
        // device record are kept rather than freed.
        transfer_free = d->state != kRunning;
    }
    libusb_release_interface(d->handle, d->interface_number);
    libusb_close(d->handle);
    std::thread stopping;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The last device clears its thread's flag and takes the thread out under the lock. It
        // joins outside the lock, so a concurrent lu_open is not held up by the join and can start
        // a fresh thread with its own flag.
        if (--g_open_devices == 0) {
            *g_events_running = false;
            stopping.swap(g_events);
        }
    }
    if (stopping.joinable())
        stopping.join();
    if (transfer_free) {
        libusb_free_transfer(d->transfer);
        close(d->event_fd);
        delete d;
    }
}

int lu_watch_open(void*)
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    sockaddr_nl addr = {};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = 1;  // the kernel's uevent group
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int lu_watch_receive(void*, int fd, char* buffer, int size)
{
    sockaddr_nl from = {};
    iovec iov = {buffer, static_cast<size_t>(size)};
    msghdr msg = {};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    // EAGAIN and EINTR mean nothing to read now. ENOBUFS means the socket's receive buffer
    // overflowed and notices were dropped; it is reported as a message to ignore.
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR || errno == ENOBUFS) ? 0 : -1;
    // Only the kernel's own messages count; any process may send to the group.
    if (from.nl_pid != 0 || (msg.msg_flags & MSG_TRUNC))
        return 0;
    return static_cast<int>(n);
}

void lu_watch_close(void*, int fd)
{
    if (fd >= 0)
        close(fd);
}

// Entries follow the order of UsbBackend's function pointers; ctx is null because this backend
// keeps its state in globals.
const UsbBackend kLibusb = {nullptr,        lu_open,         lu_endpoints,     lu_read_submit,
                            lu_read_reap,   lu_read_fd,      lu_write,         lu_close,
                            lu_watch_open,  lu_watch_receive, lu_watch_close};

// An atomic pointer, so a backend installed on one thread is seen whole by usb_backend_get on
// another; it starts at the libusb backend.
std::atomic<const UsbBackend*> g_backend{&kLibusb};

} // namespace

extern "C" const UsbBackend* usb_backend_libusb(void)
{
    return &kLibusb;
}

extern "C" void usb_backend_set(const UsbBackend* backend)
{
    g_backend = backend ? backend : &kLibusb;
}

extern "C" const UsbBackend* usb_backend_get(void)
{
    return g_backend;
}
