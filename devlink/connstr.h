/* Connection strings: the one text form that names a device connection.
 *
 * A four-letter tag and slash-separated fields, at most 127 characters, kept
 * in 128-byte buffers:
 *   USBU/<name>/<vendor hex>/<product hex>          USB bulk device
 *   USBF/<FTDI serial>                              FTDI, no line settings
 *   USBS/<FTDI serial>/<baud>/<data>/<stop>/<parity>/<flow>
 *   USRT/COM<n>/<baud>/<data>/<stop>/<parity>/<flow>
 *   USRT/(<port name>)/<baud>/<data>/<stop>/<parity>/<flow>
 *   BLTH/<address>/<port>/<PIN>/<timeout ms>/<class>/<name>
 *   NETW/<dotted IPv4>/<port>/<connect timeout ms>
 * comm_open (devlink/comm.h) parses them. COMn becomes a device path through
 * settings_serial_device_path (default /dev/ttyS<n-1>); a parenthesised
 * port name is used as the device path it names.
 *
 * Every builder writes at most its 128-byte buffer and returns -1 when the
 * text does not fit (names come from devices and users), 0 on success.
 */
#ifndef DEVLINK_CONNSTR_H
#define DEVLINK_CONNSTR_H

#ifdef __cplusplus
extern "C" {
#endif

#define COMM_STRING_SIZE 128
#define COMM_VERSION_TEXT "0.8.3"

#define COMM_TAG_USB "USBU"
#define COMM_TAG_FTDI "USBF"
#define COMM_TAG_FTDI_LINE "USBS"
#define COMM_TAG_SERIAL "USRT"
#define COMM_TAG_BT "BLTH"
#define COMM_TAG_NET "NETW"

/* Builder defaults. */
#define COMM_DEFAULT_BAUD 115200
#define COMM_DEFAULT_NET_TIMEOUT_MS 1000
#define COMM_DEFAULT_BT_PORT 1
#define COMM_DEFAULT_BT_TIMEOUT_MS 60000
#define COMM_DEFAULT_BT_CLASS 0xFFE050
#define COMM_DEFAULT_VENDOR_ID 0x1781
#define COMM_DEFAULT_FTDI_PRODUCT_ID 0x0C44
#define COMM_DEFAULT_USB_PRODUCT_ID 0x0C45
#define COMM_UNKNOWN_NAME "Unknown"

/* Field limits of the parser. */
#define COMM_NAME_MAX 64
#define COMM_PORT_NAME_MAX 63
#define COMM_BT_ADDRESS_MAX 20
#define COMM_HOST_MAX 46

/* The kinds of connection string. */
typedef enum CommStringKind {
    COMM_KIND_INVALID = 0,
    COMM_KIND_USB,        /* USBU */
    COMM_KIND_FTDI,       /* USBF */
    COMM_KIND_FTDI_LINE,  /* USBS */
    COMM_KIND_SERIAL,     /* USRT */
    COMM_KIND_BT,         /* BLTH */
    COMM_KIND_NET         /* NETW */
} CommStringKind;

/* A parsed connection string (what comm_open hands to comm_open_*). */
typedef struct CommStringInfo {
    CommStringKind kind;
    char name[COMM_STRING_SIZE];  /* USB device name, FTDI serial, serial device path,
                                     Bluetooth address or host */
    int vendor_id, product_id;    /* USBU */
    int baud, data_bits, stop_bits, parity, flow;  /* USBS, USRT */
    int port;                     /* BLTH RFCOMM port, NETW TCP port */
    char pin[32];                 /* BLTH */
    int timeout_ms;               /* BLTH, NETW connect time-out */
} CommStringInfo;

/* Parses without opening. 0, or -1 for a malformed string (info->kind is
 * then COMM_KIND_INVALID). Logs nothing. */
int comm_parse(const char* connection_string, CommStringInfo* info);

/* "%s/%s/%.4x/%.4x": tag (only "USBU" or "USBF"), name, vendor, product. */
int comm_format_usb(char* buffer, const char* tag, const char* name, int vendor_id, int product_id);
/* "USBS/name/baud/data/stop/parity/flow". */
int comm_format_usbs(char* buffer, const char* name, int baud, int data_bits, int stop_bits,
                     int parity, int flow);
/* "USRT/COM<n>/baud/data/stop/parity/flow", n taken as unsigned 16-bit. */
int comm_format_serial(char* buffer, int port_number, int baud, int data_bits, int stop_bits,
                       int parity, int flow);
/* "USRT/(name)/baud/data/stop/parity/flow"; name at most 64 characters. */
int comm_format_serial_named(char* buffer, const char* port_name, int baud, int data_bits,
                             int stop_bits, int parity, int flow);
/* "NETW/host/port/timeout"; host at most 46 characters, port unsigned 16-bit. */
int comm_format_net(char* buffer, const char* host, int port, int timeout_ms);
/* "BLTH/address/port/PIN(first 4)/timeout/class/name" (name "Unknown" when empty);
 * -1 (buffer untouched) for an address or PIN that is empty or holds "/". */
int comm_format_bt(char* buffer, const char* address, const char* name, int device_class,
                   int port, const char* pin, int timeout_ms);
/* Rewrites a BLTH string in place with a new port, PIN and time-out, keeping
 * tag, address, class and name; -1 (string unchanged) when a field is
 * missing, the PIN is empty or holds "/", or the result would not fit in
 * 128 bytes. */
int comm_format_bt_auth(char* connection_string, int port, const char* pin, int timeout_ms);

/* Display name into a 128-byte output: a Bluetooth device's name (its
 * address when the name is "Unknown"), a serial port's COM name or
 * parenthesised name, a USB/TCP connection's device name, serial or host
 * (at most 127 characters, always terminated). Returns output, which then
 * holds the name (possibly empty); null when the string has no "/" or an
 * argument is null (output cleared when given). */
char* comm_display_name(const char* connection_string, char* output);
/* Copies the library version "0.8.3" (at most size bytes, terminated). */
int comm_version(char* buffer, int size);

/* Builders with the defaults. */
int bt_connection_string(char* buffer, const char* address, const char* name);
int net_connection_string(char* buffer, const char* host, int port);
int serial_connection_string(char* buffer, int port_number, int baud);
int serial_connection_string_default(char* buffer, int port_number);
int serial_connection_string_named(char* buffer, const char* port_name, int baud);
int serial_connection_string_named_default(char* buffer, const char* port_name);
/* "USBF" (0x1781/0x0C44) or "USBU" (0x1781/0x0C45); any other tag -1. */
int usb_connection_string(char* buffer, const char* tag, const char* name);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_CONNSTR_H */
