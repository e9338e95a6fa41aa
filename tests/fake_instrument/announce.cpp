/*
 * Builds and parses the KTVL frames used for discovery and runs a fake device that answers
 * discovery requests over UDP on loopback. frame lays out a 12-byte header with its XOR byte, then
 * the body and a body XOR, and parse_frame checks that same layout. Responder::start binds an
 * ephemeral port and launches run on a thread. run waits on the socket and a wake pipe, records
 * every datagram under mutex_, and answers each kDiscover frame by sending the stored
 * announcements to reply_port_. stop ends run through the pipe and joins it before closing any
 * descriptor.
 */
#include "announce.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fake_announce {

namespace {

constexpr int kAnnounce = 8600;
constexpr int kDiscover = 8601;

// Little-endian: 8600 (0x2198) is written as 0x98 then 0x21.
void put_u16(Bytes& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Writes exactly size bytes: text is cut or zero-padded, so "AB" with size 4 gives 'A', 'B', 0, 0.
void put_text(Bytes& out, const std::string& text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

} // namespace

Bytes frame(int command, int parameter, const Bytes& body)
{
    Bytes out = {'K', 'T', 'V', 'L'};
    put_u16(out, command);
    // The length counts the body plus its trailing XOR byte, so an empty body gives 1 and a
    // 66-byte payload gives 67.
    put_u16(out, static_cast<int>(body.size()) + 1);
    put_u16(out, parameter);
    out.push_back(0);
    // XOR of the 11 bytes so far: magic, command, length, parameter and status.
    uint8_t x = 0;
    for (uint8_t b : out)
        x ^= b;
    out.push_back(x);
    uint8_t px = 0;
    for (uint8_t b : body) {
        out.push_back(b);
        px ^= b;
    }
    // The body XOR is appended even for an empty body, where it is 0, matching a length field of
    // 1.
    out.push_back(px);
    return out;
}

// Always 10 + 16 + 40 = 66 bytes, whatever the string lengths.
Bytes payload(const std::string& id, const std::string& text16, const std::string& text40)
{
    Bytes out;
    put_text(out, id, 10);
    put_text(out, text16, 16);
    put_text(out, text40, 40);
    return out;
}

Bytes announcement(const Bytes& body)
{
    return frame(kAnnounce, 0, body);
}

int send_to_loopback(int port, const Bytes& datagram)
{
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ssize_t sent = sendto(sock, datagram.data(), datagram.size(), 0,
                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(sock);
    return static_cast<int>(sent);
}

bool parse_frame(const Bytes& data, int* command, int* parameter, Bytes* body)
{
    // Fewer than 12 bytes cannot hold the header XOR that is checked next.
    if (data.size() < 12 || std::memcmp(data.data(), "KTVL", 4) != 0)
        return false;
    uint8_t x = 0;
    for (int i = 0; i < 11; ++i)
        x ^= data[i];
    if (x != data[11])
        return false;
    int length = data[6] | (data[7] << 8);
    // The length already includes the body XOR byte, so any extra or missing trailing byte rejects
    // the datagram.
    size_t total = 12 + static_cast<size_t>(length);
    if (data.size() != total)
        return false;
    if (command)
        *command = data[4] | (data[5] << 8);
    if (parameter)
        *parameter = data[8] | (data[9] << 8);
    if (body) {
        body->clear();
        // The last byte is the body XOR and is left out, so a length of 1 yields an empty body.
        if (length > 0)
            body->assign(data.begin() + 12, data.end() - 1);
    }
    return true;
}

Responder::Responder() = default;

Responder::~Responder()
{
    stop();
}

bool Responder::start(int reply_port, std::vector<Bytes> announcements)
{
    // Stopping first lets start be called again without leaving the previous thread, socket or
    // pipe open. On a false return, descriptors already opened stay in sock_ and wake_ until the
    // next stop or the destructor.
    stop();
    reply_port_ = reply_port;
    announcements_ = std::move(announcements);
    sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock_ < 0 || pipe(wake_) != 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 lets the kernel pick an ephemeral port, which getsockname reads back into port_.
    local.sin_port = 0;
    // Any local address: the request arrives as a broadcast to 127.0.0.255.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(sock_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return false;
    socklen_t size = sizeof local;
    getsockname(sock_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread(&Responder::run, this);
    return true;
}

void Responder::stop()
{
    if (thread_.joinable()) {
        char c = 1;
        // One byte on the pipe wakes poll in run, which then returns. Joining before the closes
        // below keeps run from polling a closed descriptor.
        ssize_t ignored = write(wake_[1], &c, 1);
        (void)ignored;
        thread_.join();
    }
    if (sock_ >= 0)
        close(sock_);
    for (int& fd : wake_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    sock_ = -1;
    port_ = 0;
}

std::vector<Bytes> Responder::received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, since run appends concurrently.
    return received_;
}

void Responder::run()
{
    // Large enough for any UDP datagram, so recv never truncates one.
    Bytes buffer(65536);
    for (;;) {
        pollfd fds[2] = {{sock_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        // The pipe is checked before the socket, so stop ends the loop even while datagrams are
        // still waiting.
        if (r < 0 || (fds[1].revents & POLLIN))
            return;
        ssize_t got = recv(sock_, buffer.data(), buffer.size(), 0);
        if (got < 0)
            continue;
        Bytes datagram(buffer.begin(), buffer.begin() + got);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before parsing, so malformed datagrams also appear in received.
            received_.push_back(datagram);
        }
        int command = 0;
        // Parameter and body are ignored: any well-formed 8601 frame triggers one datagram per
        // announcement, in stored order.
        if (parse_frame(datagram, &command, nullptr, nullptr) && command == kDiscover) {
            for (const Bytes& a : announcements_)
                send_to_loopback(reply_port_, a);
        }
    }
}

} // namespace fake_announce
