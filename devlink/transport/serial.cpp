// Serial transport: the frame byte stream over a terminal device (termios).
//
// One transport object per connection. The port is opened non-blocking and
// every wait is a poll() over the port and the object's wake-up descriptor, so
// close() from any thread ends the comm thread's wait, a pending read and a
// sender's write at once.
#include "devlink/transport/serial.h"

#include "devlink/log.h"
#include "devlink/os.h"
#include "devlink/platform/posix_util.h"
#include "devlink/transport/link_common.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Conditions recorded by wait_many.
constexpr int kCondReadable = 1;
constexpr int kCondDrained = 4;
constexpr int kCondTimeout = 16;
constexpr int kCondStopped = 32;

// The port's write time-out: a write the line does not take within it fails
// (flow control holding the line), matching the driver's total write constant.
constexpr int kWriteTotalTimeoutMs = SERIAL_WRITE_TIMEOUT_MS;

struct SerialTransport {
    int fd = -1;
    int wake_fd = -1;
    int id = 0;
    std::atomic<int> stop{0};
    char path[255] = {0};
    int baud = 115200;
    int data_bits = 8;
    int stop_bits = 1;
    int parity = 0;
    int flow = 0;
    int wanted = 0;
    int conditions = 0;
    int event_mask = 0;
};

struct BaudRow {
    int baud;
    speed_t code;
};

// termios carries line speeds as codes, not numbers.
const BaudRow kBaudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool baud_code(int baud, speed_t* code)
{
    for (const BaudRow& row : kBaudTable) {
        if (row.baud == baud) {
            *code = row.code;
            return true;
        }
    }
    return false;
}

int baud_number(speed_t code)
{
    for (const BaudRow& row : kBaudTable) {
        if (row.code == code)
            return row.baud;
    }
    return 0;
}

