// A stand-in for the D2XX driver library with the same exported functions,
// built as a shared library so that the transport loads it exactly as it
// loads the real one. Written from the transport's side of the interface:
// types match the declarations the library uses.
#include "fake_ftd2xx.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Gives each driver function C linkage and default visibility, so the transport can find it by
// name in the shared library even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using FT_STATUS = unsigned long;
using DWORD = uint32_t;

namespace {

// The status codes these functions return; OK is zero and every other value is a failure.
enum : FT_STATUS { OK = 0, INVALID_HANDLE = 1, NOT_FOUND = 2, NOT_OPENED = 3, IO_ERROR = 4,
                   INVALID_PARAMETER = 6 };

// Layout the caller must pass as the last argument of FT_SetEventNotification; the watcher sets
// flag under mutex and then broadcasts cond.
struct EventHandle {
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int flag;
};

// One simulated adapter; its own address is the handle FT_OpenEx gives out. FT_Read and FT_Write
// use driver_fd, and tests talk to the other end of the socket pair through instrument_fd.
struct Adapter {
    std::string serial, description;
    unsigned vendor = 0, product = 0;
    bool attached = true;
    std::atomic<bool> stalled{false};  // the line takes nothing (peer holds it back)
    int driver_fd = -1, instrument_fd = -1;
    // 64 words, which bounds the offsets FT_ReadEE and FT_WriteEE accept; a new or erased adapter
    // holds 0xFFFF in every word.
    uint16_t eeprom[64];
    // What tests inspect through fake_ftd2xx_line. FT_Close clears only open, so the counters keep
    // adding up across opens until fake_ftd2xx_reset.
    FakeFtdiLine line = {};
    std::mutex event_lock;  // guards event and mask against the watcher
    EventHandle* event = nullptr;
    DWORD mask = 0;
    // Atomic because the watcher thread reads it in its loop while FT_SetEventNotification and
    // stop_watch write it.
    std::atomic<bool> watching{false};
    std::thread watcher;
};

// Guards g_adapters, g_info and each adapter's line, eeprom and attached fields. event and mask
// use the adapter's own event_lock instead.
std::mutex g_lock;
// Adapters live behind unique_ptr so their addresses stay fixed as the vector grows, because raw
// pointers serve as handles and fill g_info.
std::vector<std::unique_ptr<Adapter>> g_adapters;
// FT_GetDeviceInfoDetail indexes into this snapshot, so adapters added later stay invisible until
// the list is rebuilt.
std::vector<Adapter*> g_info;  // snapshot made by FT_CreateDeviceInfoList

// Caller must hold g_lock. With duplicate serials the adapter added first wins.
Adapter* find(const char* serial)
{
    for (auto& a : g_adapters)
        if (a->serial == serial)
            return a.get();
    return nullptr;
}

// Compares the handle against live adapters instead of dereferencing it, so unknown, reset or
// closed handles give nullptr. Takes g_lock itself, so callers must not hold it.
Adapter* handle_of(void* h)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& a : g_adapters)
        if (a.get() == h)
            return a->line.open ? a.get() : nullptr;
    return nullptr;
}

// Clears the flag, then joins, so it returns only after the watcher's current poll ends, about 20
// ms at most.
void stop_watch(Adapter* a)
{
    a->watching = false;
    if (a->watcher.joinable())
        a->watcher.join();
}

