// The BlueZ backend of the Bluetooth layer (see bt_backend.h): RFCOMM
// sockets of the kernel's Bluetooth family and the BlueZ management
// interface. Only the few structures and numbers used here are declared,
// written from the kernel's socket interface.
#include "devlink/platform/bt_backend.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devlink/platform/posix_util.h"

namespace {

constexpr int kAfBluetooth = 31;  // AF_BLUETOOTH
constexpr int kProtoHci = 1;
constexpr int kProtoRfcomm = 3;
// Serves both as the radio of the control socket's bind and as the index of the index-list
// command, which concerns no single radio.
constexpr uint16_t kHciDevNone = 0xffff;
constexpr uint16_t kHciChannelControl = 3;

// Management opcodes and events.
constexpr uint16_t kOpReadIndexList = 0x0003;
constexpr uint16_t kOpPinCodeReply = 0x0016;
constexpr uint16_t kOpPinCodeNegReply = 0x0017;
constexpr uint16_t kOpStartDiscovery = 0x0023;
constexpr uint16_t kOpStopDiscovery = 0x0024;
constexpr uint16_t kOpConfirmName = 0x0025;
constexpr uint32_t kFoundConfirmName = 0x01;  // device-found flag: name not known yet
constexpr uint16_t kEvCmdComplete = 0x0001;
constexpr uint16_t kEvCmdStatus = 0x0002;
constexpr uint16_t kEvPinCodeRequest = 0x000E;
constexpr uint16_t kEvDeviceFound = 0x0012;
constexpr uint16_t kEvDiscovering = 0x0013;
constexpr uint8_t kAddressTypeBrEdr = 0x01;  // discovery mask; 0 as an address type

// The address passed to connect for RFCOMM; to_wire fills bdaddr by reversing the bytes of a
// BtAddress.
struct SockaddrRc {
    uint16_t family;
    uint8_t bdaddr[6];  // least significant byte first
    uint8_t channel;
};

struct SockaddrHci {
    uint16_t family;
    uint16_t dev;
    uint16_t channel;
};

// Reads a little-endian 16-bit field: {0x34, 0x12} gives 0x1234. put16 writes the same byte order
// back.
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// 00:11:22:33:44:55, held as {0x00, ..., 0x55}, goes on the wire as {0x55, 0x44, 0x33, 0x22, 0x11,
// 0x00}; from_wire undoes this.
void to_wire(const BtAddress& a, uint8_t* out)
{
    for (int i = 0; i < 6; ++i)
        out[i] = a.b[5 - i];
}

BtAddress from_wire(const uint8_t* in)
{
    BtAddress a;
    for (int i = 0; i < 6; ++i)
        a.b[i] = in[5 - i];
    return a;
}

// Opens a raw, non-blocking socket bound to the management control channel, or returns -1. A
// failed bind closes the socket first, so no descriptor leaks. Each caller owns the returned
// descriptor and closes it.
int control_socket()
{
    int fd = socket(kAfBluetooth, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, kProtoHci);
    if (fd < 0)
        return -1;
    SockaddrHci addr = {kAfBluetooth, kHciDevNone, kHciChannelControl};
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Frames a command as a 6-byte header (opcode, radio index, parameter length, each little-endian)
// followed by the parameters, so a 1-byte mask makes a 7-byte packet. True only when the whole
// packet went out in one send; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool send_command(int fd, uint16_t opcode, uint16_t index, const uint8_t* params, uint16_t length)
{
    std::vector<uint8_t> packet(6 + length);
    put16(&packet[0], opcode);
    put16(&packet[2], index);
    put16(&packet[4], length);
    if (length)
        memcpy(&packet[6], params, length);
    return send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
}

// Reads one management event (header and payload); false on time-out,
// failure or when wake_fd is signalled.
bool read_event(int fd, int wake_fd, int timeout_ms, uint16_t& event, uint16_t& index,
                std::vector<uint8_t>& payload)
{
    // posix_poll waits without limit for a time-out of 0 or less, so timeout_ms 0 blocks until an
    // event or the wake-up. A signalled wake_fd returns false even when an event is waiting. A
    // wake_fd of -1 polls only fd.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int r = posix_poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    if (r <= 0 || (wake_fd >= 0 && (fds[1].revents & POLLIN)) || !(fds[0].revents & POLLIN))
        return false;
    uint8_t buffer[1024];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // A non-blocking socket can poll readable and still have nothing to read (EAGAIN); that case
    // polls again with the same time-out. Any other read of under 6 bytes is a failure.
    if (n < 6)
        return n < 0 && errno == EAGAIN ? read_event(fd, wake_fd, timeout_ms, event, index, payload)
                                        : false;
    event = le16(buffer);
    index = le16(buffer + 2);
    uint16_t length = le16(buffer + 4);
    // An event that declares more payload than arrived is dropped as truncated.
    if (length > n - 6)
        return false;
    payload.assign(buffer + 6, buffer + 6 + length);
    return true;
}

// Sends a command and waits for its completion; the status (0 success) and
// the return parameters, or -1 when none came.
int request(int fd, uint16_t opcode, uint16_t index, const uint8_t* params, uint16_t length,
            std::vector<uint8_t>* reply = nullptr)
{
    if (!send_command(fd, opcode, index, params, length))
        return -1;
    // Events are read in 500 ms slices until two seconds have passed. Any event that is not the
    // completion or status of this opcode is consumed here and lost to other readers of the
    // socket.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    uint16_t event = 0, from = 0;
    std::vector<uint8_t> payload;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!read_event(fd, -1, 500, event, from, payload))
            continue;
        // A completion or status payload starts with the opcode (2 bytes), then the status byte;
        // the return parameters follow from byte 3.
        if ((event == kEvCmdComplete || event == kEvCmdStatus) && payload.size() >= 3
            && le16(&payload[0]) == opcode) {
            if (reply)
                reply->assign(payload.begin() + 3, payload.end());
            return payload[2];
        }
    }
    return -1;
}

