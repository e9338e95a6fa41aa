/* Command set of the M15 family, the oldest generation: commands 1001 to 1118 (replies
 * 2001 to 2118), identified by its reply 2109 to 1109. Every function takes the connection id
 * first and the wait flag last, sends one frame with parameter field 0 (the frame carries the
 * time-out, 1000 ms) and returns device_transact's result: 0 done, 1 refused, 255 no reply,
 * negative not sent (-1 also for a bad argument). Outputs derived from a reply are meaningful
 * only when the result is 0. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M15_H
#define DEVLINK_FAMILIES_M15_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1104: the caller's request bytes; up to *reply_capacity bytes into reply (the capacity is
 * read, not updated; a null pointer means no reply wanted). */
int m15_query_1104(int id, const void* request, int request_length, void* reply,
                   const int* reply_capacity, int wait);
int m15_exec_1101(int id, int wait);
/* 1113: 8-byte reply as four i16, each stored to its output (optional) on result 0. */
int m15_read_1113(int id, int16_t* a, int16_t* b, int16_t* c, int16_t* d, int wait);
int m15_read_1118(int id, void* buffer, int wait);  /* 2 bytes */
int m15_read_1117(int id, void* buffer, int wait);  /* 2 bytes */
int m15_read_ident(int id, void* buffer, int wait); /* 1109, 2 bytes (reply 2109) */
int m15_read_1013(int id, void* buffer, int wait);  /* 44-byte record, zero-filled first */
int m15_read_1001(int id, void* buffer, int wait);  /* 8 bytes */
/* 1115: 10-byte reply; on result 0 the output (optional) is its first u16 / 10. */
int m15_read_1115(int id, float* value, int wait);
int m15_read_1116(int id, void* buffer, int wait);  /* 2 bytes */
int m15_write_1110(int id, int value, int wait);    /* low byte of the value */
int m15_write_1108(int id, int value, int wait);    /* u16 */
int m15_write_1106(int id, int value, int wait);    /* u16 */
int m15_write_1107(int id, int value, int wait);    /* u16 */
int m15_write_1022(int id, const void* record, int wait); /* the 44-byte record of 1013 */
int m15_write_1050(int id, int value, int wait);    /* u16 */
int m15_write_1019(int id, int a, int b, int wait); /* two u16 in argument order */
int m15_exec_1026(int id, int wait);
int m15_exec_1016(int id, int wait);

/* The identification probe: 1109 with parameter field 1000, no payload, never waits. */
int m15_ping(int id);
/* The M15 entry of the identification chain: reply 2109, any payload; type 1. */
int m15_check_ident(int id, const DeviceFrame* frame, int* type);

/* Gain correction from two peak positions (no device traffic); reads only a1, a3 and the
 * pointers: code = truncate(code * (a1 / a3)^0.1237 + 0.5), changed = 1 when it moved, else 0.
 * Degenerate input (a ratio that is not a positive finite number, a result outside int)
 * leaves the code and reports changed = 0. Always 0. */
int m15_compute_gain_correction(int id, float a1, float a2, float a3, float a4, int unused,
                                int* code, int* changed);

#ifdef __cplusplus
}
#endif

#endif
