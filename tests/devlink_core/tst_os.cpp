// OS wrappers: the auto-reset signal the connection manager relies on, the
// bounded thread join, the recursive mutex and the semaphore.
#include "devlink/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(OsSignal, TimeoutZeroReturnsAtOnceUnlessAlreadySet)
{
    OsSignal s;
    ASSERT_EQ(os_signal_create(&s), 0);
    os_signal_lock(&s);
    EXPECT_EQ(os_signal_wait(&s, 0), 1);
    os_signal_set(&s); // set while nobody waits: the next wait takes it
    EXPECT_EQ(os_signal_wait(&s, 0), 0);
    EXPECT_EQ(os_signal_wait(&s, 0), 1) << "auto-reset: one wake-up per set";
    os_signal_set(&s);
    os_signal_unlock(&s); // unlocking resets a set nobody consumed
    os_signal_lock(&s);
    EXPECT_EQ(os_signal_wait(&s, 0), 1);
    os_signal_unlock(&s);
    os_signal_destroy(&s);
}

TEST(OsSignal, SetBetweenCheckAndWaitIsNotLost)
{
    OsSignal s;
    ASSERT_EQ(os_signal_create(&s), 0);
    os_signal_lock(&s);
    // The setter needs the mutex, which the waiter gives up only inside the wait.
    std::thread setter([&] {
        os_signal_lock(&s);
        os_signal_set(&s);
        os_signal_unlock(&s);
    });
    EXPECT_EQ(os_signal_wait(&s, 60000), 0);
    os_signal_unlock(&s);
    setter.join();
    os_signal_destroy(&s);
}

TEST(OsSignal, TimesOutWithoutSet)
{
    OsSignal s;
    ASSERT_EQ(os_signal_create(&s), 0);
    os_signal_lock(&s);
    EXPECT_EQ(os_signal_wait(&s, 20), 1);
    os_signal_unlock(&s);
    os_signal_destroy(&s);
}

void wait_for_flag(void* arg)
{
    auto* flag = static_cast<std::atomic<bool>*>(arg);
    while (!flag->load())
        os_sleep_ms(1);
}

// Static: the thread outlives the handle and this test's stack frame.
std::atomic<bool> g_release{false};
std::atomic<bool> g_ended{false};

void wait_for_release(void*)
{
    while (!g_release.load())
        os_sleep_ms(1);
    g_ended = true;
}

TEST(OsThread, JoinGivesUpOnAThreadThatDoesNotEndAndReleasesTheHandle)
{
    OsThread t;
    ASSERT_EQ(os_thread_start(&t, wait_for_release, 1024 * 1024, nullptr), 0);
    EXPECT_TRUE(os_thread_running(&t));
    EXPECT_EQ(os_thread_join_timeout(&t, 50), 1);
    EXPECT_EQ(t.handle, nullptr);
    EXPECT_EQ(os_thread_join(&t), 0) << "joining a released handle is harmless";
    g_release = true; // the thread ends later and frees its record itself
    while (!g_ended)
        os_sleep_ms(1);
}

TEST(OsThread, JoinWaitsForAThreadThatEnds)
{
    std::atomic<bool> release{true};
    OsThread t;
    ASSERT_EQ(os_thread_start(&t, wait_for_flag, 0, &release), 0);
    EXPECT_EQ(os_thread_join_timeout(&t, 60000), 0);
    EXPECT_FALSE(os_thread_running(&t));
}

TEST(OsThread, SelfAndEqual)
{
    OsThread a, b;
    os_thread_self(&a);
    os_thread_self(&b);
    EXPECT_EQ(os_thread_equal(&a, &b), 1);
    EXPECT_EQ(os_thread_equal(&a, nullptr), 0);
    OsThread other;
    std::thread([&] { os_thread_self(&other); }).join();
    EXPECT_EQ(os_thread_equal(&a, &other), 0);
}

TEST(OsMutex, OneThreadMayLockRepeatedly)
{
    OsMutex m;
    ASSERT_EQ(os_mutex_create(&m), 0);
    EXPECT_EQ(os_mutex_lock(&m), 0);
    EXPECT_EQ(os_mutex_lock(&m), 0);
    int busy = 0;
    std::thread([&] { busy = os_mutex_trylock(&m); }).join();
    EXPECT_NE(busy, 0);
    os_mutex_unlock(&m);
    os_mutex_unlock(&m);
    std::thread([&] {
        busy = os_mutex_trylock(&m);
        if (busy == 0)
            os_mutex_unlock(&m);
    }).join();
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(os_handle_close(&m), 0);
    EXPECT_NE(os_mutex_lock(&m), 0) << "a released mutex is refused, not used";
}

TEST(OsSemaphore, CountsPostsAndWaits)
{
    OsSemaphore sem;
    ASSERT_EQ(os_sem_create(&sem, 1), 0);
    EXPECT_EQ(os_sem_wait(&sem), 0);
    std::thread poster([&] { os_sem_post(&sem); });
    EXPECT_EQ(os_sem_wait(&sem), 0);
    poster.join();
    EXPECT_EQ(os_sem_destroy(&sem), 0);
    EXPECT_GE(os_cpu_count(), 1);
    EXPECT_EQ(os_noop(), 0);
}

} // namespace
