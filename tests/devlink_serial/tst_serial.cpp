// Serial transport over pseudo-terminal pairs: the connection opens the
// slave's path like a serial port; the test (or the fake instrument) plays
// the device on the master side and reads the line settings back from the
// slave with tcgetattr.
#include "devlink/comm.h"
#include "devlink/device.h"
#include "devlink/families/m17.h"
#include "devlink/identify.h"
#include "devlink/log.h"
#include "devlink/settings.h"
#include "devlink/transport/serial.h"

#include "fake_instrument/fake_instrument.h"
#include "support/device_e2e.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t)
{
    // Whole milliseconds since t, truncated.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Polls the condition every 2 ms. It checks once more after the deadline, so a condition that came
// true during the last sleep still counts.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = 10000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// A pseudo-terminal pair; the slave end stays open in the test so its
// settings can be read back and the master never sees a hang-up early.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;

    // When openpty fails, both descriptors stay -1 and path stays empty, which the tests catch
    // with their descriptor asserts. The master is made non-blocking so read_master never blocks
    // in read.
    Pty()
    {
        char name[128] = {0};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty()
    {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    // Reads in 50 ms poll slices until want bytes have arrived or the time is up. It can return
    // fewer bytes than asked, and it can also return more.
    std::string read_master(size_t want, int timeout_ms = 5000)
    {
        std::string out;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out.size() < want && Clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[4096];
                ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got > 0)
                    out.append(buffer, static_cast<size_t>(got));
            }
        }
        return out;
    }
};

// Records every event of one connection.
struct Events {
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<Clock::time_point> times;
    std::string data;

    // Runs on the connection's thread, so every field is changed under mutex. Only the part of the
    // event that COMM_EVENT_CODE extracts is stored. times[i] is the arrival time of codes[i].
    // Data bytes are appended only for COMM_EVENT_DATA.
    static int callback(int, int event, const char* data, int length, void* context)
    {
        Events* self = static_cast<Events*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(COMM_EVENT_CODE(event));
        self->times.push_back(Clock::now());
        if (COMM_EVENT_CODE(event) == COMM_EVENT_DATA)
            self->data.append(data, static_cast<size_t>(length));
        return 0;
    }
    int count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (int c : codes)
            n += c == code;
        return n;
    }
    std::string received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }
};

// Error reports, taken through the log hook.
std::mutex g_error_mutex;
std::vector<std::string> g_errors;
std::vector<std::string> g_serial_log;
// Sorts hooked log lines by channel: error lines go to g_errors, serial-channel lines to
// g_serial_log, and any other channel or a null channel is dropped.
int capture_errors(const char* channel, int, const char* text)
{
    std::lock_guard<std::mutex> lock(g_error_mutex);
    if (channel && std::strcmp(channel, LOG_CHANNEL_ERROR) == 0)
        g_errors.push_back(text);
    else if (channel && std::strcmp(channel, LOG_CHANNEL_SERIAL) == 0)
        g_serial_log.push_back(text);
    return 1;
}

// For example, path "/dev/pts/3" with "115200/8/1/0/0" gives "USRT/(/dev/pts/3)/115200/8/1/0/0".
std::string usrt(const std::string& path, const char* settings)
{
    return "USRT/(" + path + ")/" + settings;
}

class Serial : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(comm_init(), 0);
        log_reset();
        log_set_error_file(0, 1, 0, "");
        log_set_hook(capture_errors);
        // The capture lists are cleared under the lock after the hook is installed.
        std::lock_guard<std::mutex> lock(g_error_mutex);
        g_errors.clear();
        g_serial_log.clear();
    }
    void TearDown() override
    {
        comm_shutdown();
        log_reset();
        // Settings are reloaded after every test, since some tests change them, such as the serial
        // pattern.
        settings_reload();
    }
    std::vector<std::string> errors()
    {
        std::lock_guard<std::mutex> lock(g_error_mutex);
        return g_errors;
    }
    // Opens and waits for the first event; the id, or 0 when it did not connect.
    int connect(const std::string& connection, Events& events, int wait_ms = 200)
    {
        int id = 0;
        if (comm_open(&id, connection.c_str(), Events::callback, 8192, wait_ms, &events) != 0)
            return 0;
        if (!wait_for([&] { return events.count(COMM_EVENT_CONNECTED) + events.count(COMM_EVENT_CONNECT_FAILED) > 0; }))
            return 0;
        return events.count(COMM_EVENT_CONNECTED) == 1 ? id : 0;
    }
};

