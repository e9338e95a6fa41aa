// libFuzzer target for route_table_parse_proc, which reads the text of /proc/net/route when
// rtnetlink is not available (a container's /proc may be anything).
//
// Checked, beyond "no crash":
// - the input as the file's text: refused exactly when the header is missing; never more
//   routes than asked for (written into an array of exactly that size) or than lines; every
//   route has a terminated interface name and a next hop, which is its gateway or, on the
//   link, one of that interface's own addresses; asking for fewer routes gives a prefix.
// - a table built from the input (interfaces, destinations, gateways, masks, flags) and
//   written as the kernel writes it reads back route for route: routes that are not up or
//   whose next hop stays unknown are left out, on-link routes get the interface's address
//   inside the route's network, else its first.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/platform/routes.h"
#include "../common/fuzz_check.h"

namespace {

const char kHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT"
    "                                                       \n";

const RouteIfAddr kAddrs[] = {
    {"eth0", 0xC0A80114, 0xFFFFFF00, 0},     // 192.168.1.20/24
    {"wlan0", 0x0A000005, 0xFF000000, 0},    // 10.0.0.5/8
    {"eth0", 0xAC100001, 0xFFFF0000, 0},     // 172.16.0.1/16, second address
    {"lo", 0x7F000001, 0xFF000000, 1},       // 127.0.0.1/8
    {"docker0", 0xAC110001, 0xFFFF0000, 0},  // 172.17.0.1/16
};
constexpr int kAddrCount = sizeof kAddrs / sizeof kAddrs[0];

std::vector<RouteEntry> parse(const std::string& text, int max, int* rc) {
  // An array of exactly max routes, so that a write past it is caught.
  std::vector<RouteEntry> routes(static_cast<size_t>(max) + (max == 0 ? 1 : 0));
  *rc = route_table_parse_proc(text.c_str(), kAddrs, kAddrCount, routes.data(), max);
  routes.resize(*rc > 0 ? size_t(*rc) : 0);
  return routes;
}

bool same(const RouteEntry& a, const RouteEntry& b) {
  return a.destination == b.destination && a.mask == b.mask && a.gateway == b.gateway &&
         a.next_hop == b.next_hop && a.ifindex == b.ifindex &&
         std::strcmp(a.ifname, b.ifname) == 0;
}

bool own_address(const char* ifname, uint32_t address) {
  for (const RouteIfAddr& a : kAddrs)
    if (std::strcmp(a.ifname, ifname) == 0 && a.address == address) return true;
  return false;
}

void check_raw(const std::string& text, int max) {
  int rc = 0;
  const std::vector<RouteEntry> routes = parse(text, max, &rc);
  if (text.compare(0, 5, "Iface") != 0) {
    check(rc == -1);
    return;
  }
  check(rc >= 0 && rc <= max);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  check(size_t(rc) <= lines);
  for (const RouteEntry& r : routes) {
    check(std::memchr(r.ifname, 0, sizeof r.ifname) != nullptr);
    check(r.next_hop != 0);
    if (r.gateway != 0)
      check(r.next_hop == r.gateway);
    else
      check(own_address(r.ifname, r.next_hop));
  }
  if (max > 0) {
    int fewer_rc = 0;
    const std::vector<RouteEntry> fewer = parse(text, max - 1, &fewer_rc);
    check(fewer_rc == (rc < max ? rc : max - 1));
    for (size_t i = 0; i < fewer.size(); ++i) check(same(fewer[i], routes[i]));
  }
}

uint32_t word(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Each 12 bytes of input make one route: interface, flags, prefix length, destination,
// gateway (zero for an on-link route when the flag byte says so).
void check_built(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"eth0", "wlan0", "lo", "docker0", "enp3s0", "tun0",
                                       "br-5f3c2a1b9d0e", "eth0.100"};
  std::string text = kHeader;
  std::vector<RouteEntry> expected;
  for (size_t at = 0; at + 12 <= size && expected.size() < ROUTE_TABLE_MAX; at += 12) {
    const uint8_t* p = data + at;
    const char* ifname = kNames[p[0] & 7];
    const bool up = (p[1] & 3) != 0;
    const bool on_link = p[1] & 4;
    const int prefix = p[2] % 33;
    const uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    const uint32_t destination = word(p + 3) & mask;
    const uint32_t gateway = on_link ? 0 : word(p + 7);
    const unsigned flags = (up ? 0x1 : 0) | (gateway ? 0x2 : 0) | (p[11] & 0x4);
    // The kernel prints each network-order word as a number of this (little-endian) host.
    char line[160];
    std::snprintf(line, sizeof line, "%s\t%08X\t%08X\t%04X\t%d\t%u\t%d\t%08X\t%d\t%u\t%u\n", ifname,
                  htonl(destination), htonl(gateway), flags, 0, 0u, p[11] & 0x7F, htonl(mask), 0,
                  0u, 0u);
    text += line;
    if (!up) continue;
    RouteEntry e{};
    std::snprintf(e.ifname, sizeof e.ifname, "%s", ifname);
    e.destination = destination;
    e.mask = mask;
    e.gateway = gateway;
    if (gateway != 0) {
      e.next_hop = gateway;
    } else {
      uint32_t first = 0, inside = 0;
      for (const RouteIfAddr& a : kAddrs) {
        if (std::strcmp(a.ifname, ifname) != 0) continue;
        if (first == 0) first = a.address;
        if (inside == 0 && mask != 0 && (a.address & mask) == destination) inside = a.address;
      }
      e.next_hop = inside ? inside : first;
    }
    if (e.next_hop != 0) expected.push_back(e);
  }
  int rc = 0;
  const std::vector<RouteEntry> routes = parse(text, ROUTE_TABLE_MAX, &rc);
  check(rc == int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) check(same(routes[i], expected[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The file as text ends at its first zero byte, as the reader stores it.
  const int max = data[0] % 9;
  const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
  check_raw(text, max);
  check_raw(kHeader + text, max);
  check_built(data + 1, size - 1);
  return 0;
}
