/*
 * Builds the host's IPv4 route list, with addresses in host byte order. route_table_read gathers
 * the interface addresses with getifaddrs, then asks rtnetlink for a dump of every routing table.
 * Only when that returns -1 does it parse /proc/net/route through route_table_parse_proc and
 * append the loopback networks. Both readers share the address list read-only and set next_hop the
 * same way: the gateway when the route has one, otherwise an address the host holds on the route's
 * interface, as chosen by interface_address. A route left without a next hop is dropped.
 */
#include "devlink/platform/routes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds a netmask with the top bits set, e.g. 24 gives 0xFFFFFFFF << 8 = 0xFFFFFF00. Lengths of
// 32 and above are handled apart because shifting a 32-bit value by 32 is undefined in C++, and a
// length of 0 or less gives the default route's empty mask.
uint32_t prefix_mask(int length)
{
    if (length <= 0)
        return 0;
    if (length >= 32)
        return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - length);
}

// Writes at most 16 bytes including the terminator, the size of every ifname field here, so longer
// names are cut to 15 characters; a null name becomes an empty string.
void copy_name(char* out, const char* name)
{
    std::snprintf(out, 16, "%s", name ? name : "");
}

// The host's own address on an interface: the one inside the route's network
// when there is one, else the interface's first address.
uint32_t interface_address(const RouteIfAddr* addrs, int count, const char* ifname,
                           uint32_t destination, uint32_t mask)
{
    uint32_t first = 0;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(addrs[i].ifname, ifname) != 0)
            continue;
        if (mask != 0 && (addrs[i].address & mask) == (destination & mask))
            return addrs[i].address;
        if (first == 0)
            first = addrs[i].address;
    }
    return first;
}

// A route dump request: the netlink header directly followed by the rtmsg payload, whose
// rtm_family selects IPv4 and whose other fields stay zero.
struct NetlinkRequest {
    nlmsghdr header;
    rtmsg route;
};

