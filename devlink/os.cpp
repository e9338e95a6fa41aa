// Operating-system wrappers on POSIX threads.
#include "devlink/os.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

// Completion record shared by a running thread and its handle. Threads run
// detached, so a join that gives up after its time-out leaks nothing: the
// last of the two owners frees the record.
struct ThreadRecord {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    // Set only by thread_main, under the mutex, after the function returns; calloc starts it at 0.
    int finished;
    // Starts at 2, one for the thread and one for the handle. Whichever owner drops it to 0 frees
    // the record.
    int refs;
    OsThreadFunc function;
    void* argument;
};

void record_release(ThreadRecord* rec)
{
    pthread_mutex_lock(&rec->mutex);
    int left = --rec->refs;
    pthread_mutex_unlock(&rec->mutex);
    // Destruction waits until after the unlock, because a locked mutex must not be destroyed. By
    // then the other owner has already released its reference.
    if (left == 0) {
        pthread_cond_destroy(&rec->cond);
        pthread_mutex_destroy(&rec->mutex);
        free(rec);
    }
}

void* thread_main(void* arg)
{
    ThreadRecord* rec = static_cast<ThreadRecord*>(arg);
    rec->function(rec->argument);
    // Marks completion and broadcasts so that a thread waiting in os_thread_join_timeout wakes.
    // Only then does it drop the thread's reference.
    pthread_mutex_lock(&rec->mutex);
    rec->finished = 1;
    pthread_cond_broadcast(&rec->cond);
    pthread_mutex_unlock(&rec->mutex);
    record_release(rec);
    return nullptr;
}

} // namespace

