// USB transport, USB device list and arrival watch (see usb.h).
#include "devlink/transport/usb.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <string>
#include <vector>

#include "devlink/comm.h"
#include "devlink/connstr.h"
#include "devlink/log.h"
#include "devlink/os.h"
#include "devlink/platform/posix_util.h"
#include "devlink/platform/usb_backend.h"
#include "devlink/transport/ftdi.h"
#include "devlink/transport/link_common.h"
#include "devlink/transport/transports.h"

namespace {

// A device name becomes a connection-string field: it must not carry the
// separator or anything unprintable, and it must fit the parser's limit.
bool usable_name(const char* name)
{
    // Accepts only names of 1 to 64 characters with no '/' and no space or control byte (isgraph
    // fails on both). For example, "AB12" passes, while "AB 12" fails on the space and a
    // 65-character serial fails on its length.
    if (!name[0] || strlen(name) > 64)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || !isgraph(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

std::string sysfs_root()
{
    // When usb_sysfs_root fails, the compiled-in default root is used instead, so device paths are
    // always built from some root.
    char root[4096];
    return usb_sysfs_root(root, sizeof root) == 0 ? root : USB_SYSFS_DEFAULT_ROOT;
}

// The interface a device is opened through: the maker's composite devices
// expose their data interface as interface 2 of the vendor-specific class;
// any other device is opened through its own first interface.
const UsbSysInterface* maker_interface(const UsbSysDevice& d)
{
    // Only an interface that matches both the number and the vendor-specific class counts. A
    // non-composite device yields nullptr, and its callers then fall back to the device itself.
    for (int i = 0; i < d.interface_count; ++i)
        if (d.interfaces[i].number == USB_MAKER_INTERFACE_NUMBER
            && d.interfaces[i].interface_class == USB_MAKER_INTERFACE_CLASS)
            return &d.interfaces[i];
    return nullptr;
}

int first_interface_number(const UsbSysDevice& d)
{
    // Picks the lowest interface number, not the first listed. For example, interfaces numbered 3,
    // 1, 2 give 1. A device with no interfaces gives 0.
    int number = -1;
    for (int i = 0; i < d.interface_count; ++i)
        if (number < 0 || d.interfaces[i].number < number)
            number = d.interfaces[i].number;
    return number < 0 ? 0 : number;
}

std::vector<UsbSysDevice> read_devices(bool& ok)
{
    // Room for USB_TABLE_MAX entries is made first, then the vector is shrunk to the reported
    // count. On failure it is emptied, so callers can iterate without checking ok.
    std::vector<UsbSysDevice> devices(USB_TABLE_MAX);
    int count = 0;
    ok = usb_sysfs_devices(devices.data(), USB_TABLE_MAX, &count) == 0;
    devices.resize(ok ? static_cast<size_t>(count) : 0);
    return devices;
}

// ---- the transport ----

enum { kCondData = 1, kCondTimeout = 16, kCondStopped = 32 };

struct UsbTransport {
    // Device name set by usb_transport_configure, at most 63 characters plus the terminator.
    char name[64];
    int id, vendor_id, product_id;
    // Set by usb_close from any thread. usb_wait_many reports it as kCondStopped.
    std::atomic<int> stop;
    int wanted;
    // Result bits of the last usb_wait_many: kCondData, kCondTimeout or kCondStopped. Stopped and
    // data can both be set.
    int conditions;
    // transferred is the byte count of the last completed read in buffer. available is how many of
    // those are not yet handed out, so unread bytes start at transferred - available.
    int transferred, available;
    // True while a read submitted by start_read has not yet been reaped. At most one read is
    // outstanding at a time.
    bool read_pending;
    uint8_t buffer[USB_READ_CHUNK];
    uint8_t pipe_in, pipe_out, pipe_control;
    int wake_fd;
    const UsbBackend* backend;
    void* device;
};

void release_device(UsbTransport* t)
{
    // Clearing read_pending with the device lets a later open submit a fresh read instead of
    // believing one is still outstanding.
    if (t->device)
        t->backend->close(t->backend->ctx, t->device);
    t->device = nullptr;
    t->read_pending = false;
}

int usb_create(void** object)
{
    if (!object)
        return -1;
    auto* t = devlink::link_object_new<UsbTransport>();
    if (!t)
        return -1;
    t->backend = usb_backend_get();
    *object = t;
    return 0;
}

int usb_destroy(void** object)
{
    // A null or already destroyed object is accepted and returns 0, so destroy may be called
    // twice. *object is nulled afterwards.
    if (!object || !*object)
        return 0;
    auto* t = static_cast<UsbTransport*>(*object);
    release_device(t);
    posix_wake_destroy(&t->wake_fd);
    delete t;
    *object = nullptr;
    return 0;
}

bool start_read(UsbTransport* t)
{
    // A read already in flight counts as success, so callers may call this whenever the buffer
    // runs dry.
    if (t->read_pending)
        return true;
    if (t->backend->read_submit(t->backend->ctx, t->device, t->pipe_in, t->buffer,
                                USB_READ_CHUNK)
        != 0) {
        log_error("USBUNIV error reading data!\n");
        return false;
    }
    t->read_pending = true;
    return true;
}

int usb_open(void* object)
{
    auto* t = static_cast<UsbTransport*>(object);
    if (!t)
        return -1;
    // The device path of the first present device with our ids and name.
    std::string path, device_name;
    int interface_number = 0, busnum = 0, devnum = 0;
    {
        std::vector<UsbDeviceEntry> table(USB_TABLE_MAX);
        int count = 0;
        // Matches the configured vendor id, product id and name exactly. The first match wins, and
        // when none is found path stays empty and the open fails below.
        if (usb_device_table(table.data(), &count) == 0)
            for (int i = 0; i < count; ++i)
                if (table[i].vendor_id == static_cast<uint32_t>(t->vendor_id)
                    && table[i].product_id == static_cast<uint32_t>(t->product_id)
                    && strcmp(table[i].name, t->name) == 0) {
                    path = table[i].device_path;
                    break;
                }
    }
    log_print(LOG_CHANNEL_USBUNIV, "USBUNIV opening device '%s' at '%s'...\n", t->name,
              path.c_str());
    // Resolve the path back to bus, address and interface.
    bool found = false;
    if (!path.empty()) {
        // The last path component is an interface sysname such as "1-2:1.2" or a device sysname
        // such as "1-2". The part before ':' names the device either way, here "1-2".
        std::string base = path.substr(path.rfind('/') + 1);
        std::string device_sysname = base.substr(0, base.find(':'));
        bool ok = false;
        // There is no break, so bus, address and interface come from the last listed device with
        // this sysname. When the path names a specific interface, its number replaces the
        // lowest-number default.
        for (const UsbSysDevice& d : read_devices(ok)) {
            if (device_sysname != d.sysname)
                continue;
            busnum = d.busnum;
            devnum = d.devnum;
            interface_number = first_interface_number(d);
            for (int i = 0; i < d.interface_count; ++i)
                if (base == d.interfaces[i].sysname)
                    interface_number = d.interfaces[i].number;
            found = true;
        }
    }
    // A close that arrived during the enumeration above aborts the open before the device is
    // claimed.
    if (posix_wake_is_set(t->wake_fd))
        return -1;
    if (!found || t->backend->open(t->backend->ctx, busnum, devnum, interface_number, &t->device)
                      != 0) {
        t->device = nullptr;
        log_error("USBUNIV device opening error (%s)!\n", t->name);
        return -1;
    }
    UsbEndpoint endpoints[32];
    int count = 0;
    bool have_in = false, have_out = false;
    if (t->backend->endpoints(t->backend->ctx, t->device, endpoints, 32, &count) == 0) {
        for (int i = 0; i < count; ++i) {
            if (endpoints[i].type == USB_EP_CONTROL) {
                t->pipe_control = endpoints[i].address;
            } else if (endpoints[i].type == USB_EP_BULK) {
                // Bit 0x80 of an endpoint address marks the device-to-host (IN) direction in the
                // USB standard. A later bulk endpoint of the same direction overwrites an earlier
                // one.
                if (endpoints[i].address & 0x80) {
                    t->pipe_in = endpoints[i].address;
                    have_in = true;
                } else {
                    t->pipe_out = endpoints[i].address;
                    have_out = true;
                }
            }
        }
    }
    // Both bulk directions are required. Without them the device is released so that destroy or a
    // later open starts from a clean state.
    if (!have_in || !have_out) {
        log_error("USBUNIV could not set device!\n");
        release_device(t);
        return -1;
    }
    log_print(LOG_CHANNEL_USBUNIV, "USBUNIV device opened.\n");
    // The first read is submitted here, so usb_wait_many has a completion to wait for from the
    // start.
    if (!start_read(t)) {
        release_device(t);
        return -1;
    }
    return 0;
}

int usb_close(void* object)
{
    auto* t = static_cast<UsbTransport*>(object);
    if (!t)
        return -1;
    // close only flags and wakes. The device stays open until destroy, so a comm thread blocked on
    // the wake descriptor returns without racing a release.
    t->stop = 1;
    posix_wake_signal(t->wake_fd);
    return 0;
}

int usb_read(void* object, char* buffer, int* size)
{
    auto* t = static_cast<UsbTransport*>(object);
    if (!t || !t->device || !buffer || !size || *size <= 0)
        return -1;
    // Hands out buffered bytes from where the last call stopped. For example, with transferred
    // 100, available 40 and *size 30, bytes 60 to 89 are copied and available drops to 10. With
    // nothing buffered, *size becomes 0.
    int n = std::min(*size, t->available);
    memcpy(buffer, t->buffer + (t->transferred - t->available), static_cast<size_t>(n));
    t->available -= n;
    *size = n;
    // Only once the buffer is fully drained is the next read submitted, so a completion never
    // overwrites bytes still to be handed out.
    if (t->available == 0 && !start_read(t))
        return -1;
    return 0;
}

int usb_write(void* object, const char* data, int length, int* written, int timeout_ms)
{
    auto* t = static_cast<UsbTransport*>(object);
    if (written)
        *written = 0;
    if (!t || !t->device || !data || length <= 0)
        return -1;
    int done = 0;
    // The wake descriptor is passed along so that a close can cut a blocked write short.
    int rc = t->backend->write(t->backend->ctx, t->device, t->pipe_out,
                               reinterpret_cast<const uint8_t*>(data), length, &done, timeout_ms,
                               t->wake_fd);
    if (rc == 0) {
        // The backend's count is capped at the requested length before being reported.
        if (written)
            *written = std::min(done, length);
        return 0;
    }
    // Only USB_WRITE_FAILED is logged. Any other nonzero result, for example one ended by the wake
    // descriptor, returns -1 silently.
    if (rc == USB_WRITE_FAILED)
        log_error("USBUNIV error writting data!\n");
    return -1;
}

int usb_wait_many(void** objects, int count, int timeout_ms)
{
    // Every object must have an open device. One closed object fails the whole wait before
    // anything is polled.
    if (!objects || count < 1 || count > 256)
        return -1;
    for (int i = 0; i < count; ++i)
        if (!objects[i] || !static_cast<UsbTransport*>(objects[i])->device)
            return -1;
    // Bytes of the last completed read still to hand out: no waiting.
    for (int i = 0; i < count; ++i) {
        auto* t = static_cast<UsbTransport*>(objects[i]);
        if (t->available > 0) {
            // The first object that still has buffered bytes is reported alone, with data and
            // every other object's conditions cleared. Data already in hand therefore never waits
            // behind the poll.
            for (int k = 0; k < count; ++k)
                static_cast<UsbTransport*>(objects[k])->conditions = 0;
            t->conditions = kCondData;
            return 0;
        }
    }
    std::vector<pollfd> fds;
    for (int i = 0; i < count; ++i) {
        auto* t = static_cast<UsbTransport*>(objects[i]);
        // Each object contributes its wake descriptor, plus its read completion descriptor while a
        // read is pending.
        fds.push_back({t->wake_fd, POLLIN, 0});
        if (t->read_pending)
            fds.push_back({t->backend->read_fd(t->backend->ctx, t->device), POLLIN, 0});
    }
    if (posix_poll(fds.data(), static_cast<int>(fds.size()), timeout_ms) < 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        auto* t = static_cast<UsbTransport*>(objects[i]);
        // A close since the last wait shows as kCondStopped, whether or not the poll ended because
        // of it.
        t->conditions = (t->stop || posix_wake_is_set(t->wake_fd)) ? kCondStopped : 0;
        if (t->read_pending) {
            int got = 0;
            // A negative reap result fails the wait. A result of 1 means the pending read
            // completed with got bytes.
            int rc = t->backend->read_reap(t->backend->ctx, t->device, &got);
            if (rc < 0)
                return -1;
            if (rc == 1) {
                t->read_pending = false;
                // got is clamped to 0..USB_READ_CHUNK so that usb_read's offsets stay inside
                // buffer.
                t->transferred = std::max(0, std::min(got, USB_READ_CHUNK));
                t->available = t->transferred;
                if (t->available > 0)
                    t->conditions |= kCondData;
                else if (!start_read(t))  // an empty transfer: just read again
                    return -1;
            }
        }
        // An object with neither data nor stop gets kCondTimeout, so every object ends with a
        // nonzero condition.
        if (t->conditions == 0)
            t->conditions = kCondTimeout;
    }
    return 0;
}

// The nine operations in TransportOps order. poll and set_mode come from the shared link_common
// templates.
const TransportOps kUsbOps = {usb_create,
                              usb_destroy,
                              usb_open,
                              usb_close,
                              usb_read,
                              usb_write,
                              devlink::link_poll<UsbTransport>,
                              devlink::link_set_mode<UsbTransport>,
                              usb_wait_many};

// ---- the arrival watch ----

// One watch run: its wake descriptor, callback and notice source. Shared by
// the watch thread and the controller, so a thread that outlives its join
// never touches a closed descriptor.
struct WatchRun {
    // Destroyed with the last owner of the run. The thread's own copy keeps the descriptor open
    // until the thread itself exits.
    int wake_fd = -1;
    UsbListChangedCallback callback = nullptr;
    void* user = nullptr;
    const UsbBackend* backend = nullptr;
    ~WatchRun() { posix_wake_destroy(&wake_fd); }
};

struct Watch {
    std::mutex lock;  // serialises start and stop
    std::shared_ptr<WatchRun> run;
    OsThread thread = {};
};

// The single process-wide watch. Only start and stop touch it, and only under its lock.
Watch g_watch;

void watch_thread(void* argument)
{
    // Takes ownership of the heap-allocated shared_ptr handed over by usb_watch_start and frees it
    // when the thread returns.
    std::unique_ptr<std::shared_ptr<WatchRun>> hold(static_cast<std::shared_ptr<WatchRun>*>(argument));
    WatchRun& run = **hold;
    // If no notice source opens, fd is negative, the loop never runs, and the thread ends at once
    // with the watch silent.
    int fd = run.backend->watch_open(run.backend->ctx);
    while (fd >= 0) {
        pollfd fds[2] = {{run.wake_fd, POLLIN, 0}, {fd, POLLIN, 0}};
        // The wake descriptor being readable, or a poll failure, ends the watch.
        if (posix_poll(fds, 2, 0) < 0 || (fds[0].revents & POLLIN))
            break;
        if (!(fds[1].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        char notice[8192];
        int n = run.backend->watch_receive(run.backend->ctx, fd, notice, sizeof notice);
        if (n < 0)
            break;  // the source failed: the watch falls silent
        // The callback runs on this thread, and only for notices that usb_uevent_is_arrival
        // accepts.
        if (n > 0 && usb_uevent_is_arrival(notice, n) && run.callback)
            run.callback(run.user);
    }
    if (fd >= 0)
        run.backend->watch_close(run.backend->ctx, fd);
}

void stop_watch_locked()
{
    // The caller must hold g_watch.lock. Signalling before the join is what lets the thread leave
    // its loop, and the run is dropped only after the join.
    if (!g_watch.run)
        return;
    posix_wake_signal(g_watch.run->wake_fd);
    os_thread_join(&g_watch.thread);
    g_watch.run.reset();
}

} // namespace

extern "C" const TransportOps* usb_transport_ops(void)
{
    return &kUsbOps;
}

extern "C" int usb_transport_configure(void* object, int id, int vendor_id, int product_id,
                                       const char* device_name)
{
    auto* t = static_cast<UsbTransport*>(object);
    if (!t || !device_name)
        return -1;
    t->id = id;
    t->vendor_id = vendor_id;
    t->product_id = product_id;
    // Longer names are cut at 63 characters to fit name.
    snprintf(t->name, sizeof t->name, "%.63s", device_name);
    return 0;
}

extern "C" int usb_device_table(UsbDeviceEntry* table, int* count)
{
    if (!table || !count)
        return -1;
    *count = 0;
    bool ok = false;
    std::vector<UsbSysDevice> devices = read_devices(ok);
    if (!ok) {
        log_error("USBUNIV could not get class info!\n");
        return -1;
    }
    std::string root = sysfs_root();
    for (const UsbSysDevice& d : devices) {
        if (*count >= USB_TABLE_MAX)
            break;
        UsbDeviceEntry& e = table[*count];
        // The entry is zeroed first, so description stays empty and every text is terminated.
        memset(&e, 0, sizeof e);
        e.vendor_id = d.vendor_id;
        e.product_id = d.product_id;
        e.revision = d.revision;
        // The serial number names the device; without a usable one the
        // kernel's device name does (it is unique while the device stays).
        snprintf(e.name, sizeof e.name, "%.64s", usable_name(d.serial) ? d.serial : d.sysname);
        // For example, vendor 0x1781, product 0x0C45 and name "ABC" give
        // "USB\VID_1781&PID_0C45\ABC".
        snprintf(e.instance_id, sizeof e.instance_id, "USB\\VID_%04X&PID_%04X\\%s", d.vendor_id,
                 d.product_id, e.name);
        const UsbSysInterface* itf = maker_interface(d);
        // The path names the maker's data interface when there is one, otherwise the device.
        // usb_open resolves it back to bus, address and interface.
        if (snprintf(e.device_path, sizeof e.device_path, "%s/%s", root.c_str(),
                     itf ? itf->sysname : d.sysname)
            >= static_cast<int>(sizeof e.device_path))
            continue;  // a path cut short would open nothing
        // A skipped device does not advance the count, so its slot is reused by the next device.
        ++*count;
    }
    return 0;
}

extern "C" int usb_list_winusb(char* strings, int maximum, int* count,
                               const char* description_pattern, const char* name_pattern,
                               int vendor_low, int vendor_high, int product_low, int product_high)
{
    if (!count)
        return -1;
    *count = 0;
    if (comm_is_ready() != 0 || !strings)
        return -1;
    std::vector<UsbDeviceEntry> table(USB_TABLE_MAX);
    int n = 0;
    if (usb_device_table(table.data(), &n) != 0)
        return -1;
    for (int i = 0; i < n && *count < maximum; ++i) {
        const UsbDeviceEntry& e = table[i];
        // A range of 0..0 disables that test. For example, vendor 0x1781 with range 0x1781..0x1781
        // passes, while 0x0403 is skipped.
        if ((vendor_low || vendor_high)
            && (e.vendor_id < static_cast<uint32_t>(vendor_low)
                || e.vendor_id > static_cast<uint32_t>(vendor_high)))
            continue;
        if ((product_low || product_high)
            && (e.product_id < static_cast<uint32_t>(product_low)
                || e.product_id > static_cast<uint32_t>(product_high)))
            continue;
        if (!ftdi_name_match(description_pattern, e.description)
            || !ftdi_name_match(name_pattern, e.name))
            continue;
        // Names of at most 64 characters keep every string within 128 bytes.
        if (comm_format_usb(strings + 128 * *count, COMM_TAG_USB, e.name,
                            static_cast<int>(e.vendor_id & 0xffff),
                            static_cast<int>(e.product_id & 0xffff)) != 0)
            continue;
        ++*count;
    }
    return 0;
}

extern "C" int usb_device_list(char* strings, int maximum, int* count)
{
    int result = usb_list_winusb(strings, maximum, count, "", "", USB_MAKER_VENDOR_ID,
                                 USB_MAKER_VENDOR_ID, USB_PRODUCT_FIRST, USB_PRODUCT_LAST);
    // FTDI adapters are appended after the maker's devices, in the room that remains. Their count
    // is added only when ftdi_list succeeds, and the function's result stays that of the first
    // listing.
    if (!count || !strings || *count >= maximum)
        return result;
    int ftdi = 0;
    if (ftdi_list(nullptr, strings + 128 * *count, maximum - *count, &ftdi, "", "",
                  USB_MAKER_VENDOR_ID, USB_FTDI_PRODUCT_ID)
        == 0)
        *count += ftdi;
    return result;
}

extern "C" int usb_watch_start(UsbListChangedCallback callback, void* user)
{
    if (comm_is_ready() != 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_watch.lock);
    // A running watch is fully stopped and joined before the new one is built, so at most one
    // watch thread exists.
    stop_watch_locked();
    auto run = std::make_shared<WatchRun>();
    run->wake_fd = posix_wake_create();
    run->callback = callback;
    run->user = user;
    run->backend = usb_backend_get();
    // Without a watch the library still starts: its result stays 0.
    if (run->wake_fd < 0)
        return 0;
    auto* hold = new std::shared_ptr<WatchRun>(run);
    if (os_thread_start(&g_watch.thread, watch_thread, 0, hold) != 0) {
        // On a failed start the thread never took the handed-over copy, so it is freed here.
        delete hold;
        return 0;
    }
    g_watch.run = run;
    return 0;
}

extern "C" int usb_watch_stop(void)
{
    if (comm_is_ready() != 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_watch.lock);
    // Safe to call with no watch running: stop_watch_locked returns at once.
    stop_watch_locked();
    return 0;
}
