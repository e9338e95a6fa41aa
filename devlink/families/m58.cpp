/* Command set of the M58 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them). */
#include "devlink/families/m58.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M58_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m58_read_status,       8203,     0,  1132,  1000, READ)        \
  X(m58_read_params,       8201,     0,  1112,  1000, READ)        \
  X(m58_write_params,      8202,  1112,     0,  8000, WRITE)       \
  X(m58_write_8220,        8220,    12,     0,  1000, WRITE)       \
  X(m58_read_8221,         8221,     0,   224,  1000, READ)        \
  X(m58_read_8222,         8222,     0,    52,  1000, READ)        \
  X(m58_exec_8230,         8230,     0,     0,  1000, EXEC)        \
  X(m58_open_data,         8210,     4,     8,  3000, VALUE_QUERY) \
  X(m58_request_data,      8211,    68,    68, 20000, QUERY)       \
  X(m58_read_data_chunk,   8212,    12,  8178,  3000, QUERY_S)

namespace {

enum M58RowIndex { M58_COMMANDS(CMD_ROW_INDEX) M58_ROW_COUNT };

const DeviceCommand M58_ROWS[] = {M58_COMMANDS(CMD_ROW)};
static_assert(sizeof(M58_ROWS) / sizeof(M58_ROWS[0]) == M58_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M58_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M58_ROWS, fn)
M58_COMMANDS(M58_DEFINE)
#undef M58_DEFINE

/* The stored-data download's three rows, for the shared chunked read. */
CMD_STORED_DATA_ROWS(M58_ROWS, m58_stored_data_rows, m58_open_data, m58_request_data,
                     m58_read_data_chunk)

int m58_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m58_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M58", id, frame, type);
}

}  // extern "C"
