/* Command set of the M22 family (identification letter '6'), whose 512-channel spectrum
 * record (1036 bytes) is read with 8304. Every function takes the connection id first and the
 * wait flag last, sends one frame with parameter field 0 (the frame carries the time-out,
 * 1000 ms unless noted) and returns device_transact's result: 0 done, 1 refused, 255 no reply,
 * negative not sent (-1 also for a bad argument). Outputs derived from a reply are meaningful
 * only when the result is 0. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M22_H
#define DEVLINK_FAMILIES_M22_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m22_write_8308(int id, int a1, int wait);                       /* u32, 30000 ms */
int m22_write_8312(int id, const char* text, int wait);             /* 7 characters + zero */
int m22_read_spectrum(int id, void* buffer, int wait);              /* 8304, 1036 bytes */
int m22_query_8310(int id, int a1, int a2, void* buffer, int wait); /* 3236 bytes */
/* 8309 (3000 ms): two i32, both outputs always stored (zeros when no reply came). */
int m22_read_8309(int id, int32_t* first, int32_t* second, int wait);
int m22_read_8301(int id, void* buffer, int wait);                  /* 1088, zero-filled first */
int m22_read_8311(int id, void* buffer, int wait);                  /* 1053 bytes */
int m22_read_8303(int id, void* buffer, int wait);                  /* 1056 bytes */
int m22_read_8313(int id, void* buffer, int wait);                  /* 4 bytes */
int m22_write_8305(int id, const void* record, int wait);           /* 12 bytes */
int m22_write_8306(int id, int a1, int wait);                       /* low byte of a1 */
int m22_write_8302(int id, const void* record, int wait);           /* 62 bytes */
int m22_write_8314(int id, int a1, int wait);                       /* u32 */

/* The common identification request twice, without buffer or wait; the sum of both. */
int m22_ping(int id);
int m22_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
