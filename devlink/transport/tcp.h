/* TCP transport: a device at a dotted IPv4 address and TCP port (the NETW
 * connection string), carried over one non-blocking socket.
 *
 * The operations (tcp_transport_ops and tcp_transport_configure) are
 * declared in devlink/transport/transports.h. Connect failures are reported
 * through log_error; progress is logged on channel "NET".
 *
 * close() from any thread only shuts the socket down and signals the
 * object's wake-up descriptor, so a comm thread blocked in connect, wait or
 * write returns at once; destroy() releases the descriptors.
 */
#ifndef DEVLINK_TRANSPORT_TCP_H
#define DEVLINK_TRANSPORT_TCP_H

#include "devlink/transport/transports.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TCP_HOST_MAX 255
/* wait_many handles at most this many objects at once. */
#define TCP_WAIT_MAX 64

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_TRANSPORT_TCP_H */
