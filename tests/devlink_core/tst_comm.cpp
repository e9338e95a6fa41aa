// Connection manager through the in-memory transport double: table and ids,
// comm thread events, send, reply expectations, ready condition, close,
// iteration and shut-down, including the races the manager must survive.
#include "devlink/comm.h"
#include "support/event_recorder.h"
#include "support/reply_waiter.h"
#include "fake_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kRx = 4096;

class CommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::forget_all();
        ASSERT_EQ(comm_init(), 0);
    }
    void TearDown() override { comm_shutdown(); }

    // Recorders outlive the connections: the last events arrive during
    // TearDown's shut-down, after the test body's locals are gone.
    EventRecorder& rec() { return recorders_.emplace_back(); }
    std::deque<EventRecorder> recorders_;

    int open_fake(EventRecorder& r, FakeConfig config = {}, int wait_ms = 5000)
    {
        int id = 0;
        RecorderContext* ctx = new_context(r);
        int rc = comm_open_transport(&id, &fake::ops, fake::configure, &config, record_event, kRx,
                                     wait_ms, ctx);
        if (rc != 0) {
            delete ctx; // a refused open never raises an event: the context is still ours
            return -1;
        }
        return id;
    }

    // Opens and waits for event 1.
    int connect_fake(EventRecorder& r, FakeConfig config = {}, int wait_ms = 5000)
    {
        int id = open_fake(r, config, wait_ms);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(r.wait([&] { return !r.events.empty(); }));
        EXPECT_EQ(comm_state(id), COMM_STATE_CONNECTED);
        return id;
    }
};

TEST(CommNotInitialised, EveryOperationGivesItsDocumentedResult)
{
    comm_shutdown();
    int id = 7, sent = 7, l0 = 7, l1 = 7, l2 = 7, cursor = 5;
    EXPECT_EQ(comm_is_ready(), -1);
    EXPECT_EQ(comm_open(&id, "NETW/127.0.0.1/1/100", nullptr, kRx, 100, nullptr), -1);
    EXPECT_EQ(id, 0);
    FakeConfig config;
    EXPECT_EQ(comm_open_transport(&id, &fake::ops, fake::configure, &config, nullptr, kRx, 100, nullptr), -1);
    EXPECT_EQ(comm_close(1), -1);
    EXPECT_EQ(comm_close_all(), -1);
    EXPECT_EQ(comm_state(1), -1);
    EXPECT_EQ(comm_send(1, "x", 1, &sent, 100), -1);
    EXPECT_EQ(sent, 0);
    char buf[8];
    comm_expect(1, 1, buf, 8, 2, buf, 8, 3, buf, 8);
    comm_unexpect(1);
    EXPECT_EQ(comm_wait_reply(1, &l0, &l1, &l2, 10), -1);
    EXPECT_EQ(l0 + l1 + l2, 0);
    EXPECT_EQ(comm_deliver(1, 1, "x", 1), -1);
    EXPECT_EQ(comm_signal_ready(1), -1);
    EXPECT_EQ(comm_wait_ready(1, 10), -1);
    comm_iter_begin(&cursor);
    EXPECT_EQ(cursor, 5);
    EXPECT_EQ(comm_iter_next(&cursor, &id, nullptr), 0);
    EXPECT_EQ(comm_shutdown(), 0);
}

class CommBadId : public CommTest, public ::testing::WithParamInterface<int> {};

TEST_P(CommBadId, IsRefusedAndChangesNothing)
{
    EventRecorder& r = rec();
    int live = connect_fake(r);
    const int id = GetParam();
    int sent = 9, l0 = 9;
    char buf[8];
    EXPECT_EQ(comm_state(id), 0);
    EXPECT_EQ(comm_send(id, "x", 1, &sent, 100), -1);
    EXPECT_EQ(sent, 0);
    comm_expect(id, 1, buf, 8, 2, buf, 8, 3, buf, 8);
    comm_unexpect(id);
    EXPECT_EQ(comm_wait_reply(id, &l0, nullptr, nullptr, 10), -1);
    EXPECT_EQ(comm_deliver(id, 1, "x", 1), -1);
    EXPECT_EQ(comm_signal_ready(id), -1);
    EXPECT_EQ(comm_wait_ready(id, 10), -1);
    EXPECT_EQ(comm_with_context(id, [](void*, void*) { return 5; }, nullptr), -1);
    EXPECT_EQ(comm_close(id), 0);
    EXPECT_EQ(comm_state(live), COMM_STATE_CONNECTED);
}

