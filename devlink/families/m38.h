/* Command set of the M38 family (identification letter 'M'): parameter and status blocks,
 * device memory by address in pieces of at most 256 bytes, one 10736-byte area moved in 42
 * numbered pieces, and the gain calibration of its protocol.
 * Every function takes the connection id first and the wait flag last, sends with parameter
 * field 0 (the frame carries the time-out) and returns device_transact's result: 0 done,
 * 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values travel as
 * little-endian u32 unless noted. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M38_H
#define DEVLINK_FAMILIES_M38_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Time-out 1000 ms unless noted. */
#define M38_CHUNK_MAX 256
#define M38_BULK_SIZE 10736

int m38_write_8107(int id, int a1, int wait);                /* u16 a1, then 2 zero bytes */
int m38_read_8106(int id, void* buffer, int wait);           /* 12 bytes */
/* Device memory by address, at most 256 bytes (the length is taken as u16; above 256: -2 and
 * nothing is sent). The read takes up to `length` bytes into `buffer` (2000 ms). */
int m38_read_chunk(int id, void* buffer, int address, int length, int wait);
int m38_write_chunk(int id, const void* data, int address, int length, int wait);
int m38_exec_8112(int id, int wait);                         /* 2000 ms */
/* The 10736-byte area in 42 numbered pieces (41 of 256 bytes, the last of 240), 2000 ms each.
 * -1 at the first piece that is not accepted (the pieces before it have moved); a read also
 * fails when a waited-for piece arrives shorter than asked. */
int m38_read_bulk(int id, void* buffer, int wait);
int m38_write_bulk(int id, const void* data, int wait);
int m38_read_8015(int id, void* buffer, int wait);           /* 4 bytes (the value of 8016) */
int m38_read_8013(int id, void* buffer, int wait);           /* 4 bytes (the value of 8014) */
int m38_read_params(int id, void* buffer, int wait);         /* 328 bytes */
int m38_read_status(int id, void* buffer, int wait);         /* 120 bytes */
int m38_write_8011(int id, int a1, int wait);
int m38_exec_8012(int id, int wait);
int m38_exec_8017(int id, int wait);
int m38_exec_8018(int id, int wait);
int m38_write_8016(int id, float value, int wait);
int m38_write_8014(int id, float value, int wait);
int m38_write_params(int id, const void* record, int wait);  /* 328 bytes, 2000 ms */
/* Gain calibration (no device traffic): r = target / measured * fine; outside 0.5..2 the coarse
 * gain takes the factor (r * fine)^(1 / exponent) and the fine gain becomes 1 (*coarse_changed
 * = 1), else the fine gain becomes r. 0, or -1 with nothing changed when the input is
 * degenerate (a zero or non-finite position, a zero exponent, a result that is not finite). */
int m38_compute_gain_correction(float target, float measured, float exponent, float* coarse,
                                float* fine, int* coarse_changed);
int m38_ping(int id);                                        /* common ident request once */
int m38_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
