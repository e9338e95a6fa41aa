/* The bodies of the common command-function shapes, written once for every family.
 *
 * A family lists its commands as X-macro rows `X(function, command, request, reply, timeout,
 * shape)`, builds its DeviceCommand table indexed by `function##_row`, and instantiates one
 * body per row with CMD_SHAPE_<shape>(table, function). Shapes:
 *   EXEC     (id, wait)                          no request, no reply
 *   EXEC_S   (id, status, wait)                  no request, no reply, status out
 *   WRITE    (id, request, wait)                 request only
 *   WRITE_S  (id, request, status, wait)         request only, status out
 *   READ     (id, reply, wait)                   reply only
 *   READ_S   (id, reply, status, wait)           reply only, status out
 *   QUERY    (id, request, reply, wait)          request and reply
 *   QUERY_S  (id, request, reply, status, wait)  request and reply, status out
 *   READ_CLEAR (id, reply, wait)                 reply only, the caller's buffer zeroed first
 *   VALUE    (id, a1, wait)                      one plain value (request 1, 2 or 4 bytes)
 *   VALUE2   (id, a1, a2, wait)                  two plain values in argument order
 *   VALUE_QUERY  (id, a1, reply, wait)           one value, reply
 *   VALUE2_QUERY (id, a1, a2, reply, wait)       two values, reply
 *   PAIR     (id, first, second, wait)           no request, reply two i32 (always stored)
 *   QUERY_P  (id, request, reply, parameter, wait)  request and reply, the reply's parameter
 *                                                field out (int, written only on a reply)
 *   VALUE3 / VALUE4 (id, a1, a2, a3[, a4], wait)  three or four plain values in order
 *   FLOAT    (id, value, wait)                   one 4-byte IEEE float
 *   IDENT    (id, text, wait)                    up to 8 bytes of identification text into a
 *                                                9-byte buffer zeroed first (may be null)
 *   NOWAIT   (id)                                no payload, sent without waiting (pings)
 *   DIRECTED_QUERY (id, a1, a2, n, reply, wait)  {a1, a2, n, 0}, up to n bytes back
 *   DIRECTED_WRITE (id, a1, a2, a3, a4, wait)    {a1, a2, a3, 1, a4}
 *   HEAD2_DATA (id, a1, a2, length, data, wait)  {a1, a2, length}, then the data
 * The bodies are included only by the family files (C++), inside their extern "C" block. A
 * family header may keep its row list itself and declare the functions with
 * `M30_COMMANDS(CMD_DECLARE)`; the declarations are plain C.
 */
#ifndef DEVLINK_COMMAND_SHAPES_H
#define DEVLINK_COMMAND_SHAPES_H

#include "devlink/command.h"

/* A row list's index entry and table row (parameter 0: the time-out travels in the parameter
 * field; no flags: the caller's wait flag holds). */
#define CMD_ROW_INDEX(fn, cmd, req, reply, timeout, shape) fn##_row,
#define CMD_ROW(fn, cmd, req, reply, timeout, shape) {#fn, cmd, 0, req, reply, timeout, 0},

#define CMD_DECLARE(fn, cmd, req, reply, timeout, shape) CMD_DECL_##shape(fn)
#define CMD_DECL_EXEC(fn) int fn(int id, int wait);
#define CMD_DECL_EXEC_S(fn) int fn(int id, uint32_t* status, int wait);
#define CMD_DECL_WRITE(fn) int fn(int id, const void* request, int wait);
#define CMD_DECL_WRITE_S(fn) int fn(int id, const void* request, uint32_t* status, int wait);
#define CMD_DECL_READ(fn) int fn(int id, void* reply, int wait);
#define CMD_DECL_READ_S(fn) int fn(int id, void* reply, uint32_t* status, int wait);
#define CMD_DECL_QUERY(fn) int fn(int id, const void* request, void* reply, int wait);
#define CMD_DECL_QUERY_S(fn) \
  int fn(int id, const void* request, void* reply, uint32_t* status, int wait);
#define CMD_DECL_QUERY_P(fn) int fn(int id, const void* request, void* reply, int* parameter, int wait);
#define CMD_DECL_READ_CLEAR(fn) int fn(int id, void* reply, int wait);
#define CMD_DECL_VALUE(fn) int fn(int id, int a1, int wait);
#define CMD_DECL_VALUE2(fn) int fn(int id, int a1, int a2, int wait);
#define CMD_DECL_VALUE_QUERY(fn) int fn(int id, int a1, void* reply, int wait);
#define CMD_DECL_VALUE2_QUERY(fn) int fn(int id, int a1, int a2, void* reply, int wait);
#define CMD_DECL_PAIR(fn) int fn(int id, int32_t* first, int32_t* second, int wait);

