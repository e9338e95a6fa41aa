// Bluetooth layer: RFCOMM transport, pairing answer and inquiry (see
// bluetooth.h). The transport works like the TCP one over an RFCOMM socket.
#include "devlink/transport/bluetooth.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "devlink/comm.h"
#include "devlink/connstr.h"
#include "devlink/log.h"
#include "devlink/os.h"
#include "devlink/platform/bt_backend.h"
#include "devlink/platform/posix_util.h"
#include "devlink/settings.h"
#include "devlink/transport/link_common.h"
#include "devlink/transport/transports.h"

// 20 + 64 + 4 + 4 bytes with no padding; callers receive tables of these records, so the layout
// must not change.
static_assert(sizeof(BtFoundDevice) == 92, "BtFoundDevice is a 92-byte record");

namespace {

// Set by bt_layer_init and cleared by bt_layer_shutdown.
std::atomic<bool> g_available{false};

bool layer_available()
{
    // While the layer is unavailable, every call tries bt_layer_init again.
    return g_available || bt_layer_init() == 0;
}

// ---- the transport ----

constexpr int kWaitMax = 64;

// fd is -1 while no socket is open. stopped is set by bt_close. pin and address hold at most 31
// characters plus a zero, as bt_transport_configure copies them.
struct BtTransport {
    int fd;
    int wake_fd;
    int id;
    char address[32];
    BtAddress target;
    int port;
    int connect_timeout_ms;
    int wanted;
    int conditions;
    std::atomic<int> stopped;
    char pin[32];
    const BtBackend* backend;
};

// The address text read as a hexadecimal number: every hexadecimal digit
// counts, in order, everything else is skipped.
BtAddress parse_address(const char* text)
{
    // "00:11:22:33:44:55" reads as 0x001122334455; separators are skipped because they are not
    // hexadecimal digits.
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        int digit = -1;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        if (digit >= 0)
            value = (value << 4) | static_cast<uint64_t>(digit);
    }
    BtAddress a;
    // The most significant byte goes first, so the example gives b[0] = 0x00 through b[5] = 0x55.
    for (int i = 0; i < 6; ++i)
        a.b[i] = static_cast<uint8_t>(value >> (8 * (5 - i)));
    return a;
}

// Pairing requests are answered with the PIN only when they come from the
// device being connected; any other device nearby asking to pair at that
// moment is refused rather than handed the PIN.
int answer_pin(void* user, const BtAddress* from, char* pin, int size)
{
    auto* t = static_cast<BtTransport*>(user);
    if (!from || memcmp(from->b, t->target.b, 6) != 0)
        return -1;
    // The PIN is copied without a terminating zero, and its length is returned. A PIN longer than
    // the room the caller offers is refused rather than cut.
    int n = static_cast<int>(strnlen(t->pin, sizeof t->pin));
    if (n == 0 || n > size)
        return -1;
    memcpy(pin, t->pin, static_cast<size_t>(n));
    return n;
}

int bt_create(void** object)
{
    if (!object)
        return -1;
    auto* t = devlink::link_object_new<BtTransport>();
    if (!t)
        return -1;
    t->fd = -1;
    // The backend is fixed at creation, and every later call on this object goes through it.
    t->backend = bt_backend_get();
    *object = t;
    return 0;
}

int bt_destroy(void** object)
{
    // A null object, or one already destroyed, is accepted and returns 0.
    if (!object || !*object)
        return 0;
    auto* t = static_cast<BtTransport*>(*object);
    if (t->fd >= 0)
        close(t->fd);
    posix_wake_destroy(&t->wake_fd);
    // The PIN does not stay behind in freed memory.
    memset(t->pin, 0, sizeof t->pin);
    delete t;
    *object = nullptr;
    return 0;
}