// ---- line settings ----------------------------------------------------------

struct LineCase {
    const char* name;
    const char* settings; // baud/data/stop/parity/flow
    // Bits set before opening, so a row can show which settings keep the port's current value and
    // which overwrite it.
    tcflag_t preset_cflag;  // set on the slave before opening (kept-setting rows)
    speed_t speed;
    tcflag_t size;
    bool two_stop;
    bool parity;
    bool odd;
    bool rtscts;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineSettings : public Serial, public ::testing::WithParamInterface<LineCase> {};

// Starts from a cooked, 8-bit attribute set and checks only the mapping, with no port involved.
// INPCK must be set exactly when parity ends up enabled.
TEST_P(LineSettings, MappedOntoTheAttributes)
{
    const LineCase& c = GetParam();
    int baud, data_bits, stop_bits, parity, flow;
    ASSERT_EQ(std::sscanf(c.settings, "%d/%d/%d/%d/%d", &baud, &data_bits, &stop_bits, &parity, &flow), 5);
    termios t{};
    t.c_cflag = CS8 | c.preset_cflag;
    // INPCK is preset along with a preset PARENB, so rows that keep parity start out consistent.
    t.c_iflag = ICRNL | IXON | (c.preset_cflag & PARENB ? INPCK : 0);
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_oflag = OPOST;
    ASSERT_EQ(serial_line_settings(&t, baud, data_bits, stop_bits, parity, flow), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity) << "parity is checked on input exactly when used";
    if (c.parity) {
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    }
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
}

TEST_P(LineSettings, AppliedToThePort)
{
    const LineCase& c = GetParam();
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    // The preset bits go onto the slave before the connection opens it, so the open starts from
    // them.
    before.c_cflag |= c.preset_cflag;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);

    Events events;
    int id = connect(usrt(pty.path, c.settings), events);
    ASSERT_NE(id, 0) << (errors().empty() ? "" : errors().back());
    termios t;
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    // A pseudo-terminal keeps speed, stop bits and flow control; it forces
    // 8 data bits without parity, so those two are checked on the mapping.
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
    int parity = 0;
    // Parity is read from the fourth field. Only codes 1 and 2 are checked, because a
    // pseudo-terminal drops parity from c_cflag but keeps INPCK.
    std::sscanf(c.settings, "%*d/%*d/%*d/%d", &parity);
    if (parity == 1 || parity == 2) {
        EXPECT_NE(t.c_iflag & INPCK, 0u) << "parity is checked on input";
    }
    // Raw binary line: no editing, echo, signals, translation or software flow.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    // The start and stop characters are still set to 0x11 and 0x13 even though IXON and IXOFF are
    // cleared.
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    // VMIN 0 lets a read return with whatever is queued, even nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(comm_close(id), 0);
}