INSTANTIATE_TEST_SUITE_P(Ids, CommBadId, ::testing::Values(0, -1, -257, 2, 258, 1000000));

TEST_F(CommTest, ConnectionReportsConnectDataAndFinishOnce)
{
    EventRecorder& r = rec();
    int id = connect_fake(r);
    EXPECT_EQ(id, 1);
    auto line = fake::line(id);
    line->feed("hello");
    ASSERT_TRUE(r.wait([&] { return r.data == "hello"; }));
    // A readable wake-up that yields no bytes raises no data event.
    line->poke_empty();
    line->feed("!");
    ASSERT_TRUE(r.wait([&] { return r.data == "hello!"; }));

    EXPECT_EQ(comm_close(id), 0);
    EXPECT_EQ(r.count(COMM_EVENT_FINISHED), 1);
    EXPECT_EQ(r.count(COMM_EVENT_DATA), 2);
    EXPECT_EQ(r.events.front(), COMM_EVENT_CONNECTED);
    EXPECT_EQ(r.events.back(), COMM_EVENT_FINISHED);
    EXPECT_EQ(r.contexts_freed, 1);
    EXPECT_EQ(line->destroys.load(), 1);
    EXPECT_EQ(comm_state(id), 0);
    EXPECT_EQ(comm_close(id), 0); // already ended
}

TEST_F(CommTest, IdleConnectionRaisesTimeoutEveryWaitPeriod)
{
    EventRecorder& r = rec();
    int id = connect_fake(r, {}, 20);
    ASSERT_TRUE(r.wait([&] {
        int n = 0;
        for (int e : r.events)
            n += e == COMM_EVENT_TIMEOUT;
        return n >= 3;
    }));
    EXPECT_EQ(r.count(COMM_EVENT_DATA), 0);
    comm_close(id);
}

TEST_F(CommTest, CallbackEndsConnectionByReturningNonzero)
{
    EventRecorder& r = rec();
    r.end_after_data = 1;
    int id = connect_fake(r);
    fake::line(id)->feed("bye");
    ASSERT_TRUE(r.wait_final());
    EXPECT_EQ(r.events, (std::vector<int>{COMM_EVENT_CONNECTED, COMM_EVENT_DATA, COMM_EVENT_FINISHED}));
    EXPECT_EQ(comm_close(id), 0);
}

TEST_F(CommTest, FailedOpenIsReportedOnceAndContextFreedOnce)
{
    for (int round = 0; round < 50; ++round) {
        EventRecorder& r = rec();
        FakeConfig config;
        config.open_result = -1;
        int id = open_fake(r, config);
        ASSERT_GT(id, 0) << "the open itself succeeds; the failure comes as event 2";
        ASSERT_TRUE(r.wait_final());
        EXPECT_EQ(comm_close(id), 0); // joins the comm thread
        EXPECT_EQ(r.events, std::vector<int>{COMM_EVENT_CONNECT_FAILED});
        EXPECT_EQ(r.contexts_freed, 1);
        EXPECT_EQ(fake::line(id)->destroys.load(), 1);
        EXPECT_EQ(comm_state(id), 0);
    }
}

TEST_F(CommTest, TableHolds256ConnectionsAndRefusesThe257th)
{
    std::vector<EventRecorder*> recorders;
    std::set<int> ids;
    for (int i = 0; i < COMM_SLOT_COUNT; ++i) {
        recorders.push_back(&rec());
        int id = open_fake(*recorders.back());
        ASSERT_GT(id, 0) << "connection " << i;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 256u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 256);

    EventRecorder& extra = rec();
    EXPECT_EQ(open_fake(extra), -1);

    EXPECT_EQ(comm_close(17), 0);
    EXPECT_EQ(open_fake(extra), 257 + 16) << "the counter goes on to the first free slot";
    comm_close_all();
    for (auto& r : recorders)
        EXPECT_EQ(r->finals, 1);
}