#ifdef __cplusplus

#define CMD_SHAPE_EXEC(rows, fn) \
  int fn(int id, int wait) { return device_cmd_simple(id, &rows[fn##_row], wait); }
#define CMD_SHAPE_EXEC_S(rows, fn)                                          \
  int fn(int id, uint32_t* status, int wait) {                              \
    return device_cmd_status(id, &rows[fn##_row], NULL, NULL, status, NULL, wait); \
  }
#define CMD_SHAPE_WRITE(rows, fn)                                 \
  int fn(int id, const void* request, int wait) {                 \
    return device_cmd_write(id, &rows[fn##_row], request, wait);  \
  }
#define CMD_SHAPE_WRITE_S(rows, fn)                                            \
  int fn(int id, const void* request, uint32_t* status, int wait) {            \
    return device_cmd_status(id, &rows[fn##_row], request, NULL, status, NULL, wait); \
  }
#define CMD_SHAPE_READ(rows, fn)                                 \
  int fn(int id, void* reply, int wait) {                        \
    return device_cmd_read(id, &rows[fn##_row], reply, wait);    \
  }
#define CMD_SHAPE_READ_S(rows, fn)                                            \
  int fn(int id, void* reply, uint32_t* status, int wait) {                   \
    return device_cmd_status(id, &rows[fn##_row], NULL, reply, status, NULL, wait); \
  }
#define CMD_SHAPE_QUERY(rows, fn)                                         \
  int fn(int id, const void* request, void* reply, int wait) {            \
    return device_cmd_query(id, &rows[fn##_row], request, reply, wait);   \
  }
#define CMD_SHAPE_QUERY_S(rows, fn)                                                \
  int fn(int id, const void* request, void* reply, uint32_t* status, int wait) {   \
    return device_cmd_status(id, &rows[fn##_row], request, reply, status, NULL, wait);   \
  }

#define CMD_SHAPE_QUERY_P(rows, fn)                                                      \
  int fn(int id, const void* request, void* reply, int* parameter, int wait) {            \
    return device_cmd_exec(id, &rows[fn##_row], request, rows[fn##_row].request_size, reply, \
                           NULL, parameter, NULL, wait);                                   \
  }

/* A family file whose header keeps its row list: the row indexes and the table `kRows` of the
 * list, then one body per row (`M30_COMMANDS(CMD_BODY)` inside extern "C"). */
#define CMD_FAMILY_ROWS(LIST)                                                         \
  namespace {                                                                         \
  enum CmdRowIndex { LIST(CMD_ROW_INDEX) kRowCount };                                 \
  const DeviceCommand kRows[] = {LIST(CMD_ROW)};                                      \
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == kRowCount, "one row per index");  \
  }
#define CMD_BODY(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(kRows, fn)

/* The family's accessor of its stored-data rows (see DeviceStoredDataRows):
 *   CMD_STORED_DATA_ROWS(M52_ROWS, m52_stored_data_rows, m52_open_data, m52_request_data,
 *                        m52_read_data_chunk) */
#define CMD_STORED_DATA_ROWS(rows, fn, open_fn, request_fn, chunk_fn)                    \
  const DeviceStoredDataRows* fn(void) {                                                \
    static const DeviceStoredDataRows stored = {&rows[open_fn##_row], &rows[request_fn##_row], \
                                                &rows[chunk_fn##_row]};                 \
    return &stored;                                                                     \
  }

#define CMD_SHAPE_READ_CLEAR(rows, fn)                         \
  int fn(int id, void* reply, int wait) {                      \
    DeviceCommand row = rows[fn##_row];                        \
    row.flags |= DEVICE_CMD_CLEAR_REPLY;                       \
    return device_cmd_read(id, &row, reply, wait);             \
  }
#define CMD_SHAPE_VALUE(rows, fn)                                              \
  int fn(int id, int a1, int wait) {                                           \
    return device_cmd_value(id, &rows[fn##_row], (uint32_t)a1, NULL, wait);    \
  }
#define CMD_SHAPE_VALUE2(rows, fn)                                             \
  int fn(int id, int a1, int a2, int wait) {                                   \
    const uint32_t values[2] = {(uint32_t)a1, (uint32_t)a2};                   \
    return device_cmd_values(id, &rows[fn##_row], values, 2, NULL, wait);      \
  }
#define CMD_SHAPE_VALUE_QUERY(rows, fn)                                        \
  int fn(int id, int a1, void* reply, int wait) {                              \
    return device_cmd_value(id, &rows[fn##_row], (uint32_t)a1, reply, wait);   \
  }
#define CMD_SHAPE_VALUE2_QUERY(rows, fn)                                       \
  int fn(int id, int a1, int a2, void* reply, int wait) {                      \
    const uint32_t values[2] = {(uint32_t)a1, (uint32_t)a2};                   \
    return device_cmd_values(id, &rows[fn##_row], values, 2, reply, wait);     \
  }
#define CMD_SHAPE_VALUE3(rows, fn)                                             \
  int fn(int id, int a1, int a2, int a3, int wait) {                           \
    const uint32_t values[3] = {(uint32_t)a1, (uint32_t)a2, (uint32_t)a3};     \
    return device_cmd_values(id, &rows[fn##_row], values, 3, NULL, wait);      \
  }
#define CMD_SHAPE_VALUE4(rows, fn)                                                          \
  int fn(int id, int a1, int a2, int a3, int a4, int wait) {                                \
    const uint32_t values[4] = {(uint32_t)a1, (uint32_t)a2, (uint32_t)a3, (uint32_t)a4};    \
    return device_cmd_values(id, &rows[fn##_row], values, 4, NULL, wait);                   \
  }
#define CMD_SHAPE_FLOAT(rows, fn)                                  \
  int fn(int id, float value, int wait) {                          \
    uint8_t request[4];                                            \
    device_put_f32(request, value);                                \
    return device_cmd_write(id, &rows[fn##_row], request, wait);   \
  }
#define CMD_SHAPE_IDENT(rows, fn)                                                  \
  int fn(int id, char* text, int wait) {                                           \
    return device_cmd_read_text(id, &rows[fn##_row], text, text ? 9 : 0, wait);    \
  }
#define CMD_SHAPE_NOWAIT(rows, fn) \
  int fn(int id) { return device_cmd_simple(id, &rows[fn##_row], 0); }
/* {a1, a2, n, 0}: the fourth word 0 asks for up to n bytes back; {a1, a2, a3, 1, a4}: the
 * fourth word 1 writes a4. */
#define CMD_SHAPE_DIRECTED_QUERY(rows, fn)                                                      \
  int fn(int id, int a1, int a2, int n, void* reply, int wait) {                                \
    const uint32_t values[4] = {(uint32_t)a1, (uint32_t)a2, (uint32_t)n, 0};                    \
    return device_cmd_values_up_to(id, &rows[fn##_row], values, 4, reply, n, NULL, wait);       \
  }
#define CMD_SHAPE_DIRECTED_WRITE(rows, fn)                                                          \
  int fn(int id, int a1, int a2, int a3, int a4, int wait) {                                        \
    const uint32_t values[5] = {(uint32_t)a1, (uint32_t)a2, (uint32_t)a3, 1, (uint32_t)a4};         \
    return device_cmd_values(id, &rows[fn##_row], values, 5, NULL, wait);                           \
  }
/* {a1, a2, u32 length}, then `length` data bytes (the row's request size is the limit). */
#define CMD_SHAPE_HEAD2_DATA(rows, fn)                                                            \
  int fn(int id, int a1, int a2, int length, const void* data, int wait) {                        \
    DeviceCommand row = rows[fn##_row];                                                           \
    row.flags |= DEVICE_CMD_VAR_REQUEST;                                                          \
    const uint32_t values[3] = {(uint32_t)a1, (uint32_t)a2, (uint32_t)length};                    \
    return device_cmd_values_with_data(id, &row, values, 3, data, length, NULL, wait);            \
  }
#define CMD_SHAPE_PAIR(rows, fn)                                                          \
  int fn(int id, int32_t* first, int32_t* second, int wait) {                             \
    return device_cmd_read_pair(id, &rows[fn##_row], NULL, 0, first, second, wait);       \
  }

/* The whole file of a spectrometer family whose header keeps its row list LIST and names
 * its functions with the prefix p: the rows, one body per row, p_stored_data_rows() and
 * p_ping() (the common identification request sent once without waiting, as every family's
 * ping is).
 *   CMD_SPECTROMETER_FAMILY(M30_COMMANDS, m30) */
#define CMD_SPECTROMETER_FAMILY(LIST, p)                                                   \
  CMD_FAMILY_ROWS(LIST)                                                                    \
  extern "C" {                                                                             \
  LIST(CMD_BODY)                                                                           \
  CMD_STORED_DATA_ROWS(kRows, p##_stored_data_rows, p##_open_data, p##_request_data,       \
                       p##_read_data_chunk)                                                \
  int p##_ping(int id) { return device_cmd_ping_ident(id, 1); }                            \
  }

/* Unit-addressed families list their commands as `X(function, command, unit, request, reply,
 * timeout, shape)`: the unit is a fixed address (0: the frame carries the time-out, as in the
 * other families), used with the shapes above, or CALLER, used with the U_ shapes below, whose
 * functions take the unit right after the connection id:
 *   U_EXEC    (id, unit, wait)                    no request, no reply
 *   U_READ    (id, unit, reply, wait)             reply only
 *   U_WRITE   (id, unit, request, wait)           request only
 *   U_VALUE   (id, unit, a1, wait)                one plain value
 *   U_VALUE2  (id, unit, a1, a2, wait)            two plain values in argument order
 *   U_VALUE_QUERY (id, unit, a1, reply, wait)     one value, reply
 *   U_TEXT    (id, unit, text, wait)              text reply; the caller's buffer (the row's
 *                                                 capacity, may be null) zeroed first
 *   U_IDENT   (id, unit, text, wait)              up to 8 bytes of identification text into a
 *                                                 9-byte buffer zeroed first (may be null)
 *   U_RESTART (id, unit)                          no payload, sent without waiting
 *   U_INDEX_DATA (id, unit, index, data, length, wait)  u16 index, then `length` data bytes
 *                                                 (the row's request size is the limit) */
#define CALLER DEVICE_UNIT_CALLER
#define CMD_UNIT_ROW_INDEX(fn, cmd, unit, req, reply, timeout, shape) fn##_row,
#define CMD_UNIT_ROW(fn, cmd, unit, req, reply, timeout, shape) {#fn, cmd, unit, req, reply, timeout, 0},

#define CMD_AT_UNIT(rows, fn) const DeviceCommand row = device_cmd_unit(&rows[fn##_row], unit)

#define CMD_SHAPE_U_EXEC(rows, fn)                                  \
  int fn(int id, int unit, int wait) {                              \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_simple(id, &row, wait);                       \
  }
#define CMD_SHAPE_U_READ(rows, fn)                                  \
  int fn(int id, int unit, void* reply, int wait) {                 \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_read(id, &row, reply, wait);                  \
  }
#define CMD_SHAPE_U_WRITE(rows, fn)                                 \
  int fn(int id, int unit, const void* request, int wait) {         \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_write(id, &row, request, wait);               \
  }
#define CMD_SHAPE_U_VALUE(rows, fn)                                 \
  int fn(int id, int unit, int a1, int wait) {                      \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_value(id, &row, (uint32_t)a1, NULL, wait);    \
  }
#define CMD_SHAPE_U_VALUE2(rows, fn)                                \
  int fn(int id, int unit, int a1, int a2, int wait) {              \
    CMD_AT_UNIT(rows, fn);                                          \
    const uint32_t values[2] = {(uint32_t)a1, (uint32_t)a2};        \
    return device_cmd_values(id, &row, values, 2, NULL, wait);      \
  }
#define CMD_SHAPE_U_VALUE_QUERY(rows, fn)                           \
  int fn(int id, int unit, int a1, void* reply, int wait) {         \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_value(id, &row, (uint32_t)a1, reply, wait);   \
  }
#define CMD_SHAPE_U_TEXT(rows, fn)                                                      \
  int fn(int id, int unit, char* text, int wait) {                                      \
    CMD_AT_UNIT(rows, fn);                                                              \
    return device_cmd_read_text(id, &row, text, text ? row.reply_capacity : 0, wait);   \
  }
#define CMD_SHAPE_U_IDENT(rows, fn)                                 \
  int fn(int id, int unit, char* text, int wait) {                  \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_read_text(id, &row, text, text ? 9 : 0, wait); \
  }
#define CMD_SHAPE_U_RESTART(rows, fn)                               \
  int fn(int id, int unit) {                                        \
    CMD_AT_UNIT(rows, fn);                                          \
    return device_cmd_simple(id, &row, 0);                          \
  }
#define CMD_SHAPE_U_INDEX_DATA(rows, fn)                                                   \
  int fn(int id, int unit, int index, const void* data, int length, int wait) {            \
    DeviceCommand row = device_cmd_unit(&rows[fn##_row], unit);                            \
    row.flags |= DEVICE_CMD_VAR_REQUEST;                                                   \
    uint8_t head[2];                                                                       \
    device_put_u16(head, (uint32_t)index);                                                 \
    return device_cmd_with_data(id, &row, head, 2, data, length, NULL, NULL, wait);        \
  }

#endif /* __cplusplus */

#endif