// Traced rows: stop codes 0 and 1 clear a preset CSTOPB, while code 3 keeps it. Parity 5 keeps a
// preset odd parity. Even parity clears a preset PARODD. Flow 0 clears a preset CRTSCTS.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSettings,
    ::testing::Values(
        LineCase{"default_115200_8N1", "115200/8/1/0/0", 0, B115200, CS8, false, false, false, false},
        LineCase{"two_stop_bits", "115200/8/2/0/0", 0, B115200, CS8, true, false, false, false},
        LineCase{"stop_bits_0_is_one", "115200/8/0/0/0", CSTOPB, B115200, CS8, false, false, false, false},
        LineCase{"stop_bits_1_is_one", "115200/8/1/0/0", CSTOPB, B115200, CS8, false, false, false, false},
        LineCase{"other_stop_bits_keep_the_port", "115200/8/3/0/0", CSTOPB, B115200, CS8, true, false, false, false},
        LineCase{"odd_parity", "9600/7/1/1/0", 0, B9600, CS7, false, true, true, false},
        LineCase{"even_parity", "19200/8/1/2/0", PARODD, B19200, CS8, false, true, false, false},
        LineCase{"other_parity_keeps_the_port", "57600/8/1/5/0", PARENB | PARODD, B57600, CS8, false, true, true, false},
        LineCase{"rts_cts_flow", "230400/8/1/0/1", 0, B230400, CS8, false, false, false, true},
        LineCase{"no_flow_clears_rts_cts", "921600/6/1/0/0", CRTSCTS, B921600, CS6, false, false, false, false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(Serial, SettingsTheLineCannotTakeFailTheOpen)
{
    // An unsupported baud rate and data bits of 9 or 4 must each fail the open, and the last error
    // must name the port.
    for (const char* settings : {"123456/8/1/0/0", "115200/9/1/0/0", "115200/4/1/0/0"}) {
        Pty pty;
        Events events;
        EXPECT_EQ(connect(usrt(pty.path, settings), events), 0) << settings;
        EXPECT_EQ(events.count(COMM_EVENT_CONNECT_FAILED), 1) << settings;
        auto e = errors();
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back(), "Error setting comm state for device '" + pty.path + "'!\n");
    }
}

TEST_F(Serial, OpenLogsTheSettingsItApplies)
{
    ASSERT_EQ(log_add_channel(LOG_CHANNEL_SERIAL, 0, 1, 0, ""), 0);
    Pty pty;
    Events events;
    // This row covers 9600 baud, 7 bits, 2 stop bits, odd parity and RTS/CTS flow. The state dump
    // shows this as Parity:1, StopBits:2 and fOutxCtsFlow:1.
    int id = connect(usrt(pty.path, "9600/7/2/1/1"), events);
    ASSERT_NE(id, 0);
    comm_close(id);
    std::vector<std::string> log;
    {
        std::lock_guard<std::mutex> lock(g_error_mutex);
        log = g_serial_log;
    }
    ASSERT_GE(log.size(), 3u);
    // The first line has no trailing newline, but the others do.
    EXPECT_EQ(log.front(), "Serial port " + pty.path + " opened.");
    EXPECT_EQ(log[1], "Params: baud rate=9600,data bits=7,stop bits=2,odd parity,RTS/CTS flow control\n");
    EXPECT_EQ(log.back(), "Comm port connected.\n");
    // The new state as written to the port (a pseudo-terminal itself keeps
    // only 8 data bits without parity, so this is where those are seen).
    auto at = std::find(log.begin(), log.end(), "New comm state:\n");
    ASSERT_NE(at, log.end());
    std::vector<std::string> state(at + 1, log.end());
    for (const char* line : {"    BaudRate:9600\n", "    ByteSize:7\n", "    Parity:1\n", "    StopBits:2\n",
                             "    fParity:1\n", "    fOutxCtsFlow:1\n", "    fDtrControl:1\n", "    XonChar:17\n"})
        EXPECT_NE(std::find(state.begin(), state.end(), line), state.end()) << line;
}

// ---- opening ----------------------------------------------------------------

struct MissingCase {
    const char* name;
    const char* connection;
    const char* path; // as reported
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingPort : public Serial, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPort, FailsWithMessageAndEvent)
{
    const MissingCase& c = GetParam();
    // In the pattern, {n} takes the COM number, so "COM3" opens /nonexistent/ttyT3.
    ASSERT_EQ(settings_set_serial_pattern("/nonexistent/ttyT{n}"), 0);
    Events events;
    int id = 0;
    ASSERT_EQ(comm_open(&id, c.connection, Events::callback, 8192, 200, &events), 0);
    ASSERT_TRUE(wait_for([&] { return events.count(COMM_EVENT_CONNECT_FAILED) == 1; }));
    // The failure is the connection's last event.
    ASSERT_TRUE(wait_for([&] { return comm_state(id) == 0; }));
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        // The failure must be the only event: no COMM_EVENT_CONNECTED before it and no
        // COMM_EVENT_FINISHED after it.
        EXPECT_EQ(events.codes, std::vector<int>{COMM_EVENT_CONNECT_FAILED});
    }
    auto e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], std::string("Could not open device '") + c.path + "'!\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingPort,
    ::testing::Values(MissingCase{"named", "USRT/(/nonexistent/ttyX9)/115200/8/1/0/0", "/nonexistent/ttyX9"},
                      MissingCase{"com_number", "USRT/COM3/115200/8/1/0/0", "/nonexistent/ttyT3"},
                      MissingCase{"not_a_terminal", "USRT/(/dev/null)/115200/8/1/0/0", "/dev/null"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(Serial, PortIsNotShared)
{
    Pty pty;
    Events first, second;
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), first);
    ASSERT_NE(id, 0);
    // While the first connection holds the port, a second open of the same path fails with a
    // failure event.
    EXPECT_EQ(connect(usrt(pty.path, "115200/8/1/0/0"), second), 0);
    EXPECT_EQ(second.count(COMM_EVENT_CONNECT_FAILED), 1);
    // Closing the first releases the port.
    EXPECT_EQ(comm_close(id), 0);
    Events third;
    int again = connect(usrt(pty.path, "115200/8/1/0/0"), third);
    EXPECT_NE(again, 0);
    comm_close(again);
}

