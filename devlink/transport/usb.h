/* USB transport for devices with the maker's own bulk interface (the USBU
 * connection string), the USB device list that combines those devices with
 * FTDI adapters, and the USB arrival watch.
 *
 * The operations (usb_transport_ops, usb_transport_configure) are declared
 * in devlink/transport/transports.h. The platform side (sysfs enumeration,
 * libusb transfers, uevents) and its test seam are in
 * devlink/platform/usb_backend.h. */
#ifndef DEVLINK_TRANSPORT_USB_H
#define DEVLINK_TRANSPORT_USB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define USB_TABLE_MAX 512
#define USB_READ_CHUNK 16384
#define USB_MAKER_VENDOR_ID 0x1781
#define USB_FTDI_PRODUCT_ID 0x0C44
#define USB_PRODUCT_FIRST 0x0C45
#define USB_PRODUCT_LAST 0x0C4D
/* The maker's composite devices carry their data interface as interface 2,
 * of the vendor-specific class. */
#define USB_MAKER_INTERFACE_NUMBER 2
#define USB_MAKER_INTERFACE_CLASS 0xFF

/* One present USB device. */
typedef struct UsbDeviceEntry {
    char instance_id[256];   /* "USB\VID_xxxx&PID_xxxx\<name>" */
    uint32_t vendor_id, product_id, revision;
    char name[65];           /* serial number, or the kernel's device name without one */
    char description[128];   /* empty; listing patterns may test it */
    char device_path[256];   /* sysfs path of the interface to open */
} UsbDeviceEntry;

/* Fills table (room for USB_TABLE_MAX entries). 0 with *count, or -1 when
 * the kernel's device list cannot be read. */
int usb_device_table(UsbDeviceEntry* table, int* count);

/* "USBU/<name>/<vendor>/<product>" strings (128 bytes each, at most
 * `maximum`) of the devices whose ids lie in the ranges (a range of 0..0 is
 * not tested) and whose description and name match the patterns (see
 * ftdi_name_match). 0, or -1 when the table cannot be built, an argument is
 * missing or the library is not initialised. */
int usb_list_winusb(char* strings, int maximum, int* count, const char* description_pattern,
                    const char* name_pattern, int vendor_low, int vendor_high, int product_low,
                    int product_high);

/* The maker's USB devices (vendor 0x1781, products 0x0C45 to 0x0C4D) and
 * then every FTDI adapter (as vendor 0x1781, product 0x0C44), at most
 * `maximum` strings in all. The result of the first listing. */
int usb_device_list(char* strings, int maximum, int* count);

/* Called on the watch thread once per USB device arrival or removal. */
typedef void (*UsbListChangedCallback)(void* user);

/* Starts the arrival watch (a running one is stopped first). 0 also when
 * the platform gives no notices (the watch then stays silent); -1 when the
 * library is not initialised. */
int usb_watch_start(UsbListChangedCallback callback, void* user);
/* Stops it and joins its thread (at most 5 s). 0; -1 when the library is
 * not initialised. */
int usb_watch_stop(void);

#ifdef __cplusplus
}
#endif

#endif
