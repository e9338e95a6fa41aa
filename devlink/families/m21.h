/* Command set of the M21 family (identification letter 'A'), the later generation of the M20
 * line. Every function takes the connection id first and the wait flag last, sends one frame
 * with parameter field 0 (the frame carries the time-out, 800 ms unless noted) and returns
 * device_transact's result: 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a
 * bad argument). Values travel as little-endian u32. Outputs derived from a reply are
 * meaningful only when the result is 0. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M21_H
#define DEVLINK_FAMILIES_M21_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m21_write_8206(int id, int a1, int wait);                 /* 300000 ms */
/* 8209: the path in 32 bytes and 8 zero bytes; 40-byte reply whose first u32, the file's size,
 * goes to `size` (optional) on result 0. */
int m21_read_file_size(int id, const char* path, int* size, int wait);
int m21_query_8204(int id, int a1, void* buffer, int wait);   /* 160 bytes */
int m21_read_params(int id, void* buffer, int wait);          /* up to 4319 bytes */
int m21_read_8213(int id, void* buffer, int wait);            /* 1060 bytes */
int m21_read_8024(int id, void* buffer, int wait);            /* 4 bytes */
int m21_read_status(int id, void* buffer, int wait);          /* 20 bytes */
int m21_read_8212(int id, void* buffer, int wait);            /* 4 bytes */
/* 8016: as m20_read_8016. */
int m21_read_8016(int id, int* count, char* text, int maximum, int wait);
/* 8211: as m20_read_file; the path is the first 32 bytes of `record`. */
int m21_read_file(int id, const void* record, void* data, int offset, int length, int* received,
                  int wait);
int m21_write_8022(int id, int a1, int wait);
int m21_write_params(int id, const void* record, int wait);   /* 319 bytes */
int m21_write_8023(int id, int a1, int wait);
int m21_write_8301(int id, const void* record, int wait);     /* 8 bytes */
/* 8210: as m20_write_file; the path is the first 32 bytes of `record`. */
int m21_write_file(int id, const void* record, int offset, const void* data, int length, int wait);
int m21_read_8304(int id, void* buffer, int wait);            /* 4 bytes */
int m21_write_8305(int id, int a1, int wait);                 /* 8000 ms */

int m21_ping(int id);
int m21_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
