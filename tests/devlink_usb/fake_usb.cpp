/*
 * Provides a fake USB environment for tests. FakeSysfs writes a temporary directory tree shaped
 * like sysfs device entries, and FakeUsb fills a backend table of callbacks whose device I/O runs
 * over Unix socket pairs. Opening a device creates a pair, records "bus:dev:interface" in opened,
 * and hands the far end to the accept callback so the test can play the device. Reads are split
 * into a submit that records the buffer and a reap that does a non-blocking recv. The hotplug
 * watch is a SEQPACKET pair whose test end, watch_peer, is guarded by lock; inject needs
 * watch_open to have run first, and wait_watch polls for that.
 */
#include "fake_usb.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// ---- sysfs tree ----

FakeSysfs::FakeSysfs()
{
    // mkdtemp rewrites tmpl in place, and root_ stays empty if it fails.
    char tmpl[] = "/tmp/sondrex-usb-sysfs-XXXXXX";
    root_ = mkdtemp(tmpl) ? tmpl : "";
}

FakeSysfs::~FakeSysfs()
{
    // Removes the whole tree through the shell; root_ is quoted because it is pasted into the
    // command.
    if (!root_.empty())
        std::system(("rm -rf '" + root_ + "'").c_str());
}

void FakeSysfs::write(const std::string& dir, const char* name, const std::string& value)
{
    // Each value is written with a trailing newline, as sysfs attributes are read; an open failure
    // is silently ignored.
    FILE* f = fopen((dir + "/" + name).c_str(), "w");
    if (f) {
        fprintf(f, "%s\n", value.c_str());
        fclose(f);
    }
}

// IDs are four-digit hex, so vendor 0x1234 becomes "1234". Interface directories are named
// "sysname:1.N", with two-digit hex number and class files.
void FakeSysfs::add(const std::string& sysname, int busnum, int devnum, unsigned vendor,
                    unsigned product, const char* serial, const std::vector<Interface>& interfaces)
{
    std::string dir = root_ + "/" + sysname;
    mkdir(dir.c_str(), 0755);
    char text[16];
    snprintf(text, sizeof text, "%04x", vendor);
    write(dir, "idVendor", text);
    snprintf(text, sizeof text, "%04x", product);
    write(dir, "idProduct", text);
    write(dir, "bcdDevice", "0100");
    write(dir, "busnum", std::to_string(busnum));
    write(dir, "devnum", std::to_string(devnum));
    if (serial)
        write(dir, "serial", serial);
    for (const Interface& itf : interfaces) {
        std::string child = root_ + "/" + sysname + ":1." + std::to_string(itf.number);
        mkdir(child.c_str(), 0755);
        snprintf(text, sizeof text, "%02x", itf.number);
        write(child, "bInterfaceNumber", text);
        snprintf(text, sizeof text, "%02x", itf.interface_class);
        write(child, "bInterfaceClass", text);
    }
}

// ---- backend ----