// Remaining time of a wait with a deadline (os_time_ms clock); -1 (no
// limit) when there is none.
int remaining_ms(int64_t deadline)
{
    if (deadline < 0)
        return -1;
    int64_t left = deadline - os_time_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

int queued_input(int fd)
{
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

// The port's settings in the terms the serial log has always used (the
// device control block's fields), so logs of old and new hosts compare.
void log_comm_state(const char* title, const termios& t, int dtr_on)
{
    int data_bits = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: data_bits = 5; break;
    case CS6: data_bits = 6; break;
    case CS7: data_bits = 7; break;
    default: data_bits = 8; break;
    }
    int parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
    const struct {
        const char* format;
        int value;
    } rows[] = {
        {"    DCBlength:%d\n", 0},
        {"    BaudRate:%d\n", baud_number(cfgetospeed(&t))},
        {"    fBinary:%d\n", (t.c_oflag & OPOST) ? 0 : 1},
        {"    fParity:%d\n", (t.c_iflag & INPCK) ? 1 : 0},
        {"    fOutxCtsFlow:%d\n", (t.c_cflag & CRTSCTS) ? 1 : 0},
        {"    fOutxDsrFlow:%d\n", 0},
        {"    fDtrControl:%d\n", dtr_on},
        {"    fDsrSensitivity:%d\n", 0},
        {"    fTXContinueOnXoff:%d\n", 1},
        {"    fOutX:%d\n", (t.c_iflag & IXON) ? 1 : 0},
        {"    fInX:%d\n", (t.c_iflag & IXOFF) ? 1 : 0},
        {"    fErrorChar:%d\n", 0},
        {"    fNull:%d\n", 0},
        {"    fRtsControl:%d\n", (t.c_cflag & CRTSCTS) ? 2 : 0},
        {"    fAbortOnError:%d\n", 1},
        {"    fDummy2:%d\n", 0},
        {"    wReserved:%d\n", 0},
        {"    XonLim:%d\n", 2048},
        {"    XoffLim:%d\n", 512},
        {"    ByteSize:%d\n", data_bits},
        {"    Parity:%d\n", parity},
        {"    StopBits:%d\n", (t.c_cflag & CSTOPB) ? 2 : 0},
        {"    XonChar:%d\n", t.c_cc[VSTART]},
        {"    XoffChar:%d\n", t.c_cc[VSTOP]},
        {"    ErrorChar:%d\n", 0},
        {"    EofChar:%d\n", 0},
        {"    EvtChar:%d\n", 0},
        {"    wReserved1:%d\n", 0},
    };
    log_print_raw("SERIAL", "%s", title);
    for (const auto& row : rows)
        log_print_raw("SERIAL", row.format, row.value);
}

// Reports a failed open and releases the port. Once this open made the port
// exclusive it clears that again; a port another opener holds keeps its flag.
int fail_open(SerialTransport* s, int fd, const char* format, bool made_exclusive = true)
{
    log_error(format, s->path);
    if (fd >= 0) {
        if (made_exclusive)
            ioctl(fd, TIOCNXCL);
        close(fd); // also drops the lock
    }
    return -1;
}

int serial_create(void** object)
{
    if (!object)
        return -1;
    SerialTransport* s = devlink::link_object_new<SerialTransport>();
    if (!s)
        return -1;
    *object = s;
    return 0;
}

int serial_destroy(void** object)
{
    if (!object || !*object)
        return 0;
    SerialTransport* s = static_cast<SerialTransport*>(*object);
    if (s->fd >= 0) {
        // The exclusive flag belongs to the terminal, not to this descriptor:
        // left set, it would keep refusing other users while anyone else
        // still holds the port open.
        ioctl(s->fd, TIOCNXCL);
        close(s->fd);
    }
    posix_wake_destroy(&s->wake_fd);
    delete s;
    *object = nullptr;
    return 0;
}

int serial_open(void* object)
{
    SerialTransport* s = static_cast<SerialTransport*>(object);
    if (!s || s->stop.load())
        return -1;
    // Non-blocking so that neither the open (a modem line without carrier)
    // nor any later read or write can hold the comm thread.
    int fd = ::open(s->path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail_open(s, -1, "Could not open device '%s'!\n");
    // Not shared: a second opener (another connection, another program using
    // the same lock convention) is refused. TIOCEXCL alone does not stop root.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail_open(s, fd, "Could not open device '%s'!\n", false);
    ioctl(fd, TIOCEXCL);

    log_print("SERIAL", "Serial port %s opened.", s->path);
    log_print_raw("SERIAL", "Params: baud rate=%d,data bits=%d,stop bits=%d,%s%s\n", s->baud,
                  s->data_bits, s->stop_bits,
                  s->parity == 1 ? "odd parity," : (s->parity == 2 ? "even parity," : "none parity,"),
                  s->flow ? "RTS/CTS flow control" : "no flow control");

    termios t;
    if (tcgetattr(fd, &t) != 0)
        return fail_open(s, fd, "Error getting comm state for device '%s'!\n");
    int lines = 0;
    int dtr_on = ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_DTR) ? 1 : 0;
    log_comm_state("Current comm state:\n", t, dtr_on);
    if (serial_line_settings(&t, s->baud, s->data_bits, s->stop_bits, s->parity, s->flow) != 0)
        return fail_open(s, fd, "Error setting comm state for device '%s'!\n");
    log_comm_state("New comm state:\n", t, 1);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return fail_open(s, fd, "Error setting comm state for device '%s'!\n");
    // DTR on; RTS left to the handshake with flow control, off without it.
    // Pseudo-terminals have no modem lines, so failures here are not errors.
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &dtr);
    if (!s->flow) {
        int rts = TIOCM_RTS;
        ioctl(fd, TIOCMBIC, &rts);
    }

    // The old driver's time-outs have no termios form; the values the
    // transport works with are logged in their place.
    log_print_raw("SERIAL", "New comm timeouts:\n");
    log_print_raw("SERIAL", "    ReadIntervalTimeout:%d\n", 10);
    log_print_raw("SERIAL", "    ReadTotalTimeoutMultiplier:%d\n", 0);
    log_print_raw("SERIAL", "    ReadTotalTimeoutConstant:%d\n", 0);
    log_print_raw("SERIAL", "    WriteTotalTimeoutMultiplier:%d\n", 0);
    log_print_raw("SERIAL", "    WriteTotalTimeoutConstant:%d\n", kWriteTotalTimeoutMs);

    if (tcflush(fd, TCIOFLUSH) != 0)
        return fail_open(s, fd, "Could not open device '%s'!\n");

    s->fd = fd;
    log_print("SERIAL", "Comm port connected.\n");
    return 0;
}

