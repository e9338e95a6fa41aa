/* Serial transport: a device on a serial port (the USRT connection string),
 * typically the virtual port of a USB-serial adapter, driven through termios.
 *
 * The operations (serial_transport_ops and serial_transport_configure) are
 * declared in devlink/transport/transports.h.
 *
 * open() opens the device path non-blocking and exclusively (a second opener
 * is refused) and applies the line settings in raw mode: speed, data bits
 * 5 to 8, stop bits (0 or 1 one, 2 two, others keep the port's), parity
 * (0 none, 1 odd, 2 even with input checking, others keep the port's) and
 * RTS/CTS flow for a nonzero flow code; DTR is raised. An unknown speed or
 * data-bit count fails the open ("Error setting comm state ...").
 *
 * close() from any thread signals the object's wake-up descriptor: a pending
 * wait_many reports condition 32 and a pending read or write fails at once.
 * A write the line does not take within the write time-out (at most 2.5 s)
 * fails and its queued output is discarded.
 */
#ifndef DEVLINK_TRANSPORT_SERIAL_H
#define DEVLINK_TRANSPORT_SERIAL_H

#include <termios.h>

#include "devlink/transport/transports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Longest device path a serial connection takes. */
#define SERIAL_PATH_MAX 254
/* The line's write time-out: a write never waits longer for the line. */
#define SERIAL_WRITE_TIMEOUT_MS 2500

/* Applies a connection's line settings to a port's attributes (what open()
 * writes to the port): raw binary mode, speed, data bits, stop bits, parity,
 * RTS/CTS flow, XON 0x11 / XOFF 0x13, reads that never block. 0, or -1 for a
 * speed termios has no code for or data bits outside 5 to 8. */
int serial_line_settings(struct termios* t, int baud, int data_bits, int stop_bits, int parity,
                         int flow);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_TRANSPORT_SERIAL_H */
