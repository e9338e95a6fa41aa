/* Command set of the M55 family (identification letter 'K', single unit): a 248-byte status
 * record (M55_status_t), a 300-byte parameter block and value writes, most with a 100 ms
 * time-out. Every function takes the connection id first and the wait flag last, sends with
 * parameter field 0 (the frame carries the time-out) and returns device_transact's result:
 * 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values
 * travel as little-endian u32, floats as IEEE single precision. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M55_H
#define DEVLINK_FAMILIES_M55_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m55_read_status(int id, void* buffer, int wait);                 /* 248 bytes */
/* The same record with a 4-byte argument; 1000 ms. */
int m55_read_status_arg(int id, void* buffer, int a1, int wait);
int m55_read_params(int id, void* buffer, int wait);                 /* 300 bytes */
int m55_write_params(int id, const void* record, int wait);          /* 300 bytes */
int m55_exec_8203(int id, int wait);                                 /* 2000 ms */
int m55_write_8301(int id, int a1, int wait);
int m55_write_8302(int id, float value, int wait);
int m55_write_8303(int id, float value, int wait);
int m55_write_8304(int id, float value, int wait);
int m55_write_8305(int id, float value, int wait);
int m55_write_8306(int id, int a1, int wait);
int m55_exec_8307(int id, int wait);                                 /* 1000 ms */
int m55_exec_8308(int id, int wait);
int m55_exec_8309(int id, int wait);
int m55_write_8310(int id, float value, int wait);
int m55_query_8311(int id, const void* record, void* buffer, int wait); /* 28 bytes; 56 back */
int m55_write_8320(int id, int a1, int wait);
int m55_exec_8321(int id, int wait);
int m55_read_8322(int id, void* buffer, int wait);                   /* 4 bytes */
/* {a1, n}; up to n bytes into buffer (n < 0: -1), the bytes received into *received (may be
 * null; 0 when nothing arrived). */
int m55_query_8323(int id, int a1, int n, void* buffer, int* received, int wait);
int m55_ping(int id);                                                /* common ident once */
int m55_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
