/*
 * Command set of the M28 spectrometer family (device family type id 11).
 *
 * One function per device command, each a single device transaction with the command's
 * fixed number, request size, reply capacity and time-out, parameter 0 (the frame's
 * parameter field carries the time-out) and the caller's wait flag; it returns the
 * transaction result unchanged: 0 accepted, 1 refused, 255 no reply within the time-out,
 * negative when the frame could not be sent. None looks at the bytes it carries.
 *
 * The family's own sizes differ from the other spectrometers' under many shared numbers
 * (8205, 8215 and 8311 send 8 bytes, 8016 sends 4), every command waits 1000 ms but the
 * three of the stored-data read, and two functions take an int that is sent as the 4-byte
 * request (m28_open_data, m28_query_8480). m28_request_data hands back the 16-bit parameter
 * field of the reply (written only when a reply arrived); the chunk read has no status
 * out-value.
 *
 * The list below is the family's command list: it declares the functions here and builds
 * their rows in m28.cpp.
 */
#ifndef DEVLINK_FAMILIES_M28_H
#define DEVLINK_FAMILIES_M28_H

#include <stdint.h>

#include "devlink/command.h"
#include "devlink/command_shapes.h"

#define M28_COMMANDS(X)                                              \
  /* function               command request reply timeout shape */  \
  X(m28_read_8001,            8001,     0,   447,  1000, READ)       \
  X(m28_get_date_time,        8002,     0,    24,  1000, READ)       \
  X(m28_set_date_time,        8003,    24,     0,  1000, WRITE)      \
  X(m28_read_ident,           8007,     0,     8,  1000, READ)       \
  X(m28_write_8011,           8011,     8,     0,  1000, WRITE)      \
  X(m28_read_8012,            8012,     0,    24,  1000, READ)       \
  X(m28_write_8013,           8013,    24,     0,  1000, WRITE)      \
  X(m28_read_8015,            8015,     0,     4,  1000, READ)       \
  X(m28_set_message_mask,     8016,     4,     0,  1000, WRITE)      \
  X(m28_read_8017,            8017,     0,     4,  1000, READ)       \
  X(m28_write_8018,           8018,     4,     0,  1000, WRITE)      \
  X(m28_restart,              8021,     0,     0,  1000, EXEC)       \
  X(m28_write_8031,           8031,     4,     0,  1000, WRITE)      \
  X(m28_send_key,             8041,     4,     0,  1000, WRITE)      \
  X(m28_read_params,          8201,     0,  1408,  1000, READ)       \
  X(m28_write_params,         8202,  1408,     0,  1000, WRITE)      \
  X(m28_read_status,          8203,     0,   356,  1000, READ)       \
  X(m28_read_8204,            8204,     0,     8,  1000, READ)       \
  X(m28_write_8205,           8205,     8,     0,  1000, WRITE)      \
  X(m28_exec_8210,            8210,     0,     0,  1000, EXEC)       \
  X(m28_write_8215,           8215,     8,     0,  1000, WRITE)      \
  X(m28_exec_8220,            8220,     0,     0,  1000, EXEC)       \
  X(m28_exec_8221,            8221,     0,     0,  1000, EXEC)       \
  X(m28_write_8301,           8301,     4,     0,  1000, WRITE)      \
  X(m28_read_8302,            8302,     0,     4,  1000, READ)       \
  X(m28_exec_8306,            8306,     0,     0,  1000, EXEC)       \
  X(m28_write_8307,           8307,     6,     0,  1000, WRITE)      \
  X(m28_exec_8308,            8308,     0,     0,  1000, EXEC)       \
  X(m28_write_8309,           8309,    82,     0,  1000, WRITE)      \
  X(m28_write_8310,           8310,     4,     0,  1000, WRITE)      \
  X(m28_set_recording,        8311,     8,     0,  1000, WRITE)      \
  X(m28_write_8312,           8312,    12,     0,  1000, WRITE)      \
  X(m28_write_8315,           8315,     8,     0,  1000, WRITE)      \
  X(m28_read_8319,            8319,     0,    88,  1000, READ)       \
  X(m28_write_8320,           8320,   280,     0,  1000, WRITE)      \
  X(m28_query_8321,           8321,     4,    10,  1000, QUERY)      \
  X(m28_exec_8326,            8326,     0,     0,  1000, EXEC)       \
  X(m28_read_8330,            8330,     0,     8,  1000, READ)       \
  X(m28_exec_8331,            8331,     0,     0,  1000, EXEC)       \
  X(m28_write_8332,           8332,     4,     0,  1000, WRITE)      \
  X(m28_exec_8333,            8333,     0,     0,  1000, EXEC)       \
  X(m28_query_8334,           8334,     4,     4,  1000, QUERY)      \
  X(m28_exec_8340,            8340,     0,     0,  1000, EXEC)       \
  X(m28_exec_8341,            8341,     0,     0,  1000, EXEC)       \
  X(m28_write_8350,           8350,     4,     0,  1000, WRITE)      \
  X(m28_exec_8400,            8400,     0,     0,  1000, EXEC)       \
  X(m28_exec_8401,            8401,     0,     0,  1000, EXEC)       \
  X(m28_open_data,            8410,     4,     8,  3000, VALUE_QUERY) \
  X(m28_request_data,         8411,    68,    68, 20000, QUERY_P)    \
  X(m28_read_data_chunk,      8412,    12,  8178,  3000, QUERY)      \
  X(m28_write_8420,           8420,     8,     0,  1000, WRITE)      \
  X(m28_read_8421,            8421,     0,    44,  1000, READ)       \
  X(m28_read_8424,            8424,     0,  2117,  1000, READ)       \
  X(m28_query_8425,           8425,   255,  1653,  1000, QUERY)      \
  X(m28_query_8426,           8426,   255,  1837,  1000, QUERY)      \
  X(m28_write_8427,           8427,   257,     0,  1000, WRITE)      \
  X(m28_write_8428,           8428,     4,     0,  1000, WRITE)      \
  X(m28_write_8429,           8429,   255,     0,  1000, WRITE)      \
  X(m28_exec_8431,            8431,     0,     0,  1000, EXEC)       \
  X(m28_write_8432,           8432,   255,     0,  1000, WRITE)      \
  X(m28_write_8435,           8435,   140,     0,  1000, WRITE)      \
  X(m28_write_8436,           8436,   232,     0,  1000, WRITE)      \
  X(m28_write_8437,           8437,    52,     0,  1000, WRITE)      \
  X(m28_write_8438,           8438,    66,     0,  1000, WRITE)      \
  X(m28_write_8450,           8450,     4,     0,  1000, WRITE)      \
  X(m28_write_8460,           8460,   108,     0,  1000, WRITE)      \
  X(m28_write_8465,           8465,     4,     0,  1000, WRITE)      \
  X(m28_read_8466,            8466,     0,     4,  1000, READ)       \
  X(m28_exec_8470,            8470,     0,     0,  1000, EXEC)       \
  X(m28_exec_8471,            8471,     0,     0,  1000, EXEC)       \
  X(m28_query_8480,           8480,     4,  1348,  1000, VALUE_QUERY) \
  X(m28_query_8485,           8485,    64,     4,  1000, QUERY)      \
  X(m28_query_8486,           8486,    64,     4,  1000, QUERY)      \
  X(m28_exec_8490,            8490,     0,     0,  1000, EXEC)

#ifdef __cplusplus
extern "C" {
#endif

M28_COMMANDS(CMD_DECLARE)

/* The rows of 8410, 8411 and 8412, for the shared stored-data read. */
const DeviceStoredDataRows* m28_stored_data_rows(void);

/* Sends the identification request 8007 without waiting; the send's result. */
int m28_ping(int id);

/* The M28 entry of the identification chain: command 9007 whose first payload byte is 'B';
 * type 11, sets the connection's retries to 3 before testing. */
int m28_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M28_H */
