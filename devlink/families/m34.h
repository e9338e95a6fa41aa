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
 * status 364, 8205/8215/8311 take 8 bytes, 8540 is a query, 8550 a read): the rows are this
 * family's own and are never taken from another family's table.
 *
 * m34_query_8554 may be given one buffer for request and reply: the 40 request bytes are sent
 * before the reply is copied back over them.
 *
 * The list below is the family's command list (function, command, request bytes, reply bytes,
 * time-out in ms, shape as devlink/command_shapes.h lists them): it declares the functions
 * here and builds their rows in m34.cpp.
 */
#ifndef DEVLINK_FAMILIES_M34_H
#define DEVLINK_FAMILIES_M34_H

#include <stdint.h>

#include "devlink/command.h"
#include "devlink/command_shapes.h"

#define M34_COMMANDS(X)                                              \
  /* function               command request reply timeout shape */  \
  /* named commands */                                               \
  X(m34_get_date_time,        8002,     0,    24,  1000, READ)       \
  X(m34_set_date_time,        8003,    24,     0,  1000, WRITE)      \
  X(m34_read_ident,           8007,     0,     8,  1000, READ)       \
  X(m34_set_message_mask,     8016,     4,     0,  1000, WRITE)      \
  X(m34_restart,              8021,     0,     0,  1000, EXEC)       \
  X(m34_send_key,             8041,     4,     0,  1000, WRITE)      \
  X(m34_read_params,          8201,     0,   708,  1000, READ)       \
  X(m34_write_params,         8202,   708,     0,  1000, WRITE)      \
  X(m34_read_status,          8203,     0,   364,  1000, READ)       \
  X(m34_set_recording,        8311,     8,     0,  1000, WRITE)      \
  X(m34_open_data,            8410,     4,     8,  3000, VALUE_QUERY) \
  X(m34_request_data,         8411,    68,    68, 20000, QUERY)      \
  X(m34_read_data_chunk,      8412,    12,  8178,  3000, QUERY)      \
  /* no request, no reply */                                         \
  X(m34_exec_8210,            8210,     0,     0,  1000, EXEC)       \
  X(m34_exec_8220,            8220,     0,     0,  1000, EXEC)       \
  X(m34_exec_8221,            8221,     0,     0,  1000, EXEC)       \
  X(m34_exec_8304,            8304,     0,     0,  1000, EXEC)       \
  X(m34_exec_8305,            8305,     0,     0,  1000, EXEC)       \
  X(m34_exec_8306,            8306,     0,     0,  1000, EXEC)       \
  X(m34_exec_8308,            8308,     0,     0,  1000, EXEC)       \
  X(m34_exec_8310,            8310,     0,     0,  1000, EXEC)       \
  X(m34_exec_8313,            8313,     0,     0,  1000, EXEC)       \
  X(m34_exec_8314,            8314,     0,     0, 10000, EXEC)       \
  X(m34_exec_8326,            8326,     0,     0,  1000, EXEC)       \
  X(m34_exec_8331,            8331,     0,     0,  1000, EXEC)       \
  X(m34_exec_8333,            8333,     0,     0,  1000, EXEC)       \
  X(m34_exec_8361,            8361,     0,     0,  1000, EXEC)       \
  X(m34_exec_8400,            8400,     0,     0,  1000, EXEC)       \
  X(m34_exec_8401,            8401,     0,     0,  1000, EXEC)       \
  X(m34_exec_8431,            8431,     0,     0,  1000, EXEC)       \
  X(m34_exec_8450,            8450,     0,     0,  1000, EXEC)       \
  X(m34_exec_8455,            8455,     0,     0,  1000, EXEC)       \
  X(m34_exec_8456,            8456,     0,     0,  1000, EXEC)       \
  X(m34_exec_8470,            8470,     0,     0,  1000, EXEC)       \
  X(m34_exec_8520,            8520,     0,     0, 10000, EXEC)       \
  X(m34_exec_8610,            8610,     0,     0,  1000, EXEC)       \
  /* request only */                                                 \
  X(m34_write_8011,           8011,     8,     0,  1000, WRITE)      \
  X(m34_write_8018,           8018,     4,     0,  1000, WRITE)      \
  X(m34_write_8031,           8031,     4,     0,  1000, WRITE)      \
  X(m34_write_8205,           8205,     8,     0,  1000, WRITE)      \
  X(m34_write_8215,           8215,     8,     0,  1000, WRITE)      \
  X(m34_write_8301,           8301,     4,     0,  1000, WRITE)      \
  X(m34_write_8307,           8307,     4,     0,  1000, WRITE)      \
  X(m34_write_8309,           8309,     4,     0,  1000, WRITE)      \
  X(m34_write_8312,           8312,    12,     0,  1000, WRITE)      \
  X(m34_write_8315,           8315,     8,     0,  1000, WRITE)      \
  X(m34_write_8320,           8320,   280,     0,  1000, WRITE)      \
  X(m34_write_8325,           8325,     4,     0,  1000, WRITE)      \
  X(m34_write_8332,           8332,     4,     0,  1000, WRITE)      \
  X(m34_write_8349,           8349,  1012,     0,  1000, WRITE_S)    \
  X(m34_write_8350,           8350,    22,     0,  1000, WRITE_S)    \
  X(m34_write_8352,           8352,  4270,     0,  1000, WRITE_S)    \
  X(m34_write_8360,           8360,     4,     0,  1000, WRITE)      \
  X(m34_write_8370,           8370,     4,     0,  1000, WRITE)      \
  X(m34_write_8420,           8420,     8,     0,  1000, WRITE)      \
  X(m34_write_8427,           8427,   257,     0,  1000, WRITE)      \
  X(m34_write_8428,           8428,     4,     0,  1000, WRITE)      \
  X(m34_write_8429,           8429,   255,     0,  1000, WRITE)      \
  X(m34_write_8432,           8432,   255,     0,  1000, WRITE)      \
  X(m34_write_8435,           8435,   140,     0,  1000, WRITE)      \
  X(m34_write_8436,           8436,   232,     0,  1000, WRITE)      \
  X(m34_write_8437,           8437,    52,     0,  1000, WRITE)      \
  X(m34_write_8438,           8438,    66,     0,  1000, WRITE)      \
  X(m34_write_8460,           8460,     4,     0,  1000, WRITE)      \
  X(m34_write_8481,           8481, 14444,     0,  1000, WRITE)      \
  X(m34_write_8510,           8510,   255,     0,  1000, WRITE)      \
  X(m34_write_8545,           8545,    40,     0,  1000, WRITE)      \
  X(m34_write_8546,           8546,     4,     0,  1000, WRITE)      \
  /* reply only */                                                   \
  X(m34_read_8001,            8001,     0,   415,  1000, READ)       \
  X(m34_read_8015,            8015,     0,     4,  1000, READ)       \
  X(m34_read_8017,            8017,     0,     4,  1000, READ)       \
  X(m34_read_8204,            8204,     0,     8,  1000, READ)       \
  X(m34_read_8302,            8302,     0,     4,  1000, READ)       \
  X(m34_read_8319,            8319,     0,    92,  1000, READ)       \
  X(m34_read_8330,            8330,     0,     8,  1000, READ)       \
  X(m34_read_8345,            8345,     0,   324,  1000, READ_S)     \
  X(m34_read_8421,            8421,     0,    44,  1000, READ)       \
  X(m34_read_8424,            8424,     0,  2117,  1000, READ)       \
  X(m34_read_8542,            8542,     0,     4,  1000, READ)       \
  X(m34_read_8550,            8550,     0,  1000,  1000, READ)       \
  X(m34_read_8552,            8552,     0,   116,  1000, READ)       \
  X(m34_read_8553,            8553,     0,     4,  1000, READ)       \
  /* request and reply */                                            \
  X(m34_query_8321,           8321,     4,    10,  1000, QUERY)      \
  X(m34_query_8334,           8334,     4,     4,  1000, QUERY)      \
  X(m34_query_8346,           8346,    16,  1012,  1000, QUERY_S)    \
  X(m34_query_8353,           8353,    22,  4270,  1000, QUERY_S)    \
  X(m34_query_8425,           8425,   255,  1653,  1000, QUERY)      \
  X(m34_query_8426,           8426,   255,  1837,  1000, QUERY)      \
  X(m34_query_8480,           8480,     4, 14444,  1000, QUERY)      \
  X(m34_query_8540,           8540,   116,     4,  1000, QUERY)      \
  X(m34_query_8554,           8554,    40,    40,  1000, QUERY)

#ifdef __cplusplus
extern "C" {
#endif

M34_COMMANDS(CMD_DECLARE)

/* The rows of 8410, 8411 and 8412, for the shared stored-data read. */
const DeviceStoredDataRows *m34_stored_data_rows(void);

/* Sends the identification request 8007 without waiting; the send's result. */
int m34_ping(int id);

/* The M34 entry of the identification chain: command 9007 whose first payload byte is 'E';
 * type 14, sets the connection's retries to 3 before testing. */
int m34_check_ident(int id, const DeviceFrame *frame, int *type);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M34_H */
