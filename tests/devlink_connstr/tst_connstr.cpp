// Connection strings: every tag parsed with its fields, malformed strings
// refused with the documented messages (PIN masked), builders bounded to
// their 128-byte buffer, display names.
#include "devlink/comm.h"
#include "devlink/connstr.h"
#include "devlink/log.h"
#include "devlink/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One comm_parse case: a and b hold vendor and product for USB, or port and timeout for BT and
// NET; line holds baud, data bits, stop bits, parity and flow in that order.
struct ParseCase {
    const char* name;
    std::string text;
    CommStringKind kind;  // COMM_KIND_INVALID: refused
    const char* field = "";  // name / path / address / host
    int a = 0, b = 0;        // vendor+product, or port+timeout
    int line[5] = {0, 0, 0, 0, 0};
    const char* pin = "";
};

class Parse : public ::testing::TestWithParam<ParseCase> {
protected:
    // Restores the default serial pattern before each case, so "COM3" maps to the expected
    // "/dev/ttyS2" even if another test changed the pattern.
    void SetUp() override { settings_set_serial_pattern(SETTINGS_DEFAULT_SERIAL_PATTERN); }
};

TEST_P(Parse, GivesTheFieldsOrRefuses)
{
    const ParseCase& c = GetParam();
    CommStringInfo info;
    int rc = comm_parse(c.text.c_str(), &info);
    // A refusal must give -1 and also set info.kind to invalid, even though info starts
    // uninitialized.
    if (c.kind == COMM_KIND_INVALID) {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(info.kind, COMM_KIND_INVALID);
        return;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(info.kind, c.kind);
    // Every accepted kind reports its first field through info.name: the name, path, address or
    // host.
    EXPECT_STREQ(info.name, c.field);
    // Kinds not listed, such as plain FTDI, are checked only by kind and name.
    switch (c.kind) {
    case COMM_KIND_USB:
        EXPECT_EQ(info.vendor_id, c.a);
        EXPECT_EQ(info.product_id, c.b);
        break;
    case COMM_KIND_BT:
        EXPECT_EQ(info.port, c.a);
        EXPECT_EQ(info.timeout_ms, c.b);
        EXPECT_STREQ(info.pin, c.pin);
        break;
    case COMM_KIND_NET:
        EXPECT_EQ(info.port, c.a);
        EXPECT_EQ(info.timeout_ms, c.b);
        break;
    case COMM_KIND_FTDI_LINE:
    case COMM_KIND_SERIAL: {
        // Same order as ParseCase::line, so the index in a failure message shows which field
        // differs.
        const int got[5] = {info.baud, info.data_bits, info.stop_bits, info.parity, info.flow};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], c.line[i]) << "line field " << i;
        break;
    }
    default:
        break;
    }
}

// Limit-sized fields: a 64-character USB name is accepted and 65 is refused, and a 46-character
// host is accepted while 47 is refused.
const std::string k64(64, 'n');
const std::string k65(65, 'n');
const std::string k46 = "1" + std::string(45, '0');

