// Network discovery: the request on the wire, confinement to loopback, the
// discovered-device list and the UDP listener.
//
// Nothing here may send a datagram beyond 127.0.0.0/8. The environment below
// forces the loopback-only switch on before any test runs and aborts the
// program when it cannot, and every test that sends uses a route table of its
// own whose other networks the switch must drop.
#include "devlink/frame.h"
#include "devlink/log.h"
#include "devlink/settings.h"
#include "devlink/transport/netdiscovery.h"

#include "../fake_instrument/announce.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using fake_announce::Bytes;

namespace {

// Returns the address in host byte order. Text that inet_pton cannot read leaves the address at
// zero.
uint32_t ip(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

std::string ip_text(uint32_t address)
{
    char buffer[16];
    return route_format_address(address, buffer);
}

// Runs once before any test. It sets the environment variable, reloads the settings, and turns the
// switch on directly. It then reads the switch back and aborts the whole program unless it reads
// 1, so no test can run unconfined.
class ConfinementEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // CTest sets the variable; a test binary started by hand gets it here.
        setenv("SONDREX_LOOPBACK_ONLY", "1", 1);
        settings_reload();
        settings_set_loopback_only(1);
        if (settings_get_loopback_only() != 1) {
            std::fprintf(stderr, "loopback-only switch cannot be set; refusing to run\n");
            std::abort();
        }
    }
};
// Registered during static initialisation, so the environment is in place before gtest runs any
// test.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ConfinementEnvironment);

// Polls every 2 ms until the deadline. It checks one last time afterwards, so a condition that
// turns true just at the deadline still counts.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed before the number is returned.
int free_udp_port()
{
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &size);
    close(sock);
    return ntohs(a.sin_port);
}

// A port counts as free when a fresh UDP socket can bind to it on any address.
bool port_is_free(int port)
{
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(sock);
    return ok;
}

// Route tables standing in for the host's.
std::vector<RouteEntry> g_routes;
// The route source handed to net_set_route_source. It copies at most max entries of g_routes and
// returns how many it copied.
int fixture_routes(RouteEntry* routes, int max, void*)
{
    int n = 0;
    for (const RouteEntry& r : g_routes) {
        if (n >= max)
            break;
        routes[n++] = r;
    }
    return n;
}

RouteEntry route(const char* next_hop, const char* gateway = "0.0.0.0")
{
    RouteEntry r{};
    r.next_hop = ip(next_hop);
    r.gateway = ip(gateway);
    std::snprintf(r.ifname, sizeof r.ifname, "test0");
    return r;
}

// Lines logged on NET_BROADCAST.
std::mutex g_log_mutex;
std::vector<std::string> g_log;
// Collects only lines on the NET_BROADCAST channel, under the lock, so the drop messages can be
// checked in order.
int capture_log(const char* channel, int, const char* text)
{
    if (channel && std::strcmp(channel, LOG_CHANNEL_NET_BROADCAST) == 0) {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        g_log.push_back(text);
    }
    return 1;
}

// The listener's datagram callback: reads the frames as the seeker's
// callback does, then counts the datagram (so a test that saw the count
// also sees its effect on the list).
std::mutex g_datagram_mutex;
std::vector<Bytes> g_datagrams;
int on_datagram(const char* data, int length, void*)
{
    int result = datagram_frame_reader(data, length);
    std::lock_guard<std::mutex> lock(g_datagram_mutex);
    g_datagrams.emplace_back(data, data + length);
    return result;
}

size_t datagram_count()
{
    std::lock_guard<std::mutex> lock(g_datagram_mutex);
    return g_datagrams.size();
}

// The list is filled with 0xAA before the call, so any byte net_discovered_list does not write
// shows up in the zero checks below.
DiscoveredNetList list()
{
    DiscoveredNetList l;
    std::memset(&l, 0xAA, sizeof l);
    EXPECT_EQ(net_discovered_list(&l), 0);
    return l;
}

// Reads at most size bytes and stops at the first zero, so a field filled to the end with no
// terminator is still read correctly.
std::string field(const char* data, size_t size)
{
    return std::string(data, strnlen(data, size));
}

