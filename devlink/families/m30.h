/*
 * Command set of the M30 spectrometer family (device family type id 12).
 *
 * One function per device command, each a single device transaction with the command's
 * fixed number, request size, reply capacity and time-out, parameter 0 (the frame's
 * parameter field carries the time-out) and the caller's wait flag; it returns the
 * transaction result unchanged: 0 accepted, 1 refused, 255 no reply within the time-out,
 * negative when the frame could not be sent. None looks at the bytes it carries; the
 * protocol class builds the request layouts.
 *
 * Argument order by shape (devlink/command_shapes.h): connection id, request, reply
 * buffer, status out-value, wait flag. A null reply buffer is allowed wherever the caller
 * does not want the data; the status out-value is written only when a reply arrived.
 *
 * The list below is the family's command list: it declares the functions here and builds
 * their rows in m30.cpp.
 */
#ifndef DEVLINK_FAMILIES_M30_H
#define DEVLINK_FAMILIES_M30_H

#include <stdint.h>

#include "devlink/command.h"
#include "devlink/command_shapes.h"

#define M30_COMMANDS(X)                                              \
  /* function               command request reply timeout shape */  \
  X(m30_read_8001,            8001,     0,   415,  1000, READ)       \
  X(m30_get_date_time,        8002,     0,    24,  1000, READ)       \
  X(m30_set_date_time,        8003,    24,     0,  1000, WRITE)      \
  X(m30_read_ident,           8007,     0,     4,  1000, READ)       \
  X(m30_write_8011,           8011,     8,     0,  1000, WRITE)      \
  X(m30_read_8015,            8015,     0,     8,  1000, READ)       \
  X(m30_set_message_mask,     8016,     8,     0,  1000, WRITE)      \
  X(m30_read_8017,            8017,     0,     4,  1000, READ)       \
  X(m30_write_8018,           8018,     4,     0,  1000, WRITE)      \
  X(m30_restart,              8021,     0,     0,  1000, EXEC)       \
  X(m30_write_8031,           8031,     4,     0,  1000, WRITE)      \
  X(m30_send_key,             8041,     4,     0,  1000, WRITE)      \
  X(m30_read_params,          8201,     0,  1398,  1000, READ)       \
  X(m30_write_params,         8202,  1398,     0,  8000, WRITE)      \
  X(m30_read_status,          8203,     0,   372,  1000, READ)       \
  X(m30_read_8204,            8204,     0,     4,  1000, READ)       \
  X(m30_write_8205,           8205,     4,     0,  1000, WRITE)      \
  X(m30_exec_8210,            8210,     0,     0,  1000, EXEC)       \
  X(m30_write_8211,           8211,     4,     0,  1000, WRITE)      \
  X(m30_write_8215,           8215,     4,     0,  1000, WRITE)      \
  X(m30_exec_8220,            8220,     0,     0,  1000, EXEC)       \
  X(m30_exec_8221,            8221,     0,     0,  1000, EXEC)       \
  X(m30_exec_8225,            8225,     0,     0,  1000, EXEC_S)     \
  X(m30_write_8301,           8301,     4,     0,  1000, WRITE)      \
  X(m30_read_8302,            8302,     0,     4,  1000, READ)       \
  X(m30_exec_8304,            8304,     0,     0,  1000, EXEC)       \
  X(m30_exec_8305,            8305,     0,     0,  1000, EXEC)       \
  X(m30_exec_8306,            8306,     0,     0,  1000, EXEC)       \
  X(m30_write_8307,           8307,     4,     0,  1000, WRITE)      \
  X(m30_exec_8308,            8308,     0,     0,  1000, EXEC)       \
  X(m30_exec_8309,            8309,     0,     0,  1000, EXEC)       \
  X(m30_exec_8310,            8310,     0,     0,  1000, EXEC)       \
  X(m30_set_recording,        8311,     4,     0,  1000, WRITE)      \
  X(m30_write_8312,           8312,    12,     0,  1000, WRITE)      \
  X(m30_exec_8313,            8313,     0,     0,  1000, EXEC)       \
  X(m30_exec_8314,            8314,     0,     0, 10000, EXEC)       \
  X(m30_write_8315,           8315,     8,     0,  1000, WRITE)      \
  X(m30_read_8319,            8319,     0,    92,  1000, READ)       \
  X(m30_write_8320,           8320,   280,     0,  1000, WRITE)      \
  X(m30_query_8321,           8321,     4,    10,  1000, QUERY)      \
  X(m30_write_8325,           8325,     4,     0,  1000, WRITE)      \
  X(m30_exec_8326,            8326,     0,     0,  1000, EXEC)       \
  X(m30_read_8330,            8330,     0,     4,  1000, READ)       \
  X(m30_exec_8331,            8331,     0,     0,  1000, EXEC)       \
  X(m30_write_8332,           8332,     4,     0,  1000, WRITE)      \
  X(m30_exec_8333,            8333,     0,     0,  1000, EXEC)       \
  X(m30_query_8334,           8334,     4,     4,  1000, QUERY)      \
  X(m30_read_8345,            8345,     0,   324,  1000, READ_S)     \
  X(m30_query_8346,           8346,    16,  1012,  1000, QUERY_S)    \
  X(m30_write_8349,           8349,  1012,     0,  1000, WRITE_S)    \
  X(m30_write_8350,           8350,    22,     0,  1000, WRITE_S)    \
  X(m30_write_8352,           8352,  4270,     0,  1000, WRITE_S)    \
  X(m30_query_8353,           8353,    22,  4270,  1000, QUERY_S)    \
  X(m30_write_8360,           8360,     4,     0,  1000, WRITE)      \
  X(m30_exec_8361,            8361,     0,     0,  1000, EXEC)       \
  X(m30_write_8370,           8370,     4,     0,  1000, WRITE)      \
  X(m30_exec_8400,            8400,     0,     0,  1000, EXEC)       \
  X(m30_exec_8401,            8401,     0,     0,  1000, EXEC)       \
  X(m30_open_data,            8410,     4,     8,  3000, VALUE_QUERY) \
  X(m30_request_data,         8411,    68,    68, 20000, QUERY)      \
  X(m30_read_data_chunk,      8412,    12,  8178,  3000, QUERY_S)    \
  X(m30_write_8420,           8420,     8,     0,  1000, WRITE)      \
  X(m30_read_8421,            8421,     0,    44,  1000, READ)       \
  X(m30_read_8423,            8423,     0,  2117,  1000, READ)       \
  X(m30_read_8424,            8424,     0,  2117,  1000, READ)       \
  X(m30_query_8425,           8425,   255,  1653,  1000, QUERY)      \
  X(m30_query_8426,           8426,   255,  1837,  1000, QUERY)      \
  X(m30_write_8427,           8427,   257,     0,  1000, WRITE)      \
  X(m30_write_8428,           8428,     4,     0,  1000, WRITE)      \
  X(m30_write_8429,           8429,   255,     0,  1000, WRITE)      \
  X(m30_exec_8431,            8431,     0,     0,  1000, EXEC)       \
  X(m30_write_8432,           8432,   255,     0,  1000, WRITE)      \
  X(m30_write_8435,           8435,   140,     0,  1000, WRITE)      \
  X(m30_write_8436,           8436,   232,     0,  1000, WRITE)      \
  X(m30_write_8437,           8437,    52,     0,  1000, WRITE)      \
  X(m30_write_8438,           8438,    66,     0,  1000, WRITE)      \
  X(m30_exec_8450,            8450,     0,     0,  1000, EXEC)       \
  X(m30_exec_8455,            8455,     0,     0,  1000, EXEC)       \
  X(m30_exec_8456,            8456,     0,     0,  1000, EXEC)       \
  X(m30_write_8460,           8460,     4,     0,  1000, WRITE)      \
  X(m30_exec_8470,            8470,     0,     0,  1000, EXEC)       \
  X(m30_query_8480,           8480,     4, 14444,  1000, QUERY)      \
  X(m30_write_8481,           8481, 14444,     0,  1000, WRITE)      \
  X(m30_write_8510,           8510,   255,     0,  1000, WRITE)      \
  X(m30_exec_8520,            8520,     0,     0, 10000, EXEC)       \
  X(m30_query_8530,           8530,     4,  6124,  1000, QUERY)      \
  X(m30_read_8531,            8531,     0,     8,  1000, READ)       \
  X(m30_write_8540,           8540,     4,     0,  1000, WRITE)      \
  X(m30_write_8550,           8550,   340,     0,  1000, WRITE)      \
  X(m30_write_8551,           8551,    68,     0,  1000, WRITE)      \
  X(m30_query_8560,           8560,     4,   776,  1000, QUERY)      \
  X(m30_write_8561,           8561,   776,     0,  1000, WRITE)      \
  X(m30_write_8565,           8565,   264,     0, 15000, WRITE_S)    \
  X(m30_exec_8566,            8566,     0,     0,  1000, EXEC)       \
  X(m30_exec_8567,            8567,     0,     0,  1000, EXEC)       \
  X(m30_exec_8570,            8570,     0,     0,  1000, EXEC)       \
  X(m30_exec_8571,            8571,     0,     0,  1000, EXEC)       \
  X(m30_read_8572,            8572,     0,  2308,  1000, READ)       \
  X(m30_write_8573,           8573,    36,     0,  1000, WRITE)      \
  X(m30_read_8574,            8574,     0,  2564,  1000, READ)       \
  X(m30_write_8580,           8580,   276,     0,  1000, WRITE)

#ifdef __cplusplus
extern "C" {
#endif

M30_COMMANDS(CMD_DECLARE)

/* The rows of 8410, 8411 and 8412, for the shared stored-data read. */
const DeviceStoredDataRows* m30_stored_data_rows(void);

/* Sends the identification request 8007 without waiting; the send's result. */
int m30_ping(int id);

/* The M30 entry of the identification chain: command 9007 whose first payload byte is 'C';
 * type 12, sets the connection's retries to 3 before testing. */
int m30_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M30_H */
