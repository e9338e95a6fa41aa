// POSIX helpers shared by the transports (being filled in).
#include "devlink/platform/posix_util.h"

extern "C" {
int posix_wake_create(void) { return -1; }
void posix_wake_signal(int) {}
int posix_wake_is_set(int) { return 0; }
void posix_wake_clear(int) {}
void posix_wake_destroy(int* fd) { if (fd) *fd = -1; }
int posix_set_nonblocking(int) { return -1; }
int posix_poll(struct pollfd*, int, int) { return -1; }
int posix_wait_fd(int, short, int, int) { return -1; }
const char* posix_error_text(int, char* buffer, int size) { if (buffer && size > 0) buffer[0] = 0; return buffer; }
}
