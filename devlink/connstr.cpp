// Connection strings: parser, opening by string, builders, display name.
//
// Every text here may come from outside (device names, user input, stored
// settings), so every builder formats into a bounded buffer and reports -1
// instead of writing past 128 bytes or handing on a cut string.
#include "devlink/connstr.h"

#include "devlink/comm.h"
#include "devlink/log.h"
#include "devlink/settings.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Upper bound on the fields split indexes; the longest layouts (USRT and BLTH) need seven.
constexpr int kMaxFields = 16;

// Result of parsing, deciding what comm_open logs.
enum ParseResult {
    PARSE_OK = 0,
    PARSE_SILENT = -1,        // no message
    PARSE_UNKNOWN = -2,       // "Comm unknown device" then "Comm connect failed"
    PARSE_CONNECT_FAILED = -3 // "Comm connect failed" only
};

// Holds its own copy of the text so the field pointers stay valid while the Fields lives; field[i]
// for i < count points into text, and entries beyond count are unset.
struct Fields {
    char text[COMM_STRING_SIZE];
    const char* field[kMaxFields];
    int count = 0;
};

// Splits a copy of the first 127 characters at "/"; runs of "/" are one
// separator and empty fields are skipped.
void split(const char* s, Fields& f)
{
    // The copy is cut at 127 characters, so the parser never sees anything later in a longer
    // string.
    snprintf(f.text, sizeof f.text, "%s", s);
    f.count = 0;
    char* p = f.text;
    // Example: "USRT//COM3/9600" zeroes both slashes after the tag and yields three fields,
    // "USRT", "COM3" and "9600"; a leading or trailing "/" adds no empty field.
    while (*p && f.count < kMaxFields) {
        while (*p == '/')
            *p++ = 0;
        if (!*p)
            break;
        f.field[f.count++] = p;
        while (*p && *p != '/')
            ++p;
    }
    // Terminate the last field when the loop stopped at the field limit.
    while (*p && *p != '/')
        ++p;
    if (*p)
        *p = 0;
}

// Leading decimal digits; none reads as 0.
int lenient_number(const char* s)
{
    // long long holds v*10+9 even when v was just clamped to INT_MAX, so the step cannot overflow
    // before the clamp. Example: "12ab" gives 12, "" gives 0, and "99999999999" gives INT_MAX.
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > INT_MAX)
            v = INT_MAX;
    }
    return static_cast<int>(v);
}

// Reads leading hex digits the same way, with no "0x" prefix handling: "0c44" gives 3140, while
// "0x0c44" stops at the "x" and gives 0, which the USBU parse then refuses.
int lenient_hex(const char* s)
{
    long long v = 0;
    for (;; ++s) {
        int d;
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            d = *s - 'A' + 10;
        else
            break;
        v = v * 16 + d;
        if (v > INT_MAX)
            v = INT_MAX;
    }
    return static_cast<int>(v);
}

// True when s has at most max characters; strnlen reads at most max + 1 bytes, so a long text is
// not scanned past that. Example with max 64: 64 characters pass, 65 fail.
bool fits(const char* s, size_t max)
{
    return strnlen(s, max + 1) <= max;
}

// A field taken from outside text that sits between two others: empty, or
// holding "/", it would merge with or split into its neighbours (the parser
// reads runs of "/" as one separator) and every later field would shift.
bool separate_field(const char* s)
{
    return s[0] && !strchr(s, '/');
}

// Reads five line numbers (baud, data bits, stop bits, parity, flow) from
// fields [first, first + 5).
bool line_numbers(const Fields& f, int first, CommStringInfo* info)
{
    // Fails without touching info when too few fields follow. Example: "USRT/COM3/9600/8/1/0/0"
    // has seven fields, first is 2, and 2 + 5 = 7 is enough.
    if (f.count < first + 5)
        return false;
    info->baud = lenient_number(f.field[first]);
    info->data_bits = lenient_number(f.field[first + 1]);
    info->stop_bits = lenient_number(f.field[first + 2]);
    info->parity = lenient_number(f.field[first + 3]);
    info->flow = lenient_number(f.field[first + 4]);
    return true;
}

