/* Command set of the M51 family (identification letter 'K'): several units behind one
 * connection; every function but the ping takes the unit address right after the connection
 * id and sends it in the frame's parameter field. Blocks are read and written in pairs (8202 to
 * 8209, written back 10 higher) and records read with 8301 to 8310. Every function takes the
 * wait flag last (the restart and the ping have none), waits 1000 ms unless noted and returns
 * device_transact's result: 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a
 * bad argument). Values travel as little-endian u32. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M51_H
#define DEVLINK_FAMILIES_M51_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Blocks: reads of 42, 100, 144, 204, 168, 40, 52 and 44 bytes; the writes wait 4000 ms (8218
 * and 8219: 2000 ms). */
int m51_read_8202(int id, int unit, void* buffer, int wait);
int m51_write_8212(int id, int unit, const void* record, int wait);
int m51_read_8203(int id, int unit, void* buffer, int wait);
int m51_write_8213(int id, int unit, const void* record, int wait);
int m51_read_8204(int id, int unit, void* buffer, int wait);
int m51_write_8214(int id, int unit, const void* record, int wait);
int m51_read_8205(int id, int unit, void* buffer, int wait);
int m51_write_8215(int id, int unit, const void* record, int wait);
int m51_read_8206(int id, int unit, void* buffer, int wait);
int m51_write_8216(int id, int unit, const void* record, int wait);
int m51_read_8207(int id, int unit, void* buffer, int wait);
int m51_write_8217(int id, int unit, const void* record, int wait);
int m51_read_8208(int id, int unit, void* buffer, int wait);
int m51_write_8218(int id, int unit, const void* record, int wait);
int m51_read_8209(int id, int unit, void* buffer, int wait);
int m51_write_8219(int id, int unit, const void* record, int wait);
/* Records of 664, 200, 160, 248, 520, 160, 180, 192, 180 and 192 bytes. */
int m51_read_8301(int id, int unit, void* buffer, int wait);
int m51_read_8302(int id, int unit, void* buffer, int wait);
int m51_read_8303(int id, int unit, void* buffer, int wait);
int m51_read_8304(int id, int unit, void* buffer, int wait);
int m51_read_8305(int id, int unit, void* buffer, int wait);
int m51_read_8306(int id, int unit, void* buffer, int wait);
int m51_read_8307(int id, int unit, void* buffer, int wait);
int m51_read_8308(int id, int unit, void* buffer, int wait);
int m51_read_8309(int id, int unit, void* buffer, int wait);
int m51_read_8310(int id, int unit, void* buffer, int wait);
/* 8413 in three sizes (88, 20 and 8 bytes), 200 ms; 8404 and 8405: 16 bytes. */
int m51_write_8413_88(int id, int unit, const void* record, int wait);
int m51_write_8413_20(int id, int unit, const void* record, int wait);
int m51_write_8413_8(int id, int unit, const void* record, int wait);
int m51_write_8404(int id, int unit, const void* record, int wait);
int m51_write_8405(int id, int unit, const void* record, int wait);
/* {a1, n}; up to n bytes into buffer (n < 0: -1). */
int m51_query_8025(int id, int unit, int a1, int n, void* buffer, int wait);
int m51_query_8311(int id, int unit, int a1, int n, void* buffer, int wait);
int m51_query_8023(int id, int unit, int a1, void* buffer, int wait);   /* 600 bytes */
int m51_read_8022(int id, int unit, void* buffer, int wait);            /* 8 bytes */
int m51_exec_8024(int id, int unit, int wait);                          /* 80000 ms */
/* 8-byte text, the buffer (may be null) zeroed first; 500 ms. */
int m51_read_8001(int id, int unit, char* buffer, int wait);
/* Up to 8 bytes of identification text into a 9-byte buffer zeroed first (may be null);
 * 500 ms. */
int m51_read_ident(int id, int unit, char* buffer, int wait);
/* Six i32: year, month, day, hour, minute, second (24 bytes). */
int m51_get_date_time(int id, int unit, void* buffer, int wait);
int m51_set_date_time(int id, int unit, const void* record, int wait);
int m51_restart(int id, int unit);                                      /* not waited for */
int m51_read_8100(int id, int unit, void* buffer, int wait);            /* 4 bytes, 20000 ms */
int m51_query_8101(int id, int unit, int index, void* buffer, int wait); /* u16; 64 bytes */
/* u16 index, then `length` data bytes (0 to 65532, else -1 before sending). */
int m51_write_8102(int id, int unit, int index, const void* data, int length, int wait);
int m51_write_8103(int id, int unit, int a1, int a2, int wait);         /* 30000 ms */
int m51_write_8104(int id, int unit, const void* text, int wait);       /* 8 bytes */
int m51_ping(int id);                         /* 8007 to unit 1, 500 ms, not waited for */
int m51_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
