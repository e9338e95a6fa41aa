/* Command set of the M20 family (identification letter '5'). Every function takes the
 * connection id first and the wait flag last, sends one frame with parameter field 0 (the frame
 * carries the time-out, 2000 ms unless noted) and returns device_transact's result: 0 done,
 * 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values travel as
 * little-endian u32 in argument order. Outputs derived from a reply are meaningful only when
 * the result is 0. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M20_H
#define DEVLINK_FAMILIES_M20_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Data bytes of a length-prefixed reply (8208, 8211) and of a file write (8210). */
#define M20_REPLY_DATA_MAX 3996
#define M20_WRITE_DATA_MAX 4056

int m20_write_8206(int id, int a1, int wait);
int m20_write_8209(int id, int a1, int a2, int wait);
int m20_query_8205(int id, int a1, int a2, void* buffer, int wait); /* 828 bytes, 5000 ms */
int m20_query_8204(int id, int a1, void* buffer, int wait);         /* 640 bytes, 5000 ms */
/* 8208: a1, a2, a3; reply {i32 length, data}: on result 0 the data (at most 3996 bytes, the
 * buffer must hold them) goes into `data`, and `length` (optional) receives the device's
 * length when 0 or negative, else the bytes copied. A length the reply cannot hold copies
 * nothing. On any other result nothing is touched. */
int m20_query_8208(int id, int a1, void* data, int a2, int a3, int* length, int wait);
int m20_query_8207(int id, int a1, void* buffer, int wait);         /* 4 bytes */
int m20_read_params(int id, void* buffer, int wait);                /* up to 4096 bytes */
int m20_read_8024(int id, void* buffer, int wait);                  /* 4 bytes */
int m20_read_status(int id, void* buffer, int wait);                /* 20 bytes */
int m20_read_8212(int id, void* buffer, int wait);                  /* 4 bytes */
/* 8016: `count` receives the reply's u32 count, `text` (maximum bytes) its NUL-terminated
 * text as a bounded copy zero-padded to the maximum. */
int m20_read_8016(int id, int* count, char* text, int maximum, int wait);
/* 8211: reads `length` bytes at `offset` of the file `path` (at most 32 characters sent) into
 * `data` (length bytes); the reply as m20_query_8208, never more than `length` copied. */
int m20_read_file(int id, const char* path, void* data, int offset, int length, int* received,
                  int wait);
int m20_write_8022(int id, int a1, int wait);
int m20_write_params(int id, const void* record, int wait);         /* 96 bytes */
int m20_write_8023(int id, int a1, int wait);
int m20_write_8301(int id, const void* record, int wait);           /* 8 bytes */
/* 8210: the 40-byte header (path, offset, length), then `length` data bytes (a length of 0
 * sends the header alone). Null data with a length above 0, a negative length and more than
 * 4056 data bytes give -1 and nothing is sent. */
int m20_write_file(int id, const char* path, int offset, const void* data, int length, int wait);
int m20_read_8008(int id, void* buffer, int wait);                  /* 4 bytes */
int m20_write_8105(int id, int a1, int wait);

/* The common identification request without buffer or wait; the send's result. */
int m20_ping(int id);
int m20_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
