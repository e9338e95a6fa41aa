// Library start and stop as the device layer uses it: repeated starts keep
// one connection manager and move the USB arrival watch to the newest
// caller; a stop closes every connection and refuses new ones until the
// next start. USB arrival notices come from a scripted backend.

#include "devlink/devlink.h"
#include "devlink/platform/usb_backend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks cond every 2 ms until it holds or timeout_ms passes (10 s by default). After the deadline
// it checks cond once more, so a condition that became true during the last sleep still counts as
// success.
template <typename Cond>
bool wait_for(Cond cond, int timeout_ms = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- USB arrival notices from a socket the test writes -------------------------

struct ScriptedWatch {
    // SetUp creates a fresh socket pair. watch_open hands index 0 to the library, and
    // inject_arrival writes into index 1.
    int pipe_fd[2] = {-1, -1};
    // Counts watches that are open and not yet closed. It rises in watch_open and falls in
    // watch_close, so tests can check that a restart leaves exactly one running and a stop leaves
    // none.
    std::atomic<int> open_watches{0};
    // Only ever increases, so it counts every watch_open call since SetUp. A test can use it to
    // see that a second start opened a new watch even though the running count is still 1.
    std::atomic<int> opened{0};
};

// Global because the backend hooks are plain function pointers whose void* argument is ignored
// here.
ScriptedWatch g_watch;

// Every open returns the same read end, so each successive watch reads from the one socket the
// test writes into.
int watch_open(void*)
{
    ++g_watch.open_watches;
    ++g_watch.opened;
    return g_watch.pipe_fd[0];
}

// Returns -1 on a read error and otherwise the byte count. On the datagram pair each call yields
// at most one notice, cut to size if the buffer is smaller.
int watch_receive(void*, int fd, char* buffer, int size)
{
    ssize_t n = read(fd, buffer, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
}

void watch_close(void*, int)
{
    // The socket belongs to the test; only the count of running watches moves.
    --g_watch.open_watches;
}

// Sets only the three watch hooks. UsbBackend b{} leaves every other member zero or null.
UsbBackend scripted_backend()
{
    UsbBackend b{};
    b.watch_open = watch_open;
    b.watch_receive = watch_receive;
    b.watch_close = watch_close;
    return b;
}

// Built once at static initialisation, so the pointer given to usb_backend_set stays valid for the
// whole run.
const UsbBackend g_backend = scripted_backend();

// One kernel notice that a USB device was plugged in.
void inject_arrival()
{
    // Fields are separated by embedded zero bytes. Writing sizeof notice - 1 drops only the
    // terminator the literal adds, so the last field's own \0 is still sent.
    static const char notice[] = "add@/devices/pci0000:00/usb1/1-2\0ACTION=add\0"
                                 "DEVPATH=/devices/pci0000:00/usb1/1-2\0SUBSYSTEM=usb\0"
                                 "DEVTYPE=usb_device\0";
    // A failing ASSERT_EQ here returns from inject_arrival only, not from the calling test, but
    // the failure is still recorded.
    ASSERT_EQ(write(g_watch.pipe_fd[1], notice, sizeof notice - 1),
              static_cast<ssize_t>(sizeof notice - 1));
}

// Counts list-change callbacks that arrive with this object as their user pointer. It is atomic
// because the library calls back from its own thread while the test reads.
struct Receiver {
    std::atomic<int> notices{0};
};

void on_list_changed(void* user)
{
    ++static_cast<Receiver*>(user)->notices;
}

// ---- a TCP peer on loopback that counts the connections it sees end --------

class Peer
{
public:
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads
    // back. The wake pipe is the only way the destructor can pull run out of poll.
    Peer()
    {
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_fd_, 64);
        socklen_t len = sizeof a;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        pipe2(wake_, O_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    // One byte on the wake pipe makes run return at its next poll. The thread is joined before the
    // accepted sockets and the listener are closed, so run never polls a closed descriptor.
    ~Peer()
    {
        char c = 0;
        (void)!write(wake_[1], &c, 1);
        thread_.join();
        for (int fd : fds_)
            close(fd);
        close(listen_fd_);
        close(wake_[0]);
        close(wake_[1]);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
    int ended() const { return ended_; }

private:
    void run()
    {
        // Runs parallel to fds_ and becomes true once a connection reads end of file or an error.
        // Such entries go into the poll set as fd -1, which poll skips, so each end is counted
        // once.
        std::vector<bool> done;
        for (;;) {
            // The poll set is rebuilt each pass. Index 0 is the wake pipe, 1 is the listener, and
            // from 2 on come the accepted sockets in accept order, so fds[i] matches fds_[i - 2]
            // and done[i - 2].
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
            for (size_t i = 0; i < fds_.size(); ++i)
                fds.push_back({done[i] ? -1 : fds_[i], POLLIN, 0});
            // A 5 s timeout just repeats the loop. A poll error or a readable wake pipe ends the
            // thread.
            if (poll(fds.data(), fds.size(), 5000) < 0 || (fds[0].revents & POLLIN))
                return;
            if (fds[1].revents & POLLIN) {
                int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    fds_.push_back(fd);
                    done.push_back(false);
                    ++accepted_;
                }
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[256];
                // Bytes from the library are read and discarded. A read of 0 (the other side
                // closed) or an error marks the connection ended.
                if (read(fds[i].fd, buffer, sizeof buffer) <= 0) {
                    done[i - 2] = true;
                    ++ended_;
                }
            }
        }
    }

    int listen_fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    // Only the peer thread touches this until the destructor, which reads it after join.
    std::vector<int> fds_;
    // accepted_ and ended_ are atomic because the test thread reads them while run updates them.
    std::atomic<int> accepted_{0};
    std::atomic<int> ended_{0};
    std::thread thread_;
};

// ---- device connections and their callbacks ------------------------------

std::atomic<int> g_connected{0};
std::atomic<int> g_finished{0};
std::atomic<int> g_failed{0};

// Counts only connections reported as DEVICE_TYPE_UNIDENTIFIED, which is what open_to's
// unidentified opens are checked against. Returning 0 is all the test needs from the callback.
int on_connected(int, ProtocolContext*, int type, void*)
{
    if (type == DEVICE_TYPE_UNIDENTIFIED)
        ++g_connected;
    return 0;
}

int on_finished(int, ProtocolContext*, void*, int)
{
    ++g_finished;
    return 0;
}

int on_failed(int, ProtocolContext*, void*, int)
{
    ++g_failed;
    return 0;
}

// Opens a connection to the peer without identification.
int open_to(const Peer& peer, int* id)
{
    // If net_connection_string returns nonzero, open_to returns -1 without calling device_open.
    char connection[COMM_STRING_SIZE];
    if (net_connection_string(connection, "127.0.0.1", peer.port()) != 0)
        return -1;
    // Passes device_open's result straight through. The tests expect 0 with *id filled in while
    // the library runs, and -1 after a stop.
    return device_open(connection, id, on_connected, on_failed, on_finished, nullptr, nullptr,
                       nullptr);
}

class DeviceLib : public ::testing::Test
{
protected:
    // Each test starts from a new socket pair and zeroed counters, installed before the scripted
    // backend, so no notice or count carries over from the previous test.
    void SetUp() override
    {
        // Datagrams keep one notice per receive, as the kernel's uevent socket does.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, g_watch.pipe_fd), 0);
        g_watch.open_watches = 0;
        g_watch.opened = 0;
        usb_backend_set(&g_backend);
        g_connected = g_finished = g_failed = 0;
    }
    // The library is stopped while the scripted backend and sockets still exist, so its
    // watch_close call happens before the descriptors go away. The start hook is also cleared for
    // later tests.
    void TearDown() override
    {
        device_lib_shutdown();
        device_lib_set_start_hook(nullptr);
        usb_backend_set(nullptr);
        close(g_watch.pipe_fd[0]);
        close(g_watch.pipe_fd[1]);
    }
};

TEST_F(DeviceLib, SecondStartMovesTheOneWatchToTheNewestCallback)
{
    Receiver first, second;
    ASSERT_EQ(device_lib_init(nullptr, on_list_changed, &first), 0);
    ASSERT_TRUE(wait_for([] { return g_watch.open_watches == 1; }));
    inject_arrival();
    ASSERT_TRUE(wait_for([&] { return first.notices == 1; }));

    ASSERT_EQ(device_lib_init(nullptr, on_list_changed, &second), 0);
    // Waits on opened rather than open_watches, because the running count is 1 both before and
    // after the switch.
    ASSERT_TRUE(wait_for([] { return g_watch.opened == 2; }));
    EXPECT_EQ(g_watch.open_watches, 1) << "the earlier watch must be stopped";
    EXPECT_EQ(comm_is_ready(), 0);

    inject_arrival();
    inject_arrival();
    ASSERT_TRUE(wait_for([&] { return second.notices == 2; }));
    EXPECT_EQ(first.notices, 1);

    // No wait is needed: once device_lib_shutdown returns, watch_close has already run.
    device_lib_shutdown();
    EXPECT_EQ(g_watch.open_watches, 0);
    EXPECT_NE(comm_is_ready(), 0);
}

TEST_F(DeviceLib, SecondStartKeepsOpenConnections)
{
    Peer peer;
    Receiver first, second;
    ASSERT_EQ(device_lib_init(nullptr, on_list_changed, &first), 0);
    int id = 0;
    // This connection must survive the second init below. device_state still reports it as
    // connected afterwards.
    ASSERT_EQ(open_to(peer, &id), 0);
    ASSERT_TRUE(wait_for([] { return g_connected == 1; }));

    ASSERT_EQ(device_lib_init(nullptr, on_list_changed, &second), 0);
    EXPECT_EQ(device_state(id), COMM_STATE_CONNECTED);
    int next = 0;
    ASSERT_EQ(open_to(peer, &next), 0);
    EXPECT_GT(next, id) << "ids keep counting while the manager runs";
    ASSERT_TRUE(wait_for([] { return g_connected == 2; }));
}

TEST_F(DeviceLib, ShutdownClosesEveryConnectionAndRefusesOpensUntilNextStart)
{
    Peer peer;
    Receiver receiver;
    ASSERT_EQ(device_lib_init(nullptr, on_list_changed, &receiver), 0);
    const int kConnections = 5;
    std::vector<int> ids(kConnections);
    for (int& id : ids)
        ASSERT_EQ(open_to(peer, &id), 0);
    // Waits for both the callback and the peer's accept, so every socket exists before the stop.
    ASSERT_TRUE(wait_for([&] { return g_connected == kConnections && peer.accepted() == kConnections; }));

    EXPECT_EQ(device_lib_shutdown(), 0);
    // Every comm thread was joined inside the call: each connection has
    // reported its end, and the peer sees every socket closed.
    EXPECT_EQ(g_finished, kConnections);
    EXPECT_TRUE(wait_for([&] { return peer.ended() == kConnections; }));
    for (int id : ids)
        EXPECT_LE(device_state(id), 0);

    // After a stop, each open is refused with -1, and so is an open after a second stop.
    int id = 0;
    EXPECT_EQ(open_to(peer, &id), -1);
    EXPECT_EQ(device_lib_shutdown(), 0) << "a second stop is harmless";
    EXPECT_EQ(open_to(peer, &id), -1);

    ASSERT_EQ(device_lib_init(nullptr, on_list_changed, &receiver), 0);
    ASSERT_EQ(open_to(peer, &id), 0);
    // g_connected is not reset between the runs, so the sixth connection overall makes it
    // kConnections + 1 = 6, while its id starts again at 1.
    EXPECT_EQ(id, 1) << "a fresh start counts ids from 1";
    EXPECT_TRUE(wait_for([&] { return g_connected == kConnections + 1; }));
}

TEST_F(DeviceLib, StartFailsWhenTheConnectionManagerCannotStart)
{
    // With the start hook returning -1, device_lib_init returns -1 and no watch is ever opened.
    device_lib_set_start_hook([] { return -1; });
    Receiver receiver;
    EXPECT_EQ(device_lib_init(nullptr, on_list_changed, &receiver), -1);
    EXPECT_EQ(g_watch.opened, 0) << "no watch without a library";
}

// ---- raw arrival notices ---------------------------------------------------

struct RawCall {
    // Records the arguments of each on_raw call, in call order.
    void* data;
    int event;
    intptr_t a, b;
};
std::vector<RawCall> g_raw_calls;

// Returns 7 so the test can see that usb_arrival_forward passes the stored callback's result back
// to its caller.
int on_raw(void* data, int event, intptr_t a, intptr_t b)
{
    g_raw_calls.push_back({data, event, a, b});
    return 7;
}

TEST_F(DeviceLib, RawArrivalNoticesReachTheStoredCallbackUntilShutdown)
{
    g_raw_calls.clear();
    int marker = 0;
    // Before any init no callback is stored: forward returns 0 and on_raw is not called.
    EXPECT_EQ(usb_arrival_forward(&marker, 0x219, 1, 2), 0) << "nothing stored yet";

    ASSERT_EQ(device_lib_init(on_raw, nullptr, nullptr), 0);
    // Only the low 16 bits of the event arrive: 0x7ABC0219 & 0xFFFF = 0x0219. The arguments a =
    // 0x8000 and b = -3 pass through unchanged.
    EXPECT_EQ(usb_arrival_forward(&marker, 0x7ABC0219, 0x8000, -3), 7);
    ASSERT_EQ(g_raw_calls.size(), 1u);
    EXPECT_EQ(g_raw_calls[0].data, &marker);
    EXPECT_EQ(g_raw_calls[0].event, 0x0219) << "the event is cut to 16 bits";
    EXPECT_EQ(g_raw_calls[0].a, 0x8000);
    EXPECT_EQ(g_raw_calls[0].b, -3);

    device_lib_shutdown();
    // After the stop, forward returns 0 again and g_raw_calls stays at one entry.
    EXPECT_EQ(usb_arrival_forward(&marker, 0x219, 1, 2), 0) << "forgotten by the stop";
    EXPECT_EQ(g_raw_calls.size(), 1u);
}

// ---- the small entries -------------------------------------------------------

TEST_F(DeviceLib, SmallEntriesAnswerAsTheLibraryDoes)
{
    char buffer[16] = {0};
    // Init also succeeds with every callback null.
    ASSERT_EQ(device_lib_init(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(comm_is_ready(), 0);
    EXPECT_EQ(comm_version(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "0.8.3");

    int dummy = 0;
    // usb_list_other returns -1 whether its outputs are null or valid pointers.
    EXPECT_EQ(usb_list_other(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(usb_list_other(&dummy, &dummy, &dummy, &dummy, &dummy, &dummy), -1);

    // The two Bluetooth radio queries must give the same answer.
    EXPECT_EQ(bt_has_radio(), bt_radio_present());
}

} // namespace