extern "C" {

int os_mutex_create(OsMutex* mutex)
{
    if (!mutex)
        return -1;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&mutex->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    mutex->valid = rc == 0;
    return rc == 0 ? 0 : -1;
}

int os_mutex_destroy(OsMutex* mutex)
{
    if (!mutex || !mutex->valid)
        return -1;
    mutex->valid = 0;
    return pthread_mutex_destroy(&mutex->mutex) == 0 ? 0 : -1;
}

int os_handle_close(OsMutex* mutex)
{
    return os_mutex_destroy(mutex);
}

int os_mutex_lock(OsMutex* mutex)
{
    if (!mutex || !mutex->valid)
        return -1;
    return pthread_mutex_lock(&mutex->mutex) == 0 ? 0 : -1;
}

int os_mutex_trylock(OsMutex* mutex)
{
    if (!mutex || !mutex->valid)
        return -1;
    // Returns 1 for any failure, including a mutex held by another thread; -1 is only for an
    // invalid handle.
    return pthread_mutex_trylock(&mutex->mutex) == 0 ? 0 : 1;
}

int os_mutex_unlock(OsMutex* mutex)
{
    if (!mutex || !mutex->valid)
        return -1;
    return pthread_mutex_unlock(&mutex->mutex) == 0 ? 0 : -1;
}

int os_signal_create(OsSignal* signal)
{
    if (!signal)
        return -1;
    signal->valid = 0;
    signal->event = 0;
    signal->sequence = 0;
    int rc = os_cond_init_monotonic(&signal->cond);
    if (rc != 0)
        return -1;
    // Recursive so that os_signal_set may be called with the mutex held;
    // os_signal_wait must be called with it held exactly once.
    pthread_mutexattr_t mattr;
    pthread_mutexattr_init(&mattr);
    pthread_mutexattr_settype(&mattr, PTHREAD_MUTEX_RECURSIVE);
    rc = pthread_mutex_init(&signal->mutex, &mattr);
    pthread_mutexattr_destroy(&mattr);
    // If the mutex cannot be created, the condition variable is torn down and valid stays 0.
    if (rc != 0) {
        pthread_cond_destroy(&signal->cond);
        return -1;
    }
    signal->valid = 1;
    return 0;
}

int os_signal_destroy(OsSignal* signal)
{
    if (!signal || !signal->valid)
        return -1;
    signal->valid = 0;
    pthread_cond_destroy(&signal->cond);
    pthread_mutex_destroy(&signal->mutex);
    return 0;
}

int os_signal_lock(OsSignal* signal)
{
    if (!signal || !signal->valid)
        return -1;
    return pthread_mutex_lock(&signal->mutex) == 0 ? 0 : -1;
}

int os_signal_unlock(OsSignal* signal)
{
    if (!signal || !signal->valid)
        return -1;
    // Drops a set that no wait consumed while the caller held the lock.
    signal->event = 0;
    return pthread_mutex_unlock(&signal->mutex) == 0 ? 0 : -1;
}

// Takes the mutex itself; because it is recursive, this also works from a thread that already
// holds it. Bumping sequence is what ends a waiter's loop, and event lets a later wait see a set
// that came before it.
int os_signal_set(OsSignal* signal)
{
    if (!signal || !signal->valid)
        return -1;
    pthread_mutex_lock(&signal->mutex);
    signal->event = 1;
    signal->sequence++;
    pthread_cond_broadcast(&signal->cond);
    pthread_mutex_unlock(&signal->mutex);
    return 0;
}

// The caller holds the mutex through os_signal_lock. Returns 0 when signaled and 1 on timeout or
// an invalid signal. A pending event is consumed without waiting, a timeout of 0 only polls, and a
// negative timeout waits without limit.
int os_signal_wait(OsSignal* signal, int timeout_ms)
{
    if (!signal || !signal->valid)
        return 1;
    if (signal->event) {
        signal->event = 0;
        return 0;
    }
    if (timeout_ms == 0)
        return 1;
    // A set counts when the sequence moved while we waited; a wake-up of the
    // condition variable without a set is not a set.
    unsigned start = signal->sequence;
    timespec deadline;
    os_cond_deadline(timeout_ms > 0 ? timeout_ms : 0, &deadline);
    while (signal->sequence == start) {
        // The condition wait releases the mutex once. A second recursive hold would stay locked,
        // and os_signal_set could never get in.
        int rc = timeout_ms < 0 ? pthread_cond_wait(&signal->cond, &signal->mutex)
                                : pthread_cond_timedwait(&signal->cond, &signal->mutex, &deadline);
        // A timeout that races with a set still counts as a set, because sequence is checked
        // again.
        if (rc == ETIMEDOUT && signal->sequence == start)
            return 1;
    }
    signal->event = 0;
    return 0;
}

// Clears the OsThread first, so a failure leaves it empty. Stack sizes below PTHREAD_STACK_MIN are
// raised to it (1024, for example, becomes PTHREAD_STACK_MIN), and 0 or less keeps the default.
int os_thread_start(OsThread* thread, OsThreadFunc function, int stack_size, void* argument)
{
    if (!thread || !function)
        return -1;
    thread->handle = nullptr;
    thread->id = 0;
    ThreadRecord* rec = static_cast<ThreadRecord*>(calloc(1, sizeof(ThreadRecord)));
    if (!rec)
        return -1;
    pthread_mutex_init(&rec->mutex, nullptr);
    os_cond_init_monotonic(&rec->cond);
    rec->refs = 2; // the thread and the handle
    rec->function = function;
    rec->argument = argument;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size > 0) {
        size_t size = static_cast<size_t>(stack_size);
        if (size < static_cast<size_t>(PTHREAD_STACK_MIN))
            size = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, thread_main, rec);
    pthread_attr_destroy(&attr);
    // The thread never started, so only this function holds the record and frees it directly.
    if (rc != 0) {
        pthread_cond_destroy(&rec->cond);
        pthread_mutex_destroy(&rec->mutex);
        free(rec);
        return -1;
    }
    thread->handle = rec;
    thread->id = static_cast<unsigned long>(tid);
    return 0;
}

