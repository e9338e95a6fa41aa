/* Command set of the M55 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the status read with an argument and the read of the caller's size follow by
 * hand. */
#include "devlink/families/m55.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// Each row is expanded three times below, into an enum index, a table row and a function body, so
// a row's position here is also its index in M55_ROWS. The shape token is pasted onto CMD_SHAPE_,
// so it must name a shape that exists.
#define M55_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m55_read_status,       8200,     0,   248,   100, READ)     \
  X(m55_read_params,       8201,     0,   300,   100, READ)     \
  X(m55_write_params,      8202,   300,     0,   100, WRITE)    \
  X(m55_exec_8203,         8203,     0,     0,  2000, EXEC)     \
  X(m55_write_8301,        8301,     4,     0,   100, VALUE)    \
  X(m55_write_8302,        8302,     4,     0,   100, FLOAT)    \
  X(m55_write_8303,        8303,     4,     0,   100, FLOAT)    \
  X(m55_write_8304,        8304,     4,     0,   100, FLOAT)    \
  X(m55_write_8305,        8305,     4,     0,   100, FLOAT)    \
  X(m55_write_8306,        8306,     4,     0,   100, VALUE)    \
  X(m55_exec_8307,         8307,     0,     0,  1000, EXEC)     \
  X(m55_exec_8308,         8308,     0,     0,   100, EXEC)     \
  X(m55_exec_8309,         8309,     0,     0,   100, EXEC)     \
  X(m55_write_8310,        8310,     4,     0,   100, FLOAT)    \
  X(m55_query_8311,        8311,    28,    56,   100, QUERY)    \
  X(m55_write_8320,        8320,     4,     0,   100, VALUE)    \
  X(m55_exec_8321,         8321,     0,     0,   100, EXEC)     \
  X(m55_read_8322,         8322,     0,     4,   100, READ)

namespace {

// Hand-written indices follow the generated ones, in the same order as the hand rows closing
// M55_ROWS. With the 18 generated rows, m55_read_status_arg_row is 18, m55_query_8323_row is 19
// and M55_ROW_COUNT is 20.
enum M55RowIndex {
  M55_COMMANDS(CMD_ROW_INDEX)
  m55_read_status_arg_row,
  m55_query_8323_row,
  M55_ROW_COUNT
};

// The first hand row reuses command 8200 of m55_read_status, but with a 4-byte request and a 1000
// ms time-out. The 8323 row's reply size is 0 because each call supplies its own.
const DeviceCommand M55_ROWS[] = {
    M55_COMMANDS(CMD_ROW)
    {"m55_read_status_arg", 8200, 0, 4, 248, 1000, 0},
    {"m55_query_8323", 8323, 0, 8, 0, 100, 0},  // the reply's size is the caller's n
};
// An index without a row, or a row without an index, fails the build here instead of shifting
// every later index onto another command.
static_assert(sizeof(M55_ROWS) / sizeof(M55_ROWS[0]) == M55_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M55_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M55_ROWS, fn)
M55_COMMANDS(M55_DEFINE)
#undef M55_DEFINE

int m55_read_status_arg(int id, void* buffer, int a1, int wait) {
  return device_cmd_value(id, &M55_ROWS[m55_read_status_arg_row], (uint32_t)a1, buffer, wait);
}

int m55_query_8323(int id, int a1, int n, void* buffer, int* received, int wait) {
  // n is both the second request value and the copy limit, so the device is asked for no more than
  // the caller says buffer holds.
  const uint32_t values[2] = {(uint32_t)a1, (uint32_t)n};
  return device_cmd_values_up_to(id, &M55_ROWS[m55_query_8323_row], values, 2, buffer, n,
                                 received, wait);
}

int m55_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m55_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M55", id, frame, type);
}

}  // extern "C"
