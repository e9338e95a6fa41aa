/*
 * Command set of the M36 spectrometer family (device family type id 15).
 *
 * One function per device command, each sending exactly one frame through device_transact
 * with a fixed command number, parameter 0 (so the frame's parameter field carries the
 * time-out's low 16 bits: the 80000 ms of 8411 travels as 14464, the wait itself lasts the
 * full 80000 ms), a fixed request length read from the caller's bytes, a fixed reply
 * capacity and a fixed time-out. Each returns the transaction result unchanged: 0 accepted,
 * 1 refused, 255 no reply within the time-out, negative when the frame could not be sent.
 * None looks at the bytes it carries; the protocol class builds the request layouts. The
 * caller's request buffer holds at least the request size, its reply buffer at least the
 * reply size (a null reply buffer is allowed where the data is not wanted).
 *
 * The M56 family (devlink/families/m56.h) speaks exactly this set under the prefix m56_:
 * both prefixes are made from the one list below, so the two cannot drift apart.
 *
 * The list reads like the family's command list: function name without its prefix, command,
 * request bytes, reply bytes, time-out in ms and shape. The shapes' signatures (declared by
 * devlink/command_shapes.h):
 *   EXEC     int fn(int id, int wait)
 *   WRITE    int fn(int id, const void *request, int wait)
 *   WRITE_S  int fn(int id, const void *request, uint32_t *status, int wait)
 *   READ     int fn(int id, void *reply, int wait)
 *   READ_S   int fn(int id, void *reply, uint32_t *status, int wait)
 *   QUERY    int fn(int id, const void *request, void *reply, int wait)
 *   QUERY_S  int fn(int id, const void *request, void *reply, uint32_t *status, int wait)
 *   VALUE_QUERY  int fn(int id, int value, void *reply, int wait)   (the int is the request)
 * A status out-value receives the reply's status byte and is written only when a reply
 * carried one. open_data (8410) sends its int as the 4-byte request; its 8-byte reply holds
 * the transfer id at byte 4. Written out by hand (below the list): the ping and the
 * identification check.
 */
#ifndef DEVLINK_FAMILIES_M36_H
#define DEVLINK_FAMILIES_M36_H

#include <stdint.h>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

