/* Command set of the M40 family (identification letter 'H'): large measurement records (up to
 * 7736 bytes) and values addressed by index (8013 to 8016: the reads send the index, the
 * writes send index and float).
 * Every function takes the connection id first and the wait flag last, sends with parameter
 * field 0 (the frame carries the time-out) and returns device_transact's result: 0 done,
 * 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values travel as
 * little-endian u32 unless noted. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M40_H
#define DEVLINK_FAMILIES_M40_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Time-out 1000 ms unless noted. */
int m40_write_8017(int id, int a1, int wait);
int m40_query_8015(int id, int index, void* buffer, int wait);   /* 4 bytes */
int m40_query_8013(int id, int index, void* buffer, int wait);   /* 4 bytes */
int m40_query_8027(int id, int a1, void* buffer, int wait);      /* 384 bytes, 10000 ms */
int m40_read_8022(int id, void* buffer, int wait);               /* 20 bytes, 5000 ms */
int m40_read_params(int id, void* buffer, int wait);             /* 132 bytes */
int m40_query_8010(int id, int a1, void* buffer, int wait);      /* 3780 bytes */
int m40_read_8009(int id, void* buffer, int wait);               /* 4 bytes */
/* {u32 0, a1}; up to 7736 bytes; the reply's status byte into *status (may be null); 4000 ms. */
int m40_query_8023(int id, int a1, void* buffer, uint32_t* status, int wait);
int m40_query_8024(int id, int a1, int a2, void* buffer, int wait); /* 7584 bytes, 5000 ms */
int m40_read_status(int id, void* buffer, int wait);             /* 264 bytes */
int m40_write_8018(int id, int a1, int wait);
int m40_query_8026(int id, int n, void* buffer, int wait);       /* up to n bytes (n < 0: -1) */
int m40_write_8025(int id, int a1, int a2, int wait);
int m40_write_8016(int id, int index, float value, int wait);    /* i32 index, float */
int m40_write_8014(int id, int index, float value, int wait);    /* i32 index, float */
int m40_write_params(int id, const void* record, int wait);      /* 132 bytes, 2000 ms */
int m40_write_8011(int id, int a1, int wait);
int m40_exec_8012(int id, int wait);
int m40_write_8028(int id, const void* record, int wait);        /* 8 bytes, 10000 ms */
int m40_ping(int id);
int m40_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
