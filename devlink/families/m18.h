/* Command set of the M18 family (identification letter '2'): device records of 8 to 4488
 * bytes under commands 8004 to 8033. Every function takes the connection id first and the
 * wait flag last, sends one frame with parameter field 0 (the frame carries the time-out) and
 * returns device_transact's result: 0 done, 1 refused, 255 no reply, negative not sent (-1
 * also for a bad argument). Values a1, a2, a3 travel as little-endian u32 unless noted, in
 * the order the comment gives. Outputs derived from a reply are meaningful only when the
 * result is 0. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M18_H
#define DEVLINK_FAMILIES_M18_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m18_write_8013(int id, int a1, int wait);                          /* 50000 ms */
int m18_exec_8028(int id, int wait);
int m18_query_8033(int id, int a1, int a2, void* buffer, int wait);    /* 1104 bytes */
int m18_query_8012(int id, int a1, int a2, int a3, void* buffer, int wait); /* a1, a3, a2; 2300 */
int m18_read_8022_short(int id, void* buffer, int wait);               /* 16 bytes */
/* 8024: a1, a3, a2; when a3 is nonzero up to 2100 bytes into `second`, else up to 1484
 * bytes into `first` (the other buffer is not touched). */
int m18_query_8024(int id, int a1, int a2, int a3, void* first, void* second, int wait);
int m18_read_8019(int id, void* buffer, int wait);                     /* 96 bytes */
int m18_read_8004(int id, void* buffer, int wait);                     /* 4488, zero-filled first */
int m18_read_8027(int id, void* buffer, int wait);                     /* 1024 bytes */
int m18_query_8018(int id, int a1, int a2, int a3, void* buffer, int wait); /* a2, a1, a3; 2100 */
int m18_query_8010(int id, int a1, int a2, int a3, void* buffer, int wait); /* a1, a3, a2; 2144 */
int m18_read_8006(int id, void* buffer, int wait);                     /* 88 bytes */
int m18_query_8015(int id, int a1, int a2, void* buffer, int wait);    /* 276 bytes */
/* Two i32 replies, both outputs always stored (zeros when no reply came). */
int m18_read_8032(int id, int32_t* first, int32_t* second, int wait);
int m18_read_8011(int id, int32_t* first, int32_t* second, int wait);
int m18_read_8023(int id, int32_t* first, int32_t* second, int wait);
int m18_read_8009(int id, int32_t* first, int32_t* second, int wait);
int m18_read_8014(int id, int32_t* first, int32_t* second, int wait);
int m18_query_8017(int id, int a1, int32_t* first, int32_t* second, int wait);
/* 8022, 2048-byte form: `count` receives the reply's first byte as a signed value and `data`
 * the n bytes that follow byte 4 (never more than arrived; 0 <= n <= 2044, else -1 before
 * sending). */
int m18_read_8022_long(int id, int* count, void* data, int n, int wait);
int m18_write_8026(int id, int a1, int wait);
/* 8030: u16 a1, u16 a2; up to n bytes into `buffer`. */
int m18_query_8030(int id, int a1, int a2, void* buffer, int n, int wait);
int m18_write_8025(int id, int a1, int wait);
int m18_write_8020(int id, const void* record, int wait);              /* 96 bytes */
int m18_write_8005(int id, const void* record, int wait);              /* 488 bytes */
int m18_exec_8031(int id, int wait);
/* 8029: u16 a1, u16 n, then n data bytes; n above 64 gives -1 and nothing is sent. */
int m18_write_8029(int id, int a1, int n, const void* data, int wait);

/* The common identification request without buffer or wait; the send's result. */
int m18_ping(int id);
int m18_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
