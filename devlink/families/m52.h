/*
 * Command set of the M52 spectrometer family (device family type id 23).
 *
 * One function per device command. Each sends exactly one frame through
 * device_transact with a fixed command number, parameter 0 (so the frame's
 * parameter field carries the time-out), a fixed request length read from the
 * caller's bytes, a fixed reply capacity and a fixed time-out, and returns the
 * transaction result unchanged: 0 accepted, 1 refused, 255 no reply within the
 * time-out, negative when the frame could not be sent. None of them looks at
 * the bytes it carries; the protocol class builds the request layouts.
 *
 * Argument order: connection id, request (or the value, for m52_open_data),
 * reply buffer, status out-value, wait flag. A null reply buffer is allowed
 * wherever the caller does not want the data. The status out-value receives
 * the status byte of the device's reply and is written only when one arrived.
 *
 * The numbers of every function are kept as rows of one table in m52.cpp,
 * which reads like the family's command list.
 */
#ifndef DEVLINK_FAMILIES_M52_H
#define DEVLINK_FAMILIES_M52_H

#include <stdint.h>

#include "devlink/command.h"
#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest chunk payload of the stored-data read (8412): a u32 length, four
 * bytes the device fills, then at most 8170 data bytes. */
#define M52_CHUNK_REPLY_CAPACITY 8178
#define M52_CHUNK_DATA_MAX 8170

/* Named commands shared by the spectrometer families. */
int m52_get_date_time(int id, void *reply, int wait);               /* 8002, 24 bytes */
int m52_set_date_time(int id, const void *request, int wait);       /* 8003, 24 bytes */
int m52_read_ident(int id, void *reply, int wait);                  /* 8007, 4 bytes  */
int m52_set_message_mask(int id, const void *request, int wait);    /* 8016, 8 bytes  */
int m52_restart(int id, int wait);                                  /* 8021           */
int m52_send_key(int id, const void *request, int wait);            /* 8041, u32      */
int m52_read_params(int id, void *reply, int wait);                 /* 8201, 2146     */
int m52_write_params(int id, const void *request, int wait);        /* 8202, 2146     */
int m52_read_status(int id, void *reply, int wait);                 /* 8203, 372      */
int m52_set_recording(int id, const void *request, int wait);       /* 8311, u32      */
int m52_open_data(int id, int value, void *reply, int wait);        /* 8410, 4 -> 8   */
int m52_request_data(int id, const void *request, void *reply, int wait); /* 8411 */
int m52_read_data_chunk(int id, const void *request, void *reply, uint32_t *status,
                        int wait);                                  /* 8412           */
/* The chunk read again, also reporting how many reply bytes were copied
 * (0 when none): a chunk is only trusted as far as the reply really carried
 * it. Same frame, numbers and result as m52_read_data_chunk. */
int m52_read_data_chunk_sized(int id, const void *request, void *reply,
                              uint32_t *reply_length, uint32_t *status, int wait);

/* The rows of 8410, 8411 and 8412, for the shared stored-data read. */
const DeviceStoredDataRows *m52_stored_data_rows(void);

/* Sends the identification request 8007 without waiting; the send's result. */
int m52_ping(int id);

/* The M52 entry of the identification chain: command 9007 whose first payload byte is 'L';
 * type 23, sets the connection's retries to 3 before testing. */
int m52_check_ident(int id, const DeviceFrame *frame, int *type);

/* No request, no reply. */
int m52_exec_8210(int id, int wait);
int m52_exec_8220(int id, int wait);
int m52_exec_8221(int id, int wait);
int m52_exec_8225(int id, uint32_t *status, int wait);
int m52_exec_8304(int id, int wait);
int m52_exec_8305(int id, int wait);
int m52_exec_8306(int id, int wait);
int m52_exec_8308(int id, int wait);
int m52_exec_8309(int id, int wait);
int m52_exec_8310(int id, int wait);
int m52_exec_8313(int id, int wait);
int m52_exec_8314(int id, int wait);
int m52_exec_8326(int id, int wait);
int m52_exec_8331(int id, int wait);
int m52_exec_8333(int id, int wait);
int m52_exec_8361(int id, int wait);
int m52_exec_8400(int id, int wait);
int m52_exec_8401(int id, int wait);
int m52_exec_8431(int id, int wait);
int m52_exec_8450(int id, int wait);
int m52_exec_8455(int id, int wait);
int m52_exec_8456(int id, int wait);
int m52_exec_8470(int id, int wait);
int m52_exec_8520(int id, int wait);
int m52_exec_8566(int id, int wait);
int m52_exec_8567(int id, int wait);
int m52_exec_8570(int id, int wait);
int m52_exec_8571(int id, int wait);

