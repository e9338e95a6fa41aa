/* Everything the device layer and the application call in the link library,
 * behind one include.
 *
 *   library start and stop     device_lib_init, device_lib_shutdown,
 *                              comm_is_ready, comm_version, usb_arrival_forward
 *   settings for new opens     device_set_buffer_size, device_set_timeout
 *                              (and the library settings of settings.h)
 *   device connections         device_open, device_close, device_state,
 *                              device_wait_ready, device_add_handler,
 *                              device_set_retries, device_transact
 *   network discovery          net_start_discover, net_stop_discover,
 *                              net_clear_discovered, net_discovered_list,
 *                              net_discover_request, datagram_frame_reader
 *   Bluetooth                  bt_has_radio, bt_radio_present, bt_discover,
 *                              bt_cancel_discover, bt_discovered_strings
 *   USB                        usb_device_list, usb_list_winusb, usb_list_other,
 *                              ftdi_list, ftdi_eeprom_read_conn, ftdi_eeprom_write_conn
 *   connection strings         bt_connection_string, net_connection_string,
 *                              serial_connection_string*, usb_connection_string,
 *                              comm_format_usbs, comm_display_name
 *
 * The command sets of the device families are declared per family in
 * devlink/families/<family>.h (all of them built on device_transact).
 *
 * Threads: every entry is meant for the GUI thread, except device_transact
 * and the command functions (also called from poller threads). The library
 * calls back on its own threads: connection callbacks and frame handlers on
 * the connection's comm thread, the datagram callback on the discovery
 * listener, the Bluetooth result callback on the inquiry thread and the USB
 * list-changed callback on the USB watch thread.
 *
 * Plain C interface: 0 success, negative failure unless said otherwise
 * (comm_display_name returns its output holding the name, or null).
 */
#ifndef DEVLINK_DEVLINK_H
#define DEVLINK_DEVLINK_H

#include <stdint.h>

#include "devlink/comm.h"
#include "devlink/connstr.h"
#include "devlink/device.h"
#include "devlink/frame.h"
#include "devlink/identify.h"
#include "devlink/log.h"
#include "devlink/settings.h"
#include "devlink/transport/bluetooth.h"
#include "devlink/transport/ftdi.h"
#include "devlink/transport/netdiscovery.h"
#include "devlink/transport/usb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEVLINK_USB_LIST_MAX 255

/* A raw device-change notice (the platform's own message and its two
 * arguments), for a caller that wants more than "the USB list changed".
 * Nothing in this program installs one. */
typedef int (*UsbRawArrivalCallback)(void* data, int event, intptr_t a, intptr_t b);

/* Starts the library: the connection manager (kept as it is when already
 * running) and the USB arrival watch, which is restarted with the newest
 * list-changed callback and user pointer so the caller that initialised
 * last receives the notices. Stores the raw arrival callback (may be null).
 * Returns the watch's result (0), -1 when the connection manager cannot
 * start. */
int device_lib_init(UsbRawArrivalCallback raw_arrival, UsbListChangedCallback list_changed,
                    void* user);

/* Stops the USB arrival watch, closes every connection (joining each comm
 * thread) and forgets the raw arrival callback. Not counted: the first call
 * stops the library for every user; device_lib_init starts it afresh (ids
 * from 1 again). 0. */
int device_lib_shutdown(void);

/* Passes a raw arrival notice to the stored raw callback, the event cut to
 * 16 bits. Its result, or 0 when none is stored. */
int usb_arrival_forward(void* data, int event, intptr_t a, intptr_t b);

/* A kind of device list this library does not provide: -1 whatever the
 * arguments. */
int usb_list_other(void* a, void* b, void* c, void* d, void* e, void* f);

/* Test seam: while installed, device_lib_init calls the hook instead of
 * starting the connection manager and takes its result as the manager's.
 * Null removes it. */
typedef int (*DeviceLibStartHook)(void);
void device_lib_set_start_hook(DeviceLibStartHook hook);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_DEVLINK_H */
