/* How the connection manager reaches each transport family.
 *
 * Each transport lives in its own file under devlink/transport/ and defines
 * two functions there, nothing else being needed for the connection manager
 * to use it:
 *
 *   const TransportOps* <family>_transport_ops(void);
 *       its table of nine operations (a static table; NULL = the family is
 *       not usable on this machine, comm_open_<family> then fails with -1);
 *   int <family>_transport_configure(void* object, int id, ...);
 *       the configure step: stores the connection parameters in an object
 *       just made by its own `create`, before the comm thread starts (so it
 *       runs without any locking). 0, or -1 to refuse the open.
 *
 * comm_open_<family> (devlink/comm.cpp) calls both through
 * comm_open_transport: allocate the slot and `create` the object, configure
 * it, start the comm thread. The transport never sees the connection table.
 *
 * The Bluetooth family also provides the layer start and stop that
 * comm_init and comm_shutdown call.
 *
 * Secrets: a transport must not log the PIN it is configured with.
 */
#ifndef DEVLINK_TRANSPORT_TRANSPORTS_H
#define DEVLINK_TRANSPORT_TRANSPORTS_H

#include "devlink/comm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TCP (devlink/transport/tcp.cpp). host: dotted IPv4 text. */
const TransportOps* tcp_transport_ops(void);
int tcp_transport_configure(void* object, int id, const char* host, int port,
                            int connect_timeout_ms);

/* Bluetooth RFCOMM. address: "00:11:22:33:44:55"; pin: at most 31 characters. */
const TransportOps* bt_transport_ops(void);
int bt_transport_configure(void* object, int id, const char* address, int port,
                           const char* pin, int connect_timeout_ms);
/* 0 when Bluetooth sockets are available, else -1. Called by comm_init and
 * again by comm_open_bt while the layer is not available. */
int bt_layer_init(void);
/* Called by comm_shutdown when bt_layer_init succeeded. */
void bt_layer_shutdown(void);

/* Serial port. port_path: a device path such as /dev/ttyS2. */
const TransportOps* serial_transport_ops(void);
int serial_transport_configure(void* object, int id, const char* port_path, int baud,
                               int data_bits, int stop_bits, int parity, int flow);

/* FTDI D2XX adapter (all line values 0 for an open without line settings). */
const TransportOps* ftdi_transport_ops(void);
int ftdi_transport_configure(void* object, int id, const char* serial_number, int baud,
                             int data_bits, int stop_bits, int parity, int flow);

/* USB bulk device by vendor id, product id and device name. */
const TransportOps* usb_transport_ops(void);
int usb_transport_configure(void* object, int id, int vendor_id, int product_id,
                            const char* device_name);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_TRANSPORT_TRANSPORTS_H */