int bt_open(void* object)
{
    auto* t = static_cast<BtTransport*>(object);
    if (!t)
        return -1;
    const BtBackend* b = t->backend;
    t->fd = b->rfcomm_socket(b->ctx);
    if (t->fd < 0 || posix_set_nonblocking(t->fd) != 0) {
        char text[128];
        log_error("NetBT socket connection error '%s': %s\n", t->address,
                  posix_error_text(errno, text, sizeof text));
        if (t->fd >= 0)
            close(t->fd);
        t->fd = -1;
        return -1;
    }
    void* registration = nullptr;
    // The answer is registered before connecting, so a pairing request raised by the connect
    // itself already finds the PIN.
    if (b->pairing_register(b->ctx, answer_pin, t, &registration) != 0)
        registration = nullptr;  // connect anyway: a paired device needs no PIN
    log_print(LOG_CHANNEL_BT, "NetBT socket connection in progress to Bluetooth device '%s'...\n",
              t->address);
    bool connected = false;
    // If bt_close already signalled the wake descriptor, no connect is tried. The open fails, and
    // ECANCELED is logged as the error.
    int rc = posix_wake_is_set(t->wake_fd) ? -ECANCELED
                                           : b->rfcomm_connect(b->ctx, t->fd, &t->target, t->port);
    char text[128];
    if (rc == 0) {
        connected = true;
    } else if (rc == -EINPROGRESS) {
        int w = posix_wait_fd(t->fd, POLLOUT, t->wake_fd, t->connect_timeout_ms);
        int error = 0;
        socklen_t len = sizeof error;
        // The socket error is read when w is 1 or -3. Only w of 1 with no pending error counts as
        // connected. A w of 0, -1 or -2 is logged as a time-out. Anything else is logged as an
        // error, and ECONNREFUSED stands in when no error was read.
        if (w == 1 || w == -3)
            if (getsockopt(t->fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        if (w == 1 && error == 0) {
            t->wanted = 0;
            connected = true;
        } else if (w == 0 || w == -1 || w == -2) {
            log_error("NetBT socket connection timeout '%s'!\n", t->address);
        } else {
            log_error("NetBT socket connection error '%s': %s\n", t->address,
                      posix_error_text(error ? error : ECONNREFUSED, text, sizeof text));
        }
    } else {
        log_error("NetBT socket connection error '%s': %s\n", t->address,
                  posix_error_text(-rc, text, sizeof text));
    }
    // The registration ends with the open, so the answer never runs after it.
    if (registration)
        b->pairing_unregister(b->ctx, registration);
    if (!connected) {
        close(t->fd);
        t->fd = -1;
        return -1;
    }
    log_print(LOG_CHANNEL_BT, "NetBT socket connected to Bluetooth device '%s'.\n", t->address);
    return 0;
}

int bt_close(void* object)
{
    auto* t = static_cast<BtTransport*>(object);
    if (!t)
        return -1;
    // The socket is only shut down here, which wakes pending reads, writes and waits. It stays
    // open until bt_destroy closes it.
    t->stopped = 1;
    if (t->fd >= 0)
        shutdown(t->fd, SHUT_RDWR);
    posix_wake_signal(t->wake_fd);
    return 0;
}

int bt_read(void* object, char* buffer, int* size)
{
    auto* t = static_cast<BtTransport*>(object);
    if (!t || !buffer || !size || *size <= 0 || t->fd < 0)
        return -1;
    // The read never blocks. Returning 0 with *size 0 means nothing yet. A recv of 0, meaning the
    // peer closed, gives -1.
    ssize_t n = recv(t->fd, buffer, static_cast<size_t>(*size), MSG_DONTWAIT);
    if (n > 0) {
        *size = static_cast<int>(n);
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        *size = 0;
        return 0;
    }
    return -1;  // the peer closed, or an error
}

int bt_write(void* object, const char* data, int length, int* written, int timeout_ms)
{
    auto* t = static_cast<BtTransport*>(object);
    if (written)
        *written = 0;
    if (!t || t->fd < 0 || !data)
        return -1;
    if (length <= 0)
        return 0;
    // The write waits up to timeout_ms for room, then sends once. A partial send is reported
    // through written. EAGAIN or EINTR returns 0 with written still 0, so the caller retries.
    if (posix_wait_fd(t->fd, POLLOUT, t->wake_fd, timeout_ms) != 1)
        return -1;
    ssize_t n = send(t->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        if (written)
            *written = static_cast<int>(n);
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;
}

int bt_wait_many(void** objects, int count, int timeout_ms)
{
    // RFCOMM: a hang-up with no data left to read ends the link at once,
    // even while the socket still reports room to write.
    return devlink::socket_wait_many<BtTransport, kWaitMax>(objects, count, timeout_ms, true);
}

const TransportOps kBtOps = {bt_create,
                             bt_destroy,
                             bt_open,
                             bt_close,
                             bt_read,
                             bt_write,
                             devlink::link_poll<BtTransport>,
                             devlink::link_set_mode<BtTransport>,
                             bt_wait_many};

// ---- inquiry ----

struct InquiryRecord {
    // The control lock is always taken before lock, never the other way round. done starts true,
    // so wait_inquiry does not wait when no inquiry was ever started.
    std::mutex control;  // serialises start and cancel
    std::mutex lock;     // guards the table, the lookup and the done flag
    std::condition_variable finished;
    OsThread thread = {};
    bool thread_started = false;
    bool done = true;
    void* lookup = nullptr;
    std::atomic<int> cancel{0};
    std::atomic<unsigned long> running_id{0};  // the inquiry thread while it runs
    uint32_t filter = 0;
    BtDiscoveryCallback callback = nullptr;
    void* user = nullptr;
    const BtBackend* backend = nullptr;
    int found_count = 0;
    BtFoundDevice found[BT_FOUND_MAX];
};

// The single record of the process: at most one inquiry runs at a time.
InquiryRecord g_inquiry;

// Merges one result into the table (under the lock).
void found_add(const char* address, const char* name, uint32_t device_class)
{
    InquiryRecord& r = g_inquiry;
    // An address already in the table is updated in place. Its class changes only to a non-zero
    // value.
    for (int i = r.found_count - 1; i >= 0; --i) {
        BtFoundDevice& e = r.found[i];
        if (strcmp(e.address, address) != 0)
            continue;
        bt_copy_utf8(e.address, sizeof e.address, address);
        if (device_class != 0)
            e.device_class = device_class;
        // A later report without a name (inquiry reports often come before
        // the name lookup) keeps the name already known.
        if (name[0])
            bt_copy_utf8(e.name, sizeof e.name, name);
        return;
    }
    // New entries need a non-zero class that passes the filter; with filter BT_DEVICE_CLASS, a
    // device of class 0x240404 is dropped. Once BT_FOUND_MAX entries exist, further devices are
    // dropped without notice.
    if (device_class == 0 || (r.filter != 0 && device_class != r.filter))
        return;
    if (r.found_count >= BT_FOUND_MAX)
        return;
    BtFoundDevice& e = r.found[r.found_count++];
    memset(&e, 0, sizeof e);
    bt_copy_utf8(e.address, sizeof e.address, address);
    bt_copy_utf8(e.name, sizeof e.name, name);
    e.device_class = device_class;
}

void inquiry_thread(void*)
{
    InquiryRecord& r = g_inquiry;
    const BtBackend* b = r.backend;
    OsThread self;
    os_thread_self(&self);
    // Recorded so that calls made from the result callback can tell they run on this thread.
    r.running_id = self.id;
    void* lookup = nullptr;
    if (b->inquiry_begin(b->ctx, BT_INQUIRY_LENGTH, &lookup) == 0) {
        {
            std::lock_guard<std::mutex> guard(r.lock);
            // The lookup is published under the lock, then cancel is checked. A cancel that ran
            // before publication found no lookup to stop, so the thread stops it itself here.
            r.lookup = lookup;
            if (r.cancel)
                b->inquiry_stop(b->ctx, lookup);
        }
        BtInquiryResult result;
        while (!r.cancel && b->inquiry_next(b->ctx, lookup, &result) == 1) {
            char address[24];
            // Six bytes become 17 characters, which fits both this buffer and the 20-byte address
            // field.
            snprintf(address, sizeof address, "%02X:%02X:%02X:%02X:%02X:%02X", result.address.b[0],
                     result.address.b[1], result.address.b[2], result.address.b[3],
                     result.address.b[4], result.address.b[5]);
            // The backend's name field may be full, so its last byte is forced to zero before the
            // name is copied.
            result.name[sizeof result.name - 1] = 0;
            int count;
            {
                std::lock_guard<std::mutex> guard(r.lock);
                found_add(address, result.name, result.device_class);
                count = r.found_count;
            }
            // Only this thread writes the table, so the callback may read it
            // without the lock.
            if (r.callback)
                r.callback(r.found, count, 1, r.user);
        }
        if (r.callback)
            r.callback(r.found, r.found_count, 1, r.user);
        {
            std::lock_guard<std::mutex> guard(r.lock);
            // The lookup is cleared before inquiry_end releases it, so cancel_locked never stops a
            // released lookup.
            r.lookup = nullptr;
        }
        b->inquiry_end(b->ctx, lookup);
    }
    // This runs even when inquiry_begin failed, so waiters in wait_inquiry always wake.
    std::lock_guard<std::mutex> guard(r.lock);
    r.done = true;
    r.running_id = 0;
    r.finished.notify_all();
}

// The result callback runs on the inquiry thread; a call from it must not
// wait for that thread to end.
bool on_inquiry_thread()
{
    OsThread self;
    os_thread_self(&self);
    return g_inquiry.running_id != 0 && g_inquiry.running_id == self.id;
}

// The caller holds the control lock. The thread is joined and thread_started cleared only when the
// caller is not the inquiry thread itself; joining from there would wait for ever.
void cancel_locked()
{
    InquiryRecord& r = g_inquiry;
    if (!r.thread_started)
        return;
    r.cancel = 1;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.lookup)
            r.backend->inquiry_stop(r.backend->ctx, r.lookup);
    }
    if (on_inquiry_thread())
        return;  // it ends by itself once the callback returns
    os_thread_join(&r.thread);
    r.thread_started = false;
}

// Waits (at most 5 s) for a running inquiry to end; returns with the lock.
std::unique_lock<std::mutex> wait_inquiry()
{
    // On the inquiry thread the wait is skipped, since done only becomes true after the callback
    // returns. After OS_THREAD_JOIN_MS the lock is returned anyway, with the table as it stands.
    bool self = on_inquiry_thread();
    std::unique_lock<std::mutex> guard(g_inquiry.lock);
    if (!self)
        g_inquiry.finished.wait_for(guard, std::chrono::milliseconds(OS_THREAD_JOIN_MS),
                                [] { return g_inquiry.done; });
    return guard;
}

} // namespace