// Passes a datagram straight to the frame reader, skipping the socket and the listener.
void feed(const Bytes& datagram)
{
    datagram_frame_reader(reinterpret_cast<const char*>(datagram.data()),
                          static_cast<int>(datagram.size()));
}

class Discovery : public ::testing::Test {
protected:
    // Puts every test on an equal footing: no listener, an empty list, no route source, and empty
    // captures. The log is reset before the NET_BROADCAST channel and the hook are added again.
    void SetUp() override
    {
        ASSERT_EQ(settings_get_loopback_only(), 1);
        net_listen_stop();
        net_clear_discovered();
        net_set_route_source(nullptr, nullptr);
        g_routes.clear();
        {
            std::lock_guard<std::mutex> lock(g_log_mutex);
            g_log.clear();
        }
        {
            std::lock_guard<std::mutex> lock(g_datagram_mutex);
            g_datagrams.clear();
        }
        log_reset();
        log_add_channel(LOG_CHANNEL_NET_BROADCAST, 0, 1, 0, "");
        log_set_hook(capture_log);
    }
    void TearDown() override
    {
        net_listen_stop();
        net_set_route_source(nullptr, nullptr);
        log_reset();
        // Restores the default port, since start_listener changes it.
        settings_set_discovery_port(SETTINGS_DEFAULT_DISCOVERY_PORT);
    }

    // Starts the listener on a free port; the port, or 0.
    int start_listener()
    {
        // Up to 50 tries, because a port found free can be taken before the listener binds it.
        // Returns the port the listener reports, or 0 after 50 failures.
        for (int attempt = 0; attempt < 50; ++attempt) {
            int port = free_udp_port();
            if (settings_set_discovery_port(port) != 0)
                continue;
            if (net_start_discover(on_datagram, nullptr) == 0)
                return net_listen_port();
        }
        return 0;
    }

