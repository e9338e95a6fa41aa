// FTDI transport over the D2XX driver library (see ftdi.h).
#include "devlink/transport/ftdi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unordered_map>

#include "devlink/comm.h"
#include "devlink/connstr.h"
#include "devlink/log.h"
#include "devlink/os.h"
#include "devlink/platform/ftdi_d2xx.h"
#include "devlink/transport/link_common.h"
#include "devlink/transport/transports.h"

namespace {

enum { kCondData = 1, kCondTimeout = 16, kCondStopped = 32 };
constexpr int kEepromWords = 64;

struct FtdiTransport {
    char serial[64];
    int baud, data_bits, stop_bits, parity, flow;
    int id;
    FtHandle handle;
    // One condition serves as both the driver's received-character event and
    // the stop event: the Linux driver signals a condition variable, and
    // close() must wake the same wait.
    FtdiEventHandle notify;
    int stop_event;  // auto-reset: set by close, consumed by a wait
    std::atomic<int> stop;  // 1 once close ran
    int wanted;
    int conditions;
};

// Open FTDI connections by id, so that the EEPROM entries can reach an
// adapter. The lock is held through each EEPROM operation, and destroy
// removes the entry under it, so an operation never uses a freed object.
std::mutex g_open_lock;
std::unordered_map<int, FtdiTransport*> g_open;

void register_open(FtdiTransport* t)
{
    std::lock_guard<std::mutex> lock(g_open_lock);
    g_open[t->id] = t;
}

void unregister(FtdiTransport* t)
{
    std::lock_guard<std::mutex> lock(g_open_lock);
    auto it = g_open.find(t->id);
    if (it != g_open.end() && it->second == t)
        g_open.erase(it);
}

void close_handle(FtdiTransport* t)
{
    if (!t->handle)
        return;
    unregister(t);
    if (const FtdiDriver* d = ftdi_driver_get()) {
        // The driver must stop signalling our event before the object goes.
        d->FT_SetEventNotification(t->handle, 0, nullptr);
        d->FT_Close(t->handle);
    }
    t->handle = nullptr;
}

int ft_create(void** object)
{
    if (!object)
        return -1;
    auto* t = new (std::nothrow) FtdiTransport();
    if (!t)
        return -1;
    os_cond_init_monotonic(&t->notify.cond);
    pthread_mutex_init(&t->notify.mutex, nullptr);
    *object = t;
    return 0;
}

int ft_destroy(void** object)
{
    if (!object || !*object)
        return 0;
    auto* t = static_cast<FtdiTransport*>(*object);
    close_handle(t);
    pthread_cond_destroy(&t->notify.cond);
    pthread_mutex_destroy(&t->notify.mutex);
    delete t;
    *object = nullptr;
    return 0;
}

unsigned char data_bits_code(int bits)
{
    return (bits == 5 || bits == 6 || bits == 7) ? static_cast<unsigned char>(bits) : 8;
}

unsigned char stop_bits_code(int code)
{
    // The connection string's stop-bit codes: 2 is one and a half, 3 is two.
    if (code == 2)
        return FTDI_STOP_BITS_15;
    if (code == 3)
        return FTDI_STOP_BITS_2;
    return FTDI_STOP_BITS_1;
}

unsigned char parity_code(int code)
{
    if (code == 1)
        return FTDI_PARITY_ODD;
    if (code == 2)
        return FTDI_PARITY_EVEN;
    return FTDI_PARITY_NONE;
}

int ft_open(void* object)
{
    auto* t = static_cast<FtdiTransport*>(object);
    if (!t)
        return -1;
    const FtdiDriver* d = ftdi_driver_get();
    if (!d) {
        log_error("FTDI driver library could not be loaded!\n");
        return -1;
    }
    // Each failure names its step; the adapter is closed again if it opened.
    enum Step { kOpened, kNotOpened, kPurge, kBaud, kChars, kFlow } failed = kOpened;
    FtHandle h = nullptr;
    if (d->FT_OpenEx(t->serial, FTDI_OPEN_BY_SERIAL_NUMBER, &h) != FTDI_OK || !h) {
        h = nullptr;
        failed = kNotOpened;
    } else if (d->FT_Purge(h, FTDI_PURGE_RX | FTDI_PURGE_TX) != FTDI_OK) {
        failed = kPurge;
    } else if (t->baud != 0) {
        // USBF strings carry baud 0: the adapter keeps its line settings.
        if (d->FT_SetBaudRate(h, static_cast<unsigned long>(t->baud)) != FTDI_OK)
            failed = kBaud;
        else if (d->FT_SetDataCharacteristics(h, data_bits_code(t->data_bits),
                                              stop_bits_code(t->stop_bits),
                                              parity_code(t->parity)) != FTDI_OK)
            failed = kChars;
        else if (d->FT_SetFlowControl(h, t->flow == 1 ? FTDI_FLOW_RTS_CTS : FTDI_FLOW_NONE, 0, 0)
                 != FTDI_OK)
            failed = kFlow;
    }
    switch (failed) {
    case kOpened:
        break;
    case kNotOpened:
        log_error("Could not open device '%s'!\n", t->serial);
        break;
    case kPurge:
        log_error("Could not purge buffers '%s'!\n", t->serial);
        break;
    case kBaud:
        log_error("Could not set baud rate '%s'!\n", t->serial);
        break;
    case kChars:
        log_error("Could not set data characteristics '%s'!\n", t->serial);
        break;
    case kFlow:
        log_error("Could not set flow control '%s'!\n", t->serial);
        break;
    }
    if (failed != kOpened) {
        if (h)
            d->FT_Close(h);
        return -1;
    }
    t->handle = h;
    register_open(t);
    return 0;
}

int ft_close(void* object)
{
    auto* t = static_cast<FtdiTransport*>(object);
    if (!t)
        return -1;
    pthread_mutex_lock(&t->notify.mutex);
    t->stop = 1;
    t->stop_event = 1;
    pthread_cond_broadcast(&t->notify.cond);
    pthread_mutex_unlock(&t->notify.mutex);
    return 0;
}

int ft_read(void* object, char* buffer, int* size)
{
    auto* t = static_cast<FtdiTransport*>(object);
    if (!t || !t->handle || !buffer || !size || *size <= 0)
        return -1;
    const FtdiDriver* d = ftdi_driver_get();
    FtDword rx = 0, tx = 0, ev = 0;
    if (!d || d->FT_GetStatus(t->handle, &rx, &tx, &ev) != FTDI_OK)
        return -1;
    if (rx == 0) {
        *size = 0;
        return 0;
    }
    FtDword want = std::min<FtDword>(rx, static_cast<FtDword>(*size));
    FtDword got = 0;
    if (d->FT_Read(t->handle, buffer, want, &got) != FTDI_OK || got > want) {
        log_error("Error reading data from ftdi usb port!\n");
        return -1;
    }
    *size = static_cast<int>(got);
    return 0;
}

int ft_write(void* object, const char* data, int length, int* written, int timeout_ms)
{
    auto* t = static_cast<FtdiTransport*>(object);
    if (written)
        *written = 0;
    if (!t || !t->handle || !data || length <= 0)
        return -1;
    const FtdiDriver* d = ftdi_driver_get();
    if (!d)
        return -1;
    d->FT_SetTimeouts(t->handle, 1000, timeout_ms > 0 ? static_cast<unsigned long>(timeout_ms) : 0);
    FtDword done = 0;
    if (d->FT_Write(t->handle, const_cast<char*>(data), static_cast<FtDword>(length), &done)
        != FTDI_OK) {
        log_error("Error writing data to ftdi usb port!\n");
        return -1;
    }
    // The driver reports its write time-out as success with fewer bytes written. Nothing at
    // all within the time-out is a failure: the sender would otherwise retry for ever on a
    // line the peer holds back.
    if (done == 0) {
        log_error("Error writing data to ftdi usb port!\n");
        return -1;
    }
    if (written)
        *written = static_cast<int>(std::min<FtDword>(done, static_cast<FtDword>(length)));
    return 0;
}

// Takes the auto-reset events of one adapter: 1 when its driver event or its
// stop event was set (and clears them).
bool take_events(FtdiTransport* t)
{
    pthread_mutex_lock(&t->notify.mutex);
    bool set = t->notify.flag || t->stop_event;
    t->notify.flag = 0;
    t->stop_event = 0;
    pthread_mutex_unlock(&t->notify.mutex);
    return set;
}

int ft_wait_many(void** objects, int count, int timeout_ms)
{
    if (!objects || count < 1 || count > 255)
        return -1;
    const FtdiDriver* d = ftdi_driver_get();
    if (!d)
        return -1;
    bool ready = false;
    for (int i = 0; i < count; ++i) {
        auto* t = static_cast<FtdiTransport*>(objects[i]);
        if (!t || !t->handle)
            return -1;
        FtDword mask = (t->wanted & kCondData) ? FTDI_EVENT_RXCHAR : 0;
        if (d->FT_SetEventNotification(t->handle, mask, mask ? &t->notify : nullptr) != FTDI_OK)
            return -1;
        // The driver signals only characters that arrive from now on; bytes
        // already queued must not wait for the next arrival or the time-out.
        FtDword rx = 0, tx = 0, ev = 0;
        if (t->stop || (d->FT_GetStatus(t->handle, &rx, &tx, &ev) == FTDI_OK && rx > 0))
            ready = true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready) {
        for (int i = 0; i < count; ++i)
            if (take_events(static_cast<FtdiTransport*>(objects[i])))
                ready = true;
        if (ready)
            break;
        // One adapter waits on its own condition for the whole time; several
        // share no condition, so the first is waited on in short slices.
        int slice = count == 1 ? timeout_ms : 10;
        if (timeout_ms > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            slice = count == 1 ? static_cast<int>(left) : std::min<int>(slice, static_cast<int>(left));
        }
        auto* first = static_cast<FtdiTransport*>(objects[0]);
        pthread_mutex_lock(&first->notify.mutex);
        if (!first->notify.flag && !first->stop_event) {
            if (slice <= 0) {
                pthread_cond_wait(&first->notify.cond, &first->notify.mutex);
            } else {
                timespec ts;
                os_cond_deadline(slice, &ts);
                pthread_cond_timedwait(&first->notify.cond, &first->notify.mutex, &ts);
            }
        }
        pthread_mutex_unlock(&first->notify.mutex);
    }
    for (int i = 0; i < count; ++i) {
        auto* t = static_cast<FtdiTransport*>(objects[i]);
        FtDword rx = 0, tx = 0, ev = 0;
        if (d->FT_GetStatus(t->handle, &rx, &tx, &ev) != FTDI_OK)
            return -1;
        t->conditions = t->stop ? kCondStopped : (rx > 0 ? kCondData : kCondTimeout);
    }
    return 0;
}

const TransportOps kFtdiOps = {ft_create,
                                ft_destroy,
                                ft_open,
                                ft_close,
                                ft_read,
                                ft_write,
                                devlink::link_poll<FtdiTransport>,
                                devlink::link_set_mode<FtdiTransport>,
                                ft_wait_many};

} // namespace

