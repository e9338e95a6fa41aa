/* Command set of the M50 family, as rows of one table: each row names its unit (a fixed address
 * or CALLER) and its shape (as devlink/command_shapes.h lists them). */
#include "devlink/families/m50.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// Expanding this one list produces an enumerator, an entry of M50_ROWS and a function for each
// row, so adding, removing or reordering a row here changes all three together. One command can
// sit on several rows: 8201 reads the evaporator, heater and HMI parameters, and only the reply
// size differs (168, 108 or 8 bytes), because the caller's unit address picks the device that
// answers. The 8102 request of 2 + 65532 bytes is the u16 index plus at most 65532 data bytes.
#define M50_COMMANDS(X)                                                          \
  /* function               command unit   request reply timeout shape */        \
  X(m50_read_cond_params,     8201,      5,      0,  120,   200, READ)           \
  X(m50_write_cond_params,    8202,      5,    120,    0,   200, WRITE)          \
  X(m50_read_cond_status,     8303,      5,      0,  136,   200, READ)           \
  X(m50_write_cond_8413,      8413,      5,     20,    0,   200, WRITE)          \
  X(m50_read_evap_params,     8201, CALLER,      0,  168,   200, U_READ)         \
  X(m50_write_evap_params,    8202, CALLER,    168,    0,   200, U_WRITE)        \
  X(m50_read_evap_status,     8304, CALLER,      0,  140,   200, U_READ)         \
  X(m50_write_evap_8414,      8414, CALLER,     12,    0,   200, U_WRITE)        \
  X(m50_read_heater_params,   8201, CALLER,      0,  108,   200, U_READ)         \
  X(m50_write_heater_params,  8202, CALLER,    108,    0,   200, U_WRITE)        \
  X(m50_read_heater_status,   8302, CALLER,      0,  152,   200, U_READ)         \
  X(m50_write_heater_8412,    8412, CALLER,     12,    0,   200, U_WRITE)        \
  X(m50_read_hmi_params,      8201, CALLER,      0,    8,   200, U_READ)         \
  X(m50_write_hmi_params,     8202, CALLER,      8,    0,   200, U_WRITE)        \
  X(m50_read_hmi_status,      8301, CALLER,      0,   54,   200, U_READ)         \
  X(m50_write_hmi_8411,       8411, CALLER,      3,    0,   200, U_WRITE)        \
  X(m50_read_8415,            8415, CALLER,      0,   80,   200, U_READ)         \
  X(m50_exec_8416,            8416, CALLER,      0,    0,   200, U_EXEC)         \
  X(m50_read_8001,            8001, CALLER,      0,    8,   200, U_TEXT)         \
  X(m50_read_ident,           8007, CALLER,      0,    8,   200, U_TEXT)         \
  X(m50_restart,              8021, CALLER,      0,    0,   200, U_EXEC)         \
  X(m50_read_8100,            8100, CALLER,      0,    4, 60000, U_READ)         \
  X(m50_query_8101,           8101, CALLER,      2,   64,   500, U_VALUE_QUERY)  \
  X(m50_write_8102,           8102, CALLER, 2 + 65532,  0,  500, U_INDEX_DATA)   \
  X(m50_write_8103,           8103, CALLER,      8,    0, 30000, U_VALUE2)       \
  X(m50_write_8104,           8104, CALLER,      8,    0,   200, U_WRITE)        \
  X(m50_ping,                 8007,      1,      0,    0,   200, NOWAIT)

namespace {

// This expands the same list in the same order as M50_ROWS, so each row's enumerator is its
// position in that array. M50_ROW_COUNT comes after the last row, so it equals the number of rows,
// 27 here.
enum M50RowIndex { M50_COMMANDS(CMD_UNIT_ROW_INDEX) M50_ROW_COUNT };

const DeviceCommand M50_ROWS[] = {M50_COMMANDS(CMD_UNIT_ROW)};
// The build fails if the enum and the array ever expand to different row counts.
static_assert(sizeof(M50_ROWS) / sizeof(M50_ROWS[0]) == M50_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

// Only fn and shape are used. The shape picks a CMD_SHAPE_ macro by token pasting, so every shape
// name in the list needs a macro of that name, and the numbers reach the body through M50_ROWS.
#define M50_DEFINE(fn, cmd, unit, req, reply, timeout, shape) CMD_SHAPE_##shape(M50_ROWS, fn)
M50_COMMANDS(M50_DEFINE)
#undef M50_DEFINE

int m50_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M50", id, frame, type);
}

}  // extern "C"
