/* Network discovery: a discovery request broadcast over UDP on every IPv4
 * network the host has a route to, and a listener that collects the devices'
 * announcements into the discovered-device list.
 *
 * Confinement: with the loopback-only setting on (settings.h, environment
 * SONDREX_LOOPBACK_ONLY=1) every broadcast destination outside 127.0.0.0/8 is
 * dropped and logged on "NET_BROADCAST" before any socket is made. The
 * listener binds the discovery port setting (default 4455).
 *
 * Plain C interface.
 */
#ifndef DEVLINK_TRANSPORT_NETDISCOVERY_H
#define DEVLINK_TRANSPORT_NETDISCOVERY_H

#include <stdint.h>

#include "devlink/platform/routes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NET_DISCOVERED_MAX 20
#define NET_DISCOVERY_REQUEST_SIZE 13
#define NET_DISCOVERY_REQUEST_PARAMETER 3000
#define NET_DISCOVERY_DEFAULT_PORT 4455

/* One announced device: three texts from fixed places of the announcement's
 * payload (bytes 0-9, 10-25, 26-65). A field is zero-filled after its text; a
 * field whose text fills it has no terminator. */
typedef struct DiscoveredNetDevice {
    char id[10];
    char text16[16];
    char text40[40];
} DiscoveredNetDevice;

/* The discovered-device list as handed out: the count, then all 20 entries
 * (1324 bytes; entries at and after count are zero). */
typedef struct DiscoveredNetList {
    int32_t count;
    DiscoveredNetDevice devices[NET_DISCOVERED_MAX];
} DiscoveredNetList;

/* Receives every datagram as it arrived, on the listener thread. */
typedef int (*NetDatagramCallback)(const char* data, int length, void* user);

/* Clears the list, then starts the listener with the callback (a running one
 * is stopped first). 0, or -1 when the listening socket cannot be made or
 * bound (reported through log_error). */
int net_start_discover(NetDatagramCallback callback, void* user);
/* Stops the listener and joins its thread; returns at once, the listener's
 * wait is woken. Called from the datagram callback (the listener's own
 * thread) it releases the port at once and the thread ends when the callback
 * returns, so a following start works. 0. */
int net_stop_discover(void);
/* Empties the list. 0. */
int net_clear_discovered(void);
/* Copies the count and all 20 entries. 0, -1 for a null output. */
int net_discovered_list(DiscoveredNetList* output);

/* Builds the discovery request and broadcasts it to the port; the destination
 * text is not used (one datagram goes to each network instead). 0. */
int net_discover_request(const char* destination, int port);
/* Sends one datagram per distinct broadcast address (see net_broadcast_targets).
 * Send failures are reported and ignored. 0. */
int net_broadcast_send(const char* data, int length, const char* destination, int port);

/* The listener behind net_start_discover / net_stop_discover. */
int net_listen_start(NetDatagramCallback callback, void* user);
int net_listen_stop(void);
/* UDP port the running listener is bound to, 0 when none runs. */
int net_listen_port(void);

/* The 13-byte discovery request (command 8601, parameter 3000, no payload)
 * into out; returns 13. */
int net_discover_request_build(uint8_t* out);

/* Broadcast destinations of a route table: each route's next hop with its
 * last byte set to 255, in table order, each address once. With the
 * loopback-only setting on, destinations outside 127.0.0.0/8 are dropped and
 * logged. Returns the number written to out (at most max). */
int net_broadcast_targets(const RouteEntry* routes, int route_count, uint32_t* out, int max);
/* The destinations net_broadcast_send would use right now (routes read from
 * the route source). Returns their number, 0 when no route can be read. */
int net_broadcast_plan(uint32_t* out, int max);

/* Route source for broadcasting: the kernel's table by default (NULL), or a
 * caller's table (tests and tools reproducing a multi-network host). */
typedef int (*NetRouteSource)(RouteEntry* routes, int max, void* user);
void net_set_route_source(NetRouteSource source, void* user);

/* Keeps one announcement (its payload) in the list; the frame readers call it
 * for every complete frame with command 8600 (declared in frame.h). */
void net_keep_announcement(const uint8_t* payload, int length);

#ifdef __cplusplus
}
#endif

#endif