extern "C" const TransportOps* ftdi_transport_ops(void)
{
    return &kFtdiOps;
}

extern "C" int ftdi_transport_configure(void* object, int id, const char* serial_number, int baud,
                                        int data_bits, int stop_bits, int parity, int flow)
{
    auto* t = static_cast<FtdiTransport*>(object);
    if (!t || !serial_number)
        return -1;
    t->id = id;
    snprintf(t->serial, sizeof t->serial, "%.63s", serial_number);
    t->baud = baud;
    t->data_bits = data_bits;
    t->stop_bits = stop_bits;
    t->parity = parity;
    t->flow = flow;
    return 0;
}

extern "C" int ftdi_name_match(const char* pattern, const char* text)
{
    if (!pattern)
        return 1;
    if (!text)
        text = "";
    for (size_t i = 0; pattern[i]; ++i) {
        if (!text[i])
            return 0;
        if (pattern[i] != '?' && pattern[i] != text[i])
            return 0;
    }
    return 1;
}

extern "C" int ftdi_list(char* names, char* strings, int maximum, int* count,
                         const char* description_pattern, const char* serial_pattern,
                         int vendor_id, int product_id)
{
    if (!count)
        return -1;
    *count = 0;
    const FtdiDriver* d = ftdi_driver_get();
    if (!d)
        return -1;
    FtDword n = 0;
    if (d->FT_CreateDeviceInfoList(&n) != FTDI_OK)
        return -1;
    FtDword limit = maximum > 0 ? std::min<FtDword>(n, static_cast<FtDword>(maximum)) : 0;
    for (FtDword i = 0; i < limit; ++i) {
        FtDword flags = 0, type = 0, devid = 0, loc = 0;
        // Room beyond the driver's field sizes, and a forced end, so that a
        // field filled to its last byte is never read past.
        char serial[FTDI_SERIAL_SIZE + 48] = {};
        char description[FTDI_DESCRIPTION_SIZE + 64] = {};
        FtHandle h = nullptr;
        if (d->FT_GetDeviceInfoDetail(i, &flags, &type, &devid, &loc, serial, description, &h)
            != FTDI_OK)
            continue;
        serial[sizeof serial - 1] = 0;
        description[sizeof description - 1] = 0;
        if (!description[0])
            continue;
        if (!ftdi_name_match(description_pattern, description)
            || !ftdi_name_match(serial_pattern, serial))
            continue;
        if (names)
            snprintf(names + 64 * *count, 64, "%.63s", description);
        if (strings
            && comm_format_usb(strings + 128 * *count, COMM_TAG_FTDI, serial,
                               static_cast<int>(static_cast<unsigned>(vendor_id) & 0xffff),
                               static_cast<int>(static_cast<unsigned>(product_id) & 0xffff)) != 0)
            continue;  // cannot happen with the driver's field sizes; never list a cut string
        ++*count;
    }
    return 0;
}

