// Connection strings (being filled in).
#include "devlink/connstr.h"

extern "C" {
int comm_parse(const char*, CommStringInfo* info) { if (info) info->kind = COMM_KIND_INVALID; return -1; }
int comm_format_usb(char*, const char*, const char*, int, int) { return -1; }
int comm_format_usbs(char*, const char*, int, int, int, int, int) { return -1; }
int comm_format_serial(char*, int, int, int, int, int, int) { return -1; }
int comm_format_serial_named(char*, const char*, int, int, int, int, int) { return -1; }
int comm_format_net(char*, const char*, int, int) { return -1; }
int comm_format_bt(char*, const char*, const char*, int, int, const char*, int) { return -1; }
int comm_format_bt_auth(char*, int, const char*, int) { return -1; }
int comm_display_name(const char*, char* output) { if (output) output[0] = 0; return -1; }
int comm_version(char*, int) { return -1; }
int bt_connection_string(char*, const char*, const char*) { return -1; }
int net_connection_string(char*, const char*, int) { return -1; }
int serial_connection_string(char*, int, int) { return -1; }
int serial_connection_string_default(char*, int) { return -1; }
int serial_connection_string_named(char*, const char*, int) { return -1; }
int serial_connection_string_named_default(char*, const char*) { return -1; }
int usb_connection_string(char*, const char*, const char*) { return -1; }
}
