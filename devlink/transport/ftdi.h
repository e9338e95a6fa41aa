/* FTDI transport: devices with an FTDI USB-serial chip reached directly
 * through the D2XX driver library (USBF and USBS connection strings), the
 * list of attached adapters and their EEPROM.
 *
 * Every entry returns -1 when the driver library cannot be loaded. */
#ifndef DEVLINK_TRANSPORT_FTDI_H
#define DEVLINK_TRANSPORT_FTDI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Listing-pattern match used by the FTDI and USB device lists: "?" matches
 * any one character, other characters must be equal. The text must be at
 * least as long as the pattern and only has to agree with it at its
 * beginning, so an empty (or null) pattern matches everything and "FT??"
 * matches "FT12" and "FT1234" but not "FT1". 1 for a match, 0 otherwise. */
int ftdi_name_match(const char* pattern, const char* text);

/* Lists attached adapters whose description and serial number match the
 * patterns. names (64-byte entries, the description) and strings (128-byte
 * entries, "USBF/<serial>/<vendor>/<product>" with the given ids written as
 * four hexadecimal digits, not the adapter's own) may each be null. At most
 * `maximum` driver entries are examined. 0 with *count set, or -1. */
int ftdi_list(char* names, char* strings, int maximum, int* count,
              const char* description_pattern, const char* serial_pattern,
              int vendor_id, int product_id);

/* EEPROM of the adapter behind an open FTDI connection. The read delivers
 * min(byte_count, 128) bytes (little-endian words); with 64 bytes or more the
 * FTDI checksum over the whole 64-word EEPROM is verified (-1 on mismatch).
 * The write erases the EEPROM and writes min(byte_count, 128) / 2 words; the
 * caller provides the checksum word. -1 for an id that is not an open FTDI
 * connection, the driver's status when it refuses a word. */
int ftdi_eeprom_read_conn(int id, uint8_t* buffer, int byte_count);
int ftdi_eeprom_write_conn(int id, const uint8_t* data, int byte_count);

/* FTDI's EEPROM checksum over words 0 to 62 (word 63 holds it). */
uint16_t ftdi_eeprom_checksum(const uint16_t* words);

#ifdef __cplusplus
}
#endif

#endif
