// TCP transport on 127.0.0.1 with ephemeral ports: connect, data both ways,
// peer close, refused and unanswered connects, close from another thread
// during a connect or a wait, no SIGPIPE, no descriptor leak.
#include "devlink/comm.h"
#include "devlink/connstr.h"
#include "devlink/log.h"
#include "devlink/transport/tcp.h"
#include "support/event_recorder.h"
#include "support/reply_waiter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <future>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A listening socket on 127.0.0.1 and an ephemeral port.
struct Listener {
    // Stays -1 until the socket exists; the destructor closes only a descriptor that is 0 or
    // above.
    int fd = -1;
    int port = 0;
    // Binds port 0 on loopback so the kernel picks a free ephemeral port, and getsockname then
    // reads the chosen port back into port.
    explicit Listener(int backlog = 8)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, backlog), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Blocks until a client is queued and returns the accepted descriptor with close-on-exec set,
    // or -1.
    int accept_one() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// A loopback port nobody listens on (bound, then released).
int closed_port()
{
    // The Listener's destructor closes its socket when this function returns, so connects to the
    // returned port are refused.
    Listener l;
    int port = l.port;
    return port;
}

// The socket is non-blocking, so connect returns at once with the handshake still in progress; its
// result is ignored and the caller owns the returned descriptor.
int connect_plain(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// A listener whose accept queue is full, so that a further connect is
// neither accepted nor refused: it stays in progress (SYNs are dropped).
struct Silent {
    // Backlog 0 keeps the accept queue as short as the kernel allows.
    Listener listener{0};
    std::vector<int> fillers;
    Silent()
    {
        // The fillers are never accepted, so they hold their places in the queue until the
        // destructor closes them.
        for (int i = 0; i < 4; ++i)
            fillers.push_back(connect_plain(listener.port));
        usleep(100000); // let the fillers reach the queue
    }
    ~Silent()
    {
        for (int fd : fillers)
            ::close(fd);
    }
    // True when a probe connect really hangs (else the kernel accepted more).
    bool hangs()
    {
        int fd = connect_plain(listener.port);
        // POLLOUT is reported once the connect has finished, whether it succeeded or failed; rc 0
        // means the probe was still pending after 300 ms.
        pollfd p{fd, POLLOUT, 0};
        int rc = poll(&p, 1, 300);
        ::close(fd);
        return rc == 0;
    }
};

// The count includes "." and ".." and the descriptor opendir holds, but each call includes them
// alike, so comparing two counts cancels them out.
int open_fds()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d))
        ++n;
    closedir(d);
    return n;
}

// Written by the log hook, which may run on the comm thread, and read by logged on the test
// thread; the mutex guards both.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;

// Installed as the log hook in SetUp; storing "channel:text" lets tests match the channel as well,
// as in "NET:..." or "ERROR:...".
int capture(const char* channel, int, const char* text)
{
    std::lock_guard<std::mutex> g(g_lines_mutex);
    g_lines.push_back(std::string(channel) + ":" + text);
    return 1;
}

class TcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_reset();
        log_add_channel("NET", 0, 1, 0, "");
        log_set_error_file(0, 1, 0, nullptr);
        log_set_hook(capture);
        {
            std::lock_guard<std::mutex> g(g_lines_mutex);
            g_lines.clear();
        }
        // Runs after the hook is installed and the captured lines are cleared, so lines logged by
        // comm_init are captured too.
        ASSERT_EQ(comm_init(), 0);
    }
    void TearDown() override
    {
        comm_shutdown();
        log_reset();
    }
    // A deque keeps earlier elements in place when it grows, so references returned by earlier
    // calls stay valid while a test keeps calling rec().
    EventRecorder& rec() { return recorders_.emplace_back(); }

    // If comm_open fails, the context is deleted here and -1 is returned; on success it is not
    // deleted here, and one test checks that it is freed exactly once.
    int open_net(EventRecorder& r, int port, int connect_ms = 5000, int wait_ms = 200,
                 const char* host = "127.0.0.1")
    {
        char cs[COMM_STRING_SIZE];
        EXPECT_EQ(comm_format_net(cs, host, port, connect_ms), 0);
        int id = 0;
        RecorderContext* ctx = new_context(r);
        if (comm_open(&id, cs, record_event, 8192, wait_ms, ctx) != 0) {
            delete ctx;
            return -1;
        }
        return id;
    }
    static bool logged(const std::string& needle)
    {
        std::lock_guard<std::mutex> g(g_lines_mutex);
        for (const auto& l : g_lines)
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    }
    std::deque<EventRecorder> recorders_;
};