    // The captured lines that contain "dropped", in the order they were logged.
    std::vector<std::string> dropped()
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        std::vector<std::string> out;
        for (const std::string& line : g_log) {
            if (line.find("dropped") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }
};

// ---- the request ------------------------------------------------------------

TEST_F(Discovery, RequestIsTheExactThirteenBytes)
{
    // magic, command 8601, length 1, parameter 3000, status 0, header XOR, payload XOR 0
    const uint8_t expected[13] = {'K', 'T', 'V', 'L', 0x99, 0x21, 0x01, 0x00, 0xB8, 0x0B, 0x00, 0x0F, 0x00};
    // The buffer starts at zero so any byte the builder skips would fail the compare.
    uint8_t built[13] = {0};
    ASSERT_EQ(net_discover_request_build(built), 13);
    EXPECT_EQ(0, std::memcmp(built, expected, 13));

    // And on the wire, as a device on the loopback network receives it.
    fake_announce::Responder device;
    ASSERT_TRUE(device.start(free_udp_port(), {}));
    g_routes = {route("127.0.0.1")};
    net_set_route_source(fixture_routes, nullptr);
    // With only the loopback route, the request must arrive at the responder exactly once, with
    // the same 13 bytes.
    ASSERT_EQ(net_discover_request("255.255.255.255", device.port()), 0);
    ASSERT_TRUE(wait_for([&] { return device.received().size() == 1; }));
    EXPECT_EQ(device.received()[0], Bytes(expected, expected + 13));
}

// ---- broadcast destinations and confinement -----------------------------------

struct TargetCase {
    const char* name;
    std::vector<RouteEntry> routes;
    std::vector<const char*> sent;    // destinations kept under the switch
    std::vector<const char*> dropped; // destinations the switch drops, in order
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class BroadcastTargets : public Discovery, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(BroadcastTargets, OnePerNetworkOnlyLoopbackKept)
{
    const TargetCase& c = GetParam();
    uint32_t out[64];
    int n = net_broadcast_targets(c.routes.data(), static_cast<int>(c.routes.size()), out, 64);
    std::vector<std::string> got;
    for (int i = 0; i < n; ++i)
        got.push_back(ip_text(out[i]));
    EXPECT_EQ(got, std::vector<std::string>(c.sent.begin(), c.sent.end()));
    std::vector<std::string> drops = dropped();
    ASSERT_EQ(drops.size(), c.dropped.size());
    for (size_t i = 0; i < drops.size(); ++i)
        EXPECT_NE(drops[i].find(std::string(c.dropped[i]) + " dropped"), std::string::npos) << drops[i];
}

INSTANTIATE_TEST_SUITE_P(
    Routes, BroadcastTargets,
    ::testing::Values(
        // Gateways 192.168.1.1 and 10.0.0.1 plus the loopback route.
        TargetCase{"two_networks_and_loopback",
                   {route("192.168.1.1", "192.168.1.1"), route("10.0.0.1", "10.0.0.1"), route("127.0.0.1")},
                   {"127.0.0.255"},
                   {"192.168.1.255", "10.0.0.255"}},
        // The gateway route and the on-link route of one network: one request.
        TargetCase{"same_network_twice",
                   {route("192.168.1.1", "192.168.1.1"), route("192.168.1.20"), route("127.0.0.1")},
                   {"127.0.0.255"},
                   {"192.168.1.255"}},
        TargetCase{"loopback_networks_kept_once",
                   {route("127.0.0.1"), route("127.0.0.1"), route("127.1.2.3"), route("127.0.0.9")},
                   {"127.0.0.255", "127.1.2.255"},
                   {}},
        TargetCase{"no_routes", {}, {}, {}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST_F(Discovery, ProcRouteTextGivesNextHops)
{
    // /proc/net/route writes addresses as hexadecimal of the network-order word.
    const char* text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "down0\t0000000B\t00000000\t0000\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "noaddr0\t0000000C\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "garbage line\n";
    RouteIfAddr addrs[3] = {};
    std::snprintf(addrs[0].ifname, 16, "eth0");
    addrs[0].address = ip("172.16.0.9"); // another network on the same interface
    addrs[0].mask = ip("255.255.0.0");
    std::snprintf(addrs[1].ifname, 16, "eth0");
    addrs[1].address = ip("192.168.1.20");
    addrs[1].mask = ip("255.255.255.0");
    std::snprintf(addrs[2].ifname, 16, "wlan0");
    addrs[2].address = ip("10.0.0.5");
    addrs[2].mask = ip("255.0.0.0");
    RouteEntry routes[8];
    ASSERT_EQ(route_table_parse_proc(text, addrs, 3, routes, 8), 3);
    // Gateway route: the gateway; on-link routes: the host's address inside the network.
    EXPECT_EQ(ip_text(routes[0].next_hop), "192.168.1.1");
    EXPECT_EQ(ip_text(routes[1].next_hop), "192.168.1.20");
    EXPECT_EQ(ip_text(routes[1].destination), "192.168.1.0");
    EXPECT_EQ(ip_text(routes[1].mask), "255.255.255.0");
    EXPECT_EQ(ip_text(routes[2].next_hop), "10.0.0.5");
    EXPECT_STREQ(routes[2].ifname, "wlan0");
    // Text without the header line, or a null text, gives -1.
    EXPECT_EQ(route_table_parse_proc(text, addrs, 3, routes, 2), 2) << "the table is cut at max";
    EXPECT_EQ(route_table_parse_proc("not the route table", addrs, 3, routes, 8), -1);
    EXPECT_EQ(route_table_parse_proc(nullptr, addrs, 3, routes, 8), -1);
}

TEST_F(Discovery, ProcRouteShortLineBorrowsNothingFromTheNext)
{
    // The first route lacks its mask: it is skipped, and the next line's "eth1"
    // must not stand in for the mask (it reads as hexadecimal E). The last line
    // has no newline and is still a route.
    const char* text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\n"
        "eth1\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "\n"
        "eth2\t0000000B\t0101000B\t0003\t0\t0\t0\t000000FF";
    RouteIfAddr addrs[2] = {};
    std::snprintf(addrs[0].ifname, 16, "eth0");
    addrs[0].address = ip("192.168.1.20");
    addrs[0].mask = ip("255.255.255.0");
    std::snprintf(addrs[1].ifname, 16, "eth1");
    addrs[1].address = ip("10.0.0.5");
    addrs[1].mask = ip("255.0.0.0");
    RouteEntry routes[8];
    ASSERT_EQ(route_table_parse_proc(text, addrs, 2, routes, 8), 2);
    EXPECT_STREQ(routes[0].ifname, "eth1");
    EXPECT_EQ(ip_text(routes[0].mask), "255.0.0.0");
    EXPECT_EQ(ip_text(routes[0].next_hop), "10.0.0.5");
    EXPECT_STREQ(routes[1].ifname, "eth2");
    EXPECT_EQ(ip_text(routes[1].next_hop), "11.0.1.1");
}

TEST_F(Discovery, HostRoutesUnderTheSwitchStayOnLoopback)
{
    // The real routing table of this host (read only; nothing is sent).
    uint32_t out[ROUTE_TABLE_MAX];
    int n = net_broadcast_plan(out, ROUTE_TABLE_MAX);
    bool has_loopback = false;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i] >> 24, 127u) << ip_text(out[i]);
        has_loopback = has_loopback || out[i] == ip("127.0.0.255");
    }
    EXPECT_TRUE(has_loopback) << "the loopback network was not found in the routing table";
}

TEST_F(Discovery, NothingLeavesLoopbackEndToEnd)
{
    // Two foreign networks (documentation ranges) and loopback.
    g_routes = {route("198.51.100.1", "198.51.100.1"), route("203.0.113.7"), route("127.0.0.1")};
    net_set_route_source(fixture_routes, nullptr);
    fake_announce::Responder device;
    ASSERT_TRUE(device.start(free_udp_port(), {}));

    ASSERT_EQ(net_discover_request("255.255.255.255", device.port()), 0);
    ASSERT_TRUE(wait_for([&] { return device.received().size() >= 1; }));
    // A marker sent afterwards proves no second request is still on its way.
    fake_announce::send_to_loopback(device.port(), Bytes{'e', 'n', 'd'});
    ASSERT_TRUE(wait_for([&] { return device.received().size() >= 2; }));
    auto received = device.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], (Bytes{'e', 'n', 'd'}));
    auto drops = dropped();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_NE(drops[0].find("198.51.100.255"), std::string::npos);
    EXPECT_NE(drops[1].find("203.0.113.255"), std::string::npos);
}

