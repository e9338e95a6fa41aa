/* Command set of the M71 family, as rows of one table: each row names its unit (a fixed address
 * or CALLER) and its shape (as devlink/command_shapes.h lists them). */
#include "devlink/families/m71.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M71_COMMANDS(X)                                                          \
  /* function               command unit   request reply timeout shape */        \
  X(m71_read_status,          8203,      4,      0,  384,  1000, READ)           \
  X(m71_read_params,          8201,      4,      0,  128,  1000, READ)           \
  X(m71_write_params,         8202,      4,    128,    0,  4000, WRITE)          \
  X(m71_read_8001,            8001, CALLER,      0,    8,   500, U_TEXT)         \
  X(m71_read_ident,           8007, CALLER,      0,    8,   500, U_IDENT)        \
  X(m71_restart,              8021, CALLER,      0,    0,  1000, U_RESTART)      \
  X(m71_read_8100,            8100, CALLER,      0,    4,  5000, U_READ)         \
  X(m71_query_8101,           8101, CALLER,      2,   64,  1000, U_VALUE_QUERY)  \
  X(m71_write_8102,           8102, CALLER, 2 + 65532,  0, 1000, U_INDEX_DATA)   \
  X(m71_write_8103,           8103, CALLER,      8,    0,  5000, U_VALUE2)       \
  X(m71_write_8104,           8104, CALLER,      8,    0,  1000, U_WRITE)        \
  X(m71_ping,                 8007,      1,      0,    0,   500, NOWAIT)

namespace {

enum M71RowIndex { M71_COMMANDS(CMD_UNIT_ROW_INDEX) M71_ROW_COUNT };

const DeviceCommand M71_ROWS[] = {M71_COMMANDS(CMD_UNIT_ROW)};
static_assert(sizeof(M71_ROWS) / sizeof(M71_ROWS[0]) == M71_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M71_DEFINE(fn, cmd, unit, req, reply, timeout, shape) CMD_SHAPE_##shape(M71_ROWS, fn)
M71_COMMANDS(M71_DEFINE)
#undef M71_DEFINE

int m71_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M71", id, frame, type);
}

}  // extern "C"