int serial_close(void* object)
{
    SerialTransport* s = static_cast<SerialTransport*>(object);
    if (!s)
        return 0;
    s->stop.store(1);
    posix_wake_signal(s->wake_fd);
    return 0;
}

int serial_read(void* object, char* buffer, int* size)
{
    SerialTransport* s = static_cast<SerialTransport*>(object);
    if (!s || s->fd < 0 || !size || *size <= 0 || !buffer)
        return -1;
    if (s->stop.load())
        return -1;
    int queued = queued_input(s->fd);
    if (queued < 0) {
        log_error("Error reading data from ftdi usb port!\n");
        return -1;
    }
    if (queued == 0) {
        *size = 0;
        return 0;
    }
    int want = queued < *size ? queued : *size;
    for (;;) {
        ssize_t got = ::read(s->fd, buffer, static_cast<size_t>(want));
        if (got > 0) {
            *size = static_cast<int>(got);
            return 0;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            *size = 0;
            return 0;
        }
        // 0 with bytes queued, or an error: the line is gone.
        log_error("Error reading data from ftdi usb port!\n");
        return -1;
    }
}

int serial_write(void* object, const char* data, int length, int* written, int timeout_ms)
{
    SerialTransport* s = static_cast<SerialTransport*>(object);
    if (written)
        *written = 0;
    if (!s || s->fd < 0 || !data || length <= 0)
        return -1;
    if (s->stop.load())
        return -1;
    int limit = kWriteTotalTimeoutMs;
    if (timeout_ms > 0 && timeout_ms < limit)
        limit = timeout_ms;
    int64_t deadline = os_time_ms() + limit;
    for (;;) {
        ssize_t put = ::write(s->fd, data, static_cast<size_t>(length));
        if (put > 0) {
            if (written)
                *written = static_cast<int>(put);
            return 0;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            log_error("Error writing data to ftdi usb port!\n");
            return -1;
        }
        // The line takes nothing now: wait for room, close, or the time-out.
        pollfd fds[2] = {{s->fd, POLLOUT, 0}, {s->wake_fd, POLLIN, 0}};
        int left = remaining_ms(deadline);
        if (left == 0) {
            // Cancel what the line still holds back so a stale frame never
            // goes out later, when the peer lets the line run again.
            tcflush(s->fd, TCOFLUSH);
            return -1;
        }
        int r = posix_poll_until(fds, 2, deadline);
        if (r < 0) {
            log_error("Error writing data to ftdi usb port!\n");
            return -1;
        }
        if (s->stop.load() || (fds[1].revents & POLLIN))
            return -1;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            log_error("Error writing data to ftdi usb port!\n");
            return -1;
        }
    }
}

