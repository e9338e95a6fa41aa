// Network discovery: broadcast of the discovery request, the UDP listener
// and the discovered-device list.
#include "devlink/transport/netdiscovery.h"

#include "devlink/frame.h"
#include "devlink/log.h"
#include "devlink/os.h"
#include "devlink/platform/posix_util.h"
#include "devlink/settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// The list is handed out byte for byte; its layout is part of the interface.
static_assert(sizeof(DiscoveredNetDevice) == 66, "DiscoveredNetDevice is 66 bytes");
static_assert(sizeof(DiscoveredNetList) == 1324, "DiscoveredNetList is 1324 bytes");

namespace {

constexpr int kAnnouncementSize = 66;
constexpr int kMaxDatagram = 65535;

// ---- discovered-device list -------------------------------------------------

// The listener thread writes the list, the GUI thread reads and clears it.
std::mutex g_list_mutex;
DiscoveredNetList g_list;

// Copies payload bytes [from, from + size) as text into a field of `size`
// bytes: up to the first zero byte, never past the payload's end, the rest
// zero-filled. A short payload gives short or empty texts, never stale bytes.
void copy_field(char* field, int size, const uint8_t* payload, int length, int from)
{
    std::memset(field, 0, static_cast<size_t>(size));
    for (int i = 0; i < size && from + i < length; ++i) {
        uint8_t byte = payload[from + i];
        if (byte == 0)
            break;
        field[i] = static_cast<char>(byte);
    }
}

size_t text_length(const char* data, size_t limit)
{
    size_t n = 0;
    while (n < limit && data[n] != 0)
        ++n;
    return n;
}

// ---- route source -----------------------------------------------------------

std::mutex g_route_mutex;
NetRouteSource g_route_source = nullptr;
void* g_route_user = nullptr;

bool is_loopback(uint32_t address)
{
    return (address >> 24) == 127;
}

// The one place a discovery datagram leaves this process. The loopback-only
// check is repeated here so that no later change of the planning code can
// send past the confinement.
void send_datagram(uint32_t destination, const char* data, int length, int port)
{
    char text[16];
    route_format_address(destination, text);
    if (settings_get_loopback_only() && !is_loopback(destination)) {
        log_print(LOG_CHANNEL_NET_BROADCAST, "Broadcast to %s dropped: loopback only.\n", text);
        return;
    }
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        log_error("Socket Error");
        return;
    }
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        log_error("Setsockopt - SOL_SOCKET");
        close(sock);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(destination);
    // Don't route: the request is for the networks the host sits on.
    // A failed send is ignored, the other networks still get theirs.
    sendto(sock, data, static_cast<size_t>(length), MSG_DONTROUTE | MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(sock);
}

// ---- listener ---------------------------------------------------------------

struct Listener {
    int sock = -1;
    int wake = -1;
    int port = 0;
    std::atomic<int> running{0};
    std::atomic<int> orphaned{0}; // stopped from its own thread, which frees it
    NetDatagramCallback callback = nullptr;
    void* user = nullptr;
    OsThread thread{};
    char* buffer = nullptr;
};

std::mutex g_listener_mutex; // serialises start and stop
Listener* g_listener = nullptr;
// The listener whose thread this is (null on other threads).
thread_local Listener* tls_listener = nullptr;

void release_listener(Listener* l)
{
    if (l->sock >= 0)
        close(l->sock);
    posix_wake_destroy(&l->wake);
    std::free(l->buffer);
    delete l;
}

void listener_thread(void* argument)
{
    Listener* l = static_cast<Listener*>(argument);
    tls_listener = l;
    log_print(LOG_CHANNEL_NET_BROADCAST, "Net broadcast thread is running.\n");
    while (l->running.load()) {
        // The wake-up descriptor ends the wait the moment the listener is
        // stopped, so no short polling period is needed to stop promptly.
        pollfd fds[2] = {{l->sock, POLLIN, 0}, {l->wake, POLLIN, 0}};
        if (posix_poll(fds, 2, 0) < 0) {
            log_print(LOG_CHANNEL_NET_BROADCAST, "NET BROADCAST select failed!\n");
            break;
        }
        if (!l->running.load() || (fds[1].revents & POLLIN))
            break;
        if (!(fds[0].revents & (POLLIN | POLLERR)))
            continue;
        ssize_t got = recvfrom(l->sock, l->buffer, kMaxDatagram, MSG_DONTWAIT, nullptr, nullptr);
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                log_error("recvfrom error\n");
            continue;
        }
        if (l->callback)
            l->callback(l->buffer, static_cast<int>(got), l->user);
    }
    l->running.store(0);
    log_print(LOG_CHANNEL_NET_BROADCAST, "Net broadcast thread is going to shut down.\n");
    if (l->orphaned.load())
        release_listener(l); // stopped from its own callback: nobody else frees it
}