// ---- running connection -----------------------------------------------------

TEST_F(Serial, BytesFlowBothWays)
{
    Pty pty;
    Events events;
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), events);
    ASSERT_NE(id, 0);
    // Binary bytes pass untouched: CR, LF, XON/XOFF, NUL, 0xFF.
    const std::string device_bytes("\r\n\x11\x13\x00\xff KTVL", 11);
    ASSERT_EQ(::write(pty.master, device_bytes.data(), device_bytes.size()), (ssize_t)device_bytes.size());
    ASSERT_TRUE(wait_for([&] { return events.received().size() >= device_bytes.size(); }));
    EXPECT_EQ(events.received(), device_bytes);

    const std::string host_bytes("\n\r\x03\x00\xfe frame", 12);
    int sent = 0;
    EXPECT_EQ(comm_send(id, host_bytes.data(), (int)host_bytes.size(), &sent, 1000), 0);
    EXPECT_EQ(sent, (int)host_bytes.size());
    EXPECT_EQ(pty.read_master(host_bytes.size()), host_bytes);
    comm_close(id);
}

TEST_F(Serial, IdlePortTimesOutEveryWaitPeriod)
{
    Pty pty;
    Events events;
    const int wait_ms = 100;
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), events, wait_ms);
    ASSERT_NE(id, 0);
    // With a 100 ms wait and no traffic, at least four COMM_EVENT_TIMEOUT events must arrive.
    ASSERT_TRUE(wait_for([&] { return events.count(COMM_EVENT_TIMEOUT) >= 4; }));
    comm_close(id);
    std::lock_guard<std::mutex> lock(events.mutex);
    EXPECT_EQ(events.codes[0], COMM_EVENT_CONNECTED);
    // Every wait ran its whole period: no early, empty wake-ups.
    std::vector<Clock::time_point> timeouts;
    for (size_t i = 0; i < events.codes.size(); ++i) {
        EXPECT_NE(events.codes[i], COMM_EVENT_DATA);
        if (events.codes[i] == COMM_EVENT_TIMEOUT)
            timeouts.push_back(events.times[i]);
    }
    for (size_t i = 1; i < timeouts.size(); ++i) {
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(timeouts[i] - timeouts[i - 1]).count();
        // 5 ms of slack allows for timer granularity. A gap shorter than that means a wait ended
        // early.
        EXPECT_GE(gap, wait_ms - 5);
    }
}