// Signals the transport's event whenever bytes are waiting, as the driver
// signals it when characters arrive.
void watch(Adapter* a)
{
    // poll keeps reporting POLLIN while bytes sit unread, so the event is raised again every
    // couple of milliseconds until the caller reads them. The 2 ms sleep keeps this from spinning.
    while (a->watching) {
        pollfd p = {a->driver_fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            {
                std::lock_guard<std::mutex> lock(a->event_lock);
                // Only bit 1 of the mask raises the event, and only while an event is registered.
                if (a->event && (a->mask & 1)) {
                    pthread_mutex_lock(&a->event->mutex);
                    a->event->flag = 1;
                    pthread_cond_broadcast(&a->event->cond);
                    pthread_mutex_unlock(&a->event->mutex);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

} // namespace

// Adapters are moved out under the lock and torn down after it is released. Handles still held by
// callers stop resolving in handle_of at once.
FAKE_EXPORT void fake_ftd2xx_reset(void)
{
    std::vector<std::unique_ptr<Adapter>> old;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        old.swap(g_adapters);
        g_info.clear();
    }
    for (auto& a : old) {
        stop_watch(a.get());
        close(a->driver_fd);
        close(a->instrument_fd);
    }
}

// The adapter starts attached and closed. If socketpair fails, both descriptors stay -1.
FAKE_EXPORT void fake_ftd2xx_add(const char* serial, const char* description, unsigned vendor,
                                 unsigned product)
{
    auto a = std::make_unique<Adapter>();
    a->serial = serial;
    a->description = description;
    a->vendor = vendor;
    a->product = product;
    std::fill(std::begin(a->eeprom), std::end(a->eeprom), 0xFFFF);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
        a->driver_fd = sv[0];
        a->instrument_fd = sv[1];
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_adapters.push_back(std::move(a));
}

// The adapter is only marked detached and is never removed. OpenEx then returns NOT_FOUND, it is
// left out of new info lists, and Read, Write and GetStatus fail on an open handle. FT_Close still
// works.
FAKE_EXPORT void fake_ftd2xx_unplug(const char* serial)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (Adapter* a = find(serial))
        a->attached = false;
}

FAKE_EXPORT void fake_ftd2xx_stall(const char* serial, int stalled)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (Adapter* a = find(serial))
        a->stalled = stalled != 0;
}

// Returns a duplicate that the caller owns and must close, or -1 for an unknown serial.
FAKE_EXPORT int fake_ftd2xx_instrument_fd(const char* serial)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Adapter* a = find(serial);
    return a ? dup(a->instrument_fd) : -1;
}

FAKE_EXPORT int fake_ftd2xx_line(const char* serial, FakeFtdiLine* out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Adapter* a = find(serial);
    if (!a)
        return -1;
    *out = a->line;
    return 0;
}

// words must point to at least 64 values.
FAKE_EXPORT void fake_ftd2xx_set_eeprom(const char* serial, const uint16_t* words)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (Adapter* a = find(serial))
        std::copy(words, words + 64, a->eeprom);
}

FAKE_EXPORT void fake_ftd2xx_get_eeprom(const char* serial, uint16_t* words)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (Adapter* a = find(serial))
        std::copy(a->eeprom, a->eeprom + 64, words);
}

// ---- the driver's functions ----

FAKE_EXPORT FT_STATUS FT_OpenEx(void* arg, DWORD flags, void** handle)
{
    // arg is read as a serial string; any flags value other than 1 is refused.
    if (!arg || !handle || flags != 1)
        return INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_lock);
    Adapter* a = find(static_cast<const char*>(arg));
    if (!a || !a->attached)
        return NOT_FOUND;
    // opens counts only successful opens.
    if (a->line.open)
        return NOT_OPENED;  // the driver allows one handle per adapter
    a->line.open = 1;
    a->line.opens++;
    *handle = a;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_Close(void* h)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    // The watcher is joined before event is cleared, so once FT_Close returns, no thread touches
    // the caller's event again.
    stop_watch(a);
    {
        std::lock_guard<std::mutex> lock(a->event_lock);
        a->event = nullptr;
        a->mask = 0;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    a->line.open = 0;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_Read(void* h, void* buffer, DWORD size, DWORD* read)
{
    Adapter* a = handle_of(h);
    if (!a || !a->attached)
        return IO_ERROR;
    DWORD got = 0;
    // Takes only what is already queued and never waits. For example, asking for 10 bytes with 4
    // queued gives *read = 4 and OK, and an empty socket gives 0 and OK.
    while (got < size) {
        ssize_t n = recv(a->driver_fd, static_cast<char*>(buffer) + got, size - got, MSG_DONTWAIT);
        if (n <= 0)
            break;
        got += static_cast<DWORD>(n);
    }
    *read = got;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_Write(void* h, void* buffer, DWORD size, DWORD* written)
{
    Adapter* a = handle_of(h);
    if (!a || !a->attached)
        return IO_ERROR;
    // Sleeps for the smaller of write_timeout and 20 ms. For example, a timeout of 500 waits 20
    // ms, and a timeout of 5 waits 5 ms.
    if (a->stalled) {
        // As the driver does when its write time-out passes: success, nothing written.
        unsigned long wait_ms;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            wait_ms = a->line.write_timeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 20UL)));
        *written = 0;
        return OK;
    }
    DWORD done = 0;
    // Loops until all bytes are sent. On failure it returns IO_ERROR, and any bytes already sent
    // stay queued for the instrument.
    while (done < size) {
        ssize_t n = send(a->driver_fd, static_cast<char*>(buffer) + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return IO_ERROR;
        done += static_cast<DWORD>(n);
    }
    *written = done;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_SetEventNotification(void* h, DWORD mask, void* param)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> lock(a->event_lock);
        a->mask = mask;
        a->event = static_cast<EventHandle*>(param);
    }
    // Only the first nonzero mask starts the watcher. Later calls just swap mask and event; a zero
    // mask leaves the thread running but unable to signal.
    if (mask && !a->watching) {
        a->watching = true;
        a->watcher = std::thread(watch, a);
    }
    return OK;
}