extern "C" void bt_copy_utf8(char* field, int size, const char* text)
{
    if (!field || size <= 0)
        return;
    if (!text)
        text = "";
    size_t n = strnlen(text, static_cast<size_t>(size));
    // With size 5 and "abcé" (é as two bytes), n becomes 4. text[4] is a continuation byte, so n
    // falls back to 3, and "abc" is copied.
    if (n >= static_cast<size_t>(size)) {
        n = static_cast<size_t>(size) - 1;
        // Step back over continuation bytes so the cut never splits a character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(field, text, n);
    field[n] = 0;
}

extern "C" int bt_layer_init(void)
{
    const BtBackend* b = bt_backend_get();
    // Each call checks again and overwrites g_available with the result.
    bool ok = b->sockets_available(b->ctx) == 0;
    g_available = ok;
    return ok ? 0 : -1;
}

extern "C" void bt_layer_shutdown(void)
{
    {
        // The running inquiry is ended first, then the layer is marked unavailable. The next
        // layer_available call initialises it again.
        std::lock_guard<std::mutex> guard(g_inquiry.control);
        cancel_locked();
    }
    g_available = false;
}

extern "C" const TransportOps* bt_transport_ops(void)
{
    return &kBtOps;
}

extern "C" int bt_transport_configure(void* object, int id, const char* address, int port,
                                      const char* pin, int connect_timeout_ms)
{
    auto* t = static_cast<BtTransport*>(object);
    if (!t || !address || !pin)
        return -1;
    t->id = id;
    // Text beyond 31 characters is dropped before the target is parsed, so target always matches
    // what is logged as the address. The PIN is cut the same way, which matches SETTINGS_PIN_MAX.
    snprintf(t->address, sizeof t->address, "%.31s", address);
    t->target = parse_address(t->address);
    t->port = port;
    snprintf(t->pin, sizeof t->pin, "%.31s", pin);
    t->connect_timeout_ms = connect_timeout_ms;
    return 0;
}

extern "C" int bt_radio_present(void)
{
    // An unavailable layer reports 0, no radio, rather than -1.
    if (!layer_available())
        return 0;
    const BtBackend* b = bt_backend_get();
    return b->radio_count(b->ctx) > 0 ? 1 : 0;
}

extern "C" int bt_inquiry_start(BtDiscoveryCallback callback, uint32_t class_filter, void* user)
{
    if (!layer_available())
        return -1;
    InquiryRecord& r = g_inquiry;
    // Restarting from the result callback would clear the record under the
    // running inquiry.
    if (on_inquiry_thread())
        return -1;
    std::lock_guard<std::mutex> control(r.control);
    cancel_locked();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.cancel = 0;
        r.lookup = nullptr;
        r.filter = class_filter;
        r.callback = callback;
        r.user = user;
        r.backend = bt_backend_get();
        r.found_count = 0;
        memset(r.found, 0, sizeof r.found);
        // done is cleared before the thread starts, so a wait_inquiry that follows waits for this
        // inquiry. A failed start sets done again below.
        r.done = false;
    }
    if (os_thread_start(&r.thread, inquiry_thread, 0, nullptr) != 0) {
        std::lock_guard<std::mutex> guard(r.lock);
        r.done = true;
        return -1;
    }
    // Set only after a successful start, so cancel_locked never joins a thread that was never
    // started.
    r.thread_started = true;
    return 0;
}