// Puts the serial device path into info->name, taken from either a parenthesised port name or a
// COM number, then reads the five line numbers. Every failure is PARSE_UNKNOWN, so comm_open logs
// both messages.
ParseResult parse_serial(const char* whole, const Fields& f, CommStringInfo* info)
{
    if (f.count < 2)
        return PARSE_UNKNOWN;
    if (f.field[1][0] == '(') {
        // The name runs from the first "(" to the next ")", so it may hold
        // "/" (a device path); the numbers follow it.
        char copy[COMM_STRING_SIZE];
        // The split has already broken a name holding "/" into several fields, so the name is
        // sought again in a fresh copy of the whole string. Example:
        // "USRT/(/dev/ttyUSB0)/9600/8/1/0/0" yields "/dev/ttyUSB0" (length 12), and the numbers
        // are read from "/9600/8/1/0/0".
        snprintf(copy, sizeof copy, "%s", whole);
        char* open = strchr(copy, '(');
        char* close = open ? strchr(open + 1, ')') : nullptr;
        if (!close)
            return PARSE_UNKNOWN;
        size_t len = static_cast<size_t>(close - open - 1);
        // Refuses "()" and names longer than 63 characters, which keeps the memcpy and its
        // terminator inside name.
        if (len > COMM_PORT_NAME_MAX || len == 0)
            return PARSE_UNKNOWN;
        memcpy(info->name, open + 1, len);
        info->name[len] = 0;
        Fields rest;
        split(close + 1, rest);
        if (!line_numbers(rest, 0, info))
            return PARSE_UNKNOWN;
        return PARSE_OK;
    }
    if (strncmp(f.field[1], "COM", 3) == 0) {
        // A number past the 16-bit range is refused, not wrapped (COM65537 would open COM1).
        const int number = lenient_number(f.field[1] + 3);
        if (number > 0xFFFF)
            return PARSE_UNKNOWN;
        // The lookup writes name directly. "COM" with no digits passes 0 here, and a nonzero
        // return from the lookup is refused.
        if (settings_serial_device_path(static_cast<unsigned>(number), info->name, sizeof info->name) != 0)
            return PARSE_UNKNOWN;
        if (!line_numbers(f, 2, info))
            return PARSE_UNKNOWN;
        return PARSE_OK;
    }
    return PARSE_UNKNOWN;
}

// info is reset to zero with kind COMM_KIND_INVALID before anything else. All fields are gathered
// in the local out, which is copied over info only on PARSE_OK, so every failure leaves info
// cleared and invalid.
ParseResult parse(const char* s, CommStringInfo* info)
{
    memset(info, 0, sizeof *info);
    info->kind = COMM_KIND_INVALID;
    if (!s)
        return PARSE_SILENT;
    Fields f;
    split(s, f);
    if (f.count == 0)
        return PARSE_SILENT;

    CommStringInfo out{};
    ParseResult rc;
    // Only the first four characters of s are compared with each tag.
    if (strncmp(s, COMM_TAG_USB, 4) == 0) {
        out.kind = COMM_KIND_USB;
        if (f.count < 4 || !fits(f.field[1], COMM_NAME_MAX))
            return PARSE_UNKNOWN;
        snprintf(out.name, sizeof out.name, "%s", f.field[1]);
        out.vendor_id = lenient_hex(f.field[2]);
        out.product_id = lenient_hex(f.field[3]);
        // A vendor or product id of 0 is refused, and a missing or non-hex field reads as 0.
        rc = out.vendor_id != 0 && out.product_id != 0 ? PARSE_OK : PARSE_UNKNOWN;
    } else if (strncmp(s, COMM_TAG_FTDI, 4) == 0) {
        out.kind = COMM_KIND_FTDI;
        if (f.count < 2 || !fits(f.field[1], COMM_NAME_MAX))
            return PARSE_UNKNOWN;
        snprintf(out.name, sizeof out.name, "%s", f.field[1]);
        rc = PARSE_OK;
    } else if (strncmp(s, COMM_TAG_FTDI_LINE, 4) == 0) {
        out.kind = COMM_KIND_FTDI_LINE;
        if (f.count < 2 || !fits(f.field[1], COMM_NAME_MAX))
            return PARSE_UNKNOWN;
        snprintf(out.name, sizeof out.name, "%s", f.field[1]);
        // Missing line numbers fail silently, so comm_open logs nothing for them.
        rc = line_numbers(f, 2, &out) ? PARSE_OK : PARSE_SILENT;
    } else if (strncmp(s, COMM_TAG_SERIAL, 4) == 0) {
        out.kind = COMM_KIND_SERIAL;
        rc = parse_serial(s, f, &out);
    } else if (strncmp(s, COMM_TAG_BT, 4) == 0) {
        out.kind = COMM_KIND_BT;
        // Field 1 is the address (at most 20 characters) and field 3 the PIN, which must fit the
        // 32-byte pin with its terminator. Fields 5 and 6 (class and name) are not read.
        if (f.count < 5 || !fits(f.field[1], COMM_BT_ADDRESS_MAX) ||
            !fits(f.field[3], sizeof out.pin - 1))
            return PARSE_UNKNOWN;
        snprintf(out.name, sizeof out.name, "%s", f.field[1]);
        out.port = lenient_number(f.field[2]);
        snprintf(out.pin, sizeof out.pin, "%s", f.field[3]);
        out.timeout_ms = lenient_number(f.field[4]);
        rc = PARSE_OK;
    } else if (strncmp(s, COMM_TAG_NET, 4) == 0) {
        out.kind = COMM_KIND_NET;
        // A host that is too long or absent logs only "Comm connect failed". A host that fits but
        // lacks the port and time-out fields fails silently.
        if (f.count < 2 || !fits(f.field[1], COMM_HOST_MAX))
            return PARSE_CONNECT_FAILED;
        snprintf(out.name, sizeof out.name, "%s", f.field[1]);
        if (f.count < 4)
            return PARSE_SILENT;
        out.port = lenient_number(f.field[2]);
        out.timeout_ms = lenient_number(f.field[3]);
        // A port no TCP connection can have is refused, not wrapped into another port.
        rc = out.port >= 1 && out.port <= 0xFFFF ? PARSE_OK : PARSE_UNKNOWN;
    } else {
        return PARSE_UNKNOWN;
    }
    if (rc == PARSE_OK)
        *info = out;
    return rc;
}

