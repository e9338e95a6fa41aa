/* Command set of the M71 family (identification letter 'W'): a controller at unit address 4
 * with the common service commands addressed to the caller's unit (the `unit` argument right
 * after the connection id, sent in the frame's parameter field). Every function takes the wait
 * flag last (the restart and the ping have none), waits 1000 ms unless noted and returns
 * device_transact's result: 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a
 * bad argument). Values travel as little-endian u32. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M71_H
#define DEVLINK_FAMILIES_M71_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Controller, unit 4. */
int m71_read_status(int id, void* buffer, int wait);                 /* 384 bytes */
int m71_read_params(int id, void* buffer, int wait);                 /* 128 bytes */
int m71_write_params(int id, const void* record, int wait);          /* 128 bytes, 4000 ms */
/* Caller's unit. 8-byte text, the buffer (may be null) zeroed first; 500 ms. */
int m71_read_8001(int id, int unit, char* buffer, int wait);
/* Up to 8 bytes of identification text into a 9-byte buffer zeroed first (may be null);
 * 500 ms. */
int m71_read_ident(int id, int unit, char* buffer, int wait);
int m71_restart(int id, int unit);                                   /* not waited for */
int m71_read_8100(int id, int unit, void* buffer, int wait);         /* 4 bytes, 5000 ms */
int m71_query_8101(int id, int unit, int index, void* buffer, int wait); /* u16; 64 bytes */
/* u16 index, then `length` data bytes (0 to 65532, else -1 before sending). */
int m71_write_8102(int id, int unit, int index, const void* data, int length, int wait);
int m71_write_8103(int id, int unit, int a1, int a2, int wait);      /* 5000 ms */
int m71_write_8104(int id, int unit, const void* text, int wait);    /* 8 bytes */
int m71_ping(int id);                          /* 8007 to unit 1, 500 ms, not waited for */
int m71_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