// The management indexes of the local radios; false when the control
// interface cannot be used.
bool radio_indexes(int fd, std::vector<uint16_t>& indexes)
{
    std::vector<uint8_t> reply;
    // The reply is a 16-bit count followed by that many 16-bit indexes.
    if (request(fd, kOpReadIndexList, kHciDevNone, nullptr, 0, &reply) != 0 || reply.size() < 2)
        return false;
    uint16_t n = le16(&reply[0]);
    // Stops at the count or at the end of the reply, whichever comes first. For example, a count
    // of 3 in a 6-byte reply yields only the indexes at bytes 2 and 4.
    for (uint16_t i = 0; i < n && 2u + 2u * i + 1 < reply.size(); ++i)
        indexes.push_back(le16(&reply[2 + 2 * i]));
    return true;
}

// Probes by creating and at once closing a blocking RFCOMM socket; nothing is connected.
int bz_sockets_available(void*)
{
    int fd = socket(kAfBluetooth, SOCK_STREAM | SOCK_CLOEXEC, kProtoRfcomm);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

int bz_radio_count(void*)
{
    int fd = control_socket();
    if (fd >= 0) {
        std::vector<uint16_t> indexes;
        bool ok = radio_indexes(fd, indexes);
        close(fd);
        if (ok)
            return static_cast<int>(indexes.size());
    }
    // The control interface needs privileges; the kernel's class directory
    // lists the radios too.
    int count = 0;
    // Counts the entries whose name starts with hci and contains no colon. When the directory
    // cannot be opened, the count is 0.
    if (DIR* dir = opendir("/sys/class/bluetooth")) {
        while (dirent* e = readdir(dir))
            if (strncmp(e->d_name, "hci", 3) == 0 && !strchr(e->d_name, ':'))
                ++count;
        closedir(dir);
    }
    return count;
}

int bz_rfcomm_socket(void*)
{
    return socket(kAfBluetooth, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, kProtoRfcomm);
}

int bz_rfcomm_connect(void*, int fd, const BtAddress* address, int channel)
{
    SockaddrRc addr = {};
    addr.family = kAfBluetooth;
    to_wire(*address, addr.bdaddr);
    addr.channel = static_cast<uint8_t>(channel);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return 0;
    // EAGAIN is also reported as in progress, so callers wait for writability in both cases.
    return errno == EINPROGRESS || errno == EAGAIN ? -EINPROGRESS : -errno;
}

// ---- pairing ----

struct Pairing {
    // The registration owns both descriptors; bz_pairing_unregister closes them only after joining
    // the thread.
    int fd = -1;
    int wake_fd = -1;
    BtPinAnswer answer = nullptr;
    void* user = nullptr;
    std::thread thread;
};

// Runs on the registration's thread. It reads events with no time-out until the wake-up is
// signalled, answers each PIN request through the callback and ignores every other event,
// including requests shorter than 8 bytes. Every reply echoes the 7 bytes of address and address
// type from the request.
void answer_requests(Pairing* p)
{
    uint16_t event = 0, index = 0;
    std::vector<uint8_t> payload;
    for (;;) {
        if (posix_wake_is_set(p->wake_fd))
            return;
        if (!read_event(p->fd, p->wake_fd, 0, event, index, payload)) {
            if (posix_wake_is_set(p->wake_fd))
                return;
            continue;
        }
        if (event != kEvPinCodeRequest || payload.size() < 8)
            continue;
        BtAddress from = from_wire(&payload[0]);
        char pin[16] = {};
        int n = p->answer(p->user, &from, pin, sizeof pin);
        uint8_t reply[24] = {};
        memcpy(reply, &payload[0], 7);  // address and its type
        // A PIN of 1 to 16 bytes goes into a 24-byte reply: address and type, a length byte, then
        // 16 zero-padded PIN bytes. A refusal (-1), or any other length, sends the 7-byte negative
        // reply instead.
        if (n > 0 && n <= 16) {
            reply[7] = static_cast<uint8_t>(n);
            memcpy(reply + 8, pin, static_cast<size_t>(n));
            send_command(p->fd, kOpPinCodeReply, index, reply, 24);
        } else {
            send_command(p->fd, kOpPinCodeNegReply, index, reply, 7);
        }
    }
}

// Both descriptors must exist before the thread starts. On failure, everything made so far is
// released and *registration is left untouched.
int bz_pairing_register(void*, BtPinAnswer answer, void* user, void** registration)
{
    auto* p = new Pairing();
    p->fd = control_socket();
    p->wake_fd = posix_wake_create();
    p->answer = answer;
    p->user = user;
    if (p->fd < 0 || p->wake_fd < 0) {
        if (p->fd >= 0)
            close(p->fd);
        posix_wake_destroy(&p->wake_fd);
        delete p;
        return -1;
    }
    p->thread = std::thread(answer_requests, p);
    *registration = p;
    return 0;
}

void bz_pairing_unregister(void*, void* registration)
{
    auto* p = static_cast<Pairing*>(registration);
    if (!p)
        return;
    // Signalling first ends the thread's blocked read. The socket is closed only after the join,
    // so the thread never reads a closed descriptor, and answer is never called after this
    // returns.
    posix_wake_signal(p->wake_fd);
    p->thread.join();
    close(p->fd);
    posix_wake_destroy(&p->wake_fd);
    delete p;
}

// ---- inquiry ----

struct Lookup {
    int fd = -1;
    int wake_fd = -1;
    uint16_t index = 0;
    // Upper bound for the whole inquiry, fixed once discovery has started.
    std::chrono::steady_clock::time_point deadline;
};

// Discovery runs on the first radio in the index list. It fails when no radio is listed or when
// the start command does not complete with status 0; *lookup is then left untouched. A length of 8
// allows 8 × 1280 + 5000 = 15240 ms.
int bz_inquiry_begin(void*, int length, void** lookup)
{
    auto* l = new Lookup();
    l->fd = control_socket();
    l->wake_fd = posix_wake_create();
    std::vector<uint16_t> indexes;
    uint8_t mask = kAddressTypeBrEdr;
    bool ok = l->fd >= 0 && l->wake_fd >= 0 && radio_indexes(l->fd, indexes) && !indexes.empty();
    if (ok) {
        l->index = indexes[0];
        ok = request(l->fd, kOpStartDiscovery, l->index, &mask, 1) == 0;
    }
    if (!ok) {
        if (l->fd >= 0)
            close(l->fd);
        posix_wake_destroy(&l->wake_fd);
        delete l;
        return -1;
    }
    // The kernel runs its own inquiry length; this bounds the wait for its end.
    l->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(length * 1280 + 5000);
    *lookup = l;
    return 0;
}

int bz_inquiry_next(void*, void* lookup, BtInquiryResult* result)
{
    auto* l = static_cast<Lookup*>(lookup);
    uint16_t event = 0, index = 0;
    std::vector<uint8_t> payload;
    for (;;) {
        // The time left is recomputed on each pass, so skipped events never extend the overall
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        l->deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || posix_wake_is_set(l->wake_fd))
            return 0;
        if (!read_event(l->fd, l->wake_fd, static_cast<int>(left), event, index, payload))
            continue;
        // Events of other radios arriving on the same control socket are skipped.
        if (index != l->index)
            continue;
        // A discovering event whose second byte is 0 reports that discovery has ended.
        if (event == kEvDiscovering && payload.size() >= 2 && payload[1] == 0)
            return 0;
        if (event == kEvDeviceFound
            && bt_mgmt_parse_device_found(payload.data(), static_cast<int>(payload.size()), result)
                   == 0) {
            // Ask the kernel to look the name up; it reports the device again
            // with its name, and the table merges the two by address.
            uint32_t flags = static_cast<uint32_t>(payload[8] | (payload[9] << 8) | (payload[10] << 16)
                                                   | (static_cast<uint32_t>(payload[11]) << 24));
            // The flags are the 4 little-endian bytes after address, address type and signal
            // strength. The parser has already checked that at least 14 bytes are present.
            if (flags & kFoundConfirmName) {
                uint8_t confirm[8] = {};
                memcpy(confirm, payload.data(), 7);  // address and its type
                confirm[7] = 0;                      // name not known
                send_command(l->fd, kOpConfirmName, l->index, confirm, sizeof confirm);
            }
            return 1;
        }
    }
}

