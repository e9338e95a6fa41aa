/*
 * Command set of the M34 spectrometer family (device family type id 14).
 *
 * One function per device command, each a single device_transact with a fixed command
 * number, parameter 0 (the frame's parameter field carries the time-out), a fixed request
 * length read from the caller's bytes, a fixed reply capacity and a fixed time-out; the
 * transaction result comes back unchanged (0 accepted, 1 refused, 255 no reply, negative not
 * sent). The functions carry bytes only; M34Protocol builds the request layouts.
 *
 * Argument order: connection id, request (the value, for m34_open_data), reply buffer,
 * status out-value, wait flag. A null reply buffer is allowed where the caller does not want
 * the data; a status out-value is written only when a reply arrived.
 *
 * The set shares most numbers with the M52 set, but many sizes differ (parameter block 708,
 * status 364, 8205/8215/8311 take 8 bytes, 8540 is a query, 8550 a read): the rows in m34.cpp
 * are this family's own and are never taken from another family's table.
 */
#ifndef DEVLINK_FAMILIES_M34_H
#define DEVLINK_FAMILIES_M34_H

#include <stdint.h>

#include "devlink/command.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Named commands. */
int m34_get_date_time(int id, void *reply, int wait);               /* 8002, 24 bytes */
int m34_set_date_time(int id, const void *request, int wait);       /* 8003, 24 bytes */
int m34_read_ident(int id, void *reply, int wait);                  /* 8007, 8 bytes  */
int m34_set_message_mask(int id, const void *request, int wait);    /* 8016, u32 mask */
int m34_restart(int id, int wait);                                  /* 8021           */
int m34_send_key(int id, const void *request, int wait);            /* 8041, u32      */
int m34_read_params(int id, void *reply, int wait);                 /* 8201, 708      */
int m34_write_params(int id, const void *request, int wait);        /* 8202, 708      */
int m34_read_status(int id, void *reply, int wait);                 /* 8203, 364      */
int m34_set_recording(int id, const void *request, int wait);       /* 8311, 8 bytes  */
int m34_open_data(int id, int value, void *reply, int wait);        /* 8410, 4 -> 8   */
int m34_request_data(int id, const void *request, void *reply, int wait); /* 8411, 68 */
int m34_read_data_chunk(int id, const void *request, void *reply, int wait); /* 8412 */

/* The rows of 8410, 8411 and 8412, for the shared stored-data read. */
const DeviceStoredDataRows *m34_stored_data_rows(void);

/* Sends the identification request 8007 without waiting; the send's result. */
int m34_ping(int id);

/* No request, no reply. */
int m34_exec_8210(int id, int wait);
int m34_exec_8220(int id, int wait);
int m34_exec_8221(int id, int wait);
int m34_exec_8304(int id, int wait);
int m34_exec_8305(int id, int wait);
int m34_exec_8306(int id, int wait);
int m34_exec_8308(int id, int wait);
int m34_exec_8310(int id, int wait);
int m34_exec_8313(int id, int wait);
int m34_exec_8314(int id, int wait);
int m34_exec_8326(int id, int wait);
int m34_exec_8331(int id, int wait);
int m34_exec_8333(int id, int wait);
int m34_exec_8361(int id, int wait);
int m34_exec_8400(int id, int wait);
int m34_exec_8401(int id, int wait);
int m34_exec_8431(int id, int wait);
int m34_exec_8450(int id, int wait);
int m34_exec_8455(int id, int wait);
int m34_exec_8456(int id, int wait);
int m34_exec_8470(int id, int wait);
int m34_exec_8520(int id, int wait);
int m34_exec_8610(int id, int wait);

/* Request only. */
int m34_write_8011(int id, const void *request, int wait);
int m34_write_8018(int id, const void *request, int wait);
int m34_write_8031(int id, const void *request, int wait);
int m34_write_8205(int id, const void *request, int wait);
int m34_write_8215(int id, const void *request, int wait);
int m34_write_8301(int id, const void *request, int wait);
int m34_write_8307(int id, const void *request, int wait);
int m34_write_8309(int id, const void *request, int wait);
int m34_write_8312(int id, const void *request, int wait);
int m34_write_8315(int id, const void *request, int wait);
int m34_write_8320(int id, const void *request, int wait);
int m34_write_8325(int id, const void *request, int wait);
int m34_write_8332(int id, const void *request, int wait);
int m34_write_8349(int id, const void *request, uint32_t *status, int wait);
int m34_write_8350(int id, const void *request, uint32_t *status, int wait);
int m34_write_8352(int id, const void *request, uint32_t *status, int wait);
int m34_write_8360(int id, const void *request, int wait);
int m34_write_8370(int id, const void *request, int wait);
int m34_write_8420(int id, const void *request, int wait);
int m34_write_8427(int id, const void *request, int wait);
int m34_write_8428(int id, const void *request, int wait);
int m34_write_8429(int id, const void *request, int wait);
int m34_write_8432(int id, const void *request, int wait);
int m34_write_8435(int id, const void *request, int wait);
int m34_write_8436(int id, const void *request, int wait);
int m34_write_8437(int id, const void *request, int wait);
int m34_write_8438(int id, const void *request, int wait);
int m34_write_8460(int id, const void *request, int wait);
int m34_write_8481(int id, const void *request, int wait);
int m34_write_8510(int id, const void *request, int wait);
int m34_write_8545(int id, const void *request, int wait);
int m34_write_8546(int id, const void *request, int wait);

/* Reply only. */
int m34_read_8001(int id, void *reply, int wait);
int m34_read_8015(int id, void *reply, int wait);
int m34_read_8017(int id, void *reply, int wait);
int m34_read_8204(int id, void *reply, int wait);
int m34_read_8302(int id, void *reply, int wait);
int m34_read_8319(int id, void *reply, int wait);
int m34_read_8330(int id, void *reply, int wait);
int m34_read_8345(int id, void *reply, uint32_t *status, int wait);
int m34_read_8421(int id, void *reply, int wait);
int m34_read_8424(int id, void *reply, int wait);
int m34_read_8542(int id, void *reply, int wait);
int m34_read_8550(int id, void *reply, int wait);
int m34_read_8552(int id, void *reply, int wait);
int m34_read_8553(int id, void *reply, int wait);

/* Request and reply. */
int m34_query_8321(int id, const void *request, void *reply, int wait);
int m34_query_8334(int id, const void *request, void *reply, int wait);
int m34_query_8346(int id, const void *request, void *reply, uint32_t *status, int wait);
int m34_query_8353(int id, const void *request, void *reply, uint32_t *status, int wait);
int m34_query_8425(int id, const void *request, void *reply, int wait);
int m34_query_8426(int id, const void *request, void *reply, int wait);
int m34_query_8480(int id, const void *request, void *reply, int wait);
int m34_query_8540(int id, const void *request, void *reply, int wait);
/* The reply comes back into the 40 request bytes when the caller passes one buffer for
 * both: the request is sent before the reply is copied. */
int m34_query_8554(int id, const void *request, void *reply, int wait);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M34_H */
