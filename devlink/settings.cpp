// Library settings (being filled in).
#include "devlink/settings.h"

extern "C" {
int settings_get_serial_pattern(char*, int) { return -1; }
int settings_set_serial_pattern(const char*) { return -1; }
int settings_serial_device_path(unsigned, char*, int) { return -1; }
int settings_get_bt_pin(char*, int) { return -1; }
int settings_set_bt_pin(const char*) { return -1; }
int settings_mask_pin(const char*, char*, int) { return -1; }
int settings_get_loopback_only(void) { return 1; }
void settings_set_loopback_only(int) {}
int settings_get_discovery_port(void) { return SETTINGS_DEFAULT_DISCOVERY_PORT; }
int settings_set_discovery_port(int) { return -1; }
int settings_get_ftdi_library(char*, int) { return -1; }
int settings_set_ftdi_library(const char*) { return -1; }
void settings_reload(void) {}
}