FAKE_EXPORT FT_STATUS FT_GetStatus(void* h, DWORD* rx, DWORD* tx, DWORD* events)
{
    Adapter* a = handle_of(h);
    if (!a || !a->attached)
        return IO_ERROR;
    int waiting = 0;
    // rx reports the bytes queued on the driver end. tx and events always come back zero.
    ioctl(a->driver_fd, FIONREAD, &waiting);
    *rx = static_cast<DWORD>(waiting);
    *tx = 0;
    *events = 0;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_CreateDeviceInfoList(DWORD* count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Rebuilds the snapshot from attached adapters only. The count returned is the range of valid
    // indices.
    g_info.clear();
    for (auto& a : g_adapters)
        if (a->attached)
            g_info.push_back(a.get());
    *count = static_cast<DWORD>(g_info.size());
    return OK;
}

FAKE_EXPORT FT_STATUS FT_GetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                             DWORD* location, void* serial, void* description,
                                             void** handle)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (index >= g_info.size())
        return INVALID_PARAMETER;
    Adapter* a = g_info[index];
    *flags = a->line.open ? 1 : 0;
    *type = 5;
    *id = (a->vendor << 16) | (a->product & 0xffff);
    *location = index + 1;
    // The driver's fields: 16 bytes of serial number, 64 of description,
    // without a terminating zero when the text fills them.
    std::memset(serial, 0, 16);
    // A 20-character serial keeps only its first 16 bytes.
    std::memcpy(serial, a->serial.data(), std::min<size_t>(a->serial.size(), 16));
    std::memset(description, 0, 64);
    std::memcpy(description, a->description.data(), std::min<size_t>(a->description.size(), 64));
    *handle = a->line.open ? a : nullptr;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_ReadEE(void* h, DWORD offset, uint16_t* value)
{
    Adapter* a = handle_of(h);
    // Valid offsets are 0 through 63; a bad handle reports INVALID_PARAMETER here, not
    // INVALID_HANDLE.
    if (!a || offset >= 64)
        return INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_lock);
    *value = a->eeprom[offset];
    return OK;
}

FAKE_EXPORT FT_STATUS FT_WriteEE(void* h, DWORD offset, uint16_t value)
{
    Adapter* a = handle_of(h);
    if (!a || offset >= 64)
        return INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_lock);
    a->eeprom[offset] = value;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_EraseEE(void* h)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(g_lock);
    // Restores the state a new adapter starts with.
    std::fill(std::begin(a->eeprom), std::end(a->eeprom), 0xFFFF);
    return OK;
}

FAKE_EXPORT FT_STATUS FT_Purge(void* h, unsigned long mask)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    char sink[4096];
    // Received bytes are discarded only when bit 1 of mask is set, but every call adds to purges.
    if (mask & 1)
        while (recv(a->driver_fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    std::lock_guard<std::mutex> lock(g_lock);
    a->line.purges++;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_SetTimeouts(void* h, unsigned long read_ms, unsigned long write_ms)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(g_lock);
    // read_ms is ignored; write_ms matters only while the adapter is stalled.
    a->line.write_timeout = write_ms;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_SetBaudRate(void* h, unsigned long baud)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(g_lock);
    // The call counters let tests tell a repeated setting from a single one, which the stored
    // value alone cannot show.
    a->line.baud_calls++;
    a->line.baud = baud;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_SetDataCharacteristics(void* h, unsigned char bits, unsigned char stop,
                                                unsigned char parity)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(g_lock);
    a->line.chars_calls++;
    a->line.bits = bits;
    a->line.stop = stop;
    a->line.parity = parity;
    return OK;
}

FAKE_EXPORT FT_STATUS FT_SetFlowControl(void* h, unsigned short flow, unsigned char, unsigned char)
{
    Adapter* a = handle_of(h);
    if (!a)
        return INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(g_lock);
    a->line.flow_calls++;
    a->line.flow = flow;
    return OK;
}

// Succeeds without touching its outputs.
FAKE_EXPORT FT_STATUS FT_GetDeviceInfoList(void*, DWORD*) { return OK; }
// Always reports zero waiting, whatever FT_GetStatus would show.
FAKE_EXPORT FT_STATUS FT_GetQueueStatus(void*, DWORD* rx)
{
    *rx = 0;
    return OK;
}
