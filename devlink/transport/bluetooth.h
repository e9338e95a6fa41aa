/* Bluetooth layer: RFCOMM connections (the BLTH connection string), the
 * answer to pairing requests with the connection's PIN, and the inquiry that
 * lists nearby devices.
 *
 * The transport operations and the layer start and stop (bt_transport_ops,
 * bt_transport_configure, bt_layer_init, bt_layer_shutdown) are declared in
 * devlink/transport/transports.h; the platform side and its test seam in
 * devlink/platform/bt_backend.h.
 *
 * Without Bluetooth sockets every entry here returns -1 (the radio checks
 * 0) and BLTH connections cannot be opened. */
#ifndef DEVLINK_TRANSPORT_BLUETOOTH_H
#define DEVLINK_TRANSPORT_BLUETOOTH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BT_FOUND_MAX 255
#define BT_FOUND_ADDRESS_SIZE 20
#define BT_FOUND_NAME_SIZE 64
/* The maker's devices announce this class of device. */
#define BT_DEVICE_CLASS 0xFFE050
/* Inquiry length in units of 1.28 s. */
#define BT_INQUIRY_LENGTH 10

/* One device found by an inquiry (92 bytes). The texts always end with a
 * zero byte; a longer name is cut at a UTF-8 character boundary. */
typedef struct BtFoundDevice {
    char address[BT_FOUND_ADDRESS_SIZE];  /* "00:11:22:33:44:55" */
    char name[BT_FOUND_NAME_SIZE];        /* may be empty */
    uint32_t device_class;
    uint32_t reserved;                    /* always 0 */
} BtFoundDevice;

/* Called on the inquiry thread with the whole table after every result and
 * once more when the inquiry ends; flag is always 1. */
typedef void (*BtDiscoveryCallback)(const BtFoundDevice* table, int count, int flag, void* user);

/* 1 when a local radio is present (the layer is started first if needed). */
int bt_radio_present(void);
/* Starts an inquiry (a running one is cancelled first) listing devices of
 * exactly class_filter (0: any class except 0). 0, or -1 when the layer is
 * not available. */
int bt_inquiry_start(BtDiscoveryCallback callback, uint32_t class_filter, void* user);
/* Ends the running inquiry and joins its thread (at most 5 s). 0, or -1
 * when the layer is not available. */
int bt_inquiry_cancel(void);
/* Waits for the inquiry to end (at most 5 s), then copies the table into
 * `entries` (room for BT_FOUND_MAX); an empty name is given as "Unknown".
 * 0 with *count. */
int bt_found_list(BtFoundDevice* entries, int* count);
/* As bt_found_list, as BLTH connection strings (128 bytes each, room for
 * BT_FOUND_MAX) with port 1, the default PIN, 60000 ms, the class and the
 * name or "Unknown". */
int bt_found_strings(char* strings, int* count);

/* The library's entry points of the same services. */
int bt_has_radio(void);                                          /* bt_radio_present */
int bt_discover(BtDiscoveryCallback callback, void* user);       /* class BT_DEVICE_CLASS */
int bt_cancel_discover(void);                                    /* bt_inquiry_cancel */
int bt_discovered_strings(char* strings, int* count);            /* bt_found_strings */

/* Copies text into a field of `size` bytes, cutting it at a UTF-8 character
 * boundary so that no character is split; always zero-terminated. */
void bt_copy_utf8(char* field, int size, const char* text);

#ifdef __cplusplus
}
#endif

#endif