// Dumps every IPv4 route of every table over rtnetlink. -1 when the kernel
// cannot be asked (no netlink in a restricted sandbox); the caller falls back.
int read_netlink(const RouteIfAddr* addrs, int addr_count, RouteEntry* routes, int max)
{
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    // A kernel that never answers must not hang discovery.
    timeval tv{1, 0};
    // With this timeout a silent kernel makes recv fail after one second, which ends the loop as a
    // failure.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    NetlinkRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        close(fd);
        return -1;
    }

    const size_t buffer_size = 32768;
    char* buffer = static_cast<char*>(std::malloc(buffer_size));
    if (!buffer) {
        close(fd);
        return -1;
    }
    int count = 0;
    bool done = false;
    bool failed = false;
    // Each recv may carry several route messages. The loop reads until NLMSG_DONE, an NLMSG_ERROR,
    // a receive error other than EINTR, or an end of stream.
    while (!done && !failed) {
        ssize_t got = recv(fd, buffer, buffer_size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        int remaining = static_cast<int>(got);
        for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, remaining);
             h = NLMSG_NEXT(h, remaining)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                failed = true;
                break;
            }
            if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                continue;
            const rtmsg* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
            if (rt->rtm_family != AF_INET)
                continue;
            // Unicast and local routes name a network the host sits on or reaches;
            // broadcast, multicast, blackhole and unreachable entries do not.
            if (rt->rtm_type != RTN_UNICAST && rt->rtm_type != RTN_LOCAL)
                continue;
            // A route without RTA_DST keeps destination 0, which together with rtm_dst_len 0 is
            // the default route.
            uint32_t dst = 0, gateway = 0, prefsrc = 0;
            int oif = 0;
            int attr_len = static_cast<int>(RTM_PAYLOAD(h));
            for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, attr_len); a = RTA_NEXT(a, attr_len)) {
                // The four address-sized attributes need at least 4 payload bytes; RTA_MULTIPATH
                // carries nested next hops and is checked against its own length.
                if (RTA_PAYLOAD(a) < 4 && a->rta_type != RTA_MULTIPATH)
                    continue;
                switch (a->rta_type) {
                case RTA_DST: std::memcpy(&dst, RTA_DATA(a), 4); break;
                case RTA_GATEWAY: std::memcpy(&gateway, RTA_DATA(a), 4); break;
                case RTA_PREFSRC: std::memcpy(&prefsrc, RTA_DATA(a), 4); break;
                case RTA_OIF: std::memcpy(&oif, RTA_DATA(a), 4); break;
                case RTA_MULTIPATH: {
                    // Several next hops: the first one stands for the route.
                    if (RTA_PAYLOAD(a) < sizeof(rtnexthop))
                        break;
                    const rtnexthop* nh = static_cast<const rtnexthop*>(RTA_DATA(a));
                    if (oif == 0)
                        oif = nh->rtnh_ifindex;
                    // The nested attributes of this first next hop span its rtnh_len minus the
                    // rtnexthop header. Its gateway is taken only when no gateway has been read
                    // yet.
                    int nh_len = static_cast<int>(nh->rtnh_len) - static_cast<int>(RTNH_LENGTH(0));
                    for (const rtattr* na = RTNH_DATA(nh); nh_len > 0 && RTA_OK(na, nh_len);
                         na = RTA_NEXT(na, nh_len)) {
                        if (na->rta_type == RTA_GATEWAY && RTA_PAYLOAD(na) >= 4 && gateway == 0)
                            std::memcpy(&gateway, RTA_DATA(na), 4);
                    }
                    break;
                }
                default: break;
                }
            }
            // Once routes is full, the remaining messages are still read and discarded, so the
            // dump is drained to NLMSG_DONE instead of being cut off.
            if (count >= max)
                continue;
            RouteEntry e{};
            e.destination = ntohl(dst);
            e.mask = prefix_mask(rt->rtm_dst_len);
            e.gateway = ntohl(gateway);
            e.ifindex = oif;
            char name[IF_NAMESIZE] = {0};
            if (oif > 0 && if_indextoname(static_cast<unsigned>(oif), name))
                copy_name(e.ifname, name);
            // The next hop is chosen by priority: the gateway, then the route's preferred source
            // address, then for a local route its own destination (the host's address), else an
            // address of the outgoing interface.
            if (e.gateway != 0)
                e.next_hop = e.gateway;
            else if (prefsrc != 0)
                e.next_hop = ntohl(prefsrc);
            else if (rt->rtm_type == RTN_LOCAL)
                e.next_hop = e.destination;
            else if (e.ifname[0])
                e.next_hop = interface_address(addrs, addr_count, e.ifname, e.destination, e.mask);
            // A route whose next hop stays 0 is left out and takes no slot.
            if (e.next_hop == 0)
                continue;
            routes[count++] = e;
        }
    }
    std::free(buffer);
    close(fd);
    // An error after some routes were read still returns those routes. The result is -1 only when
    // nothing was gathered, which makes route_table_read fall back to /proc.
    if (failed && count == 0)
        return -1;
    return count;
}

int read_proc(const RouteIfAddr* addrs, int addr_count, RouteEntry* routes, int max)
{
    FILE* f = std::fopen("/proc/net/route", "re");
    if (!f)
        return -1;
    size_t capacity = 65536;
    char* text = static_cast<char*>(std::malloc(capacity));
    if (!text) {
        std::fclose(f);
        return -1;
    }
    // Reads one buffer of at most 65535 bytes and terminates it. A longer table is cut at that
    // point, and a line cut short before its eighth field fails the parser's scan and is skipped.
    size_t used = std::fread(text, 1, capacity - 1, f);
    text[used] = 0;
    std::fclose(f);
    int count = route_table_parse_proc(text, addrs, addr_count, routes, max);
    std::free(text);
    if (count < 0)
        return -1;
    // /proc/net/route shows only the main table; the loopback network lives in
    // the local table, so its addresses are added as on-link routes here.
    for (int i = 0; i < addr_count && count < max; ++i) {
        if (!addrs[i].loopback)
            continue;
        RouteEntry e{};
        e.destination = addrs[i].address & addrs[i].mask;
        e.mask = addrs[i].mask;
        e.next_hop = addrs[i].address;
        copy_name(e.ifname, addrs[i].ifname);
        e.ifindex = static_cast<int>(if_nametoindex(addrs[i].ifname));
        routes[count++] = e;
    }
    return count;
}

} // namespace