// An empty route table still returns 0. The marker is the only thing that arrives.
TEST_F(Discovery, NoRouteSendsNothingAndSucceeds)
{
    g_routes.clear();
    net_set_route_source(fixture_routes, nullptr);
    fake_announce::Responder device;
    ASSERT_TRUE(device.start(free_udp_port(), {}));
    EXPECT_EQ(net_discover_request("255.255.255.255", device.port()), 0);
    fake_announce::send_to_loopback(device.port(), Bytes{'e', 'n', 'd'});
    ASSERT_TRUE(wait_for([&] { return device.received().size() >= 1; }));
    EXPECT_EQ(device.received().size(), 1u);
    EXPECT_EQ(device.received()[0], (Bytes{'e', 'n', 'd'}));
}

// ---- the discovered-device list ---------------------------------------------

TEST_F(Discovery, SameDeviceTwiceIsListedOnce)
{
    // Both copies carry the same id, and the device is listed once with its three fields.
    Bytes a = fake_announce::announcement(fake_announce::payload("DEV0000001", "Kortavel KV-18", "Depot 3"));
    feed(a);
    feed(a);
    DiscoveredNetList l = list();
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(field(l.devices[0].id, 10), "DEV0000001");
    EXPECT_EQ(field(l.devices[0].text16, 16), "Kortavel KV-18");
    EXPECT_EQ(field(l.devices[0].text40, 40), "Depot 3");
}