// The cases show the rules: COM n maps to ttyS n-1 (COM65535 gives ttyS65534); serial names need
// parentheses and 64 characters are refused; NET numbers take leading digits ("44x" gives 44,
// "1000ms" gives 1000, "-5" gives 0), and an overlong timeout stops at 2147483647, but ports
// outside 1 to 65535 are refused rather than wrapped; a doubled separator is skipped, and 5000
// leading separators are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(
        ParseCase{"usb", "USBU/dev/1781/0c45", COMM_KIND_USB, "dev", 0x1781, 0x0C45},
        ParseCase{"usb_zero_vendor", "USBU/dev/0/0c45", COMM_KIND_INVALID},
        ParseCase{"usb_missing_product", "USBU/dev/1781", COMM_KIND_INVALID},
        ParseCase{"usb_name_64", "USBU/" + k64 + "/1781/0c45", COMM_KIND_USB, k64.c_str(), 0x1781, 0x0C45},
        ParseCase{"usb_name_65", "USBU/" + k65 + "/1781/0c45", COMM_KIND_INVALID},
        ParseCase{"ftdi_extra_fields_ignored", "USBF/FT123/1781/0c44", COMM_KIND_FTDI, "FT123"},
        ParseCase{"ftdi_longer_tag_field", "USBFX/FT123", COMM_KIND_FTDI, "FT123"},
        ParseCase{"ftdi_missing_serial", "USBF", COMM_KIND_INVALID},
        ParseCase{"ftdi_line", "USBS/FT1/9600/7/2/2/1", COMM_KIND_FTDI_LINE, "FT1", 0, 0, {9600, 7, 2, 2, 1}},
        ParseCase{"ftdi_line_short", "USBS/FT1/9600/8/1/0", COMM_KIND_INVALID},
        ParseCase{"serial_com", "USRT/COM3/115200/8/1/0/0", COMM_KIND_SERIAL, "/dev/ttyS2", 0, 0, {115200, 8, 1, 0, 0}},
        ParseCase{"serial_named", "USRT/(My Port)/9600/8/1/0/0", COMM_KIND_SERIAL, "My Port", 0, 0, {9600, 8, 1, 0, 0}},
        ParseCase{"serial_named_path", "USRT/(/dev/ttyUSB0)/9600/8/2/1/1", COMM_KIND_SERIAL, "/dev/ttyUSB0", 0, 0, {9600, 8, 2, 1, 1}},
        ParseCase{"serial_one_number_short", "USRT/COM3/115200/8/1/0", COMM_KIND_INVALID},
        ParseCase{"serial_com0", "USRT/COM0/115200/8/1/0/0", COMM_KIND_INVALID},
        ParseCase{"serial_bare_name", "USRT/ttyS0/115200/8/1/0/0", COMM_KIND_INVALID},
        ParseCase{"serial_unclosed_name", "USRT/(ttyS0/115200/8/1/0/0", COMM_KIND_INVALID},
        ParseCase{"serial_name_64", "USRT/(" + k64 + ")/1/8/1/0/0", COMM_KIND_INVALID},
        ParseCase{"bt", "BLTH/00:11:22:33:44:55/1/1234/60000/16769104/Dev", COMM_KIND_BT, "00:11:22:33:44:55", 1, 60000, {}, "1234"},
        ParseCase{"bt_no_class_or_name", "BLTH/00:11:22:33:44:55/2/0000/500", COMM_KIND_BT, "00:11:22:33:44:55", 2, 500, {}, "0000"},
        ParseCase{"bt_missing_timeout", "BLTH/00:11:22:33:44:55/1/1234", COMM_KIND_INVALID},
        ParseCase{"bt_address_21", "BLTH/" + std::string(21, 'a') + "/1/1234/1", COMM_KIND_INVALID},
        ParseCase{"net", "NETW/192.168.1.10/4444/1000", COMM_KIND_NET, "192.168.1.10", 4444, 1000},
        ParseCase{"net_doubled_separator", "NETW//192.168.1.10/4444/1000", COMM_KIND_NET, "192.168.1.10", 4444, 1000},
        ParseCase{"net_lenient_numbers", "NETW/10.0.0.1/44x/1000ms", COMM_KIND_NET, "10.0.0.1", 44, 1000},
        ParseCase{"net_no_digits_in_timeout", "NETW/10.0.0.1/4444/-5", COMM_KIND_NET, "10.0.0.1", 4444, 0},
        // Port numbers a TCP port or a serial device cannot be: refused, never wrapped.
        ParseCase{"net_port_no_digits", "NETW/10.0.0.1/port/1000", COMM_KIND_INVALID},
        ParseCase{"net_port_zero", "NETW/127.0.0.1/0/1000", COMM_KIND_INVALID},
        ParseCase{"net_port_above_range", "NETW/127.0.0.1/99999/1000", COMM_KIND_INVALID},
        ParseCase{"net_port_65536", "NETW/127.0.0.1/65536/1000", COMM_KIND_INVALID},
        ParseCase{"net_port_huge", "NETW/127.0.0.1/" + std::string(30, '9') + "/1000", COMM_KIND_INVALID},
        ParseCase{"net_port_highest", "NETW/127.0.0.1/65535/1000", COMM_KIND_NET, "127.0.0.1", 65535, 1000},
        ParseCase{"net_port_lowest", "NETW/127.0.0.1/1/1000", COMM_KIND_NET, "127.0.0.1", 1, 1000},
        ParseCase{"serial_com_65537", "USRT/COM65537/115200/8/1/0/0", COMM_KIND_INVALID},
        ParseCase{"serial_com_huge", "USRT/COM" + std::string(30, '9') + "/115200/8/1/0/0", COMM_KIND_INVALID},
        ParseCase{"serial_com_highest", "USRT/COM65535/115200/8/1/0/0", COMM_KIND_SERIAL, "/dev/ttyS65534", 0, 0, {115200, 8, 1, 0, 0}},
        ParseCase{"net_missing_timeout", "NETW/192.168.1.10/4444", COMM_KIND_INVALID},
        ParseCase{"net_host_46", "NETW/" + k46 + "/1/2", COMM_KIND_NET, k46.c_str(), 1, 2},
        ParseCase{"net_host_47", "NETW/" + k46 + "0/1/2", COMM_KIND_INVALID},
        ParseCase{"net_huge_number", "NETW/1.2.3.4/1/" + std::string(120, '9'), COMM_KIND_NET, "1.2.3.4", 1, 2147483647},
        ParseCase{"unknown_tag", "XXXX/a/b", COMM_KIND_INVALID},
        ParseCase{"empty", "", COMM_KIND_INVALID},
        ParseCase{"only_separators", "////", COMM_KIND_INVALID},
        ParseCase{"overlong_garbage", std::string(5000, '/') + "NETW/1.2.3.4/1/2", COMM_KIND_INVALID}),
    [](const auto& info) { return std::string(info.param.name); });