extern "C" {

const char* route_format_address(uint32_t address, char* buffer)
{
    std::snprintf(buffer, 16, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return buffer;
}

int route_interface_addresses(RouteIfAddr* addrs, int max)
{
    if (!addrs || max < 0)
        return -1;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    int count = 0;
    for (ifaddrs* it = list; it && count < max; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        RouteIfAddr& a = addrs[count++];
        std::memset(&a, 0, sizeof a);
        copy_name(a.ifname, it->ifa_name);
        a.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        if (it->ifa_netmask)
            a.mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        a.loopback = (it->ifa_flags & IFF_LOOPBACK) ? 1 : 0;
    }
    freeifaddrs(list);
    return count;
}

int route_table_parse_proc(const char* text, const RouteIfAddr* addrs, int addr_count,
                           RouteEntry* routes, int max)
{
    if (!text || !routes || max < 0 || (addr_count > 0 && !addrs))
        return -1;
    const char* line = text;
    // The header names the columns; a text without it is not the route table.
    if (std::strncmp(line, "Iface", 5) != 0)
        return -1;
    // The scan starts after the first newline, skipping the header. A text holding only the header
    // yields 0 routes, and an empty last line after the final newline fails the scan and is
    // skipped.
    int count = 0;
    std::string one_line;
    for (const char* end = std::strchr(line, '\n'); end != nullptr && count < max;) {
        line = end + 1;
        end = std::strchr(line, '\n');
        // sscanf reads a newline as a space, so on the whole text a short line
        // would take its missing fields from the next one: each line is read
        // on its own, and one with fewer than eight fields is skipped.
        one_line.assign(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        char ifname[64];
        unsigned destination = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
        // The file writes addresses as the hexadecimal of the network-order word.
        if (std::sscanf(one_line.c_str(), "%63s %x %x %x %u %u %u %x", ifname, &destination,
                        &gateway, &flags, &refcnt, &use, &metric, &mask) != 8)
            continue;
        const unsigned kRouteUp = 0x1;
        if (!(flags & kRouteUp))
            continue;
        RouteEntry e{};
        copy_name(e.ifname, ifname);
        // On a little-endian host the field 0001A8C0 is read as 0x0001A8C0, and ntohl turns it
        // into 0xC0A80100, the network 192.168.1.0.
        e.destination = ntohl(destination);
        e.gateway = ntohl(gateway);
        e.mask = ntohl(mask);
        // Only the gateway decides here. A route without one takes the host's address on its
        // interface, and a route whose next hop is left at 0 is dropped.
        e.next_hop = e.gateway != 0
                         ? e.gateway
                         : interface_address(addrs, addr_count, e.ifname, e.destination, e.mask);
        if (e.next_hop == 0)
            continue;
        routes[count++] = e;
    }
    return count;
}

// Interface addresses are read once into a heap array of ROUTE_TABLE_MAX entries and shared by
// both readers. When they cannot be read, the readers run with none, so an on-link route keeps a
// next hop only where rtnetlink supplies one.
int route_table_read(RouteEntry* routes, int max)
{
    if (!routes || max < 0)
        return -1;
    RouteIfAddr* addrs = static_cast<RouteIfAddr*>(std::calloc(ROUTE_TABLE_MAX, sizeof(RouteIfAddr)));
    if (!addrs)
        return -1;
    int addr_count = route_interface_addresses(addrs, ROUTE_TABLE_MAX);
    if (addr_count < 0)
        addr_count = 0;
    int count = read_netlink(addrs, addr_count, routes, max);
    if (count < 0)
        count = read_proc(addrs, addr_count, routes, max);
    std::free(addrs);
    return count;
}

} // extern "C"