// Works only once, because the handle is cleared before waiting; a second join or
// os_thread_running then sees no thread. Returns 0 when the thread finished or there was none, and
// 1 once the time-out has passed. Either way the handle's reference is dropped, and a thread still
// running frees the record when it ends.
int os_thread_join_timeout(OsThread* thread, int timeout_ms)
{
    if (!thread || !thread->handle)
        return 0;
    ThreadRecord* rec = static_cast<ThreadRecord*>(thread->handle);
    thread->handle = nullptr;
    thread->id = 0;
    pthread_mutex_lock(&rec->mutex);
    timespec deadline;
    os_cond_deadline(timeout_ms > 0 ? timeout_ms : 0, &deadline);
    while (!rec->finished) {
        int rc = timeout_ms < 0 ? pthread_cond_wait(&rec->cond, &rec->mutex)
                                : pthread_cond_timedwait(&rec->cond, &rec->mutex, &deadline);
        if (rc == ETIMEDOUT)
            break;
    }
    int finished = rec->finished;
    pthread_mutex_unlock(&rec->mutex);
    record_release(rec);
    return finished ? 0 : 1;
}

// Waits at most OS_THREAD_JOIN_MS and returns 0 even when the thread is still running.
int os_thread_join(OsThread* thread)
{
    os_thread_join_timeout(thread, OS_THREAD_JOIN_MS);
    return 0;
}

int os_thread_running(const OsThread* thread)
{
    if (!thread || !thread->handle)
        return 0;
    ThreadRecord* rec = static_cast<ThreadRecord*>(thread->handle);
    pthread_mutex_lock(&rec->mutex);
    int running = !rec->finished;
    pthread_mutex_unlock(&rec->mutex);
    return running;
}

// Fills in only the id. The result works with os_thread_equal but cannot be joined.
int os_thread_self(OsThread* thread)
{
    if (!thread)
        return -1;
    thread->handle = nullptr;
    thread->id = static_cast<unsigned long>(pthread_self());
    return 0;
}

int os_thread_equal(const OsThread* a, const OsThread* b)
{
    // An id of 0 marks an empty OsThread, which never compares equal, not even to another empty
    // one.
    if (!a || !b || a->id == 0 || b->id == 0)
        return 0;
    return pthread_equal(static_cast<pthread_t>(a->id), static_cast<pthread_t>(b->id)) ? 1 : 0;
}

int os_sem_create(OsSemaphore* sem, int initial_count)
{
    if (!sem || initial_count < 0)
        return -1;
    // A pshared argument of 0 limits the semaphore to the threads of this process.
    sem->valid = sem_init(&sem->sem, 0, static_cast<unsigned>(initial_count)) == 0;
    return sem->valid ? 0 : -1;
}

int os_sem_destroy(OsSemaphore* sem)
{
    if (!sem || !sem->valid)
        return -1;
    sem->valid = 0;
    return sem_destroy(&sem->sem) == 0 ? 0 : -1;
}

int os_sem_wait(OsSemaphore* sem)
{
    if (!sem || !sem->valid)
        return -1;
    // A wait interrupted by a signal handler is retried; any other error returns -1.
    while (sem_wait(&sem->sem) != 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}

int os_sem_post(OsSemaphore* sem)
{
    if (!sem || !sem->valid)
        return -1;
    return sem_post(&sem->sem) == 0 ? 0 : -1;
}

int os_cpu_count(void)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // Falls back to 1 when sysconf fails or reports no processors.
    return n > 0 ? static_cast<int>(n) : 1;
}

int os_noop(void)
{
    return 0;
}

int os_cond_init_monotonic(pthread_cond_t* cond)
{
    // Deadlines are taken on the monotonic clock, so a change of the wall
    // clock neither cuts a wait short nor stretches it.
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(cond, &cattr);
    pthread_condattr_destroy(&cattr);
    return rc;
}

// Adds timeout_ms to the current monotonic time. Example: 2500 ms adds 2 s and 500000000 ns; if
// tv_nsec was 700000000 it reaches 1200000000, so one second is carried and tv_nsec becomes
// 200000000.
void os_cond_deadline(int timeout_ms, struct timespec* deadline)
{
    timespec& ts = *deadline;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeout_ms / 1000;
    ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
}

// Counts from an unspecified start, so only differences between calls carry meaning.
int64_t os_time_ms(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void os_sleep_ms(int ms)
{
    if (ms <= 0)
        return;
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so after an interruption the loop sleeps only
    // for the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // extern "C"
