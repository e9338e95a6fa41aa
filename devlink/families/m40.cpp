/* Command set of the M40 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the indexed float writes and the two reads of odd size follow by hand. */
#include "devlink/families/m40.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// Each row gives function name, command, request bytes, reply bytes, time-out in ms and shape; the
// list is expanded three times (enum index, table row, function body), so the position of a row is
// its index into M40_ROWS.
#define M40_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m40_write_8017,        8017,     4,     0,  1000, VALUE)        \
  X(m40_query_8015,        8015,     4,     4,  1000, VALUE_QUERY)  \
  X(m40_query_8013,        8013,     4,     4,  1000, VALUE_QUERY)  \
  X(m40_query_8027,        8027,     4,   384, 10000, VALUE_QUERY)  \
  X(m40_read_8022,         8022,     0,    20,  5000, READ)         \
  X(m40_read_params,       8201,     0,   132,  1000, READ)         \
  X(m40_query_8010,        8010,     4,  3780,  1000, VALUE_QUERY)  \
  X(m40_read_8009,         8009,     0,     4,  1000, READ)         \
  X(m40_query_8024,        8024,     8,  7584,  5000, VALUE2_QUERY) \
  X(m40_read_status,       8203,     0,   264,  1000, READ)         \
  X(m40_write_8018,        8018,     4,     0,  1000, VALUE)        \
  X(m40_write_8025,        8025,     8,     0,  1000, VALUE2)       \
  X(m40_write_params,      8202,   132,     0,  2000, WRITE)        \
  X(m40_write_8011,        8011,     4,     0,  1000, VALUE)        \
  X(m40_exec_8012,         8012,     0,     0,  1000, EXEC)         \
  X(m40_write_8028,        8028,     8,     0, 10000, WRITE)

namespace {

// The list's indices come first in list order, then the four hand-written rows in the same order
// as their initializers in M40_ROWS.
enum M40RowIndex {
  M40_COMMANDS(CMD_ROW_INDEX)
  m40_query_8023_row,
  m40_query_8026_row,
  m40_write_8016_row,
  m40_write_8014_row,
  M40_ROW_COUNT
};

// Hand-written rows read name, command, 0, request bytes, reply bytes, time-out, flags: 8023 sends
// 8 bytes and takes up to 7736 within 4000 ms.
const DeviceCommand M40_ROWS[] = {
    M40_COMMANDS(CMD_ROW)
    {"m40_query_8023", 8023, 0, 8, 7736, 4000, 0},
    {"m40_query_8026", 8026, 0, 4, 0, 1000, 0},  // the reply's size is the caller's
    {"m40_write_8016", 8016, 0, 8, 0, 1000, 0},
    {"m40_write_8014", 8014, 0, 8, 0, 1000, 0},
};
// Adding a hand row without its index, or the reverse, fails to compile here instead of shifting
// every later lookup.
static_assert(sizeof(M40_ROWS) / sizeof(M40_ROWS[0]) == M40_ROW_COUNT, "one row per index");

// An i32 index, then the float.
int write_indexed(int id, M40RowIndex row, int index, float value, int wait) {
  uint8_t request[8];
  // Each put returns the position after what it wrote, so the index fills bytes 0..3 and the float
  // bytes 4..7.
  device_put_f32(device_put_u32(request, (uint32_t)index), value);
  return device_cmd_write(id, &M40_ROWS[row], request, wait);
}

}  // namespace

extern "C" {

#define M40_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M40_ROWS, fn)
M40_COMMANDS(M40_DEFINE)
#undef M40_DEFINE

// The device expects a zero word before the value.
int m40_query_8023(int id, int a1, void* buffer, uint32_t* status, int wait) {
  uint8_t request[8];
  // For a1 = 5 the request holds the words 0 then 5.
  device_put_u32(device_put_u32(request, 0), (uint32_t)a1);
  return device_cmd_status(id, &M40_ROWS[m40_query_8023_row], request, buffer, status, nullptr, wait);
}

int m40_query_8026(int id, int n, void* buffer, int wait) {
  const uint32_t value = (uint32_t)n;
  // n is both the single request value and the reply capacity: n = 16 asks for 16 bytes and
  // accepts at most 16.
  return device_cmd_values_up_to(id, &M40_ROWS[m40_query_8026_row], &value, 1, buffer, n, nullptr, wait);
}

// 8016 and 8014 differ only in their row; both send the same 8-byte layout.
int m40_write_8016(int id, int index, float value, int wait) {
  return write_indexed(id, m40_write_8016_row, index, value, wait);
}
int m40_write_8014(int id, int index, float value, int wait) {
  return write_indexed(id, m40_write_8014_row, index, value, wait);
}

int m40_ping(int id) { return device_cmd_ping_ident(id, 1); }

// The check passes the family name "M40"; the shared identification code does the comparison.
int m40_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M40", id, frame, type);
}

}  // extern "C"
