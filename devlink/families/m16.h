/* Command set of the M16 family: commands 1001 to 1057 (replies 2001 to 2057), identified by
 * its reply 2001 to 1001. Every function takes the connection id first and the wait flag last,
 * sends with parameter field 0 (the frame carries the time-out, 1000 ms unless noted) and
 * returns device_transact's result: 0 done, 1 refused, 255 no reply, negative not sent (-1 also
 * for a bad argument). Outputs derived from a reply are meaningful only when the result is 0.
 * Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M16_H
#define DEVLINK_FAMILIES_M16_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1018: three u16 codes; on result 0 each given output receives its voltage (first
 * c0 * 2430 / 1024 / 1.21, the others c * 2430 / 1024 / 1000 * 2), on any other result 0. */
int m16_read_voltages(int id, float* v0, float* v1, float* v2, int wait);
/* The code reads: the reply code into `buffer` (2 or 4 bytes, may be null) and, on result 0,
 * the converted value into `value` (may be null). */
int m16_read_1013_scaled(int id, void* buffer, float* value, int wait);     /* c * 2430 / 65536 */
int m16_read_fine_gain(int id, int base, void* buffer, float* value, int wait); /* 1005, i32 */
int m16_read_high_voltage(int id, void* buffer, float* value, int wait);   /* 1010 */
int m16_read_1008_scaled(int id, void* buffer, float* value, int wait);    /* c * 2430 / 4096 */
int m16_read_offset(int id, int base, void* buffer, float* value, int wait); /* 1003 */
int m16_read_1017(int id, float* value, int wait);                         /* u16 / 10 */
int m16_read_1056(int id, void* buffer, int wait); /* 2 bytes */
int m16_read_1055(int id, void* buffer, int wait); /* 2 bytes */
int m16_read_1012(int id, void* buffer, int wait); /* 128 bytes, zero-filled first */
int m16_read_ident(int id, void* buffer, int wait); /* 1001, 8 bytes (reply 2001) */
int m16_read_1028(int id, void* buffer, int wait); /* 2 bytes */
int m16_exec_1023(int id, int wait);               /* time-out 10000 ms */
int m16_exec_1025(int id, int wait);               /* time-out 20000 ms */
int m16_exec_1026(int id, int wait);
int m16_exec_1016(int id, int wait);
int m16_exec_1057(int id, int wait);
int m16_write_1006(int id, int value, int wait); /* u16 */
int m16_write_1011(int id, int value, int wait); /* u16 */
int m16_write_1004(int id, int value, int wait); /* u16 */
int m16_write_1050(int id, int value, int wait); /* u16 */
int m16_write_1019(int id, int value, int wait); /* u16 */
int m16_write_1032(int id, int value, int wait); /* u16 */
int m16_write_1009(int id, const void* record, int wait); /* 2 bytes */
/* 1027 (time-out 10000 ms): u16 value then the 512-byte record (zeros when null); 2-byte
 * reply. */
int m16_query_1027(int id, int value, const void* record, void* reply, int wait);
/* 1021 with bytes 0..127 of `buffer`, then, only when that was accepted, 1022 with bytes
 * 64..191: the buffer must hold 192 bytes. */
int m16_write_1021_1022(int id, const void* buffer, int wait);
/* 1002: the caller's request bytes, 1-byte reply; the received payload length into
 * `reply_length` (optional). */
int m16_query_1002(int id, const void* request, int request_length, void* reply,
                   int* reply_length, int wait);

/* The identification probe: 1001 with parameter field 1000, no payload, never waits. */
int m16_ping(int id);
/* The M16 entry of the identification chain: reply 2001, any payload; type 2. */
int m16_check_ident(int id, const DeviceFrame* frame, int* type);

/* Gain correction of two peaks (no device traffic; the connection id is ignored). Targets
 * t1, t2 and measured positions m1, m2 in channels of `channels`; the offset and fine-gain
 * codes count from their bases; exponent: the high voltage's gain power. Moves the offset and
 * fine-gain codes (coarse 0), or, when the fine gain would leave 0..8191, the high-voltage code
 * (coarse 1). -777 and nothing changed for degenerate input (equal peaks, a non-finite or
 * unrepresentable intermediate value); else 0. */
int m16_compute_gain_correction(int id, float t1, float t2, float m1, float m2, int channels,
                                int offset_base, int gain_base, float exponent, int* hv_code,
                                int* offset_code, int* fine_code, int* coarse);

#ifdef __cplusplus
}
#endif

#endif
