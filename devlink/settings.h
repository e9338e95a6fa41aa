/* Library-wide settings of the link library, in one place.
 *
 * Each value starts from its default, is overridden by its environment
 * variable when that is set (read on first use and by settings_reload), and
 * by the setter after that. Getters copy into the caller's buffer so a
 * setter on another thread never leaves a reader with a dangling pointer.
 *
 *   setting                 default          environment
 *   serial device pattern   /dev/ttyS{n-1}   SONDREX_SERIAL_PATTERN
 *   Bluetooth PIN           0000             SONDREX_BT_PIN
 *   loopback-only discovery off              SONDREX_LOOPBACK_ONLY (1 = on)
 *   discovery UDP port      4455             SONDREX_DISCOVERY_PORT
 *   FTDI library path       libftd2xx.so     SONDREX_FTDI_LIBRARY
 *
 * The serial pattern maps "COMn" to a device path. It knows two
 * placeholders, "{n}" (the port number) and "{n-1}" (one less); no printf
 * format is ever built from it.
 *
 * The Bluetooth PIN is the pairing PIN of the devices. It is never logged in
 * clear: log connection strings through settings_mask_pin().
 */
#ifndef DEVLINK_SETTINGS_H
#define DEVLINK_SETTINGS_H

#ifdef __cplusplus
extern "C" {
#endif

#define SETTINGS_TEXT_MAX 255
#define SETTINGS_PIN_MAX 31

#define SETTINGS_DEFAULT_SERIAL_PATTERN "/dev/ttyS{n-1}"
#define SETTINGS_DEFAULT_BT_PIN "0000"
#define SETTINGS_DEFAULT_DISCOVERY_PORT 4455
#define SETTINGS_DEFAULT_FTDI_LIBRARY "libftd2xx.so"

/* Serial device pattern: 0, or -1 for a null/too small buffer. The setter
 * refuses (-1) null, empty or over-long text (more than 255 characters). */
int settings_get_serial_pattern(char* out, int size);
int settings_set_serial_pattern(const char* pattern);
/* Device path of COM<com_number> by the pattern; -1 when the number makes
 * no path (COM0 with "{n-1}") or the path does not fit in size bytes. */
int settings_serial_device_path(unsigned com_number, char* out, int size);

/* Bluetooth PIN: the setter refuses (-1) null, empty, over-long (more than
 * 31 characters) text and text holding "/" (it travels in a connection
 * string field). */
int settings_get_bt_pin(char* out, int size);
int settings_set_bt_pin(const char* pin);
/* Copies a connection string for logging with the PIN field of a BLTH
 * string replaced by "****" (other strings are copied unchanged); the copy
 * is cut to size bytes. 0, or -1 for a null argument or size < 1. */
int settings_mask_pin(const char* connection_string, char* out, int size);

/* Loopback-only discovery: 1 on, 0 off. */
int settings_get_loopback_only(void);
void settings_set_loopback_only(int on);

/* UDP port of the discovery listener; the setter refuses (-1) 0 and
 * values above 65535. */
int settings_get_discovery_port(void);
int settings_set_discovery_port(int port);

/* Path (or soname) of the FTDI D2XX library handed to dlopen. */
int settings_get_ftdi_library(char* out, int size);
int settings_set_ftdi_library(const char* path);

/* Drops every setter value and reads the environment again. */
void settings_reload(void);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_SETTINGS_H */