#define M36_COMMANDS(X)                                              \
  /* function             command request reply timeout shape */    \
  X(read_8001,              8001,     0,   383,  1000, READ)         \
  X(get_date_time,          8002,     0,    24,  1000, READ)         \
  X(set_date_time,          8003,    24,     0,  1000, WRITE)        \
  X(read_ident,             8007,     0,     4,  1000, READ)         \
  X(write_8011,             8011,     8,     0,  1000, WRITE)        \
  X(read_8015,              8015,     0,     8,  1000, READ)         \
  X(set_message_mask,       8016,     8,     0,  1000, WRITE)        \
  X(restart,                8021,     0,     0,  1000, EXEC)         \
  X(write_8031,             8031,     4,     0,  1000, WRITE)        \
  X(read_params,            8201,     0,   522,  1000, READ)         \
  X(write_params,           8202,   522,     0,  1000, WRITE)        \
  X(read_status,            8203,     0,   200,  1000, READ)         \
  X(exec_8210,              8210,     0,     0,  1000, EXEC)         \
  X(write_8211,             8211,     4,     0,  1000, WRITE)        \
  X(write_8215,             8215,     4,     0,  1000, WRITE)        \
  X(exec_8220,              8220,     0,     0,  1000, EXEC)         \
  X(exec_8221,              8221,     0,     0,  1000, EXEC)         \
  X(exec_8304,              8304,     0,     0,  1000, EXEC)         \
  X(exec_8305,              8305,     0,     0,  1000, EXEC)         \
  X(exec_8306,              8306,     0,     0,  1000, EXEC)         \
  X(write_8307,             8307,     4,     0,  1000, WRITE)        \
  X(exec_8308,              8308,     0,     0,  1000, EXEC)         \
  X(write_8309,             8309,     4,     0,  1000, WRITE)        \
  X(exec_8310,              8310,     0,     0,  1000, EXEC)         \
  X(set_recording,          8311,     4,     0,  1000, WRITE)        \
  X(write_8312,             8312,    12,     0, 60000, WRITE)        \
  X(exec_8313,              8313,     0,     0,  1000, EXEC)         \
  X(exec_8314,              8314,     0,     0, 10000, EXEC)         \
  X(read_8319,              8319,     0,   112,  1000, READ)         \
  X(write_8320,             8320,   284,     0,  1000, WRITE)        \
  X(query_8321,             8321,     4,    10,  1000, QUERY)        \
  X(write_8325,             8325,     4,     0,  1000, WRITE)        \
  X(exec_8326,              8326,     0,     0,  1000, EXEC)         \
  X(read_8330,              8330,     0,     4,  1000, READ)         \
  X(exec_8331,              8331,     0,     0,  1000, EXEC)         \
  X(write_8332,             8332,     4,     0,  1000, WRITE)        \
  X(exec_8333,              8333,     0,     0,  1000, EXEC)         \
  X(query_8334,             8334,     4,     4,  1000, QUERY)        \
  X(read_8345,              8345,     0,   324,  1000, READ_S)       \
  X(query_8346,             8346,    16,  1598,  1000, QUERY_S)      \
  X(write_8349,             8349,  1598,     0,  1000, WRITE_S)      \
  X(write_8350,             8350,    22,     0,  1000, WRITE_S)      \
  X(write_8352,             8352,  4270,     0,  1000, WRITE_S)      \
  X(query_8353,             8353,    22,  4270,  1000, QUERY_S)      \
  X(write_8360,             8360,     4,     0,  1000, WRITE)        \
  X(exec_8361,              8361,     0,     0,  1000, EXEC)         \
  X(write_8370,             8370,     4,     0,  1000, WRITE)        \
  X(exec_8400,              8400,     0,     0,  1000, EXEC)         \
  X(open_data,              8410,     4,     8, 60000, VALUE_QUERY)  \
  X(request_data,           8411,    68,    68, 80000, QUERY)        \
  X(read_data_chunk,        8412,    12,  8178, 50000, QUERY)        \
  X(write_8420,             8420,     8,     0,  1000, WRITE)        \
  X(read_8423,              8423,     0,  2117,  1000, READ)         \
  X(read_8424,              8424,     0,  2117,  1000, READ)         \
  X(query_8425,             8425,   255,  1653,  1000, QUERY)        \
  X(query_8426,             8426,   255,  1837,  1000, QUERY)        \
  X(write_8427,             8427,   257,     0,  1000, WRITE)        \
  X(write_8428,             8428,     4,     0,  1000, WRITE)        \
  X(write_8429,             8429,   255,     0,  1000, WRITE)        \
  X(exec_8431,              8431,     0,     0,  1000, EXEC)         \
  X(write_8432,             8432,   255,     0,  1000, WRITE)        \
  X(write_8435,             8435,   140,     0,  1000, WRITE)        \
  X(write_8436,             8436,   232,     0,  1000, WRITE)        \
  X(write_8437,             8437,    52,     0,  1000, WRITE)        \
  X(write_8438,             8438,    66,     0,  1000, WRITE)        \
  X(exec_8450,              8450,     0,     0,  1000, EXEC)         \
  X(exec_8455,              8455,     0,     0,  1000, EXEC)         \
  X(exec_8456,              8456,     0,     0,  1000, EXEC)         \
  X(write_8460,             8460,     4,     0,  1000, WRITE)        \
  X(exec_8470,              8470,     0,     0,  1000, EXEC)         \
  X(query_8480,             8480,     4, 14444,  1000, QUERY)        \
  X(write_8481,             8481, 14444,     0,  1000, WRITE)        \
  X(write_8510,             8510,   255,     0,  1000, WRITE)        \
  X(exec_8520,              8520,     0,     0, 10000, EXEC)         \
  X(query_8530,             8530,     4,  6124,  1000, QUERY)        \
  X(read_8531,              8531,     0,     8,  1000, READ)         \
  X(write_8540,             8540,     4,     0,  1000, WRITE)        \
  X(write_8560,             8560, 12004,     0,  1000, WRITE)        \
  X(write_8570,             8570,    66,     0,  1000, WRITE)

/* The functions a family prefix adds to the list: the ping (8007 sent once without waiting,
 * time-out 100 ms in its parameter field, the send's result) and the family's
 * identification check (9007 whose first payload byte is the family letter). */
#define M36_DECLARE_FAMILY(prefix)                                                        \
  int prefix##_ping(int id);                                                             \
  int prefix##_check_ident(int id, const DeviceFrame *frame, int *type);

#define M36_DECLARE_ROW(name, command, request, reply, timeout, shape) \
  CMD_DECL_##shape(m36_##name)
M36_COMMANDS(M36_DECLARE_ROW)
M36_DECLARE_FAMILY(m36)
#undef M36_DECLARE_ROW

/* The rows of 8410, 8411 and 8412, for the shared stored-data read (the same rows serve the
 * M56 family). */
const DeviceStoredDataRows *m36_stored_data_rows(void);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M36_H */