// Either argument null is refused on its own.
TEST(ParseArguments, NullIsRefused)
{
    CommStringInfo info;
    EXPECT_EQ(comm_parse(nullptr, &info), -1);
    EXPECT_EQ(comm_parse("NETW/1.2.3.4/1/2", nullptr), -1);
}

// What comm_open says about a string it cannot open.
std::vector<std::string> g_lines;
// Log hook that records each line as "channel:text" for comparison with MessageCase::lines.
int capture(const char* channel, int, const char* text)
{
    g_lines.push_back(std::string(channel) + ":" + text);
    return 1;
}

// lines is the exact sequence expected on the COMM channel; an empty list means comm_open fails
// silently.
struct MessageCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class OpenMessages : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override
    {
        // The COMM channel and the hook must both be in place before comm_open runs, or its
        // messages would not reach g_lines.
        log_reset();
        ASSERT_EQ(log_add_channel("COMM", 0, 1, 0, ""), 0);
        log_set_hook(capture);
        g_lines.clear();
        comm_init();
    }
    void TearDown() override
    {
        // Communication is shut down before the log is reset, while the channel it may log to
        // still exists.
        comm_shutdown();
        log_reset();
    }
};

TEST_P(OpenMessages, RefusesWithTheDocumentedMessages)
{
    const MessageCase& c = GetParam();
    // Preset to a nonzero value so the test shows that a failed open writes 0 into the id.
    int id = 5;
    // The unknown-device line repeats the string, but the BT PIN is replaced by four asterisks; a
    // too-long host logs only the failure line, and strings missing a number log nothing.
    EXPECT_EQ(comm_open(&id, c.text.c_str(), nullptr, 8192, 200, nullptr), -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(g_lines, c.lines);
}

const std::string kFailed = "COMM:Comm connect failed\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenMessages,
    ::testing::Values(
        MessageCase{"unknown_tag", "XXXX/a", {"COMM:Comm unknown device: XXXX/a\n", kFailed}},
        MessageCase{"bt_pin_masked", "BLTH/00:11:22:33:44:55/1/5678",
                    {"COMM:Comm unknown device: BLTH/00:11:22:33:44:55/1/****\n", kFailed}},
        MessageCase{"serial_short", "USRT/COM3/115200/8/1/0",
                    {"COMM:Comm unknown device: USRT/COM3/115200/8/1/0\n", kFailed}},
        MessageCase{"net_host_too_long", "NETW/" + std::string(47, '1') + "/1/1", {kFailed}},
        MessageCase{"net_missing_number", "NETW/192.168.1.10/4444", {}},
        MessageCase{"net_port_out_of_range", "NETW/127.0.0.1/99999/1000",
                    {"COMM:Comm unknown device: NETW/127.0.0.1/99999/1000\n", kFailed}},
        MessageCase{"serial_port_out_of_range", "USRT/COM65537/115200/8/1/0/0",
                    {"COMM:Comm unknown device: USRT/COM65537/115200/8/1/0/0\n", kFailed}},
        MessageCase{"ftdi_line_missing_number", "USBS/FT1/9600", {}},
        MessageCase{"no_field", "///", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 128-byte buffer with a guard zone behind it: builders must never touch the guard.
struct Guarded {
    // Exactly the builder buffer size, so any write past it lands in guard.
    char buf[COMM_STRING_SIZE];
    char guard[32];
    Guarded()
    {
        // The 'Q' fill lets a refused build be caught writing even a single byte, including a
        // terminating zero.
        memset(buf, 'Q', sizeof buf);
        memset(guard, 0x5A, sizeof guard);
    }
    bool guard_intact() const
    {
        for (char c : guard)
            if (c != 0x5A)
                return false;
        return true;
    }
};

// build wraps one builder call on the buffer; expected is the exact string, or nullptr for a
// refusal.
struct BuildCase {
    const char* name;
    std::function<int(char*)> build;
    const char* expected; // nullptr: -1
};

class Build : public ::testing::TestWithParam<BuildCase> {
protected:
    // Reloads settings so that the PIN and defaults come from a reload rather than from changes
    // made by another test.
    void SetUp() override { settings_reload(); }
};

TEST_P(Build, WritesTheStringOrRefuses)
{
    const BuildCase& c = GetParam();
    Guarded g;
    int rc = c.build(g.buf);
    if (c.expected) {
        EXPECT_EQ(rc, 0);
        EXPECT_STREQ(g.buf, c.expected);
    } else {
        EXPECT_EQ(rc, -1);
        // A refusal must leave all 128 bytes as they were, not even writing an empty string.
        EXPECT_EQ(std::string(g.buf, sizeof g.buf), std::string(sizeof g.buf, 'Q'))
            << "a refused build wrote into the buffer";
    }
    EXPECT_TRUE(g.guard_intact()) << "wrote past the 128-byte buffer";
}

// Long enough that a string built around them exceeds 128 bytes.
const std::string k120(120, 'x');
const std::string k200(200, 'y');

// comm_format_bt takes address, name, class, port, PIN and timeout, but writes address, port, PIN,
// timeout, class and name. The PIN is cut to four characters ("123456" gives "1234"). Out-of-range
// ports keep their low 16 bits: 70000 - 65536 = 4464, and 65537 gives COM1. USBS is refused by the
// USB builders. comm_version with size 3 keeps two characters and the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, Build,
    ::testing::Values(
        BuildCase{"bt_default", [](char* b) { return bt_connection_string(b, "00:11:22:33:44:55", ""); },
                  "BLTH/00:11:22:33:44:55/1/0000/60000/16769104/Unknown"},
        BuildCase{"bt_named", [](char* b) { return bt_connection_string(b, "00:11:22:33:44:55", "Dev 7"); },
                  "BLTH/00:11:22:33:44:55/1/0000/60000/16769104/Dev 7"},
        BuildCase{"bt_long_name", [](char* b) { return bt_connection_string(b, "00:11:22:33:44:55", k120.c_str()); }, nullptr},
        BuildCase{"bt_null_name", [](char* b) { return bt_connection_string(b, "00:11", nullptr); }, nullptr},
        BuildCase{"bt_pin_cut_to_four", [](char* b) { return comm_format_bt(b, "aa", "n", 5, 2, "123456", 7); },
                  "BLTH/aa/2/1234/7/5/n"},
        // An empty PIN or address, or one holding "/", would shift every later field:
        // "BLTH/00:11:22:33:44:55/1//60000/..." reads back as PIN 60000.
        BuildCase{"bt_empty_pin", [](char* b) { return comm_format_bt(b, "00:11:22:33:44:55", "Dev", 0xFFE050, 1, "", 60000); }, nullptr},
        BuildCase{"bt_pin_with_slash", [](char* b) { return comm_format_bt(b, "aa", "n", 5, 2, "1/34", 7); }, nullptr},
        BuildCase{"bt_pin_slash_past_four", [](char* b) { return comm_format_bt(b, "aa", "n", 5, 2, "1234/", 7); }, nullptr},
        BuildCase{"bt_empty_address", [](char* b) { return comm_format_bt(b, "", "n", 5, 2, "1234", 7); }, nullptr},
        BuildCase{"bt_address_with_slash", [](char* b) { return comm_format_bt(b, "aa/bb", "n", 5, 2, "1234", 7); }, nullptr},
        // The name is the last field: a "/" in it moves nothing.
        BuildCase{"bt_name_with_slash", [](char* b) { return comm_format_bt(b, "aa", "A/B", 5, 2, "1234", 7); },
                  "BLTH/aa/2/1234/7/5/A/B"},
        BuildCase{"net", [](char* b) { return net_connection_string(b, "127.0.0.1", 4444); }, "NETW/127.0.0.1/4444/1000"},
        BuildCase{"net_port_16_bit", [](char* b) { return comm_format_net(b, "127.0.0.1", 70000, 5); }, "NETW/127.0.0.1/4464/5"},
        BuildCase{"net_host_47", [](char* b) { return net_connection_string(b, std::string(47, '1').c_str(), 1); }, nullptr},
        BuildCase{"serial", [](char* b) { return serial_connection_string(b, 3, 9600); }, "USRT/COM3/9600/8/1/0/0"},
        BuildCase{"serial_default", [](char* b) { return serial_connection_string_default(b, 12); }, "USRT/COM12/115200/8/1/0/0"},
        BuildCase{"serial_port_16_bit", [](char* b) { return comm_format_serial(b, 65537, 1, 2, 3, 4, 5); }, "USRT/COM1/1/2/3/4/5"},
        BuildCase{"serial_named", [](char* b) { return serial_connection_string_named(b, "My Port", 9600); }, "USRT/(My Port)/9600/8/1/0/0"},
        BuildCase{"serial_named_default", [](char* b) { return serial_connection_string_named_default(b, "/dev/ttyUSB0"); },
                  "USRT/(/dev/ttyUSB0)/115200/8/1/0/0"},
        BuildCase{"serial_named_65", [](char* b) { return serial_connection_string_named(b, k65.c_str(), 1); }, nullptr},
        BuildCase{"usb_ftdi", [](char* b) { return usb_connection_string(b, "USBF", "FT1"); }, "USBF/FT1/1781/0c44"},
        BuildCase{"usb_bulk", [](char* b) { return usb_connection_string(b, "USBU", "dev"); }, "USBU/dev/1781/0c45"},
        BuildCase{"usb_usbs_refused", [](char* b) { return usb_connection_string(b, "USBS", "FT1"); }, nullptr},
        BuildCase{"usb_long_name", [](char* b) { return usb_connection_string(b, "USBU", k200.c_str()); }, nullptr},
        BuildCase{"format_usb_other_tag", [](char* b) { return comm_format_usb(b, "NETW", "x", 1, 2); }, nullptr},
        BuildCase{"usbs", [](char* b) { return comm_format_usbs(b, "FT1", 115200, 8, 1, 0, 0); }, "USBS/FT1/115200/8/1/0/0"},
        BuildCase{"usbs_name_120", [](char* b) { return comm_format_usbs(b, k120.c_str(), 115200, 8, 1, 0, 0); }, nullptr},
        BuildCase{"usbs_null_name", [](char* b) { return comm_format_usbs(b, nullptr, 1, 8, 1, 0, 0); }, nullptr},
        BuildCase{"version", [](char* b) { return comm_version(b, COMM_STRING_SIZE); }, "0.8.3"},
        BuildCase{"version_cut", [](char* b) { return comm_version(b, 3); }, "0."}),
    [](const auto& info) { return std::string(info.param.name); });

// Every builder refuses a null buffer instead of writing.
TEST(BuildArguments, NullBufferIsRefused)
{
    EXPECT_EQ(comm_format_usb(nullptr, "USBU", "x", 1, 2), -1);
    EXPECT_EQ(comm_format_serial(nullptr, 1, 1, 8, 1, 0, 0), -1);
    EXPECT_EQ(comm_format_serial_named(nullptr, "x", 1, 8, 1, 0, 0), -1);
    EXPECT_EQ(comm_format_net(nullptr, "1.2.3.4", 1, 1), -1);
    EXPECT_EQ(comm_format_bt(nullptr, "a", "b", 1, 1, "0000", 1), -1);
    EXPECT_EQ(bt_connection_string(nullptr, "a", "b"), -1);
    EXPECT_EQ(comm_version(nullptr, 8), -1);
}

TEST(Build, BluetoothPinComesFromTheSetting)
{
    // Sets a nondefault PIN and reloads at the end, so later tests see the PIN that a reload
    // gives.
    ASSERT_EQ(settings_set_bt_pin("4711"), 0);
    char buf[COMM_STRING_SIZE];
    ASSERT_EQ(bt_connection_string(buf, "00:11:22:33:44:55", "D"), 0);
    EXPECT_STREQ(buf, "BLTH/00:11:22:33:44:55/1/4711/60000/16769104/D");
    settings_reload();
}

// The test always rewrites to port 3 and timeout 1500 with pin; after is the full expected string.
struct AuthCase {
    const char* name;
    std::string before;
    const char* after; // nullptr: -1 and the string unchanged
    const char* pin = "4321";
};

class BtAuth : public ::testing::TestWithParam<AuthCase> {};

TEST_P(BtAuth, RewritesPortPinAndTimeout)
{
    const AuthCase& c = GetParam();
    Guarded g;
    // Copies the terminator as well, so the rewrite starts from a proper string inside the guarded
    // buffer.
    memcpy(g.buf, c.before.c_str(), c.before.size() + 1);
    // Rewrites port, PIN and timeout in place, and keeps the address, class and name.
    int rc = comm_format_bt_auth(g.buf, 3, c.pin, 1500);
    if (c.after) {
        EXPECT_EQ(rc, 0);
        EXPECT_STREQ(g.buf, c.after);
    } else {
        EXPECT_EQ(rc, -1);
        // A refusal leaves the original string intact, not part-rewritten.
        EXPECT_EQ(std::string(g.buf), c.before);
    }
    EXPECT_TRUE(g.guard_intact());
}

// result_too_long starts at 127 characters (29 before the 98-character name); turning timeout "6"
// into "1500" adds 3, which gives 130 and no room in 128 bytes. A name holding "/" is kept whole
// as the last field.
INSTANTIATE_TEST_SUITE_P(
    Cases, BtAuth,
    ::testing::Values(
        AuthCase{"full", "BLTH/00:11/1/0000/60000/16769104/Dev", "BLTH/00:11/3/4321/1500/16769104/Dev"},
        AuthCase{"missing_name", "BLTH/00:11/1/0000/60000/16769104", nullptr},
        AuthCase{"result_too_long", "BLTH/00:11/1/0000/6/16769104/" + std::string(98, 'n'), nullptr},
        AuthCase{"name_with_slash_kept", "BLTH/00:11/1/0000/60000/16769104/A/B", "BLTH/00:11/3/4321/1500/16769104/A/B"},
        // An empty PIN or one holding "/" would shift the time-out into the PIN field.
        AuthCase{"empty_pin", "BLTH/00:11/1/0000/60000/16769104/Dev", nullptr, ""},
        AuthCase{"pin_with_slash", "BLTH/00:11/1/0000/60000/16769104/Dev", nullptr, "12/4"}),
    [](const auto& info) { return std::string(info.param.name); });

// display is the expected text in the output buffer; found says whether the buffer or null is
// returned.
struct NameCase {
    const char* name;
    std::string text;
    std::string display;
    bool found = true; // false: no "/" in the string, the result is null
};

class DisplayName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DisplayName, NamesTheDevice)
{
    const NameCase& c = GetParam();
    Guarded g;
    // The result is written into the caller's buffer: the address for a BT device named "Unknown",
    // the part inside parentheses for a named serial port, and the first field otherwise, cut to
    // 127 characters.
    const char* result = comm_display_name(c.text.c_str(), g.buf);
    EXPECT_EQ(result, c.found ? g.buf : nullptr);
    EXPECT_EQ(std::string(g.buf), c.display);
    EXPECT_TRUE(g.guard_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayName,
    ::testing::Values(
        NameCase{"bt_unknown_gives_address", "BLTH/00:11:22:33:44:55/1/0000/60000/16769104/Unknown", "00:11:22:33:44:55"},
        NameCase{"bt_name", "BLTH/00:11:22:33:44:55/1/0000/60000/16769104/My Device", "My Device"},
        NameCase{"serial_com", "USRT/COM3/115200/8/1/0/0", "COM3"},
        NameCase{"serial_named", "USRT/(My Port)/9600/8/1/0/0", "My Port"},
        NameCase{"net", "NETW/127.0.0.1/4444/1000", "127.0.0.1"},
        NameCase{"ftdi", "USBF/FT123", "FT123"},
        NameCase{"usb", "USBU/dev/1781/0c45", "dev"},
        NameCase{"no_separator", "NETW", "", false},
        NameCase{"bt_no_separator", "BLTH", "", false},
        NameCase{"empty_field", "NETW/", ""},
        NameCase{"cut_to_127", "USBF/" + std::string(300, 'z'), std::string(127, 'z')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayNameArguments, NullIsRefused)
{
    // Starts non-empty to show that a null string still clears the output.
    char out[COMM_STRING_SIZE] = "x";
    EXPECT_EQ(comm_display_name(nullptr, out), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(comm_display_name("USBF/x", nullptr), nullptr);
}

// The builders' defaults must survive comm_parse: BT port 1 and timeout 60000, NET timeout 1000,
// and USBS line fields in order.
TEST(RoundTrip, BuiltStringsParseBackToTheirFields)
{
    char buf[COMM_STRING_SIZE];
    CommStringInfo info;
    ASSERT_EQ(bt_connection_string(buf, "00:11:22:33:44:55", ""), 0);
    ASSERT_EQ(comm_parse(buf, &info), 0);
    EXPECT_EQ(info.kind, COMM_KIND_BT);
    EXPECT_EQ(info.port, 1);
    EXPECT_EQ(info.timeout_ms, 60000);
    ASSERT_EQ(net_connection_string(buf, "127.0.0.1", 4455), 0);
    ASSERT_EQ(comm_parse(buf, &info), 0);
    EXPECT_EQ(info.port, 4455);
    EXPECT_EQ(info.timeout_ms, 1000);
    ASSERT_EQ(comm_format_usbs(buf, "FT9", 57600, 8, 2, 1, 1), 0);
    ASSERT_EQ(comm_parse(buf, &info), 0);
    EXPECT_EQ(info.kind, COMM_KIND_FTDI_LINE);
    EXPECT_EQ(info.baud, 57600);
    EXPECT_EQ(info.flow, 1);
}

} // namespace