// This process's socket connected to 127.0.0.1:port, or -1.
int socket_connected_to(int port)
{
    // atoi turns "." and ".." into 0, which the fd > 2 check drops together with the standard
    // streams. Only family and peer port are compared, so the accepted server-side descriptor,
    // whose peer is the client's own ephemeral port, does not match.
    DIR* d = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* e = readdir(d)) {
        const int fd = atoi(e->d_name);
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (fd > 2 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            found = fd;
            break;
        }
    }
    closedir(d);
    return found;
}

// A request written right after a frame the device does not answer must leave at once, not
// wait for the peer's delayed acknowledgement of the first.
TEST_F(TcpTest, SocketSendsSmallFramesWithoutDelay)
{
    Listener server;
    EventRecorder& r = rec();
    int id = open_net(r, server.port);
    ASSERT_GT(id, 0);
    int peer = server.accept_one();
    ASSERT_GE(peer, 0);
    // The first event means the connection is up before its socket is looked for.
    ASSERT_TRUE(r.wait([&] { return !r.events.empty(); }));
    const int fd = socket_connected_to(server.port);
    ASSERT_GE(fd, 0);
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    // A nonzero TCP_NODELAY means small writes are not held back waiting for an acknowledgement.
    EXPECT_NE(nodelay, 0);
    ::close(peer);
    comm_close(id);
}

TEST_F(TcpTest, ConnectsCarriesDataAndEndsWhenThePeerCloses)
{
    Listener server;
    EventRecorder& r = rec();
    r.deliver = true;
    int id = open_net(r, server.port);
    ASSERT_GT(id, 0);
    int peer = server.accept_one();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(r.wait([&] { return !r.events.empty(); }));
    EXPECT_EQ(r.events.front(), COMM_EVENT_CONNECTED);
    EXPECT_TRUE(logged("NET:Net socket connected to host '127.0.0.1'.\n"));

    // One transaction over the socket: request out, reply delivered back.
    char reply[64] = {}, other[64];
    comm_expect(id, 1001, reply, sizeof reply, 3002, other, sizeof other, 3001, other, sizeof other);
    int sent = 0;
    ASSERT_EQ(comm_send(id, "1|request", 9, &sent, 1000), 0);
    EXPECT_EQ(sent, 9);
    char in[16] = {};
    // in holds 16 zero bytes, so the 9 received bytes stay terminated for EXPECT_STREQ.
    ASSERT_EQ(recv(peer, in, sizeof in, 0), 9);
    EXPECT_STREQ(in, "1|request");
    // The answer begins with 1001, the first code given to comm_expect, and is expected to land in
    // reply.
    ASSERT_EQ(send(peer, "1001|answer", 11, 0), 11);
    int l0 = 0;
    EXPECT_EQ(comm_wait_reply(id, &l0, nullptr, nullptr, 20000), 0);
    EXPECT_EQ(l0, 11);
    EXPECT_STREQ(reply, "1001|answer");
    comm_unexpect(id);

    ::close(peer);
    // Closing the peer gives the comm thread end of stream, which must yield exactly one FINISHED.
    ASSERT_TRUE(r.wait_final());
    EXPECT_EQ(r.events.back(), COMM_EVENT_FINISHED);
    EXPECT_EQ(r.count(COMM_EVENT_FINISHED), 1);
    EXPECT_EQ(comm_close(id), 0);
    EXPECT_EQ(comm_state(id), 0);
}