/* Request only. */
int m52_write_8011(int id, const void *request, int wait);
int m52_write_8018(int id, const void *request, int wait);
int m52_write_8031(int id, const void *request, int wait);
int m52_write_8205(int id, const void *request, int wait);
int m52_write_8215(int id, const void *request, int wait);
int m52_write_8301(int id, const void *request, int wait);
int m52_write_8307(int id, const void *request, int wait);
int m52_write_8312(int id, const void *request, int wait);
int m52_write_8315(int id, const void *request, int wait);
int m52_write_8320(int id, const void *request, int wait);
int m52_write_8325(int id, const void *request, int wait);
int m52_write_8332(int id, const void *request, int wait);
int m52_write_8349(int id, const void *request, uint32_t *status, int wait);
int m52_write_8350(int id, const void *request, uint32_t *status, int wait);
int m52_write_8352(int id, const void *request, uint32_t *status, int wait);
int m52_write_8360(int id, const void *request, int wait);
int m52_write_8370(int id, const void *request, int wait);
int m52_write_8420(int id, const void *request, int wait);
int m52_write_8427(int id, const void *request, int wait);
int m52_write_8428(int id, const void *request, int wait);
int m52_write_8429(int id, const void *request, int wait);
int m52_write_8432(int id, const void *request, int wait);
int m52_write_8435(int id, const void *request, int wait);
int m52_write_8436(int id, const void *request, int wait);
int m52_write_8437(int id, const void *request, int wait);
int m52_write_8438(int id, const void *request, int wait);
int m52_write_8460(int id, const void *request, int wait);
int m52_write_8481(int id, const void *request, int wait);
int m52_write_8510(int id, const void *request, int wait);
int m52_write_8540(int id, const void *request, int wait);
int m52_write_8545(int id, const void *request, int wait);
int m52_write_8550(int id, const void *request, int wait);
int m52_write_8551(int id, const void *request, int wait);
int m52_write_8561(int id, const void *request, int wait);
int m52_write_8565(int id, const void *request, uint32_t *status, int wait);
int m52_write_8573(int id, const void *request, int wait);
int m52_write_8580(int id, const void *request, int wait);

/* Reply only. */
int m52_read_8001(int id, void *reply, int wait);
int m52_read_8015(int id, void *reply, int wait);
int m52_read_8017(int id, void *reply, int wait);
int m52_read_8204(int id, void *reply, int wait);
int m52_read_8302(int id, void *reply, int wait);
int m52_read_8319(int id, void *reply, int wait);
int m52_read_8330(int id, void *reply, int wait);
int m52_read_8345(int id, void *reply, uint32_t *status, int wait);
int m52_read_8421(int id, void *reply, int wait);
int m52_read_8424(int id, void *reply, int wait);
int m52_read_8531(int id, void *reply, int wait);
int m52_read_8572(int id, void *reply, int wait);
int m52_read_8574(int id, void *reply, int wait);

/* Request and reply. */
int m52_query_8321(int id, const void *request, void *reply, int wait);
int m52_query_8334(int id, const void *request, void *reply, int wait);
int m52_query_8346(int id, const void *request, void *reply, uint32_t *status, int wait);
int m52_query_8353(int id, const void *request, void *reply, uint32_t *status, int wait);
int m52_query_8425(int id, const void *request, void *reply, int wait);
int m52_query_8426(int id, const void *request, void *reply, int wait);
int m52_query_8480(int id, const void *request, void *reply, int wait);
int m52_query_8530(int id, const void *request, void *reply, int wait);
int m52_query_8560(int id, const void *request, void *reply, int wait);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M52_H */
