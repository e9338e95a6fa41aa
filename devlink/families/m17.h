/* M17 common command set: the 80xx commands shared by every family that answers the
 * identification request 8007 with 9007 (device information, identification text, date and
 * time, restart, numbered values and blocks). Each function returns device_transact's result:
 * 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a bad argument).
 * Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M17_H
#define DEVLINK_FAMILIES_M17_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 8001: 8-byte text into buffer (cleared first). */
int m17_read_8001(int id, void* buffer, int wait);
/* 8002: 24 bytes, six i32: year, month, day, hour, minute, second. */
int m17_get_date_time(int id, void* buffer, int wait);
/* 8003: sends 24 bytes, six i32: year, month, day, hour, minute, second. */
int m17_set_date_time(int id, const void* data, int wait);
/* 8007: up to 8 characters of identification text into a 9-byte buffer cleared first
 * (buffer may be null: then only whether the device answered). Time-out 100 ms. */
int m17_read_ident(int id, char* buffer, int wait);
/* 8007 without waiting (the identification probe). */
int m17_ping(int id);
/* 8008: u32 into buffer. */
int m17_read_8008(int id, uint32_t* buffer, int wait);
/* 8021 without waiting. */
int m17_restart(int id);
/* 8100 (time-out 180000 ms): the reply's parameter field as u32 into buffer, then a reply
 * payload of 1 to 4 bytes over it. */
int m17_read_8100(int id, uint32_t* buffer, int wait);
/* 8101: request the u16 index; 64-byte reply into buffer. */
int m17_query_8101(int id, uint16_t index, void* buffer, int wait);
/* 8102: request the u16 index then `length` bytes of data (length 0..65532, else -1). */
int m17_write_8102(int id, uint16_t index, const void* data, int length, int wait);
/* 8103 (time-out 50000 ms): request u32 a, u32 b. */
int m17_write_8103(int id, uint32_t a, uint32_t b, int wait);
/* 8104 (time-out 1500 ms): request the caller's 8-character text (8 bytes). */
int m17_write_8104(int id, const void* data, int wait);
/* 8105: request the u32 value. */
int m17_write_8105(int id, uint32_t value, int wait);

/* The M17 entry of the identification chain: command 9007, any payload; type 3, sets the
 * connection's retries to 3 before testing. */
int m17_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
