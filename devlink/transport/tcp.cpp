// TCP transport over one non-blocking POSIX socket.
//
// The comm thread owns the socket: it connects, waits, reads, and destroy()
// finally releases it. Other threads only write (under the connection's
// send lock) and close(); close() never touches the descriptor number, it
// shuts the socket down and signals the wake-up descriptor, so nothing the
// comm thread may still be blocked on is released or reused under it.
#include "devlink/transport/tcp.h"

#include "devlink/log.h"
#include "devlink/platform/posix_util.h"
#include "devlink/transport/link_common.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace {

struct TcpTransport {
    std::mutex lock;        // guards fd against close() from other threads
    int fd = -1;
    int wake_fd = -1;
    std::atomic<int> stopped{0};
    int id = 0;
    char host[TCP_HOST_MAX + 1] = {};
    int port = 0;
    int connect_timeout_ms = 0;
    int wanted = COMM_MODE_READ;
    int conditions = 0;
};

TcpTransport* as_tcp(void* object)
{
    return static_cast<TcpTransport*>(object);
}

void report_error(const char* host, int errnum)
{
    char buf[256];
    log_error("Net socket connection error '%s': %s\n", host, posix_error_text(errnum, buf, sizeof buf));
}

int tcp_create(void** object)
{
    if (!object)
        return -1;
    *object = nullptr;
    TcpTransport* t = devlink::link_object_new<TcpTransport>();
    if (!t)
        return -1;
    *object = t;
    return 0;
}

int tcp_destroy(void** object)
{
    if (!object || !*object)
        return 0;
    TcpTransport* t = as_tcp(*object);
    if (t->fd >= 0)
        ::close(t->fd);
    posix_wake_destroy(&t->wake_fd);
    delete t;
    *object = nullptr;
    return 0;
}

// Closes a socket that never got connected (comm thread only).
int fail_open(TcpTransport* t)
{
    std::lock_guard<std::mutex> guard(t->lock);
    if (t->fd >= 0)
        ::close(t->fd);
    t->fd = -1;
    return -1;
}

int tcp_open(void* object)
{
    TcpTransport* t = as_tcp(object);
    if (!t)
        return -1;
    if (t->stopped.load()) {
        report_error(t->host, ECANCELED);
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        report_error(t->host, errno);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(t->lock);
        t->fd = fd;
    }
    // Frames are small and each is written whole: without this, a request written after a
    // frame the device does not answer (a key press, a restart) waits for the peer's delayed
    // acknowledgement of that frame, some 40 ms per transaction.
    int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        report_error(t->host, errno);
        return fail_open(t);
    }

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(t->port));
    // Only dotted IPv4 text: the devices are addressed by number and no
    // name lookup may stall the comm thread.
    if (inet_pton(AF_INET, t->host, &addr.sin_addr) != 1) {
        report_error(t->host, EINVAL);
        return fail_open(t);
    }

    log_print(LOG_CHANNEL_NET, "Net socket connection in progress to host '%s'...\n", t->host);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        log_print(LOG_CHANNEL_NET, "Net socket connected to host '%s'.\n", t->host);
        return 0;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        report_error(t->host, errno);
        return fail_open(t);
    }

    int rc = posix_wait_fd(fd, POLLOUT, t->wake_fd, t->connect_timeout_ms);
    if (rc == 0 || rc == -1) {
        log_error("Net socket connection timeout '%s'!", t->host);
        return fail_open(t);
    }
    if (rc == -2) { // close() from another thread
        report_error(t->host, ECANCELED);
        return fail_open(t);
    }
    // Writable (or an error condition): the outcome is in SO_ERROR.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    if (err == 0 && rc == -3)
        err = ECONNREFUSED;
    if (err != 0) {
        report_error(t->host, err);
        return fail_open(t);
    }
    t->wanted = 0;
    log_print(LOG_CHANNEL_NET, "Net socket connected to host '%s'.\n", t->host);
    return 0;
}

int tcp_close(void* object)
{
    TcpTransport* t = as_tcp(object);
    if (!t)
        return -1;
    t->stopped.store(1);
    {
        std::lock_guard<std::mutex> guard(t->lock);
        if (t->fd >= 0)
            shutdown(t->fd, SHUT_RDWR);
    }
    posix_wake_signal(t->wake_fd);
    return 0;
}

int tcp_read(void* object, char* buffer, int* size)
{
    TcpTransport* t = as_tcp(object);
    if (!t || !buffer || !size || *size <= 0 || t->fd < 0 || t->stopped.load())
        return -1;
    ssize_t n;
    do {
        n = recv(t->fd, buffer, static_cast<size_t>(*size), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        *size = static_cast<int>(n);
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        *size = 0;
        return 0;
    }
    *size = 0;
    return -1; // the peer closed, or an error
}

int tcp_write(void* object, const char* data, int length, int* written, int timeout_ms)
{
    if (written)
        *written = 0;
    TcpTransport* t = as_tcp(object);
    if (!t || !data || t->fd < 0)
        return -1;
    if (length <= 0)
        return 0;
    if (t->stopped.load())
        return -1;
    // Sent straight away when the socket has room (nearly always); waited for only when it
    // has none. The wait is its own: the conditions recorded for the comm thread stay.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && posix_wait_fd(t->fd, POLLOUT, t->wake_fd, timeout_ms) != 1)
            return -1;
        ssize_t n;
        do {
            // MSG_NOSIGNAL: a vanished peer gives EPIPE, never SIGPIPE.
            n = send(t->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            if (written)
                *written = static_cast<int>(n);
            return 0;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return -1;
    }
    return 0; // writable, yet no room: nothing written this time
}

int tcp_wait_many(void** objects, int count, int timeout_ms)
{
    return devlink::socket_wait_many<TcpTransport, TCP_WAIT_MAX>(objects, count, timeout_ms, false);
}

const TransportOps g_tcp_ops = {
    tcp_create, tcp_destroy, tcp_open, tcp_close, tcp_read,
    tcp_write, devlink::link_poll<TcpTransport>, devlink::link_set_mode<TcpTransport>, tcp_wait_many,
};

} // namespace

extern "C" {

const TransportOps* tcp_transport_ops(void)
{
    return &g_tcp_ops;
}

int tcp_transport_configure(void* object, int id, const char* host, int port, int connect_timeout_ms)
{
    TcpTransport* t = as_tcp(object);
    // A port outside 1-65535 is refused rather than wrapped into another one.
    if (!t || !host || port < 1 || port > 0xFFFF)
        return -1;
    t->id = id;
    snprintf(t->host, sizeof t->host, "%s", host);
    t->port = port;
    t->connect_timeout_ms = connect_timeout_ms;
    return 0;
}

} // extern "C"