TEST_F(CommTest, StaleIdWhoseSlotWasReusedIsNotOpen)
{
    EventRecorder& first = rec();
    int stale = connect_fake(first);
    ASSERT_EQ(stale, 1);
    comm_close(stale);

    std::vector<EventRecorder*> recorders;
    int reused = 0;
    for (int i = 0; i < COMM_SLOT_COUNT; ++i) {
        recorders.push_back(&rec());
        reused = open_fake(*recorders.back());
        ASSERT_GT(reused, 0);
    }
    ASSERT_EQ(reused, 257);
    ASSERT_TRUE(recorders.back()->wait([&] { return !recorders.back()->events.empty(); }));

    int sent = 0, len = 0;
    EXPECT_EQ(comm_state(stale), 0);
    EXPECT_EQ(comm_send(stale, "x", 1, &sent, 100), -1);
    EXPECT_EQ(comm_wait_reply(stale, &len, nullptr, nullptr, 10), -1);
    EXPECT_EQ(comm_deliver(stale, 1, "x", 1), -1);
    EXPECT_EQ(comm_close(stale), 0);
    EXPECT_EQ(comm_state(reused), COMM_STATE_CONNECTED) << "closing the stale id left the new one alone";
    EXPECT_EQ(comm_send(reused, "abc", 3, &sent, 1000), 0);
    EXPECT_EQ(sent, 3);
}

TEST_F(CommTest, IdsCountUpAndStartAgainAfterShutdown)
{
    for (int expected = 1; expected <= 3; ++expected) {
        EventRecorder& r = rec();
        int id = connect_fake(r);
        EXPECT_EQ(id, expected);
        comm_close(id);
    }
    comm_shutdown();
    ASSERT_EQ(comm_init(), 0);
    EventRecorder& r = rec();
    EXPECT_EQ(connect_fake(r), 1);
}

// A transaction's reply wait against what the device sends.
struct ReplyCase {
    const char* name;
    const char* frame;     // "<command>|payload", handed to comm_deliver
    int result;
    int lengths[3];
    const char* copied;    // what lands in the filled buffer
};