TEST_F(TcpTest, ReplyWaitEndsAtOnceWhenTheDeviceHangsUp)
{
    // The hang-up proves the wake-up only when it lands inside the wait;
    // one that comes first ends the connection before it (-1): try again
    // with more lead time. An unwoken wait would give -2 after two minutes.
    Listener server;
    int result = 0;
    // Lead time grows as 10 ms times the attempt, so 10, 20, up to 200 ms; the loop stops as soon
    // as a wait ends with COMM_WAIT_ENDED.
    for (int attempt = 1; attempt <= 20 && result != COMM_WAIT_ENDED; ++attempt) {
        EventRecorder& r = rec();
        int id = open_net(r, server.port);
        ASSERT_GT(id, 0);
        int peer = server.accept_one();
        ASSERT_TRUE(r.wait([&] { return !r.events.empty(); }));
        auto waiter = start_armed_reply_wait(id, 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        ::close(peer);
        result = waiter.get();
        // A timeout would mean the hang-up never woke the wait, so the test stops here rather than
        // retrying.
        ASSERT_NE(result, COMM_WAIT_TIMEOUT);
        ASSERT_TRUE(r.wait_final());
        EXPECT_EQ(r.count(COMM_EVENT_FINISHED), 1);
        comm_close(id);
    }
    EXPECT_EQ(result, COMM_WAIT_ENDED);
}

TEST_F(TcpTest, RefusedPortFailsOnceWithTheConnectionError)
{
    const int port = closed_port();
    // Fifty rounds repeat the refusal so a doubled failure event or a doubled context release
    // shows up.
    for (int round = 0; round < 50; ++round) {
        EventRecorder& r = rec();
        int id = open_net(r, port);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(r.wait_final());
        EXPECT_EQ(comm_close(id), 0);
        EXPECT_EQ(r.events, std::vector<int>{COMM_EVENT_CONNECT_FAILED});
        EXPECT_EQ(r.contexts_freed, 1);
    }
    // Refusal is logged on the ERROR channel with the system's text for the error.
    EXPECT_TRUE(logged("ERROR:Net socket connection error '127.0.0.1': Connection refused\n"));
    EXPECT_FALSE(logged("Net socket connected"));
}

TEST_F(TcpTest, HostNameIsNotLookedUp)
{
    Listener server;
    EventRecorder& r = rec();
    // A name instead of a dotted address ends in CONNECT_FAILED even though a listener exists on
    // loopback.
    int id = open_net(r, server.port, 1000, 200, "localhost");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(r.wait_final());
    EXPECT_EQ(r.events, std::vector<int>{COMM_EVENT_CONNECT_FAILED});
    comm_close(id);
}

TEST_F(TcpTest, UnansweredConnectTimesOut)
{
    Silent silent;
    if (!silent.hangs())
        GTEST_SKIP() << "this kernel accepts beyond the backlog";
    EventRecorder& r = rec();
    // A 200 ms connect limit against a connect that never completes must end in the timeout
    // failure.
    int id = open_net(r, silent.listener.port, 200);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(r.wait_final());
    EXPECT_EQ(r.events, std::vector<int>{COMM_EVENT_CONNECT_FAILED});
    EXPECT_TRUE(logged("ERROR:Net socket connection timeout '127.0.0.1'!"));
    comm_close(id);
}

TEST_F(TcpTest, CloseEndsAConnectInProgressAtOnce)
{
    Silent silent;
    if (!silent.hangs())
        GTEST_SKIP() << "this kernel accepts beyond the backlog";
    EventRecorder& r = rec();
    // With a two-minute connect limit, only comm_close can end this connect within the test's run
    // time.
    int id = open_net(r, silent.listener.port, 120000);
    ASSERT_GT(id, 0);
    EXPECT_EQ(comm_close(id), 0);
    // comm_close joined the comm thread: the two-minute connect was cut short.
    EXPECT_EQ(r.finals, 1);
    EXPECT_EQ(r.events, std::vector<int>{COMM_EVENT_CONNECT_FAILED});
}

TEST_F(TcpTest, CloseEndsAWaitWithoutLimitAtOnce)
{
    Listener server;
    EventRecorder& r = rec();
    // A wait_ms of 0 makes the comm thread wait without limit, so only comm_close can end it.
    int id = open_net(r, server.port, 5000, 0); // the comm thread waits without limit
    ASSERT_GT(id, 0);
    int peer = server.accept_one();
    ASSERT_TRUE(r.wait([&] { return !r.events.empty(); }));
    EXPECT_EQ(comm_close(id), 0);
    EXPECT_EQ(r.finals, 1);
    EXPECT_EQ(r.events, (std::vector<int>{COMM_EVENT_CONNECTED, COMM_EVENT_FINISHED}));
    ::close(peer);
}

TEST_F(TcpTest, ConnectionsReleaseTheirDescriptors)
{
    Listener server;
    // Taken before the first count so the socket it briefly opened does not affect before.
    const int port = closed_port();
    const int before = open_fds();
    for (int round = 0; round < 10; ++round) {
        EventRecorder& ok = rec();
        int id = open_net(ok, server.port);
        int peer = server.accept_one();
        ASSERT_TRUE(ok.wait([&] { return !ok.events.empty(); }));
        comm_close(id);
        ::close(peer);
        EventRecorder& refused = rec();
        id = open_net(refused, port);
        ASSERT_TRUE(refused.wait_final());
        comm_close(id);
    }
    // The Listener is still open at both counts, so any difference comes from the connections.
    EXPECT_EQ(open_fds(), before);
}

// The transport on its own, driven from the test thread.
class TcpTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ops = tcp_transport_ops();
        ASSERT_NE(ops, nullptr);
        // create allocates the object, and TearDown checks that destroy sets the pointer back to
        // null.
        ASSERT_EQ(ops->create(&object), 0);
    }
    void TearDown() override
    {
        ops->destroy(&object);
        EXPECT_EQ(object, nullptr);
    }
    // Returns -1 when the wait itself fails, otherwise the condition poll reports; aux starts at 7
    // so the check proves poll writes 0 to it.
    int wait_and_poll(int timeout_ms)
    {
        void* objects[1] = {object};
        if (ops->wait_many(objects, 1, timeout_ms) != 0)
            return -1;
        int aux = 7;
        int cond = ops->poll(object, 0xFF, &aux);
        EXPECT_EQ(aux, 0);
        return cond;
    }
    const TransportOps* ops = nullptr;
    void* object = nullptr;
};

