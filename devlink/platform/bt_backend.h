/* The platform side of the Bluetooth layer: RFCOMM sockets, the radio
 * check, the device inquiry and the answer to pairing requests.
 *
 * The default backend works through BlueZ: RFCOMM sockets of the kernel's
 * Bluetooth address family, and the BlueZ management interface (a control
 * socket) for the radio list, the inquiry and PIN replies. On a kernel
 * without Bluetooth every entry fails and the layer reports no radio.
 * Tests install a backend of their own with bt_backend_set. */
#ifndef DEVLINK_PLATFORM_BT_BACKEND_H
#define DEVLINK_PLATFORM_BT_BACKEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A device address, most significant byte first (00:11:22:33:44:55 is
 * {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}). */
typedef struct BtAddress {
    uint8_t b[6];
} BtAddress;

/* One result of an inquiry as the platform reports it. */
typedef struct BtInquiryResult {
    BtAddress address;
    uint32_t device_class;   /* 0 when the report carried none */
    char name[256];          /* UTF-8, may be empty */
} BtInquiryResult;

/* Answers one pairing request from `from`: writes the PIN (without a
 * terminating zero) and returns its length, or returns -1 to refuse. */
typedef int (*BtPinAnswer)(void* user, const BtAddress* from, char* pin, int size);

typedef struct BtBackend {
    void* ctx;
    /* 0 when RFCOMM sockets can be made. */
    int (*sockets_available)(void* ctx);
    /* Number of local radios (0 none). */
    int (*radio_count)(void* ctx);
    /* A new non-blocking RFCOMM stream socket, or -1. */
    int (*rfcomm_socket)(void* ctx);
    /* Starts connecting fd: 0 connected, -EINPROGRESS in progress (the
     * socket becomes writable when done; SO_ERROR tells how), or another
     * negative errno. */
    int (*rfcomm_connect)(void* ctx, int fd, const BtAddress* address, int channel);
    /* Starts answering pairing requests through answer until unregistered;
     * 0 and *registration, or -1. */
    int (*pairing_register)(void* ctx, BtPinAnswer answer, void* user, void** registration);
    /* Ends it; when this returns, answer is not running and not called again. */
    void (*pairing_unregister)(void* ctx, void* registration);
    /* Starts an inquiry of `length` units of 1.28 s; 0 and *lookup, or -1. */
    int (*inquiry_begin)(void* ctx, int length, void** lookup);
    /* Blocks for the next result: 1 with *result, 0 when the inquiry ended
     * (or was stopped), -1 on failure. */
    int (*inquiry_next)(void* ctx, void* lookup, BtInquiryResult* result);
    /* From any thread: makes a blocked or later inquiry_next return 0. */
    void (*inquiry_stop)(void* ctx, void* lookup);
    /* Releases the lookup (called once, by the thread that ran it). */
    void (*inquiry_end)(void* ctx, void* lookup);
} BtBackend;

/* Installs a backend (NULL: BlueZ). Not to be switched while Bluetooth
 * connections are open or an inquiry runs. */
void bt_backend_set(const BtBackend* backend);
const BtBackend* bt_backend_get(void);
const BtBackend* bt_backend_bluez(void);

/* Parses the payload of a BlueZ management "device found" event (address,
 * address type, signal strength, flags, then the extended inquiry data with
 * the name and the class of device). 0, or -1 when it is malformed. */
int bt_mgmt_parse_device_found(const uint8_t* payload, int length, BtInquiryResult* result);

#ifdef __cplusplus
}
#endif

#endif
