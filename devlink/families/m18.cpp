/* Command set of the M18 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the functions that reorder their values or take a length follow by hand. */
#include "devlink/families/m18.h"

#include <algorithm>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M18_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m18_write_8013,        8013,     4,     0, 50000, VALUE)        \
  X(m18_exec_8028,         8028,     0,     0,  2000, EXEC)         \
  X(m18_query_8033,        8033,     8,  1104,  2000, VALUE2_QUERY) \
  X(m18_read_8032,         8032,     0,     8,  5000, PAIR)         \
  X(m18_read_8011,         8011,     0,     8,  5000, PAIR)         \
  X(m18_read_8022_short,   8022,     0,    16,  2000, READ)         \
  X(m18_read_8023,         8023,     0,     8,  5000, PAIR)         \
  X(m18_read_8019,         8019,     0,    96,  2000, READ)         \
  X(m18_read_8004,         8004,     0,  4488,  2000, READ_CLEAR)   \
  X(m18_read_8027,         8027,     0,  1024,  2000, READ)         \
  X(m18_read_8009,         8009,     0,     8,  5000, PAIR)         \
  X(m18_read_8006,         8006,     0,    88,  2000, READ)         \
  X(m18_query_8015,        8015,     8,   276,  5000, VALUE2_QUERY) \
  X(m18_read_8014,         8014,     0,     8,  5000, PAIR)         \
  X(m18_write_8026,        8026,     4,     0,  2000, VALUE)        \
  X(m18_write_8025,        8025,     4,     0,  2000, VALUE)        \
  X(m18_write_8020,        8020,    96,     0,  2000, WRITE)        \
  X(m18_write_8005,        8005,   488,     0,  2000, WRITE)        \
  X(m18_exec_8031,         8031,     0,     0,  2000, EXEC)

namespace {

enum M18RowIndex {
  M18_COMMANDS(CMD_ROW_INDEX)
  m18_query_8012_row,
  m18_query_8024_first_row,
  m18_query_8024_second_row,
  m18_query_8018_row,
  m18_query_8017_row,
  m18_query_8010_row,
  m18_read_8022_long_row,
  m18_query_8030_row,
  m18_write_8029_row,
  M18_ROW_COUNT
};

constexpr int kLongReply = 2048;
constexpr int kLongDataOffset = 4;
constexpr int kMaxBlock = 64;

const DeviceCommand M18_ROWS[] = {
    M18_COMMANDS(CMD_ROW)
    {"m18_query_8012", 8012, 0, 12, 2300, 5000, 0},
    {"m18_query_8024", 8024, 0, 12, 1484, 5000, 0},
    {"m18_query_8024", 8024, 0, 12, 2100, 5000, 0},
    {"m18_query_8018", 8018, 0, 12, 2100, 2000, 0},
    {"m18_query_8017", 8017, 0, 4, 8, 5000, 0},
    {"m18_query_8010", 8010, 0, 12, 2144, 2000, 0},
    {"m18_read_8022_long", 8022, 0, 0, kLongReply, 2000, DEVICE_CMD_CLEAR_REPLY},
    {"m18_query_8030", 8030, 0, 4, 0, 2000, 0},
    {"m18_write_8029", 8029, 0, 4 + kMaxBlock, 0, 2000, DEVICE_CMD_VAR_REQUEST},
};
static_assert(sizeof(M18_ROWS) / sizeof(M18_ROWS[0]) == M18_ROW_COUNT, "one row per index");

// Three values sent in the order `a`, `b`, `c`.
int query3(int id, M18RowIndex row, int a, int b, int c, void* buffer, int wait) {
  const uint32_t values[3] = {(uint32_t)a, (uint32_t)b, (uint32_t)c};
  return device_cmd_values(id, &M18_ROWS[row], values, 3, buffer, wait);
}

}  // namespace

extern "C" {

#define M18_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M18_ROWS, fn)
M18_COMMANDS(M18_DEFINE)
#undef M18_DEFINE

// The device takes these three values in an order other than the arguments'.
int m18_query_8012(int id, int a1, int a2, int a3, void* buffer, int wait) {
  return query3(id, m18_query_8012_row, a1, a3, a2, buffer, wait);
}
int m18_query_8018(int id, int a1, int a2, int a3, void* buffer, int wait) {
  return query3(id, m18_query_8018_row, a2, a1, a3, buffer, wait);
}
int m18_query_8010(int id, int a1, int a2, int a3, void* buffer, int wait) {
  return query3(id, m18_query_8010_row, a1, a3, a2, buffer, wait);
}
// a3 also picks the record: the long one into the second buffer, the short into the first.
int m18_query_8024(int id, int a1, int a2, int a3, void* first, void* second, int wait) {
  return a3 ? query3(id, m18_query_8024_second_row, a1, a3, a2, second, wait)
            : query3(id, m18_query_8024_first_row, a1, a3, a2, first, wait);
}

int m18_query_8017(int id, int a1, int32_t* first, int32_t* second, int wait) {
  const uint32_t value = (uint32_t)a1;
  return device_cmd_read_pair(id, &M18_ROWS[m18_query_8017_row], &value, 1, first, second, wait);
}

// A signed count byte, then data from byte 4 of a 2048-byte reply.
int m18_read_8022_long(int id, int* count, void* data, int n, int wait) {
  if (n < 0 || n > kLongReply - kLongDataOffset) return -1;
  uint8_t area[kLongReply];
  int received = 0;
  const int result = device_cmd_exec(id, &M18_ROWS[m18_read_8022_long_row], nullptr, 0, area,
                                     &received, nullptr, nullptr, wait);
  if (result != 0) return result;
  if (count) *count = (int8_t)area[0];
  device_reply_take(data, n, area, kLongReply, received, kLongDataOffset, n);
  return 0;
}

// Two u16 values; the reply's size is the caller's.
int m18_query_8030(int id, int a1, int a2, void* buffer, int n, int wait) {
  const uint32_t values[2] = {(uint32_t)a1, (uint32_t)a2};
  return device_cmd_values_up_to(id, &M18_ROWS[m18_query_8030_row], values, 2, buffer, n, nullptr,
                                 wait);
}

// u16 a1, u16 n, then at most 64 data bytes.
int m18_write_8029(int id, int a1, int n, const void* data, int wait) {
  if (n < 0 || n > kMaxBlock) return -1;
  uint8_t head[4];
  device_put_u16(device_put_u16(head, (uint32_t)a1), (uint32_t)n);
  return device_cmd_with_data(id, &M18_ROWS[m18_write_8029_row], head, 4, data, n, nullptr, nullptr, wait);
}

int m18_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m18_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M18", id, frame, type);
}

}  // extern "C"