// Formats into a 128-byte buffer only when the whole text fits.
int bounded_format(char* buffer, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Formats into a local buffer first, so buffer is written only on success and keeps its old
// content when -1 is returned. The caller's buffer must hold 128 bytes.
int bounded_format(char* buffer, const char* format, ...)
{
    char tmp[COMM_STRING_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(tmp, sizeof tmp, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so an n of 128 or more means the
    // text was cut. Example: a 130-character result gives n = 130 and -1.
    if (n < 0 || n >= COMM_STRING_SIZE)
        return -1;
    memcpy(buffer, tmp, static_cast<size_t>(n) + 1);
    return 0;
}

} // namespace

extern "C" {

int comm_parse(const char* connection_string, CommStringInfo* info)
{
    if (!info)
        return -1;
    return parse(connection_string, info) == PARSE_OK ? 0 : -1;
}

int comm_open(int* id, const char* connection_string, CommEventCallback callback,
              int rx_buffer_size, int wait_timeout_ms, void* context)
{
    // id is zeroed first, so a caller sees 0 after any failure, including a parse error.
    if (id)
        *id = 0;
    CommStringInfo info;
    ParseResult rc = parse(connection_string, &info);
    if (rc == PARSE_UNKNOWN) {
        char masked[COMM_STRING_SIZE];
        // The string is logged only after settings_mask_pin has rewritten it into this local copy.
        settings_mask_pin(connection_string, masked, sizeof masked);
        log_print(LOG_CHANNEL_COMM, "Comm unknown device: %s\n", masked);
    }
    if (rc == PARSE_UNKNOWN || rc == PARSE_CONNECT_FAILED)
        log_print(LOG_CHANNEL_COMM, "Comm connect failed\n");
    if (rc != PARSE_OK)
        return -1;

    // Each kind hands its parsed fields to its own opener, and that opener's return value is
    // passed back unchanged. Every PARSE_OK path sets a kind, so the default case is reached only
    // for a kind outside this list.
    switch (info.kind) {
    case COMM_KIND_USB:
        return comm_open_usb(id, info.vendor_id, info.product_id, info.name, callback,
                             rx_buffer_size, wait_timeout_ms, context);
    case COMM_KIND_FTDI:
        return comm_open_ftdi(id, info.name, callback, rx_buffer_size, wait_timeout_ms, context);
    case COMM_KIND_FTDI_LINE:
        return comm_open_ftdi_line(id, info.name, info.baud, info.data_bits, info.stop_bits,
                                   info.parity, info.flow, callback, rx_buffer_size,
                                   wait_timeout_ms, context);
    case COMM_KIND_SERIAL:
        return comm_open_serial(id, info.name, info.baud, info.data_bits, info.stop_bits,
                                info.parity, info.flow, callback, rx_buffer_size, wait_timeout_ms,
                                context);
    case COMM_KIND_BT:
        return comm_open_bt(id, info.name, info.port, info.pin, info.timeout_ms, callback,
                            rx_buffer_size, wait_timeout_ms, context);
    case COMM_KIND_NET:
        return comm_open_net(id, info.name, info.port, info.timeout_ms, callback, rx_buffer_size,
                             wait_timeout_ms, context);
    default:
        return -1;
    }
}

int comm_format_usb(char* buffer, const char* tag, const char* name, int vendor_id, int product_id)
{
    if (!buffer || !tag || !name)
        return -1;
    if (strcmp(tag, COMM_TAG_USB) != 0 && strcmp(tag, COMM_TAG_FTDI) != 0)
        return -1;
    // %.4x zero-pads to at least four hex digits and prints more when needed: 0xC44 gives "0c44",
    // and 0x12345 gives "12345". lenient_hex reads either form back.
    return bounded_format(buffer, "%s/%s/%.4x/%.4x", tag, name, static_cast<unsigned>(vendor_id),
                          static_cast<unsigned>(product_id));
}

int comm_format_usbs(char* buffer, const char* name, int baud, int data_bits, int stop_bits,
                     int parity, int flow)
{
    if (!buffer || !name)
        return -1;
    return bounded_format(buffer, "%s/%s/%d/%d/%d/%d/%d", COMM_TAG_FTDI_LINE, name, baud, data_bits,
                          stop_bits, parity, flow);
}

int comm_format_serial(char* buffer, int port_number, int baud, int data_bits, int stop_bits,
                       int parity, int flow)
{
    if (!buffer)
        return -1;
    // Only the low 16 bits of the port number are kept, so 65537 becomes COM1 and -1 becomes
    // COM65535; the parser accepts either.
    return bounded_format(buffer, "%s/COM%d/%d/%d/%d/%d/%d", COMM_TAG_SERIAL,
                          static_cast<int>(static_cast<unsigned>(port_number) & 0xFFFFu), baud,
                          data_bits, stop_bits, parity, flow);
}

int comm_format_serial_named(char* buffer, const char* port_name, int baud, int data_bits,
                             int stop_bits, int parity, int flow)
{
    if (!buffer || !port_name || !fits(port_name, COMM_NAME_MAX))
        return -1;
    return bounded_format(buffer, "%s/(%s)/%d/%d/%d/%d/%d", COMM_TAG_SERIAL, port_name, baud,
                          data_bits, stop_bits, parity, flow);
}

int comm_format_net(char* buffer, const char* host, int port, int timeout_ms)
{
    if (!buffer || !host || !fits(host, COMM_HOST_MAX))
        return -1;
    // The same low-16-bit mask applies to the port: 0x10050 becomes 80. A port of 0 is still
    // written, and parse then refuses that string.
    return bounded_format(buffer, "%s/%s/%d/%d", COMM_TAG_NET, host,
                          static_cast<int>(static_cast<unsigned>(port) & 0xFFFFu), timeout_ms);
}

int comm_format_bt(char* buffer, const char* address, const char* name, int device_class, int port,
                   const char* pin, int timeout_ms)
{
    if (!buffer || !address || !name || !pin)
        return -1;
    // The name is the last field and may hold "/" (the parser stops before
    // it and the rewrite below keeps it whole); address and PIN may not.
    if (!separate_field(address) || !separate_field(pin))
        return -1;
    // Only the first four PIN characters are written, so "123456" gives "1234". An empty name
    // becomes COMM_UNKNOWN_NAME, which comm_display_name skips in favour of the address.
    return bounded_format(buffer, "%s/%s/%d/%.4s/%d/%d/%s", COMM_TAG_BT, address, port, pin,
                          timeout_ms, device_class, name[0] ? name : COMM_UNKNOWN_NAME);
}

int comm_format_bt_auth(char* connection_string, int port, const char* pin, int timeout_ms)
{
    if (!connection_string || !pin || !separate_field(pin))
        return -1;
    // Offsets in the split copy equal offsets in connection_string, because the copy keeps every
    // byte in place and only turns separators into terminators. This is how the start of the full
    // name, including any "/", is found in the original text.
    Fields f;
    split(connection_string, f);
    // tag / address / port / PIN / time-out / class / name
    if (f.count < 7)
        return -1;
    // The name is the rest of the string (it may hold "/").
    const char* name = connection_string + (f.field[6] - f.text);
    // A separate buffer is needed for two reasons: name points into connection_string, which must
    // not be overwritten while it is read, and a failure must leave the string unchanged.
    char out[COMM_STRING_SIZE];
    if (bounded_format(out, "%s/%s/%d/%.4s/%d/%s/%s", f.field[0], f.field[1], port, pin, timeout_ms,
                       f.field[5], name) != 0)
        return -1;
    memcpy(connection_string, out, strlen(out) + 1);
    return 0;
}

// Clears all 128 bytes of output first, so every copy below, capped at 127 characters, stays
// terminated.
char* comm_display_name(const char* connection_string, char* output)
{
    if (!output)
        return nullptr;
    memset(output, 0, COMM_STRING_SIZE);
    if (!connection_string)
        return nullptr;
    const size_t max = COMM_STRING_SIZE - 1;
    // For BLTH the text after the last "/" is the name. A name equal to COMM_UNKNOWN_NAME skips
    // this branch, so the address after the tag is shown; an empty last field returns an empty
    // name.
    if (strncmp(connection_string, COMM_TAG_BT, 4) == 0) {
        const char* last = strrchr(connection_string, '/');
        if (last && strcmp(last + 1, COMM_UNKNOWN_NAME) != 0) {
            size_t n = strnlen(last + 1, max);
            memcpy(output, last + 1, n);
            return output;
        }
    }
    const char* first = strchr(connection_string, '/');
    if (!first)
        return nullptr;
    const char* start = first + 1;
    const char* end;
    // A parenthesised serial name runs to the first ")", so a path holding "/" stays whole:
    // "USRT/(/dev/ttyUSB0)/9600/8/1/0/0" gives "/dev/ttyUSB0", and "USRT/COM3/9600/8/1/0/0" gives
    // "COM3".
    if (*start == '(') {
        ++start;
        end = strchr(start, ')');
    } else {
        end = strchr(start, '/');
    }
    // With no closing ")" or "/", the rest of the string is taken, and its length is capped at
    // 127.
    size_t n = end ? static_cast<size_t>(end - start) : strlen(start);
    if (n > max)
        n = max;
    memcpy(output, start, n);
    return output;
}

int comm_version(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return -1;
    // snprintf cuts the text to size - 1 characters and terminates it; the function still returns
    // 0 when the text is cut.
    snprintf(buffer, static_cast<size_t>(size), "%s", COMM_VERSION_TEXT);
    return 0;
}

// Returns -1 without formatting if the stored PIN cannot be read. Otherwise it uses the default
// class, port and time-out, and comm_format_bt still checks the address and PIN.
int bt_connection_string(char* buffer, const char* address, const char* name)
{
    char pin[SETTINGS_PIN_MAX + 1];
    if (settings_get_bt_pin(pin, sizeof pin) != 0)
        return -1;
    return comm_format_bt(buffer, address, name, COMM_DEFAULT_BT_CLASS, COMM_DEFAULT_BT_PORT, pin,
                          COMM_DEFAULT_BT_TIMEOUT_MS);
}

int net_connection_string(char* buffer, const char* host, int port)
{
    return comm_format_net(buffer, host, port, COMM_DEFAULT_NET_TIMEOUT_MS);
}

int serial_connection_string(char* buffer, int port_number, int baud)
{
    // Fixed line settings: 8 data bits, 1 stop bit, parity 0 and flow 0.
    return comm_format_serial(buffer, port_number, baud, 8, 1, 0, 0);
}

int serial_connection_string_default(char* buffer, int port_number)
{
    return serial_connection_string(buffer, port_number, COMM_DEFAULT_BAUD);
}

int serial_connection_string_named(char* buffer, const char* port_name, int baud)
{
    return comm_format_serial_named(buffer, port_name, baud, 8, 1, 0, 0);
}

int serial_connection_string_named_default(char* buffer, const char* port_name)
{
    return serial_connection_string_named(buffer, port_name, COMM_DEFAULT_BAUD);
}

// tag is checked here because the strcmp calls below need it to be non-null; buffer and name are
// checked by comm_format_usb. Each tag gets its own default product id.
int usb_connection_string(char* buffer, const char* tag, const char* name)
{
    if (!tag)
        return -1;
    if (strcmp(tag, COMM_TAG_FTDI) == 0)
        return comm_format_usb(buffer, tag, name, COMM_DEFAULT_VENDOR_ID, COMM_DEFAULT_FTDI_PRODUCT_ID);
    if (strcmp(tag, COMM_TAG_USB) == 0)
        return comm_format_usb(buffer, tag, name, COMM_DEFAULT_VENDOR_ID, COMM_DEFAULT_USB_PRODUCT_ID);
    return -1;
}

} // extern "C"