namespace {

// fd is the backend's end of the socket pair; buffer, length and pending describe the single
// submitted read.
struct Device {
    int fd = -1;
    uint8_t* buffer = nullptr;
    int length = 0;
    bool pending = false;
    std::vector<UsbEndpoint> endpoints;
};

FakeUsb* self(void* ctx)
{
    return static_cast<FakeUsb*>(ctx);
}

int open_device(void* ctx, int busnum, int devnum, int interface_number, void** out)
{
    FakeUsb* usb = self(ctx);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return -1;
    {
        std::lock_guard<std::mutex> guard(usb->lock);
        usb->opened.push_back(std::to_string(busnum) + ":" + std::to_string(devnum) + ":"
                              + std::to_string(interface_number));
    }
    auto* d = new Device();
    d->fd = sv[0];
    // Endpoints are copied at open, so later changes to the FakeUsb list do not reach an open
    // device.
    d->endpoints = usb->endpoints;
    // Without an accept callback the far end is closed, so reads see end of stream and fail.
    if (usb->accept)
        usb->accept(sv[1], busnum, devnum, interface_number);
    else
        close(sv[1]);
    *out = d;
    return 0;
}

int list_endpoints(void*, void* device, UsbEndpoint* list, int maximum, int* count)
{
    auto* d = static_cast<Device*>(device);
    *count = 0;
    // Copies at most maximum entries and leaves count at the number copied.
    for (const UsbEndpoint& e : d->endpoints)
        if (*count < maximum)
            list[(*count)++] = e;
    return 0;
}

int read_submit(void*, void* device, uint8_t endpoint, uint8_t* buffer, int length)
{
    auto* d = static_cast<Device*>(device);
    // Only one read may be outstanding, and the endpoint must have the IN bit 0x80 set.
    if (d->pending || !(endpoint & 0x80))
        return -1;
    d->buffer = buffer;
    d->length = length;
    d->pending = true;
    return 0;
}

int read_reap(void*, void* device, int* transferred)
{
    auto* d = static_cast<Device*>(device);
    if (!d->pending)
        return -1;
    ssize_t n = recv(d->fd, d->buffer, static_cast<size_t>(d->length), MSG_DONTWAIT);
    // 0 means nothing yet and keeps the read pending; every other outcome clears pending.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    d->pending = false;
    if (n <= 0)
        return -1;  // the device went away
    *transferred = static_cast<int>(n);
    return 1;
}

int read_fd(void*, void* device)
{
    return static_cast<Device*>(device)->fd;
}

int write_device(void*, void* device, uint8_t endpoint, const uint8_t* data, int length,
                 int* written, int timeout_ms, int wake_fd)
{
    auto* d = static_cast<Device*>(device);
    if (endpoint & 0x80)
        return USB_WRITE_FAILED;
    pollfd fds[2] = {{d->fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    // A timeout of 0 or less waits without limit.
    int r = poll(fds, 2, timeout_ms > 0 ? timeout_ms : -1);
    if (r == 0)
        return USB_WRITE_TIMEOUT;
    // A wake signal wins over writability when both are ready.
    if (fds[1].revents & POLLIN)
        return USB_WRITE_STOPPED;
    // Non-blocking and MSG_NOSIGNAL: a partial send is reported through written, and a closed peer
    // gives USB_WRITE_FAILED instead of SIGPIPE.
    ssize_t n = send(d->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0)
        return USB_WRITE_FAILED;
    *written = static_cast<int>(n);
    return 0;
}

void close_device(void*, void* device)
{
    auto* d = static_cast<Device*>(device);
    close(d->fd);
    delete d;
}

int watch_open(void* ctx)
{
    FakeUsb* usb = self(ctx);
    if (!usb->watch_available)
        return -1;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return -1;
    std::lock_guard<std::mutex> guard(usb->lock);
    // A new pair replaces the previous test end, closing it; the backend gets sv[0].
    if (usb->watch_peer >= 0)
        close(usb->watch_peer);
    usb->watch_peer = sv[1];
    return sv[0];
}

int watch_receive(void*, int fd, char* buffer, int size)
{
    ssize_t n = recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    // 0 means no message waiting, -1 an error or a closed peer, otherwise the message length.
    if (n < 0)
        return errno == EAGAIN ? 0 : -1;
    return n == 0 ? -1 : static_cast<int>(n);
}

void watch_close(void*, int fd)
{
    close(fd);
}

} // namespace

FakeUsb::FakeUsb()
    : backend_{this,      open_device, list_endpoints,   read_submit,   read_reap,    read_fd,
               write_device, close_device, watch_open, watch_receive, watch_close}
{
}

FakeUsb::~FakeUsb()
{
    if (watch_peer >= 0)
        close(watch_peer);
}

bool FakeUsb::inject(const std::string& fields)
{
    std::string message = fields;
    for (char& c : message)
        if (c == '|')
            c = '\0';
    std::lock_guard<std::mutex> guard(lock);
    if (watch_peer < 0)
        return false;
    // size() + 1 also sends the string's terminating null, so "add|x" goes out as six bytes
    // "add\0x\0".
    return send(watch_peer, message.data(), message.size() + 1, MSG_NOSIGNAL) > 0;
}

bool FakeUsb::wait_watch(int timeout_ms)
{
    // Checks every 5 ms, so a 100 ms limit gives up to 20 checks.
    for (int waited = 0; waited < timeout_ms; waited += 5) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (watch_peer >= 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> FakeUsb::opens()
{
    std::lock_guard<std::mutex> guard(lock);
    return opened;
}

void FakeUsb::reset_watch()
{
    std::lock_guard<std::mutex> guard(lock);
    // Closing the test end makes the backend's watch_receive see end of stream and return -1.
    if (watch_peer >= 0)
        close(watch_peer);
    watch_peer = -1;
}
