/* POSIX helpers shared by the socket and device transports.
 *
 * A wake-up descriptor is an eventfd that, once signalled, stays readable
 * until cleared: a transport polls it next to its device descriptor, so a
 * close() from another thread ends a blocked connect, wait or write at once
 * and every later wait sees it too.
 */
#ifndef DEVLINK_PLATFORM_POSIX_UTIL_H
#define DEVLINK_PLATFORM_POSIX_UTIL_H

#include <poll.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a wake-up descriptor (non-blocking, close-on-exec); the
 * descriptor, or -1. */
int posix_wake_create(void);
/* Makes the descriptor readable; safe from any thread and repeatable. */
void posix_wake_signal(int wake_fd);
/* 1 when signalled, 0 when not (or -1 given). */
int posix_wake_is_set(int wake_fd);
/* Drops a pending signal. */
void posix_wake_clear(int wake_fd);
/* Closes the descriptor and sets it to -1. */
void posix_wake_destroy(int* wake_fd);

/* Switches a descriptor to non-blocking mode; 0 or -1. */
int posix_set_nonblocking(int fd);

/* poll() that retries after signals and keeps its deadline; timeout_ms <= 0
 * waits without limit. The number of ready entries, 0 on time-out, -1 when
 * poll fails. */
int posix_poll(struct pollfd* fds, int count, int timeout_ms);
/* The same up to a deadline on the os_time_ms() clock: deadline_ms < 0 waits
 * without limit, a deadline already passed only checks. */
int posix_poll_until(struct pollfd* fds, int count, int64_t deadline_ms);

/* Waits until fd shows one of `events` (POLLIN/POLLOUT) or wake_fd (may be
 * -1) is signalled, at most timeout_ms (<= 0: no limit).
 * 1 ready, 0 time-out, -1 poll failed, -2 woken (stopped), -3 error or hang-up
 * on fd without the wanted event. */
int posix_wait_fd(int fd, short events, int wake_fd, int timeout_ms);

/* The system's error text for errnum, thread-safe, into buffer. */
const char* posix_error_text(int errnum, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_PLATFORM_POSIX_UTIL_H */