TEST_F(TcpTransportTest, WaitRecordsTimeoutReadableAndStopped)
{
    Listener server;
    ASSERT_EQ(tcp_transport_configure(object, 1, "127.0.0.1", server.port, 5000), 0);
    ASSERT_EQ(ops->open(object), 0);
    int peer = server.accept_one();
    ops->set_mode(object, COMM_MODE_READ);
    // Nothing has been sent yet, so a 30 ms wait must report a timeout.
    EXPECT_EQ(wait_and_poll(30), COMM_COND_TIMEOUT);
    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(wait_and_poll(20000), COMM_COND_READABLE);
    char buf[8];
    // With room for 2 of the 3 bytes "abc", the next read gets the remaining "c".
    int size = 2;
    EXPECT_EQ(ops->read(object, buf, &size), 0);
    EXPECT_EQ(size, 2) << "at most the room given";
    size = sizeof buf;
    EXPECT_EQ(ops->read(object, buf, &size), 0);
    EXPECT_EQ(size, 1);
    size = sizeof buf;
    EXPECT_EQ(ops->read(object, buf, &size), 0);
    EXPECT_EQ(size, 0) << "nothing there is not an error";
    // Zero room is an error (-1), unlike an empty socket, which reads 0 bytes.
    size = 0;
    EXPECT_EQ(ops->read(object, buf, &size), -1);

    EXPECT_EQ(ops->close(object), 0);
    // After close the wait returns at once with ERROR even with a zero timeout.
    EXPECT_EQ(wait_and_poll(0), COMM_COND_ERROR) << "a stopped transport never blocks";
    size = sizeof buf;
    EXPECT_EQ(ops->read(object, buf, &size), -1);
    int written = 5;
    EXPECT_EQ(ops->write(object, "x", 1, &written, 100), -1);
    void* none[1] = {object};
    // A count of 0 objects is refused.
    EXPECT_EQ(ops->wait_many(none, 0, 10), -1);
    ::close(peer);
}

TEST_F(TcpTransportTest, VanishedPeerGivesAnErrorNotSigpipe)
{
    Listener server;
    ASSERT_EQ(tcp_transport_configure(object, 1, "127.0.0.1", server.port, 5000), 0);
    ASSERT_EQ(ops->open(object), 0);
    int peer = server.accept_one();
    // Linger on with a zero timeout makes close send a reset instead of an orderly end.
    linger hard{1, 0}; // close with a reset
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
    const std::string block(65536, 'z');
    int rc = 0;
    // Early writes may still fit in the socket buffer before the reset arrives, so up to 100
    // writes of 64 KiB are tried; a SIGPIPE would end the whole test process by default.
    for (int i = 0; i < 100 && rc == 0; ++i) {
        int written = 0;
        rc = ops->write(object, block.data(), static_cast<int>(block.size()), &written, 1000);
    }
    EXPECT_LT(rc, 0) << "still alive: the failed send raised no SIGPIPE";
}

TEST_F(TcpTransportTest, WriteWaitsAtMostItsTimeoutWhenThePeerDoesNotRead)
{
    Listener server;
    ASSERT_EQ(tcp_transport_configure(object, 1, "127.0.0.1", server.port, 5000), 0);
    ASSERT_EQ(ops->open(object), 0);
    int peer = server.accept_one();
    // The peer never reads, so 1 MiB blocks fill both socket buffers; each write may wait at most
    // 50 ms, over up to 200 writes.
    const std::string block(1 << 20, 'w');
    int rc = 0, total = 0;
    for (int i = 0; i < 200 && rc == 0; ++i) {
        int written = 0;
        rc = ops->write(object, block.data(), static_cast<int>(block.size()), &written, 50);
        total += written;
    }
    EXPECT_EQ(rc, -1) << "the send buffers filled and the write gave up";
    EXPECT_GT(total, 0);
    ::close(peer);
}

TEST(TcpConfigure, RefusesMissingArguments)
{
    // A null object is refused before the host is looked at.
    EXPECT_EQ(tcp_transport_configure(nullptr, 1, "127.0.0.1", 1, 1), -1);
    const TransportOps* ops = tcp_transport_ops();
    void* object = nullptr;
    ASSERT_EQ(ops->create(&object), 0);
    EXPECT_EQ(tcp_transport_configure(object, 1, nullptr, 1, 1), -1);
    EXPECT_EQ(ops->open(object), -1) << "no host configured";
    int size = 4;
    char buf[4];
    EXPECT_EQ(ops->read(object, buf, &size), -1) << "no socket";
    ops->destroy(&object);
}

} // namespace