// Only signals the wake-up, which stays readable. A blocked read therefore returns false, and this
// and every later inquiry_next return 0. The lookup is freed only by bz_inquiry_end.
void bz_inquiry_stop(void*, void* lookup)
{
    posix_wake_signal(static_cast<Lookup*>(lookup)->wake_fd);
}

// Sends the stop command without waiting for its answer, then closes the socket and frees the
// lookup; the lookup must not be used afterwards.
void bz_inquiry_end(void*, void* lookup)
{
    auto* l = static_cast<Lookup*>(lookup);
    uint8_t mask = kAddressTypeBrEdr;
    send_command(l->fd, kOpStopDiscovery, l->index, &mask, 1);
    close(l->fd);
    posix_wake_destroy(&l->wake_fd);
    delete l;
}

// The entries follow the field order of BtBackend; no function here uses ctx.
const BtBackend kBluez = {nullptr,           bz_sockets_available, bz_radio_count,
                          bz_rfcomm_socket,  bz_rfcomm_connect,    bz_pairing_register,
                          bz_pairing_unregister, bz_inquiry_begin, bz_inquiry_next,
                          bz_inquiry_stop,   bz_inquiry_end};

// Atomic so that bt_backend_set and bt_backend_get may run on different threads and always see a
// whole pointer.
std::atomic<const BtBackend*> g_backend{&kBluez};

} // namespace