extern "C" uint16_t ftdi_eeprom_checksum(const uint16_t* words)
{
    uint16_t sum = 0xAAAA;
    for (int i = 0; i < kEepromWords - 1; ++i) {
        sum ^= words[i];
        sum = static_cast<uint16_t>((sum << 1) | (sum >> 15));
    }
    return sum;
}

extern "C" int ftdi_eeprom_read_conn(int id, uint8_t* buffer, int byte_count)
{
    if (!buffer || byte_count < 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_open_lock);
    auto it = g_open.find(id);
    const FtdiDriver* d = ftdi_driver_get();
    if (id <= 0 || it == g_open.end() || !it->second->handle || !d)
        return -1;
    FtHandle h = it->second->handle;
    int bytes = std::min(byte_count, kEepromWords * 2);
    // The checksum covers all 64 words whatever the caller asked for, so with
    // 64 bytes or more the whole EEPROM is read into a buffer of our own and
    // only the asked-for bytes are handed over.
    int words = bytes >= 64 ? kEepromWords : (bytes + 1) / 2;
    uint16_t image[kEepromWords] = {};
    for (int i = 0; i < words; ++i) {
        FtStatus st = d->FT_ReadEE(h, static_cast<FtDword>(i), &image[i]);
        if (st != FTDI_OK) {
            log_error("FTDI could not read EEPROM data!\n");
            return static_cast<int>(st);
        }
    }
    for (int i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(image[i / 2] >> ((i % 2) * 8));
    if (bytes < 64)
        return 0;
    uint16_t computed = ftdi_eeprom_checksum(image);
    log_print("FTDI", "Calc chsum = 0x%.4x, eeprom checksum = 0x%.4x\n", computed,
              image[kEepromWords - 1]);
    if (computed != image[kEepromWords - 1]) {
        log_error("FTDI EEPROM checksum error!\n");
        return -1;
    }
    return 0;
}

extern "C" int ftdi_eeprom_write_conn(int id, const uint8_t* data, int byte_count)
{
    if (!data || byte_count < 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_open_lock);
    auto it = g_open.find(id);
    const FtdiDriver* d = ftdi_driver_get();
    if (id <= 0 || it == g_open.end() || !it->second->handle || !d)
        return -1;
    FtHandle h = it->second->handle;
    FtStatus st = d->FT_EraseEE(h);
    if (st != FTDI_OK) {
        log_error("FTDI could not write EEPROM data!\n");
        return static_cast<int>(st);
    }
    int words = std::min(byte_count, kEepromWords * 2) / 2;
    for (int i = 0; i < words; ++i) {
        uint16_t w = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        st = d->FT_WriteEE(h, static_cast<FtDword>(i), w);
        if (st != FTDI_OK) {
            log_error("FTDI could not write EEPROM data!\n");
            return static_cast<int>(st);
        }
    }
    return 0;
}
