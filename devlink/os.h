/* Operating-system wrappers of the link library.
 *
 * The connection manager and the transports are written against these few
 * primitives only, so the rest of the library never calls pthreads directly.
 * All functions return 0 for success and nonzero for failure unless noted.
 */
#ifndef DEVLINK_OS_H
#define DEVLINK_OS_H

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Wait without limit (for os_signal_wait). */
#define OS_WAIT_FOREVER (-1)
/* How long os_thread_join waits for a thread before giving up on it. */
#define OS_THREAD_JOIN_MS 5000

/* A mutex that one thread may lock repeatedly (recursive). */
typedef struct OsMutex {
    pthread_mutex_t mutex;
    int valid;
} OsMutex;

/* An auto-reset event together with a mutex, used as a condition variable:
 * the waiter holds the mutex, checks its flags, and os_signal_wait releases
 * the mutex and blocks in one step, so a set given between the check and
 * the wait is not lost. os_signal_set wakes the waiters that are blocked (or
 * the next one when nobody waits yet); a wake-up consumes the event. Waiters
 * must always re-read their flags after waking. */
typedef struct OsSignal {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int event;          /* set and not yet consumed */
    unsigned sequence;  /* counts sets, so a waiter can tell a set from a spurious wake-up */
    int valid;
} OsSignal;

/* A thread handle. The thread runs detached; the handle is a reference to
 * its completion record, so joining with a time-out never leaks and a
 * thread that outlives its join releases the record itself. */
typedef struct OsThread {
    void* handle;       /* internal completion record; NULL = none */
    unsigned long id;   /* pthread id of the thread */
} OsThread;

/* Counting semaphore (maximum count 2147483647). */
typedef struct OsSemaphore {
    sem_t sem;
    int valid;
} OsSemaphore;

typedef void (*OsThreadFunc)(void* argument);

int os_mutex_create(OsMutex* mutex);
int os_mutex_destroy(OsMutex* mutex);
int os_mutex_lock(OsMutex* mutex);
/* Nonzero when the mutex is held by another thread. */
int os_mutex_trylock(OsMutex* mutex);
int os_mutex_unlock(OsMutex* mutex);
/* Releases a mutex (the handle-closing operation of the wrapper set). */
int os_handle_close(OsMutex* mutex);

/* -1 when the signal cannot be created. */
int os_signal_create(OsSignal* signal);
int os_signal_destroy(OsSignal* signal);
int os_signal_lock(OsSignal* signal);
/* Resets the event and unlocks the mutex. */
int os_signal_unlock(OsSignal* signal);
/* Sets the event, waking the waiter. May be called with or without the
 * mutex held (the mutex is recursive; os_signal_wait needs it held once). */
int os_signal_set(OsSignal* signal);
/* Called with the mutex held: releases it and waits for the event at most
 * timeout_ms (OS_WAIT_FOREVER or any negative value = no limit; 0 = only
 * check), then relocks. 1 when the time-out passed, 0 when woken by a set. */
int os_signal_wait(OsSignal* signal, int timeout_ms);

/* Starts function(argument) on a new thread; stack_size bytes are requested
 * (0 = default). Nonzero when the thread cannot be created. */
int os_thread_start(OsThread* thread, OsThreadFunc function, int stack_size, void* argument);
/* Waits at most OS_THREAD_JOIN_MS for the thread to end, then releases and
 * clears the handle. 0, also when the handle was already released. */
int os_thread_join(OsThread* thread);
/* Like os_thread_join with an explicit limit (negative = no limit). 0 when
 * the thread function has returned, 1 when it still runs; the handle is
 * released in both cases. */
int os_thread_join_timeout(OsThread* thread, int timeout_ms);
/* 1 while the thread function of a held handle has not returned yet. */
int os_thread_running(const OsThread* thread);
/* The calling thread (handle NULL, id set). */
int os_thread_self(OsThread* thread);
/* 1 when both are given and name the same thread. */
int os_thread_equal(const OsThread* a, const OsThread* b);

int os_sem_create(OsSemaphore* sem, int initial_count);
int os_sem_destroy(OsSemaphore* sem);
int os_sem_wait(OsSemaphore* sem);
int os_sem_post(OsSemaphore* sem);

int os_cpu_count(void);
int os_noop(void);

/* For code that must wait on a pthread condition of its own (a driver
 * signals it): initialises the condition on the monotonic clock (0 or
 * nonzero), and gives the deadline timeout_ms from now on that clock for
 * pthread_cond_timedwait. */
int os_cond_init_monotonic(pthread_cond_t* cond);
void os_cond_deadline(int timeout_ms, struct timespec* deadline);

/* Monotonic milliseconds (for deadlines) and a plain sleep. */
int64_t os_time_ms(void);
void os_sleep_ms(int ms);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_OS_H */