TEST_F(Serial, CloseEndsAnEndlessWaitAtOnce)
{
    Pty pty;
    Events events;
    // Wait time-out 0: the comm thread waits for data without limit.
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), events, 0);
    ASSERT_NE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let it block in its wait
    auto start = Clock::now();
    EXPECT_EQ(comm_close(id), 0);
    // Closing must return in under 2.5 s, with exactly one COMM_EVENT_FINISHED and the connection
    // gone.
    EXPECT_LT(ms_since(start), 2500) << "close waited for the join limit instead of waking the wait";
    EXPECT_EQ(events.count(COMM_EVENT_FINISHED), 1);
    EXPECT_EQ(comm_state(id), 0);
}

TEST_F(Serial, DeviceHangUpEndsTheConnection)
{
    Pty pty;
    Events events;
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), events, 0);
    ASSERT_NE(id, 0);
    // Closing the master hangs up the slave side, which must end the connection on its own. The
    // master is set to -1 so the Pty destructor does not close it a second time.
    close(pty.master);
    pty.master = -1;
    EXPECT_TRUE(wait_for([&] { return events.count(COMM_EVENT_FINISHED) == 1; }));
    comm_close(id);
}

TEST_F(Serial, WriteThatCannotCompleteTimesOut)
{
    Pty pty;
    Events events;
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), events);
    ASSERT_NE(id, 0);
    // The device never reads: the line's buffers fill and the write stalls.
    std::vector<char> big(4 * 1024 * 1024, 'x');
    int sent = 0;
    auto start = Clock::now();
    // With a 200 ms limit, the send must return an error after part of the data: sent must be
    // above 0 and below the total.
    int result = comm_send(id, big.data(), (int)big.size(), &sent, 200);
    EXPECT_LT(result, 0);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, (int)big.size());
    EXPECT_LT(ms_since(start), 20000);
    comm_close(id);
}

TEST_F(Serial, CloseEndsAStalledWriteAtOnce)
{
    Pty pty;
    Events events;
    int id = connect(usrt(pty.path, "115200/8/1/0/0"), events);
    ASSERT_NE(id, 0);
    std::vector<char> big(4 * 1024 * 1024, 'x');
    std::atomic<int> result{1};
    std::atomic<long long> returned_after{-1};
    std::thread sender([&] {
        // No write limit from the caller: only the line's own 2.5 s or close end it.
        result = comm_send(id, big.data(), (int)big.size(), nullptr, 0);
    });
    // Wait until the line is full and the sender is stuck in its write.
    int queued = 0, last = -1;
    // Samples the master's queued byte count every 100 ms until two readings are equal. Since last
    // starts at -1, the loop always runs at least once.
    while (queued != last) {
        last = queued;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ioctl(pty.master, FIONREAD, &queued);
    }
    auto start = Clock::now();
    // Closing while the sender is stuck must make comm_send return an error within 2 s.
    comm_close(id);
    sender.join();
    returned_after = ms_since(start);
    EXPECT_LT(result.load(), 0);
    EXPECT_LT(returned_after.load(), 2000);
}

// ---- a device behind the port -------------------------------------------------

TEST_F(Serial, FakeInstrumentIsIdentifiedAndAnswersCommands)
{
    Pty pty;
    ASSERT_GE(pty.master, 0);
    fake::FakeInstrument instrument;
    script_m52(instrument);
    instrument.serve_fd(pty.master, true);
    // The instrument now owns the master; setting it to -1 keeps the Pty destructor from closing
    // it.
    pty.master = -1; // the instrument owns it now

    expect_identified_and_commanded(usrt(pty.path, "115200/8/1/0/0"), instrument);
}

// ---- the operations themselves ----------------------------------------------