int serial_wait_many(void** objects, int count, int timeout_ms)
{
    if (!objects || count < 1 || count > 255)
        return -1;
    pollfd fds[2 * 255];
    int64_t deadline = timeout_ms > 0 ? os_time_ms() + timeout_ms : -1;
    for (;;) {
        for (int i = 0; i < count; ++i) {
            SerialTransport* s = static_cast<SerialTransport*>(objects[i]);
            if (!s || s->fd < 0)
                return -1;
            s->event_mask = 0;
            s->conditions = 0;
            // Received data (1) and output drained (4) are the events a port reports.
            short events = (s->wanted & kCondReadable) ? POLLIN : 0;
            fds[2 * i] = {s->fd, events, 0};
            fds[2 * i + 1] = {s->wake_fd, POLLIN, 0};
        }
        int r = posix_poll_until(fds, 2 * count, deadline);
        if (r < 0) {
            log_error("Error reading status from ftdi usb port!\n");
            return -1;
        }
        bool any = false;
        for (int i = 0; i < count; ++i) {
            SerialTransport* s = static_cast<SerialTransport*>(objects[i]);
            short port = fds[2 * i].revents;
            if (s->stop.load() || (fds[2 * i + 1].revents & POLLIN)) {
                s->conditions = kCondStopped;
                any = true;
                continue;
            }
            if (port & (POLLERR | POLLHUP | POLLNVAL)) {
                // The device went away (adapter unplugged, other end closed).
                s->conditions = kCondStopped;
                any = true;
                continue;
            }
            int queued = queued_input(s->fd);
            bool data_event = (port & POLLIN) != 0;
            bool drained = false;
            if (s->wanted & kCondDrained) {
                int pending = 0;
                drained = ioctl(s->fd, TIOCOUTQ, &pending) == 0 && pending == 0;
            }
            s->event_mask = (data_event ? kCondReadable : 0) | (drained ? kCondDrained : 0);
            if (data_event && queued > 0)
                s->conditions = drained ? (kCondReadable | kCondDrained) : kCondReadable;
            else if (drained)
                s->conditions = kCondDrained;
            else if (!data_event && r == 0)
                s->conditions = kCondTimeout;
            if (s->conditions)
                any = true;
        }
        if (any)
            return 0;
        if (deadline >= 0 && remaining_ms(deadline) == 0) {
            for (int i = 0; i < count; ++i)
                static_cast<SerialTransport*>(objects[i])->conditions = kCondTimeout;
            return 0;
        }
    }
}

} // namespace

extern "C" {

int serial_line_settings(struct termios* t, int baud, int data_bits, int stop_bits, int parity,
                         int flow)
{
    if (!t)
        return -1;
    speed_t speed;
    if (!baud_code(baud, &speed))
        return -1;
    tcflag_t size;
    switch (data_bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return -1;
    }
    // Raw binary: no line editing, no translation, no echo, no signals.
    t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | IGNPAR);
    t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    t->c_cflag |= size | CREAD | CLOCAL;
    switch (parity) {
    case 0:
        t->c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
        t->c_iflag &= ~static_cast<tcflag_t>(INPCK);
        break;
    case 1:
        t->c_cflag |= PARENB | PARODD;
        t->c_iflag |= INPCK;
        break;
    case 2:
        t->c_cflag |= PARENB;
        t->c_cflag &= ~static_cast<tcflag_t>(PARODD);
        t->c_iflag |= INPCK;
        break;
    default: break; // other codes keep the port's parity
    }
    if (stop_bits == 0 || stop_bits == 1)
        t->c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else if (stop_bits == 2)
        t->c_cflag |= CSTOPB;
    if (flow)
        t->c_cflag |= CRTSCTS;
    else
        t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t->c_cc[VSTART] = 0x11;
    t->c_cc[VSTOP] = 0x13;
    // Reads never block in the kernel; waiting is done with poll().
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
    cfsetispeed(t, speed);
    cfsetospeed(t, speed);
    return 0;
}

const TransportOps* serial_transport_ops(void)
{
    static const TransportOps ops = {
        serial_create,
        serial_destroy,
        serial_open,
        serial_close,
        serial_read,
        serial_write,
        devlink::link_poll<SerialTransport>,
        devlink::link_set_mode<SerialTransport>,
        serial_wait_many,
    };
    return &ops;
}

int serial_transport_configure(void* object, int id, const char* port_path, int baud,
                               int data_bits, int stop_bits, int parity, int flow)
{
    SerialTransport* s = static_cast<SerialTransport*>(object);
    if (!s || !port_path)
        return -1;
    // A longer path would be cut into another device's name.
    if (std::strlen(port_path) > SERIAL_PATH_MAX)
        return -1;
    s->id = id;
    std::snprintf(s->path, sizeof s->path, "%s", port_path);
    s->baud = baud;
    s->data_bits = data_bits;
    s->stop_bits = stop_bits;
    s->parity = parity;
    s->flow = flow;
    return 0;
}

} // extern "C"
