/* Command set of the M26 family (identification letter '8'): its parameters, status, logs and
 * spectra are device files, moved through the device file transfer (devlink/devfile.h, path
 * form, chunk limit 65535, no bytes-read output, selectors 0 unless noted). Every function
 * takes the connection id first and the chunk wait flag last and returns the transfer's
 * result. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M26_H
#define DEVLINK_FAMILIES_M26_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m26_read_run_stab(int id, void* buffer, int wait);           /* "run/stab", 4 bytes */
int m26_write_run_stab(int id, int value, int wait);             /* the value as u32 */
int m26_read_mca_params(int id, void* buffer, int wait);         /* "etc/mca_params", 18 */
int m26_write_mca_params(int id, const void* record, int wait);
int m26_read_params(int id, void* buffer, int wait);             /* "etc/params", 192 */
int m26_write_params(int id, const void* record, int wait);
int m26_read_status(int id, void* status, int wait);             /* "run/status", the 88-byte
                                                                    M26_status record */
/* The spectrum file `name`: channels * bytes_per_channel + 32 bytes (a size that is negative
 * or does not fit an int gives -1 before sending). */
int m26_read_spectrum_file(int id, const char* name, void* buffer, int channels,
                           int bytes_per_channel, int wait);
int m26_clear_stab_log(int id, int wait);                        /* u32 1 to "log/stab/clear" */
/* "log/stab/info" (16 bytes): the outputs are set to 0, then on result 0 receive the file's
 * u32 fields 8, 0, 4 and 12 in that order. */
int m26_read_stab_log_info(int id, int* a, int* b, int* c, int* d, int wait);
/* "log/stab/rec" with selector 1 = index, selector 2 = base: one 2136-byte record. */
int m26_read_stab_log_entry(int id, int index, int base, void* buffer, int wait);

/* Gain correction of two peaks (no device traffic): targets t1, t2, measured m1, m2; the
 * coarse gain, the offset (1/64 units) and the fine gain (8192 = 1.0) are moved in place, and
 * `coarse_changed` tells whether the coarse gain moved. Degenerate input (equal measured
 * peaks, a zero exponent, a non-finite value, a result outside its 16-bit field) changes
 * nothing and reports 0. Always 0. */
int m26_compute_gain_correction(float t1, float t2, float m1, float m2, float exponent,
                                uint16_t* coarse, int16_t* offset, int16_t* fine,
                                int* coarse_changed);

/* The common identification request twice, without buffer or wait; the sum of both. */
int m26_ping(int id);
int m26_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
