/* Command set of the M41 family (identification letter 'I'): one command of its own.
 * Every function takes the connection id first and the wait flag last, sends with parameter
 * field 0 (the frame carries the time-out) and returns device_transact's result: 0 done,
 * 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values travel as
 * little-endian u32 unless noted. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M41_H
#define DEVLINK_FAMILIES_M41_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's `length` bytes (0 to 65534, else -1 before sending). */
int m41_write_8018(int id, const void* data, int length, int wait);
int m41_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
