/* Command set of the M51 family, as rows of one table: each row names its unit (a fixed address
 * or CALLER) and its shape (as devlink/command_shapes.h lists them); the two reads whose size
 * the caller gives follow by hand. */
#include "devlink/families/m51.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// The blocks come in pairs whose write number is the read number plus 10 (8202 read, 8212 write),
// with equal sizes, so a size changed on one row of a pair must change on the other. 8413 appears
// three times, with request lengths 88, 20 and 8, because each row fixes its request length. The
// identification read uses U_IDENT where the text read 8001 uses U_TEXT; the header gives it a
// 9-byte buffer rather than 8.
#define M51_COMMANDS(X)                                                          \
  /* function               command unit   request reply timeout shape */        \
  X(m51_read_8202,            8202, CALLER,      0,   42,  1000, U_READ)         \
  X(m51_write_8212,           8212, CALLER,     42,    0,  4000, U_WRITE)        \
  X(m51_read_8203,            8203, CALLER,      0,  100,  1000, U_READ)         \
  X(m51_write_8213,           8213, CALLER,    100,    0,  4000, U_WRITE)        \
  X(m51_read_8204,            8204, CALLER,      0,  144,  1000, U_READ)         \
  X(m51_write_8214,           8214, CALLER,    144,    0,  4000, U_WRITE)        \
  X(m51_read_8205,            8205, CALLER,      0,  204,  1000, U_READ)         \
  X(m51_write_8215,           8215, CALLER,    204,    0,  4000, U_WRITE)        \
  X(m51_read_8206,            8206, CALLER,      0,  168,  1000, U_READ)         \
  X(m51_write_8216,           8216, CALLER,    168,    0,  4000, U_WRITE)        \
  X(m51_read_8207,            8207, CALLER,      0,   40,  1000, U_READ)         \
  X(m51_write_8217,           8217, CALLER,     40,    0,  4000, U_WRITE)        \
  X(m51_read_8208,            8208, CALLER,      0,   52,  1000, U_READ)         \
  X(m51_write_8218,           8218, CALLER,     52,    0,  2000, U_WRITE)        \
  X(m51_read_8209,            8209, CALLER,      0,   44,  1000, U_READ)         \
  X(m51_write_8219,           8219, CALLER,     44,    0,  2000, U_WRITE)        \
  X(m51_read_8301,            8301, CALLER,      0,  664,  1000, U_READ)         \
  X(m51_read_8302,            8302, CALLER,      0,  200,  1000, U_READ)         \
  X(m51_read_8303,            8303, CALLER,      0,  160,  1000, U_READ)         \
  X(m51_read_8304,            8304, CALLER,      0,  248,  1000, U_READ)         \
  X(m51_read_8305,            8305, CALLER,      0,  520,  1000, U_READ)         \
  X(m51_read_8306,            8306, CALLER,      0,  160,  1000, U_READ)         \
  X(m51_read_8307,            8307, CALLER,      0,  180,  1000, U_READ)         \
  X(m51_read_8308,            8308, CALLER,      0,  192,  1000, U_READ)         \
  X(m51_read_8309,            8309, CALLER,      0,  180,  1000, U_READ)         \
  X(m51_read_8310,            8310, CALLER,      0,  192,  1000, U_READ)         \
  X(m51_write_8413_88,        8413, CALLER,     88,    0,   200, U_WRITE)        \
  X(m51_write_8413_20,        8413, CALLER,     20,    0,   200, U_WRITE)        \
  X(m51_write_8413_8,         8413, CALLER,      8,    0,   200, U_WRITE)        \
  X(m51_write_8404,           8404, CALLER,     16,    0,  1000, U_WRITE)        \
  X(m51_write_8405,           8405, CALLER,     16,    0,  1000, U_WRITE)        \
  X(m51_query_8023,           8023, CALLER,      4,  600,  1000, U_VALUE_QUERY)  \
  X(m51_read_8022,            8022, CALLER,      0,    8,  1000, U_READ)         \
  X(m51_exec_8024,            8024, CALLER,      0,    0, 80000, U_EXEC)         \
  X(m51_read_8001,            8001, CALLER,      0,    8,   500, U_TEXT)         \
  X(m51_read_ident,           8007, CALLER,      0,    8,   500, U_IDENT)        \
  X(m51_get_date_time,        8002, CALLER,      0,   24,  1000, U_READ)         \
  X(m51_set_date_time,        8003, CALLER,     24,    0,  1000, U_WRITE)        \
  X(m51_restart,              8021, CALLER,      0,    0,  1000, U_RESTART)      \
  X(m51_read_8100,            8100, CALLER,      0,    4, 20000, U_READ)         \
  X(m51_query_8101,           8101, CALLER,      2,   64,  1000, U_VALUE_QUERY)  \
  X(m51_write_8102,           8102, CALLER, 2 + 65532,  0, 1000, U_INDEX_DATA)   \
  X(m51_write_8103,           8103, CALLER,      8,    0, 30000, U_VALUE2)       \
  X(m51_write_8104,           8104, CALLER,      8,    0,  1000, U_WRITE)        \
  X(m51_ping,                 8007,      1,      0,    0,   500, NOWAIT)

