// POSIX helpers shared by the transports: wake-up descriptor and polling.
#include "devlink/platform/posix_util.h"

#include "devlink/os.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

extern "C" {

// The counter starts at 0. The descriptor is non-blocking, so clearing one that was never
// signalled returns at once instead of blocking.
int posix_wake_create(void)
{
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd >= 0 ? fd : -1;
}

// Each write adds 1 to the counter; the write is retried only when interrupted.
void posix_wake_signal(int wake_fd)
{
    if (wake_fd < 0)
        return;
    uint64_t one = 1;
    // A full counter (EAGAIN) still leaves the descriptor readable.
    ssize_t rc;
    do {
        rc = write(wake_fd, &one, sizeof one);
    } while (rc < 0 && errno == EINTR);
}

// Polls with a zero time-out, so it never blocks and never consumes the signal.
int posix_wake_is_set(int wake_fd)
{
    if (wake_fd < 0)
        return 0;
    struct pollfd p{wake_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
}

// One read returns and resets the whole counter, however many signals came. With nothing pending,
// the read fails with EAGAIN and nothing changes.
void posix_wake_clear(int wake_fd)
{
    if (wake_fd < 0)
        return;
    uint64_t value;
    ssize_t rc;
    do {
        rc = read(wake_fd, &value, sizeof value);
    } while (rc < 0 && errno == EINTR);
}

void posix_wake_destroy(int* wake_fd)
{
    if (!wake_fd || *wake_fd < 0)
        return;
    close(*wake_fd);
    *wake_fd = -1;
}

// Keeps the descriptor's other status flags.
int posix_set_nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

int posix_poll(struct pollfd* fds, int count, int timeout_ms)
{
    // The time-out becomes a deadline, so a retry after EINTR waits only for the rest. For
    // example, 500 ms at t = 1000 gives deadline 1500; if poll is interrupted at 1200, the next
    // poll waits 300.
    return posix_poll_until(fds, count, timeout_ms <= 0 ? -1 : os_time_ms() + timeout_ms);
}

int posix_poll_until(struct pollfd* fds, int count, int64_t deadline_ms)
{
    for (;;) {
        int wait = -1;
        if (deadline_ms >= 0) {
            int64_t left = deadline_ms - os_time_ms();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        int rc = poll(fds, static_cast<nfds_t>(count), wait);
        if (rc >= 0)
            return rc;
        if (errno != EINTR)
            return -1;
    }
}

int posix_wait_fd(int fd, short events, int wake_fd, int timeout_ms)
{
    if (fd < 0)
        return -1;
    struct pollfd fds[2];
    fds[0] = {fd, events, 0};
    fds[1] = {wake_fd, POLLIN, 0};
    int count = wake_fd >= 0 ? 2 : 1;
    int rc = posix_poll(fds, count, timeout_ms);
    if (rc < 0)
        return -1;
    // The wake-up is checked before the time-out and before fd, so a stop wins even when fd is
    // ready.
    if (count == 2 && (fds[1].revents & POLLIN))
        return -2;
    if (rc == 0)
        return 0;
    if (fds[0].revents & events)
        return 1;
    // Error bits count only when none of the wanted events is set.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
        return -3;
    return 0;
}

const char* posix_error_text(int errnum, char* buffer, int size)
{
    if (!buffer || size < 1)
        return "";
    char tmp[256];
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU variant returns the text, which need not be in tmp; the other variant returns 0 on
    // success. snprintf then truncates the text to size - 1 bytes.
    const char* text = strerror_r(errnum, tmp, sizeof tmp);
#else
    const char* text = strerror_r(errnum, tmp, sizeof tmp) == 0 ? tmp : "unknown error";
#endif
    snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return buffer;
}

} // extern "C"