// Stops the running listener; call with g_listener_mutex held.
void stop_locked()
{
    Listener* l = g_listener;
    if (!l)
        return;
    g_listener = nullptr;
    l->running.store(0);
    if (tls_listener == l) {
        // Stopped from its own callback: a join would wait for itself. The port is given
        // back now (the thread reads the socket no more once its callback returns), so a
        // new listener can bind it at once; the thread frees the record on its way out.
        close(l->sock);
        l->sock = -1;
        l->orphaned.store(1);
        os_thread_join_timeout(&l->thread, 0); // gives up the handle only
        return;
    }
    posix_wake_signal(l->wake);
    if (os_thread_join_timeout(&l->thread, OS_THREAD_JOIN_MS) == 0)
        release_listener(l);
    // else: the thread still holds the record; leaving it is safer than
    // freeing what a live thread reads (it cannot happen while the wake-up
    // descriptor works).
}

} // namespace

extern "C" {

// ---- list -------------------------------------------------------------------

void net_keep_announcement(const uint8_t* payload, int length)
{
    if (!payload || length < 0)
        length = 0;
    // The payload read as text, at most 66 bytes far and never past its end.
    int limit = length < kAnnouncementSize ? length : kAnnouncementSize;
    size_t payload_text = length > 0 ? text_length(reinterpret_cast<const char*>(payload), static_cast<size_t>(limit)) : 0;

    std::lock_guard<std::mutex> lock(g_list_mutex);
    for (int i = 0; i < g_list.count; ++i) {
        const char* entry = reinterpret_cast<const char*>(&g_list.devices[i]);
        size_t entry_text = text_length(entry, kAnnouncementSize);
        if (entry_text == payload_text &&
            (payload_text == 0 || std::memcmp(entry, payload, payload_text) == 0))
            return; // this device is listed already
    }
    if (g_list.count >= NET_DISCOVERED_MAX)
        return; // full: further devices are not listed
    DiscoveredNetDevice& d = g_list.devices[g_list.count];
    copy_field(d.id, sizeof d.id, payload, length, 0);
    copy_field(d.text16, sizeof d.text16, payload, length, 10);
    copy_field(d.text40, sizeof d.text40, payload, length, 26);
    ++g_list.count;
}

int net_clear_discovered(void)
{
    std::lock_guard<std::mutex> lock(g_list_mutex);
    std::memset(&g_list, 0, sizeof g_list);
    return 0;
}

int net_discovered_list(DiscoveredNetList* output)
{
    if (!output)
        return -1;
    std::lock_guard<std::mutex> lock(g_list_mutex);
    std::memcpy(output, &g_list, sizeof g_list);
    return 0;
}

// ---- broadcasting -----------------------------------------------------------

int net_discover_request_build(uint8_t* out)
{
    if (!out)
        return -1;
    return device_frame_build(out, NET_DISCOVERY_REQUEST_SIZE, DEVICE_CMD_DISCOVER,
                              NET_DISCOVERY_REQUEST_PARAMETER, 0, nullptr, 0);
}

int net_broadcast_targets(const RouteEntry* routes, int route_count, uint32_t* out, int max)
{
    if (!routes || !out || route_count <= 0 || max <= 0)
        return 0;
    const int loopback_only = settings_get_loopback_only();
    int count = 0;
    for (int i = 0; i < route_count; ++i) {
        uint32_t broadcast = routes[i].next_hop | 0xFFu;
        bool seen = false;
        // Distinct among all earlier routes, whether or not those were kept.
        for (int j = 0; j < i && !seen; ++j)
            seen = (routes[j].next_hop | 0xFFu) == broadcast;
        if (seen)
            continue;
        if (loopback_only && !is_loopback(broadcast)) {
            char text[16];
            log_print(LOG_CHANNEL_NET_BROADCAST, "Broadcast to %s dropped: loopback only.\n",
                      route_format_address(broadcast, text));
            continue;
        }
        if (count < max)
            out[count++] = broadcast;
    }
    return count;
}

void net_set_route_source(NetRouteSource source, void* user)
{
    std::lock_guard<std::mutex> lock(g_route_mutex);
    g_route_source = source;
    g_route_user = user;
}

int net_broadcast_plan(uint32_t* out, int max)
{
    if (!out || max <= 0)
        return 0;
    RouteEntry* routes = static_cast<RouteEntry*>(std::calloc(ROUTE_TABLE_MAX, sizeof(RouteEntry)));
    if (!routes)
        return 0;
    int count;
    {
        std::lock_guard<std::mutex> lock(g_route_mutex);
        count = g_route_source ? g_route_source(routes, ROUTE_TABLE_MAX, g_route_user)
                               : route_table_read(routes, ROUTE_TABLE_MAX);
    }
    if (count > ROUTE_TABLE_MAX)
        count = ROUTE_TABLE_MAX;
    int targets = count > 0 ? net_broadcast_targets(routes, count, out, max) : 0;
    std::free(routes);
    return targets;
}

int net_broadcast_send(const char* data, int length, const char* destination, int port)
{
    (void)destination; // one datagram per network instead
    if (!data || length <= 0 || port <= 0 || port > 65535)
        return 0;
    uint32_t targets[ROUTE_TABLE_MAX];
    int count = net_broadcast_plan(targets, ROUTE_TABLE_MAX);
    for (int i = 0; i < count; ++i)
        send_datagram(targets[i], data, length, port);
    return 0;
}

int net_discover_request(const char* destination, int port)
{
    uint8_t request[NET_DISCOVERY_REQUEST_SIZE];
    int size = net_discover_request_build(request);
    if (size != NET_DISCOVERY_REQUEST_SIZE)
        return 0;
    return net_broadcast_send(reinterpret_cast<const char*>(request), size, destination, port);
}

// ---- listener ---------------------------------------------------------------

int net_listen_start(NetDatagramCallback callback, void* user)
{
    std::lock_guard<std::mutex> guard(g_listener_mutex);
    stop_locked(); // one listener at a time

    Listener* l = new (std::nothrow) Listener;
    if (!l)
        return -1;
    l->buffer = static_cast<char*>(std::malloc(kMaxDatagram));
    l->wake = posix_wake_create();
    l->callback = callback;
    l->user = user;
    if (!l->buffer || l->wake < 0) {
        release_listener(l);
        return -1;
    }
    // The socket is made here rather than on the thread, so that a port in
    // use is reported to the caller instead of leaving a deaf listener.
    l->sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (l->sock < 0) {
        log_error("error - WSASocket - %d\n", -1);
        release_listener(l);
        return -1;
    }
    int on = 1;
    if (setsockopt(l->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        log_error("Setsockopt - SOL_SOCKET - %s", std::strerror(errno));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(settings_get_discovery_port()));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(l->sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        log_error("error bind - %s\n", std::strerror(errno));
        release_listener(l);
        return -1;
    }
    socklen_t size = sizeof local;
    if (getsockname(l->sock, reinterpret_cast<sockaddr*>(&local), &size) == 0)
        l->port = ntohs(local.sin_port);
    l->running.store(1);
    if (os_thread_start(&l->thread, listener_thread, 0, l) != 0) {
        release_listener(l);
        return -1;
    }
    g_listener = l;
    return 0;
}

int net_listen_stop(void)
{
    std::lock_guard<std::mutex> guard(g_listener_mutex);
    stop_locked();
    return 0;
}

int net_listen_port(void)
{
    std::lock_guard<std::mutex> guard(g_listener_mutex);
    return g_listener ? g_listener->port : 0;
}

int net_start_discover(NetDatagramCallback callback, void* user)
{
    net_clear_discovered();
    return net_listen_start(callback, user);
}

int net_stop_discover(void)
{
    return net_listen_stop();
}

} // extern "C"