extern "C" int bt_mgmt_parse_device_found(const uint8_t* payload, int length,
                                          BtInquiryResult* result)
{
    // address 6, address type 1, signal strength 1, flags 4, data length 2
    if (!payload || !result || length < 14)
        return -1;
    // The extended data length, at bytes 12–13, must fit within the bytes given.
    int eir_length = le16(payload + 12);
    if (14 + eir_length > length)
        return -1;
    // Cleared first, so a report without a name leaves it empty and one without a class leaves 0.
    memset(result, 0, sizeof *result);
    result->address = from_wire(payload);
    const uint8_t* eir = payload + 14;
    bool complete_name = false;
    // Each field is a length byte that counts the type and the data, then the type, then the data.
    // For example, {5, 0x09, 'a', 'b', 'c', 'd'} gives field 5, size 4 and the name "abcd", and i
    // advances by 6. A zero length ends the data early.
    for (int i = 0; i < eir_length;) {
        int field = eir[i];
        if (field == 0)
            break;
        // A field that runs past the extended data makes the whole report malformed.
        if (i + 1 + field > eir_length)
            return -1;
        uint8_t type = eir[i + 1];
        const uint8_t* data = eir + i + 2;
        int size = field - 1;
        // A 0x09 field always sets the name; a 0x08 field does so only until a 0x09 field has been
        // seen. At most 255 bytes are copied, followed by a terminating zero.
        if ((type == 0x09 || (type == 0x08 && !complete_name)) && size > 0) {
            int n = size < static_cast<int>(sizeof result->name) - 1
                        ? size
                        : static_cast<int>(sizeof result->name) - 1;
            memcpy(result->name, data, static_cast<size_t>(n));
            result->name[n] = 0;
            complete_name = type == 0x09;
        } else if (type == 0x0D && size >= 3) {
            // Three bytes, least significant first; a later field of this type overwrites an
            // earlier one.
            result->device_class = static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16));
        }
        i += 1 + field;
    }
    return 0;
}

extern "C" const BtBackend* bt_backend_bluez(void)
{
    return &kBluez;
}

extern "C" void bt_backend_set(const BtBackend* backend)
{
    // NULL restores the BlueZ backend.
    g_backend = backend ? backend : &kBluez;
}

extern "C" const BtBackend* bt_backend_get(void)
{
    return g_backend;
}