extern "C" int bt_inquiry_cancel(void)
{
    if (!layer_available())
        return -1;
    std::lock_guard<std::mutex> control(g_inquiry.control);
    cancel_locked();
    return 0;
}

extern "C" int bt_found_list(BtFoundDevice* entries, int* count)
{
    if (!entries || !count)
        return -1;
    *count = 0;
    if (!layer_available())
        return -1;
    auto guard = wait_inquiry();
    *count = g_inquiry.found_count;
    for (int i = 0; i < *count; ++i) {
        entries[i] = g_inquiry.found[i];
        if (!entries[i].name[0])
            bt_copy_utf8(entries[i].name, sizeof entries[i].name, COMM_UNKNOWN_NAME);
    }
    return 0;
}

extern "C" int bt_found_strings(char* strings, int* count)
{
    if (!strings || !count)
        return -1;
    *count = 0;
    if (!layer_available())
        return -1;
    char pin[SETTINGS_PIN_MAX + 1] = {};
    // The PIN comes from the settings, with the default used when it cannot be read. Every string
    // carries it.
    if (settings_get_bt_pin(pin, sizeof pin) != 0)
        snprintf(pin, sizeof pin, "%s", SETTINGS_DEFAULT_BT_PIN);
    auto guard = wait_inquiry();
    *count = 0;
    for (int i = 0; i < g_inquiry.found_count; ++i) {
        const BtFoundDevice& e = g_inquiry.found[i];
        // Address and name sizes keep every string within 128 bytes.
        if (comm_format_bt(strings + 128 * *count, e.address, e.name,
                           static_cast<int>(e.device_class), COMM_DEFAULT_BT_PORT, pin,
                           COMM_DEFAULT_BT_TIMEOUT_MS) != 0)
            continue;
        ++*count;
    }
    return 0;
}

extern "C" int bt_has_radio(void)
{
    return bt_radio_present();
}

extern "C" int bt_discover(BtDiscoveryCallback callback, void* user)
{
    // Lists only devices that announce exactly BT_DEVICE_CLASS.
    return bt_inquiry_start(callback, BT_DEVICE_CLASS, user);
}

extern "C" int bt_cancel_discover(void)
{
    return bt_inquiry_cancel();
}

extern "C" int bt_discovered_strings(char* strings, int* count)
{
    return bt_found_strings(strings, count);
}
