/* The platform side of the USB transport, the USB device list and the USB
 * arrival watch.
 *
 * Enumeration reads the kernel's USB device list in sysfs (the root is
 * /sys/bus/usb/devices unless a test points it at a tree of its own). Data
 * moves through a backend: by default libusb-1.0 bulk transfers, the arrival
 * watch listening to the kernel's uevents. Tests install a backend of their
 * own (scripted devices with data pipes, injected arrival notices) through
 * usb_backend_set; everything above the backend is the same code. */
#ifndef DEVLINK_PLATFORM_USB_BACKEND_H
#define DEVLINK_PLATFORM_USB_BACKEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define USB_SYSFS_DEFAULT_ROOT "/sys/bus/usb/devices"
#define USB_SYS_INTERFACES_MAX 32

/* One interface of a device as sysfs describes it. */
typedef struct UsbSysInterface {
    char sysname[64];      /* e.g. "1-2:1.2" */
    int number;            /* bInterfaceNumber */
    int interface_class;   /* bInterfaceClass */
} UsbSysInterface;

/* One USB device as sysfs describes it. */
typedef struct UsbSysDevice {
    char sysname[64];      /* e.g. "1-2" */
    int busnum, devnum;
    uint32_t vendor_id, product_id, revision;
    char serial[256];      /* empty when the device has none */
    int interface_count;
    UsbSysInterface interfaces[USB_SYS_INTERFACES_MAX];
} UsbSysDevice;

/* Points enumeration at another sysfs root (NULL: the default). 0, or -1
 * for an over-long path. */
int usb_sysfs_set_root(const char* root);
/* Copies the current root into out; 0 or -1 when it does not fit. */
int usb_sysfs_root(char* out, int size);
/* Reads up to `maximum` devices (directories without ":" that have an
 * idVendor) in name order. 0 with *count set, -1 when the root cannot be
 * read. */
int usb_sysfs_devices(UsbSysDevice* devices, int maximum, int* count);

/* Endpoint types (the descriptor's bmAttributes & 3). */
enum { USB_EP_CONTROL = 0, USB_EP_ISOCHRONOUS = 1, USB_EP_BULK = 2, USB_EP_INTERRUPT = 3 };

typedef struct UsbEndpoint {
    uint8_t address;       /* bit 7 set: IN */
    uint8_t type;
} UsbEndpoint;

/* Results of UsbBackend.write besides 0. */
enum { USB_WRITE_FAILED = -1, USB_WRITE_STOPPED = -2, USB_WRITE_TIMEOUT = -3 };

typedef struct UsbBackend {
    void* ctx;
    /* Opens device bus/dev and claims the interface; 0 and *device, or -1. */
    int (*open)(void* ctx, int busnum, int devnum, int interface_number, void** device);
    /* The claimed interface's endpoints; 0 with *count, or -1. */
    int (*endpoints)(void* ctx, void* device, UsbEndpoint* list, int maximum, int* count);
    /* Starts one bulk read of up to length bytes into buffer (which stays
     * valid until the read is reaped or the device closed); 0 or -1. */
    int (*read_submit)(void* ctx, void* device, uint8_t endpoint, uint8_t* buffer, int length);
    /* 1 the started read completed (*transferred bytes), 0 still running,
     * -1 it failed (device gone, cancelled). */
    int (*read_reap)(void* ctx, void* device, int* transferred);
    /* A descriptor that is readable while a started read has completed. */
    int (*read_fd)(void* ctx, void* device);
    /* Bulk write waiting at most timeout_ms (0 = no limit) and giving up at
     * once when wake_fd becomes readable: 0 with *written, or one of the
     * USB_WRITE_* results. */
    int (*write)(void* ctx, void* device, uint8_t endpoint, const uint8_t* data, int length,
                 int* written, int timeout_ms, int wake_fd);
    /* Cancels the device's transfers and releases it. */
    void (*close)(void* ctx, void* device);
    /* Arrival notices: a descriptor that becomes readable for each notice
     * (or -1 when notices cannot be had); receive returns one notice's
     * length, 0 for a message to ignore, -1 when the source failed. */
    int (*watch_open)(void* ctx);
    int (*watch_receive)(void* ctx, int fd, char* buffer, int size);
    void (*watch_close)(void* ctx, int fd);
} UsbBackend;

/* Installs a backend (NULL: the libusb/uevent backend). Not to be switched
 * while USB connections are open or the watch runs. */
void usb_backend_set(const UsbBackend* backend);
const UsbBackend* usb_backend_get(void);
const UsbBackend* usb_backend_libusb(void);

/* 1 when a kernel uevent message announces that a USB device (hub or
 * device, not an interface) was added or removed, 0 otherwise. */
int usb_uevent_is_arrival(const char* message, int length);

#ifdef __cplusplus
}
#endif

#endif
