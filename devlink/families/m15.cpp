/* Command set of the M15 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the functions that do more than carry bytes follow by hand. */
#include "devlink/families/m15.h"

#include <cmath>
#include <climits>
#include <cstring>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M15_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m15_exec_1101,         1101,     0,    0,  1000, EXEC)        \
  X(m15_read_1118,         1118,     0,    2,  1000, READ)        \
  X(m15_read_1117,         1117,     0,    2,  1000, READ)        \
  X(m15_read_ident,        1109,     0,    2,  1000, READ)        \
  X(m15_read_1013,         1013,     0,   44,  1000, READ_CLEAR)  \
  X(m15_read_1001,         1001,     0,    8,  1000, READ)        \
  X(m15_read_1116,         1116,     0,    2,  1000, READ)        \
  X(m15_write_1110,        1110,     1,    0,  1000, VALUE)       \
  X(m15_write_1108,        1108,     2,    0,  1000, VALUE)       \
  X(m15_write_1106,        1106,     2,    0,  1000, VALUE)       \
  X(m15_write_1107,        1107,     2,    0,  1000, VALUE)       \
  X(m15_write_1022,        1022,    44,    0,  1000, WRITE)       \
  X(m15_write_1050,        1050,     2,    0,  1000, VALUE)       \
  X(m15_write_1019,        1019,     4,    0,  1000, VALUE2)      \
  X(m15_exec_1026,         1026,     0,    0,  1000, EXEC)        \
  X(m15_exec_1016,         1016,     0,    0,  1000, EXEC)

namespace {

enum M15RowIndex {
  M15_COMMANDS(CMD_ROW_INDEX)
  m15_query_1104_row,
  m15_read_1113_row,
  m15_read_1115_row,
  m15_ping_row,
  M15_ROW_COUNT
};

const DeviceCommand M15_ROWS[] = {
    M15_COMMANDS(CMD_ROW)
    // The request's length and the reply's capacity come from the caller.
    {"m15_query_1104", 1104, 0, 0, 0, 1000, DEVICE_CMD_VAR_REQUEST},
    {"m15_read_1113", 1113, 0, 0, 8, 1000, 0},
    {"m15_read_1115", 1115, 0, 0, 10, 1000, 0},
    // The probe puts 1000 in the parameter field itself.
    {"m15_ping", 1109, 1000, 0, 0, 1000, DEVICE_CMD_NO_WAIT},
};
static_assert(sizeof(M15_ROWS) / sizeof(M15_ROWS[0]) == M15_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M15_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M15_ROWS, fn)
M15_COMMANDS(M15_DEFINE)
#undef M15_DEFINE

int m15_query_1104(int id, const void* request, int request_length, void* reply,
                   const int* reply_capacity, int wait) {
  DeviceCommand row = M15_ROWS[m15_query_1104_row];
  row.reply_capacity = reply_capacity && reply ? *reply_capacity : 0;
  if (row.reply_capacity < 0) return -1;
  return device_cmd_exec(id, &row, request, request_length, reply, nullptr, nullptr, nullptr, wait);
}

int m15_read_1113(int id, int16_t* a, int16_t* b, int16_t* c, int16_t* d, int wait) {
  uint8_t reply[8] = {};
  const int result = device_cmd_read(id, &M15_ROWS[m15_read_1113_row], reply, wait);
  if (result != 0) return result;
  int16_t* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = (int16_t)device_get_u16(reply + 2 * i);
  return 0;
}

int m15_read_1115(int id, float* value, int wait) {
  uint8_t reply[10] = {};
  const int result = device_cmd_read(id, &M15_ROWS[m15_read_1115_row], reply, wait);
  if (result == 0 && value) *value = (float)(device_get_u16(reply) / 10.0);
  return result;
}

int m15_ping(int id) { return device_cmd_simple(id, &M15_ROWS[m15_ping_row], 0); }

int m15_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M15", id, frame, type);
}

// The ratio of two peak positions, raised to a fixed power, scales the gain code. A ratio
// that is not a positive finite number (a zero or negative peak) has no meaningful power, and
// a result outside int cannot be stored: the code stays.
int m15_compute_gain_correction(int id, float a1, float a2, float a3, float a4, int unused,
                                int* code, int* changed) {
  (void)id, (void)a2, (void)a4, (void)unused;
  if (changed) *changed = 0;
  if (!code) return 0;
  const float ratio = a1 / a3;
  if (!std::isfinite(ratio) || !(ratio > 0.0f)) return 0;
  const double scaled = *code * std::pow((double)ratio, 0.1237) + 0.5;
  if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0) return 0;
  const int updated = (int)scaled;
  if (updated != *code) {
    *code = updated;
    if (changed) *changed = 1;
  }
  return 0;
}

}  // extern "C"
