/* Command set of the M24 family (identification letter '7'): device objects by kind, moved
 * through the device file transfer (devlink/devfile.h, kind form; empty names). Every function
 * takes the connection id first and the chunk wait flag last and returns the transfer's
 * result unchanged. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M24_H
#define DEVLINK_FAMILIES_M24_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m24_read_kind1(int id, void* buffer, int wait);               /* capacity 1032 */
int m24_read_kind2(int id, void* buffer, int wait);               /* capacity 1032 */
int m24_read_kind4(int id, void* buffer, int wait);               /* capacity 1030 */
int m24_read_kind6(int id, int a, int b, void* buffer, int wait); /* capacity b */
int m24_write_kind3(int id, const void* record, int wait);        /* 8 bytes */
int m24_write_kind5(int id, const void* record, int wait);        /* 6 bytes */
int m24_write_kind7(int id, int a, int b, const void* data, int wait); /* b bytes */
/* 8401 (1000 ms): 24 bytes, u32 a1, four zero bytes, u32 b, c, d, e; the transaction's
 * result. */
int m24_write_8401(int id, int a1, int b, int c, int d, int e, int wait);
int m24_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
