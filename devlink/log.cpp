// Log channels (being filled in).
#include "devlink/log.h"

extern "C" {
int log_add_channel(const char*, int, int, int, const char*) { return -1; }
int log_set_channel_enabled(const char*, int) { return -1; }
void log_set_hook(LogHook) {}
int log_set_error_file(int, int, int, const char*) { return -1; }
int log_reopen(void) { return 0; }
void log_close_all(void) {}
void log_reset(void) {}
void log_print(const char*, const char*, ...) {}
void log_print_raw(const char*, const char*, ...) {}
void log_error(const char*, ...) {}
int log_error_count(void) { return 0; }
void log_unbuffer_std(void) {}
}