class CommReply : public CommTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CommReply, WaitReportsWhatArrived)
{
    const ReplyCase& c = GetParam();
    EventRecorder& r = rec();
    r.deliver = true;
    int id = connect_fake(r);
    char reply[64] = {}, refused[64] = {}, busy[8] = {};
    comm_expect(id, 1001, reply, sizeof reply, 3002, refused, sizeof refused, 3001, busy, sizeof busy);
    fake::line(id)->feed(c.frame);
    int l[3] = {-1, -1, -1};
    const int timeout = c.result == COMM_WAIT_TIMEOUT ? 300 : 20000;
    EXPECT_EQ(comm_wait_reply(id, &l[0], &l[1], &l[2], timeout), c.result);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(l[k], c.lengths[k]) << "expectation " << k;
    const char* filled = c.lengths[0] ? reply : c.lengths[1] ? refused : busy;
    EXPECT_EQ(std::string(filled, strnlen(filled, c.lengths[2] ? sizeof busy : sizeof reply)), c.copied);
    // The wait re-armed the expectations: the next wait waits for a new reply.
    EXPECT_EQ(comm_wait_reply(id, &l[0], &l[1], &l[2], 0), COMM_WAIT_TIMEOUT);
    comm_unexpect(id);
    EXPECT_EQ(comm_deliver(id, 1001, "1001|", 5), -1) << "disarmed";
    comm_close(id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommReply,
    ::testing::Values(ReplyCase{"reply", "1001|abc", 0, {8, 0, 0}, "1001|abc"},
                      ReplyCase{"refused", "3002|no", 0, {0, 7, 0}, "3002|no"},
                      ReplyCase{"busy_cut_to_capacity", "3001|0123456789", 0, {0, 0, 15}, "3001|012"},
                      ReplyCase{"other_command", "4444|zz", COMM_WAIT_TIMEOUT, {0, 0, 0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply wait interrupted by the end of its connection. The interrupt can
// only prove the wake-up when it lands while the wait blocks; one that comes
// first ends the connection before the wait (-1), so the case is tried again
// with more lead time. A wait that is not woken would report -2 only after
// its two-minute time-out.
class CommInterrupt : public CommTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommInterrupt, EndsABlockedReplyWaitAtOnce)
{
    const bool by_close = std::string(GetParam()) == "comm_close";
    int result = 0;
    for (int attempt = 1; attempt <= 20; ++attempt) {
        EventRecorder& r = rec();
        int id = connect_fake(r);
        auto waiter = start_armed_reply_wait(id, 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        if (by_close)
            EXPECT_EQ(comm_close(id), 0);
        else
            fake::line(id)->close_peer();
        result = waiter.get();
        ASSERT_NE(result, COMM_WAIT_TIMEOUT);
        ASSERT_TRUE(r.wait_final());
        EXPECT_EQ(comm_close(id), 0);
        EXPECT_EQ(r.finals, 1);
        EXPECT_EQ(comm_state(id), 0);
        if (result == COMM_WAIT_ENDED)
            break;
    }
    EXPECT_EQ(result, COMM_WAIT_ENDED);
}

INSTANTIATE_TEST_SUITE_P(By, CommInterrupt, ::testing::Values("peer_close", "comm_close"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CommTest, TwoSendersOnOneConnectionAreSerialised)
{
    EventRecorder& r = rec();
    FakeConfig config;
    config.write_chunk = 1; // every byte is a separate write
    int id = connect_fake(r, config);
    const std::string a(3000, 'A'), b(3000, 'B');
    auto send = [id](const std::string& s) {
        int sent = 0;
        int rc = comm_send(id, s.data(), static_cast<int>(s.size()), &sent, 1000);
        return rc == 0 ? sent : -1;
    };
    auto ta = std::async(std::launch::async, send, a);
    auto tb = std::async(std::launch::async, send, b);
    EXPECT_EQ(ta.get(), 3000);
    EXPECT_EQ(tb.get(), 3000);
    const std::string out = fake::line(id)->written();
    EXPECT_TRUE(out == a + b || out == b + a) << "the two buffers interleaved";
    comm_close(id);
}

TEST_F(CommTest, SendWhileNotConnectedSendsNothing)
{
    EventRecorder& r = rec();
    FakeConfig config;
    config.open_blocks = true;
    int id = open_fake(r, config);
    ASSERT_GT(id, 0);
    EXPECT_EQ(comm_state(id), COMM_STATE_OPENING);
    int sent = 5;
    EXPECT_EQ(comm_send(id, "abc", 3, &sent, 100), 0);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(comm_wait_reply(id, nullptr, nullptr, nullptr, 10), COMM_WAIT_BAD_ID);
    fake::line(id)->release_open();
    ASSERT_TRUE(r.wait([&] { return !r.events.empty(); }));
    EXPECT_EQ(comm_send(id, "abc", 0, &sent, 100), 0) << "empty buffer";
    EXPECT_EQ(fake::line(id)->written(), "");
    comm_close(id);
}

TEST_F(CommTest, SecondTransactionWaitsForTheFirstToDisarm)
{
    EventRecorder& r = rec();
    r.deliver = true;
    int id = connect_fake(r);
    char first[32] = {}, second[32] = {};
    comm_expect(id, 1001, first, 32, 3002, first, 32, 3001, first, 32);
    std::atomic<bool> second_armed{false};
    auto other = std::async(std::launch::async, [&] {
        comm_expect(id, 1002, second, 32, 3002, second, 32, 3001, second, 32);
        second_armed = true;
        int l0 = 0;
        int rc = comm_wait_reply(id, &l0, nullptr, nullptr, 20000);
        comm_unexpect(id);
        return rc == 0 ? l0 : -100 + rc;
    });
    fake::line(id)->feed("1001|one");
    int l0 = 0;
    EXPECT_EQ(comm_wait_reply(id, &l0, nullptr, nullptr, 20000), 0);
    EXPECT_EQ(l0, 8);
    EXPECT_FALSE(second_armed.load()) << "the second transaction armed inside the first";
    comm_unexpect(id);
    while (!second_armed)
        std::this_thread::yield();
    fake::line(id)->feed("1002|second");
    EXPECT_EQ(other.get(), 11);
    EXPECT_STREQ(second, "1002|second");
    comm_close(id);
}

// A busy reply that lands after a transaction's last wait, just before it disarms, belongs to
// nobody: the next transaction that hears nothing must report a time-out, not that reply.
TEST_F(CommTest, ReplyAfterTheLastWaitIsNotReportedToTheNextTransaction)
{
    EventRecorder& r = rec();
    int id = connect_fake(r);
    char reply[32] = {}, refused[32] = {}, busy[32] = {};
    comm_expect(id, 1001, reply, 32, 3002, refused, 32, 3001, busy, 32);
    ASSERT_EQ(comm_deliver(id, 1001, "1001|one", 8), 0);
    int l[3] = {-1, -1, -1};
    EXPECT_EQ(comm_wait_reply(id, &l[0], &l[1], &l[2], 20000), 0);
    EXPECT_EQ(l[0], 8);
    ASSERT_EQ(comm_deliver(id, 3001, "3001|late", 9), 0);
    comm_unexpect(id);

    comm_expect(id, 1002, reply, 32, 3002, refused, 32, 3001, busy, 32);
    EXPECT_EQ(comm_wait_reply(id, &l[0], &l[1], &l[2], 100), COMM_WAIT_TIMEOUT);
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[1], 0);
    EXPECT_EQ(l[2], 0) << "the earlier transaction's busy reply was reported again";
    comm_unexpect(id);
    comm_close(id);
}

// The reply that woke a wait is the one its caller reads: a second copy of it (a device that
// answers both sends of a busy retry) arriving while the caller reads must not be written
// over it; it is kept for the transaction's next wait instead.
TEST_F(CommTest, ReplyReadAfterTheWaitIsNotOverwrittenByALaterOne)
{
    EventRecorder& r = rec();
    int id = connect_fake(r);
    char reply[32] = {}, refused[32] = {}, busy[32] = {};
    comm_expect(id, 1001, reply, 32, 3002, refused, 32, 3001, busy, 32);
    ASSERT_EQ(comm_deliver(id, 1001, "1001|one", 8), 0);
    int l[3] = {-1, -1, -1};
    EXPECT_EQ(comm_wait_reply(id, &l[0], &l[1], &l[2], 20000), 0);
    EXPECT_EQ(l[0], 8);
    ASSERT_EQ(comm_deliver(id, 1001, "1001|second", 11), 0);
    EXPECT_STREQ(reply, "1001|one") << "the reply was overwritten while its caller read it";
    // The later copy is a new reply for the transaction's next wait.
    EXPECT_EQ(comm_wait_reply(id, &l[0], &l[1], &l[2], 20000), 0);
    EXPECT_EQ(l[0], 11);
    EXPECT_STREQ(reply, "1001|second");
    comm_unexpect(id);
    comm_close(id);
}

// Arms the expectation of 1001 (into reply, the generic ones into other, 32 bytes each) and
// waits for it on another thread; returns once that thread runs. The future's value is the
// reply's length, or -100 + the wait's result.
std::future<int> wait_for_1001_elsewhere(int id, char* reply, char* other)
{
    comm_expect(id, 1001, reply, 32, 3002, other, 32, 3001, other, 32);
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    auto waiter = std::async(std::launch::async, [id, started] {
        started->set_value();
        int l0 = 0;
        const int rc = comm_wait_reply(id, &l0, nullptr, nullptr, 20000);
        return rc == 0 ? l0 : -100 + rc;
    });
    running.wait();
    return waiter;
}

// The comm thread sends (a probe, a handler's frame) while a caller waits for its reply: the
// send goes out at once and the reply that follows is read.
TEST_F(CommTest, CommThreadSendsWhileACallerWaits)
{
    EventRecorder& r = rec();
    r.deliver = true;
    r.send_on_data = "ack";
    int id = connect_fake(r);
    char reply[32] = {}, other[32] = {};
    auto waiter = wait_for_1001_elsewhere(id, reply, other);
    fake::line(id)->feed("9050|push");
    ASSERT_TRUE(r.wait([&] { return r.data.find("push") != std::string::npos; }));
    fake::line(id)->feed("1001|reply");
    EXPECT_EQ(waiter.get(), 10);
    EXPECT_STREQ(reply, "1001|reply");
    EXPECT_EQ(fake::line(id)->written(), "ackack");
    comm_unexpect(id);
    comm_close(id);
}

// A send from another caller's thread still waits while a transaction waits for its reply,
// so it never lands in the middle of that exchange.
TEST_F(CommTest, OtherCallersSendAfterAReplyWait)
{
    EventRecorder& r = rec();
    r.deliver = true;
    int id = connect_fake(r);
    char reply[32] = {}, other[32] = {};
    auto waiter = wait_for_1001_elsewhere(id, reply, other);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the wait has begun
    auto sender = std::async(std::launch::async, [id] { return comm_send(id, "ping", 4, nullptr, 1000); });
    EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "a send went out during another caller's reply wait";
    fake::line(id)->feed("1001|reply");
    EXPECT_EQ(waiter.get(), 10);
    EXPECT_EQ(sender.get(), 0);
    EXPECT_EQ(fake::line(id)->written(), "ping");
    comm_unexpect(id);
    comm_close(id);
}

TEST_F(CommTest, UnexpectFromAnotherThreadLeavesTheTransactionArmed)
{
    EventRecorder& r = rec();
    r.deliver = true;
    int id = connect_fake(r);
    char buf[32] = {};
    comm_expect(id, 1001, buf, 32, 3002, buf, 32, 3001, buf, 32);
    std::thread([id] { comm_unexpect(id); }).join();
    fake::line(id)->feed("1001|kept");
    int l0 = 0;
    EXPECT_EQ(comm_wait_reply(id, &l0, nullptr, nullptr, 20000), 0);
    EXPECT_EQ(l0, 9);
    comm_unexpect(id);
    comm_close(id);
}

TEST_F(CommTest, ReadyCondition)
{
    EventRecorder& r = rec();
    int id = connect_fake(r);
    EXPECT_EQ(comm_wait_ready(id, 30), COMM_READY_TIMEOUT);
    auto waiter = std::async(std::launch::async, [id] { return comm_wait_ready(id, 120000); });
    EXPECT_EQ(comm_signal_ready(id), 0);
    EXPECT_EQ(waiter.get(), COMM_WAIT_OK);
    EXPECT_EQ(comm_wait_ready(id, 0), COMM_WAIT_OK) << "already ready: no wait";
    comm_close(id);
    EXPECT_EQ(comm_wait_ready(id, 0), COMM_WAIT_BAD_ID);
}

TEST_F(CommTest, ReadyWaiterSeesTheEndOfAConnectionThatNeverBecameReady)
{
    EventRecorder& r = rec();
    int id = connect_fake(r);
    std::promise<void> started;
    auto waiter = std::async(std::launch::async, [id, &started] {
        started.set_value();
        return comm_wait_ready(id, 120000);
    });
    started.get_future().wait();
    fake::line(id)->close_peer();
    const int rc = waiter.get();
    EXPECT_TRUE(rc == COMM_WAIT_ENDED || rc == COMM_WAIT_BAD_ID) << rc; // -1 if it ended before the wait
    comm_close(id);
}

TEST_F(CommTest, IterationReportsIdsAndContexts)
{
    EventRecorder& r1 = rec();
    EventRecorder& r2 = rec();
    int a = connect_fake(r1);
    int b = connect_fake(r2);
    comm_close(a);
    int cursor = -1, id = 0, seen = 0;
    void* context = nullptr;
    comm_iter_begin(&cursor);
    EXPECT_EQ(cursor, 0);
    while (comm_iter_next(&cursor, &id, &context)) {
        ++seen;
        if (id == b)
            EXPECT_EQ(static_cast<RecorderContext*>(context)->recorder, &r2);
        else
            EXPECT_EQ(id, 0);
    }
    EXPECT_EQ(seen, COMM_SLOT_COUNT);
    EXPECT_EQ(comm_iter_next(&cursor, &id, &context), 0);
    EXPECT_EQ(comm_with_context(b, [](void* c, void* arg) {
                  return static_cast<RecorderContext*>(c)->recorder == arg ? 42 : 0;
              }, &r2), 42);
    comm_close(b);
    EXPECT_EQ(comm_with_context(b, [](void*, void*) { return 42; }, nullptr), -1);
}

TEST_F(CommTest, ShutdownSparesAThreadThatOutlivesItsJoin)
{
    EventRecorder& stuck = rec();
    FakeConfig config;
    config.open_blocks = true; // ignores close: the comm thread cannot be stopped
    int survivor = open_fake(stuck, config);
    ASSERT_EQ(survivor, 1);
    auto line = fake::line(survivor);
    EXPECT_EQ(comm_shutdown(), 0); // gives up on the thread after its join time-out

    ASSERT_EQ(comm_init(), 0);
    EventRecorder& fresh = rec();
    int id = connect_fake(fresh);
    EXPECT_NE(id % COMM_SLOT_COUNT, survivor % COMM_SLOT_COUNT) << "slot reused under a running thread";

    line->release_open(); // the survivor now finishes and releases its own slot
    ASSERT_TRUE(stuck.wait_final());
    EXPECT_EQ(stuck.contexts_freed, 1);
    EXPECT_EQ(comm_state(id), COMM_STATE_CONNECTED);
    EXPECT_EQ(comm_close(id), 0);
    EXPECT_EQ(fresh.finals, 1);
}

} // namespace