TEST(SerialOps, RefusesBadArguments)
{
    const TransportOps* ops = serial_transport_ops();
    ASSERT_NE(ops, nullptr);
    void* object = nullptr;
    ASSERT_EQ(ops->create(&object), 0);
    ASSERT_NE(object, nullptr);
    // Configure refuses a path one character longer than SERIAL_PATH_MAX and refuses a null path.
    // It accepts a valid path without opening anything.
    EXPECT_EQ(serial_transport_configure(object, 1, std::string(SERIAL_PATH_MAX + 1, 'p').c_str(), 115200, 8, 1, 0, 0), -1);
    EXPECT_EQ(serial_transport_configure(object, 1, nullptr, 115200, 8, 1, 0, 0), -1);
    EXPECT_EQ(serial_transport_configure(object, 1, "/dev/ttyS0", 115200, 8, 1, 0, 0), 0);
    char buffer[4];
    int size = 4, written = 0, aux = 7;
    // Not open yet: no port.
    EXPECT_EQ(ops->read(object, buffer, &size), -1);
    EXPECT_EQ(ops->write(object, "x", 1, &written, 100), -1);
    EXPECT_EQ(ops->wait_many(&object, 1, 10), -1);
    // Waiting is also refused for a count of 0 or 256.
    EXPECT_EQ(ops->wait_many(&object, 0, 10), -1);
    EXPECT_EQ(ops->wait_many(&object, 256, 10), -1);
    // Polling an unopened port returns 0 and sets aux to 0.
    EXPECT_EQ(ops->poll(object, 0xFF, &aux), 0);
    EXPECT_EQ(aux, 0);
    // Close on a port that never opened returns 0. Destroy sets the pointer to null, and a second
    // destroy on that null pointer also returns 0.
    EXPECT_EQ(ops->close(object), 0);
    EXPECT_EQ(ops->destroy(&object), 0);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ops->destroy(&object), 0);
}

TEST(SerialOps, ReadAndWaitOnAnOpenPort)
{
    Pty pty;
    const TransportOps* ops = serial_transport_ops();
    void* object = nullptr;
    ASSERT_EQ(ops->create(&object), 0);
    ASSERT_EQ(serial_transport_configure(object, 1, pty.path.c_str(), 115200, 8, 1, 0, 0), 0);
    ASSERT_EQ(ops->open(object), 0);
    char buffer[16];
    int size = sizeof buffer;
    // A read with nothing queued returns at once with size 0. A size of 0 or a null size is
    // refused.
    EXPECT_EQ(ops->read(object, buffer, &size), 0);
    EXPECT_EQ(size, 0) << "nothing queued: nothing read, no wait";
    size = 0;
    EXPECT_EQ(ops->read(object, buffer, &size), -1);
    EXPECT_EQ(ops->read(object, buffer, nullptr), -1);

    int aux = 0;
    // After set_mode with COMM_MODE_READ, a 30 ms wait with no data reports COMM_COND_TIMEOUT.
    // After 6 bytes are written, the wait reports COMM_COND_READABLE.
    ops->set_mode(object, COMM_MODE_READ);
    EXPECT_EQ(ops->wait_many(&object, 1, 30), 0);
    EXPECT_EQ(ops->poll(object, 0xFF, &aux), COMM_COND_TIMEOUT);

    ASSERT_EQ(::write(pty.master, "abcdef", 6), 6);
    EXPECT_EQ(ops->wait_many(&object, 1, 5000), 0);
    EXPECT_EQ(ops->poll(object, 0xFF, &aux), COMM_COND_READABLE);
    // A small buffer takes what fits; the rest stays queued.
    size = 4;
    EXPECT_EQ(ops->read(object, buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, size), "abcd");
    size = sizeof buffer;
    EXPECT_EQ(ops->read(object, buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, size), "ef");

    // Close: the next wait reports the stop, reads and writes fail.
    EXPECT_EQ(ops->close(object), 0);
    // A wait after close returns at once, even with a time-out of 0, and poll then reports
    // COMM_COND_ERROR.
    EXPECT_EQ(ops->wait_many(&object, 1, 0), 0);
    EXPECT_EQ(ops->poll(object, 0xFF, &aux), COMM_COND_ERROR);
    int written = 0;
    EXPECT_EQ(ops->write(object, "x", 1, &written, 100), -1);
    size = sizeof buffer;
    EXPECT_EQ(ops->read(object, buffer, &size), -1);
    EXPECT_EQ(ops->destroy(&object), 0);
}

} // namespace
