// What the transports share about their objects (C++ only, inside the library).
//
// Every transport object records the mode the comm thread asked for
// (`wanted`, COMM_MODE_*) and the conditions its last wait_many found
// (`conditions`); poll and set_mode only read and write those two, so they
// are written once here for all transports. The descriptor transports (TCP,
// Bluetooth RFCOMM) also wait the same way: each object's socket next to its
// wake-up descriptor, all in one poll.
#ifndef DEVLINK_TRANSPORT_LINK_COMMON_H
#define DEVLINK_TRANSPORT_LINK_COMMON_H

#include "devlink/comm.h"
#include "devlink/platform/posix_util.h"

#include <poll.h>

#include <new>

namespace devlink {

// A new transport object with its wake-up descriptor, or null when either
// cannot be had (the object is not kept without one: close() could not end
// its waits).
template <typename T>
T* link_object_new()
{
    T* t = new (std::nothrow) T();
    if (!t)
        return nullptr;
    t->wake_fd = posix_wake_create();
    if (t->wake_fd < 0) {
        delete t;
        return nullptr;
    }
    return t;
}

// TransportOps.poll: the conditions of the last wait that are in mask.
template <typename T>
int link_poll(void* object, int mask, int* aux)
{
    if (aux)
        *aux = 0;
    T* t = static_cast<T*>(object);
    return t ? (t->conditions & mask) : 0;
}

// TransportOps.set_mode: what the next wait looks for.
template <typename T>
int link_set_mode(void* object, int mode)
{
    T* t = static_cast<T*>(object);
    if (!t)
        return -1;
    t->wanted = mode;
    return 0;
}

// Conditions of one socket after a wait: ERROR once stopped, woken or failed;
// else READABLE and WRITABLE as poll reported them; a hang-up with nothing
// else reported is an ERROR, nothing at all a TIMEOUT. With
// hangup_ends_unless_readable, a hang-up ends the link even while the socket
// still reports room to write, unless data is left to read.
inline int socket_conditions(short revents, bool woken, bool stopped, bool hangup_ends_unless_readable)
{
    if (woken || stopped || (revents & (POLLERR | POLLNVAL)))
        return COMM_COND_ERROR;
    if (hangup_ends_unless_readable && (revents & POLLHUP) && !(revents & POLLIN))
        return COMM_COND_ERROR;
    int cond = 0;
    if (revents & POLLIN)
        cond |= COMM_COND_READABLE;
    if (revents & POLLOUT)
        cond |= COMM_COND_WRITABLE;
    if (cond == 0 && (revents & POLLHUP))
        cond = COMM_COND_ERROR;
    return cond ? cond : COMM_COND_TIMEOUT;
}

// TransportOps.wait_many of a socket transport: objects of type T (members
// fd, wake_fd, wanted, conditions, atomic stopped), at most Max of them.
// 0 with every object's conditions recorded, -1 for bad arguments, an object
// without a socket, or a failed poll.
template <typename T, int Max>
int socket_wait_many(void** objects, int count, int timeout_ms, bool hangup_ends_unless_readable)
{
    if (!objects || count < 1 || count > Max)
        return -1;
    pollfd fds[2 * Max];
    for (int i = 0; i < count; ++i) {
        T* t = static_cast<T*>(objects[i]);
        if (!t || t->fd < 0)
            return -1;
        short events = 0;
        if (t->wanted & COMM_MODE_READ)
            events |= POLLIN;
        if (t->wanted & COMM_MODE_WRITE)
            events |= POLLOUT;
        fds[2 * i] = {t->fd, events, 0};
        fds[2 * i + 1] = {t->wake_fd, POLLIN, 0};
    }
    if (posix_poll(fds, 2 * count, timeout_ms) < 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        T* t = static_cast<T*>(objects[i]);
        t->conditions = socket_conditions(fds[2 * i].revents, (fds[2 * i + 1].revents & POLLIN) != 0,
                                          t->stopped.load() != 0, hangup_ends_unless_readable);
    }
    return 0;
}

} // namespace devlink

#endif // DEVLINK_TRANSPORT_LINK_COMMON_H
