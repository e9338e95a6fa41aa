/* Command set of the M32 family (identification letter 'D'). Its logs and tables are device
 * files, moved through the device file transfer (devlink/devfile.h, path form, chunk limit
 * 1048575, control and chunks always waited for); the rest are plain commands that take the
 * wait flag last, send with parameter field 0 (the frame carries the time-out) and return
 * device_transact's result. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M32_H
#define DEVLINK_FAMILIES_M32_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Files (the trailing int of some is not used). The caller's selector is the first; the second
 * is 0 on reading and the data length on writing. */
int m32_read_conc_lut(int id, void* buffer, int selector, int unused);       /* 116 bytes */
int m32_write_conc_lut(int id, const void* data, int selector, int unused);
int m32_read_head_params(int id, void* buffer, int selector, int unused);    /* 396 bytes */
int m32_write_head_params(int id, const void* data, int selector, int unused);
int m32_read_ip_windows(int id, void* buffer, int length, int selector);
int m32_write_ip_windows(int id, const void* data, int length, int selector);
/* count blocks of 512 bytes from block `start` of "log/sd_raw" (selectors start, count); a
 * size that is negative or does not fit an int gives -1 before sending. */
int m32_read_sd_raw(int id, void* buffer, int* bytes_read, int start, int count);
/* The size of "log/sd_raw": devfile_read_size's result (0, or -1 with the size 0). */
int m32_read_sd_raw_size(int id, int* size, int unused);
int m32_read_file_size(int id, const char* name, int* size, int unused);

/* Plain commands. */
int m32_write_8206(int id, const void* record, int wait);  /* 4 bytes, 3000 ms */
int m32_read_8540(int id, void* buffer, int wait);         /* 176 bytes */
int m32_read_8520(int id, void* buffer, uint32_t* status, int wait);        /* 18 bytes */
int m32_write_8521(int id, const void* record, uint32_t* status, int wait); /* 18 bytes */
int m32_write_8301(int id, const void* record, uint32_t* status, int wait); /* 8 bytes */
int m32_read_params(int id, void* buffer, int wait);       /* 8201, 252 bytes */
int m32_write_params(int id, const void* record, int wait); /* 8202, 252 bytes, 3000 ms */
int m32_read_status(int id, void* buffer, int wait);       /* 8203, 56 bytes */
int m32_exec_8535(int id, int wait);                       /* 20000 ms */
int m32_write_8545(int id, const void* record, int wait);  /* 4 bytes, 5000 ms */

/* The common identification request without buffer or wait; the send's result. */
int m32_ping(int id);
int m32_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
