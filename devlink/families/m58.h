/* Command set of the M58 spectrometer family (identification letter 'G'): a 1132-byte status
 * record (M58_status), a 1112-byte parameter block and the stored-data download in three steps
 * (8210 open, 8211 request one object, 8212 read its pieces of up to 8178 bytes). Every
 * function takes the connection id first and the wait flag last, sends with parameter field 0
 * (the frame carries the time-out), waits 1000 ms unless noted and returns device_transact's
 * result: 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a bad argument).
 * Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M58_H
#define DEVLINK_FAMILIES_M58_H

#include <stdint.h>

#include "devlink/command.h"
#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

int m58_read_status(int id, void* buffer, int wait);                 /* 1132 bytes */
int m58_read_params(int id, void* buffer, int wait);                 /* 1112 bytes */
int m58_write_params(int id, const void* record, int wait);          /* 1112 bytes, 8000 ms */
int m58_write_8220(int id, const void* record, int wait);            /* 12 bytes */
int m58_read_8221(int id, void* buffer, int wait);                   /* 224 bytes */
int m58_read_8222(int id, void* buffer, int wait);                   /* 52 bytes */
int m58_exec_8230(int id, int wait);
/* 4-byte value; 8-byte reply whose second i32 is the transfer id; 3000 ms. */
int m58_open_data(int id, int a1, void* buffer, int wait);
/* 68-byte descriptor out, 68-byte descriptor back; 20000 ms. */
int m58_request_data(int id, const void* request, void* reply, int wait);
/* 12-byte request {u32 offset, u32 transfer id, i32 selector}; up to 8178 bytes back
 * ({u32 length, data}: the data follow the length at once), the reply's status byte into
 * *status (may be null); 3000 ms. */
int m58_read_data_chunk(int id, const void* request, void* buffer, uint32_t* status, int wait);
/* The rows of 8210, 8211 and 8212, for the chunked read of a data object. */
const DeviceStoredDataRows* m58_stored_data_rows(void);
int m58_ping(int id);                                                /* common ident once */
int m58_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