namespace {

// The two hand-written rows come after the expanded ones, in the same order as their initializers
// in M51_ROWS, so each enumerator still indexes its own row. The count is 45 list rows plus 2,
// which makes 47.
enum M51RowIndex {
  M51_COMMANDS(CMD_UNIT_ROW_INDEX)
  m51_query_8025_row,
  m51_query_8311_row,
  M51_ROW_COUNT
};

const DeviceCommand M51_ROWS[] = {
    M51_COMMANDS(CMD_UNIT_ROW)
    // {a1, n}: the reply's size is the caller's n.
    {"m51_query_8025", 8025, DEVICE_UNIT_CALLER, 8, 0, 1000, 0},
    {"m51_query_8311", 8311, DEVICE_UNIT_CALLER, 8, 0, 1000, 0},
};
// This also counts the hand rows, so appending an initializer without its enumerator, or an
// enumerator without its initializer, stops the build.
static_assert(sizeof(M51_ROWS) / sizeof(M51_ROWS[0]) == M51_ROW_COUNT, "one row per index");

// This is the shared body of the two sized queries. It copies the chosen row with the caller's
// unit filled in, sends a1 and n as two u32 values and lets the reply fill at most n bytes of
// buffer. For a1 = 3 and n = 100 the request is {3, 100}, 8 bytes long, and up to 100 bytes come
// back. It does not check n itself; the -1 for a negative n comes from device_cmd_values_up_to,
// which receives n as the capacity.
int query_up_to(int id, M51RowIndex index, int unit, int a1, int n, void* buffer, int wait) {
  // M51_ROWS is const and every call shares it, so the unit is set on a local copy rather than in
  // the table.
  const DeviceCommand row = device_cmd_unit(&M51_ROWS[index], unit);
  const uint32_t values[2] = {(uint32_t)a1, (uint32_t)n};
  return device_cmd_values_up_to(id, &row, values, 2, buffer, n, nullptr, wait);
}

}  // namespace

extern "C" {

// As in M50, only fn and shape are used, and the shape's CMD_SHAPE_ macro builds each body from
// its row in M51_ROWS.
#define M51_DEFINE(fn, cmd, unit, req, reply, timeout, shape) CMD_SHAPE_##shape(M51_ROWS, fn)
M51_COMMANDS(M51_DEFINE)
#undef M51_DEFINE

int m51_query_8025(int id, int unit, int a1, int n, void* buffer, int wait) {
  // The two sized queries differ only in the row index, which selects command 8025 or 8311.
  return query_up_to(id, m51_query_8025_row, unit, a1, n, buffer, wait);
}
int m51_query_8311(int id, int unit, int a1, int n, void* buffer, int wait) {
  return query_up_to(id, m51_query_8311_row, unit, a1, n, buffer, wait);
}

int m51_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M51", id, frame, type);
}

}  // extern "C"