// 21 distinct ids are fed, and only the first 20 are kept, in arrival order.
TEST_F(Discovery, TwentyFirstDeviceIsIgnored)
{
    for (int i = 0; i < 21; ++i)
        feed(fake_announce::announcement(fake_announce::payload("ID" + std::to_string(i), "name", "")));
    DiscoveredNetList l = list();
    ASSERT_EQ(l.count, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(field(l.devices[i].id, 10), "ID" + std::to_string(i));
}

struct PayloadCase {
    const char* name;
    std::string payload; // raw payload bytes
    std::string id, text16, text40;
    bool id_full;        // the id fills its field, no terminator
};

void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class AnnouncementPayloads : public Discovery, public ::testing::WithParamInterface<PayloadCase> {};

// The payload is placed by position: the id takes bytes 0-9, text16 bytes 10-25 and text40 bytes
// 26-65. Anything beyond byte 66 is ignored. The bytes after each text, and all of the 19 entries
// after the first, must be zero even though the list was filled with 0xAA.
TEST_P(AnnouncementPayloads, FieldsComeFromTheirPlaces)
{
    const PayloadCase& c = GetParam();
    feed(fake_announce::announcement(Bytes(c.payload.begin(), c.payload.end())));
    DiscoveredNetList l = list();
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(field(l.devices[0].id, 10), c.id);
    EXPECT_EQ(field(l.devices[0].text16, 16), c.text16);
    EXPECT_EQ(field(l.devices[0].text40, 40), c.text40);
    // Bytes after each text are zero; entries after the count are zero.
    const DiscoveredNetDevice& d = l.devices[0];
    for (size_t i = c.id.size(); i < 10; ++i)
        EXPECT_EQ(d.id[i], 0);
    for (size_t i = c.text16.size(); i < 16; ++i)
        EXPECT_EQ(d.text16[i], 0);
    for (size_t i = c.text40.size(); i < 40; ++i)
        EXPECT_EQ(d.text40[i], 0);
    const char* rest = reinterpret_cast<const char*>(&l.devices[1]);
    for (size_t i = 0; i < sizeof(DiscoveredNetDevice) * 19; ++i)
        ASSERT_EQ(rest[i], 0);
}

// "0123456789AB" fills the whole id, and "AB" spills into text16. The NUL padding in the longer
// cases places each text at its offset.
INSTANTIATE_TEST_SUITE_P(
    Payloads, AnnouncementPayloads,
    ::testing::Values(
        PayloadCase{"empty", "", "", "", "", false},
        PayloadCase{"short_id", "ABC", "ABC", "", "", false},
        PayloadCase{"into_text16", "0123456789AB", "0123456789", "AB", "", true},
        PayloadCase{"into_text40", std::string("ID7\0\0\0\0\0\0\0", 10) + "sixteen-chars-xx" + "Hall",
                    "ID7", "sixteen-chars-xx", "Hall", false},
        PayloadCase{"full_and_longer",
                    std::string("ID8\0\0\0\0\0\0\0", 10) + "Name" + std::string(12, '\0') +
                        std::string(40, 'x') + "trailing bytes beyond 66",
                    "ID8", "Name", std::string(40, 'x'), false}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

TEST_F(Discovery, ShortPayloadNeverTakesBytesBeyondItsEnd)
{
    // A connection's frame reader reuses its buffer: the bytes after the
    // payload are left from an earlier frame and must not become text.
    uint8_t buffer[66];
    std::memset(buffer, 'Z', sizeof buffer);
    std::memcpy(buffer, "AB", 2);
    // Only the 2 given bytes become the id, even though the buffer holds 'Z' beyond them. A null
    // payload of length 0 still adds an empty entry, so the count is 2.
    net_keep_announcement(buffer, 2);
    net_keep_announcement(nullptr, 0);
    DiscoveredNetList l = list();
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(field(l.devices[0].id, 10), "AB");
    EXPECT_EQ(field(l.devices[0].text16, 16), "");
    EXPECT_EQ(field(l.devices[0].text40, 40), "");
    EXPECT_EQ(field(l.devices[1].id, 10), "");
}

TEST_F(Discovery, DatagramFramesTwoInOneAndSplitAcrossTwo)
{
    Bytes a = fake_announce::announcement(fake_announce::payload("A1", "first", ""));
    Bytes b = fake_announce::announcement(fake_announce::payload("B2", "second", ""));
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Two frames in one datagram are both read.
    feed(both);
    EXPECT_EQ(list().count, 2);

    // A frame split across datagrams is lost, and loses nothing after it.
    net_clear_discovered();
    Bytes c = fake_announce::announcement(fake_announce::payload("C3", "third", ""));
    // The frame cut at byte 20 is lost in both halves. The whole frame fed afterwards is still
    // read, so the reader carries nothing over from one datagram to the next.
    feed(Bytes(c.begin(), c.begin() + 20));
    feed(Bytes(c.begin() + 20, c.end()));
    EXPECT_EQ(list().count, 0);
    feed(a);
    DiscoveredNetList l = list();
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(field(l.devices[0].id, 10), "A1");
}

TEST_F(Discovery, ClearEmptiesTheList)
{
    feed(fake_announce::announcement(fake_announce::payload("A1", "x", "")));
    ASSERT_EQ(list().count, 1);
    EXPECT_EQ(net_clear_discovered(), 0);
    DiscoveredNetList l = list();
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.devices[0].id[0], 0);
    // net_discovered_list refuses a null list with -1.
    EXPECT_EQ(net_discovered_list(nullptr), -1);
}

// ---- the listener -----------------------------------------------------------

TEST_F(Discovery, ListenerFillsTheListFromAnnouncements)
{
    // This entry is there before the listener starts, and starting must clear it.
    feed(fake_announce::announcement(fake_announce::payload("OLD", "stale", "")));
    int port = start_listener();
    ASSERT_NE(port, 0);
    EXPECT_EQ(list().count, 0) << "starting discovery clears the list";
    for (const char* id : {"N1", "N2", "N1"})
        fake_announce::send_to_loopback(port, fake_announce::announcement(fake_announce::payload(id, "dev", "")));
    // Three datagrams bring two distinct ids, N1 and N2, listed in first-seen order.
    ASSERT_TRUE(wait_for([] { return datagram_count() == 3; }));
    DiscoveredNetList l = list();
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(field(l.devices[0].id, 10), "N1");
    EXPECT_EQ(field(l.devices[1].id, 10), "N2");
    // Empty and malformed datagrams are survived.
    fake_announce::send_to_loopback(port, Bytes{});
    fake_announce::send_to_loopback(port, Bytes{'K', 'T', 'V'});
    fake_announce::send_to_loopback(port, fake_announce::announcement(fake_announce::payload("N3", "dev", "")));
    // After an empty datagram and a 3-byte one, the valid N3 announcement is still read, so six
    // datagrams give three entries.
    ASSERT_TRUE(wait_for([] { return datagram_count() == 6; }));
    EXPECT_EQ(list().count, 3);
}

TEST_F(Discovery, RequestAnsweredByDevicesOwnRequestAddsNothing)
{
    int port = start_listener();
    ASSERT_NE(port, 0);
    g_routes = {route("127.0.0.1")};
    net_set_route_source(fixture_routes, nullptr);

    // The host's own request comes back to its listener: no entry.
    ASSERT_EQ(net_discover_request("255.255.255.255", port), 0);
    // The host's own request comes back to its listener, where it is counted as a datagram but
    // adds no entry.
    ASSERT_TRUE(wait_for([] { return datagram_count() == 1; }));
    EXPECT_EQ(list().count, 0);

    // Two devices answer a request with their announcements.
    fake_announce::Responder device;
    // The responder is given the listener's port and two announcements. The request sent to the
    // responder's port must lead to both D1 and D2 being listed.
    ASSERT_TRUE(device.start(port, {fake_announce::announcement(fake_announce::payload("D1", "one", "")),
                                    fake_announce::announcement(fake_announce::payload("D2", "two", ""))}));
    ASSERT_EQ(net_discover_request("255.255.255.255", device.port()), 0);
    ASSERT_TRUE(wait_for([] { return list().count == 2; }));
}

TEST_F(Discovery, StopEndsTheListenerAtOnce)
{
    int port = start_listener();
    ASSERT_NE(port, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net_stop_discover(), 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Well inside the 5 s join limit: the wait was woken, not waited out.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2500);
    EXPECT_EQ(net_listen_port(), 0);
    EXPECT_TRUE(port_is_free(port)) << "the listening socket was not closed";
    // Nothing is read any more; the list survives the stop.
    feed(fake_announce::announcement(fake_announce::payload("KEEP", "x", "")));
    fake_announce::send_to_loopback(port, fake_announce::announcement(fake_announce::payload("LATE", "x", "")));
    EXPECT_EQ(datagram_count(), 0u);
    EXPECT_EQ(list().count, 1);
    EXPECT_EQ(net_stop_discover(), 0) << "stopping twice is harmless";
}

// A callback that stops discovery (a seeker that has heard enough) on the listener's own
// thread: the stop returns at once, the port is released, and a later start works.
std::atomic<int> g_stop_result{-100};
std::atomic<long> g_stop_ms{-1};
// Runs on the listener's thread. It records what net_stop_discover returns and how long it took,
// so the test can tell a prompt stop from one that waited on its own thread.
int stop_from_callback(const char*, int, void*)
{
    const auto start = std::chrono::steady_clock::now();
    g_stop_result = net_stop_discover();
    g_stop_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    return 0;
}

TEST_F(Discovery, StopFromItsOwnCallbackReleasesTheListener)
{
    int port = 0;
    // Same retry loop as start_listener, but with the callback that stops discovery.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        const int candidate = free_udp_port();
        if (settings_set_discovery_port(candidate) == 0 && net_start_discover(stop_from_callback, nullptr) == 0)
            port = net_listen_port();
    }
    ASSERT_NE(port, 0);
    // The markers are reset here so that only the callback run below can change them.
    g_stop_result = -100;
    g_stop_ms = -1;
    fake_announce::send_to_loopback(port, fake_announce::announcement(fake_announce::payload("S", "x", "")));
    ASSERT_TRUE(wait_for([] { return g_stop_ms.load() >= 0; }));
    EXPECT_EQ(g_stop_result.load(), 0);
    EXPECT_LT(g_stop_ms.load(), 2500) << "the stop waited for its own thread";
    EXPECT_EQ(net_listen_port(), 0);
    // The release is polled rather than checked once, since the socket may close just after the
    // callback returns.
    EXPECT_TRUE(wait_for([port] { return port_is_free(port); })) << "the listening socket was kept";
    // The same port can be listened on again, and the new listener hears announcements.
    ASSERT_EQ(net_start_discover(on_datagram, nullptr), 0);
    EXPECT_EQ(net_listen_port(), port);
    fake_announce::send_to_loopback(port, fake_announce::announcement(fake_announce::payload("T", "x", "")));
    EXPECT_TRUE(wait_for([] { return datagram_count() == 1; }));
}

TEST_F(Discovery, StartingAgainReplacesTheRunningListener)
{
    // The second start must take over. If the kernel hands out the same port again, the check that
    // the first port is free cannot apply and is skipped.
    int first = start_listener();
    ASSERT_NE(first, 0);
    int second = start_listener();
    ASSERT_NE(second, 0);
    EXPECT_EQ(net_listen_port(), second);
    if (first != second) {
        EXPECT_TRUE(port_is_free(first)) << "the first listener still holds its port";
    }
    fake_announce::send_to_loopback(second, fake_announce::announcement(fake_announce::payload("S", "x", "")));
    ASSERT_TRUE(wait_for([] { return list().count == 1; }));
}

TEST_F(Discovery, PortInUseIsReported)
{
    // The socket holds an unused port for the length of the test, so the listener cannot bind it.
    // Starting fails with -1, logs at least one error, and leaves no listen port.
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t size = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &size);
    ASSERT_EQ(settings_set_discovery_port(ntohs(a.sin_port)), 0);
    int before = log_error_count();
    EXPECT_EQ(net_start_discover(on_datagram, nullptr), -1);
    EXPECT_GT(log_error_count(), before);
    EXPECT_EQ(net_listen_port(), 0);
    close(sock);
}

TEST_F(Discovery, ListReadWhileTheListenerWrites)
{
    int port = start_listener();
    ASSERT_NE(port, 0);
    std::atomic<bool> done{false};
    // The list is read over and over while the listener adds entries. Each announcement's text16
    // is "t" followed by its id, so an entry copied half-written would break that match.
    std::thread reader([&] {
        while (!done.load()) {
            DiscoveredNetList l;
            net_discovered_list(&l);
            // An entry below the count is always complete.
            for (int i = 0; i < l.count; ++i)
                ASSERT_EQ(field(l.devices[i].text16, 16), "t" + field(l.devices[i].id, 10));
        }
    });
    for (int i = 0; i < 20; ++i) {
        std::string id = "R" + std::to_string(i);
        fake_announce::send_to_loopback(port, fake_announce::announcement(fake_announce::payload(id, "t" + id, "")));
    }
    // The result is kept until the reader thread is stopped and joined. That way the thread is
    // always joined, even when the list never reaches 20.
    bool filled = wait_for([] { return list().count == 20; });
    done = true;
    reader.join();
    EXPECT_TRUE(filled);
}

} // namespace
