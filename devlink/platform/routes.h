/* IPv4 routing table of the host, read from the kernel.
 *
 * Network discovery broadcasts one request per network the host has a route
 * to. The kernel is asked over rtnetlink (every table, so the loopback route of
 * the local table is included, as the device makers' hosts list it); when
 * rtnetlink is not available the main table is read from /proc/net/route and
 * the loopback interfaces' addresses are added from getifaddrs.
 *
 * Addresses are IPv4 in host byte order (192.168.1.1 is 0xC0A80101).
 */
#ifndef DEVLINK_PLATFORM_ROUTES_H
#define DEVLINK_PLATFORM_ROUTES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Upper bound on the routes read at once; routes past it are left out. */
#define ROUTE_TABLE_MAX 256

typedef struct RouteEntry {
    uint32_t destination; /* network of the route */
    uint32_t mask;        /* its netmask */
    uint32_t gateway;     /* 0 for a route on the link itself */
    uint32_t next_hop;    /* the gateway, or for an on-link route the host's own address on it */
    int ifindex;          /* interface index, 0 when unknown */
    char ifname[16];      /* interface name, empty when unknown */
} RouteEntry;

/* One IPv4 address of a local interface, as getifaddrs reports it. */
typedef struct RouteIfAddr {
    char ifname[16];
    uint32_t address;
    uint32_t mask;
    int loopback; /* 1 for a loopback interface */
} RouteIfAddr;

/* Reads the host's IPv4 routes in kernel order into routes (at most max).
 * Returns the number of routes (0 when there are none), -1 when no source
 * could be read. Routes whose next hop stays unknown are left out. */
int route_table_read(RouteEntry* routes, int max);

/* Parses the text of /proc/net/route. Gateways of on-link routes are resolved
 * to the interface's address from addrs (the address inside the route's
 * network, else the interface's first). Returns the number of routes, -1 for
 * a null argument or a text without the header line. */
int route_table_parse_proc(const char* text, const RouteIfAddr* addrs, int addr_count,
                           RouteEntry* routes, int max);

/* Lists the local IPv4 interface addresses (at most max). Returns the count or -1. */
int route_interface_addresses(RouteIfAddr* addrs, int max);

/* Formats an address as dotted text into buffer (at least 16 bytes). */
const char* route_format_address(uint32_t address, char* buffer);

#ifdef __cplusplus
}
#endif

#endif
