/* Command set of the M60 family, as rows of one table: each row names its unit (a fixed address
 * or CALLER) and its shape (as devlink/command_shapes.h lists them); the texts, the float query
 * and the length-prefixed and data-carrying queries follow by hand. */
#include "devlink/families/m60.h"

#include <algorithm>
#include <cstring>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// A numeric unit is built into its row. CALLER rows go with the U_ shapes, whose functions take
// the unit argument after the id. Commands 8401, 8402 and 8403 each appear twice with different
// sizes, and each size gets its own function. 8102's request size is a 2-byte index plus at most
// 65532 data bytes.
#define M60_COMMANDS(X)                                                          \
  /* function               command unit   request reply timeout shape */        \
  X(m60_read_mb_status,       8301,      2,      0,   84,    80, READ)           \
  X(m60_read_mb_params,       8302,      2,      0,  228,  2000, READ)           \
  X(m60_write_mb_params,      8303,      2,    228,    0,   500, WRITE)          \
  X(m60_read_steppers_status, 8420,      2,      0,  104,    80, READ)           \
  X(m60_read_dsp_status,      8401, CALLER,      0,  232,    80, U_READ)         \
  X(m60_read_8401_100,        8401, CALLER,      0,  100,    80, U_READ)         \
  X(m60_read_dsp_params,      8402, CALLER,      0,  272,    30, U_READ)         \
  X(m60_write_dsp_params,     8403, CALLER,    272,    0,   500, U_WRITE)        \
  X(m60_read_8402_20,         8402, CALLER,      0,   20,    30, U_READ)         \
  X(m60_write_8403_20,        8403, CALLER,     20,    0,   500, U_WRITE)        \
  X(m60_read_8404,            8404, CALLER,      0,   12,    30, U_READ)         \
  X(m60_write_8405,           8405, CALLER,     12,    0,    30, U_WRITE)        \
  X(m60_read_8406,            8406, CALLER,      0,   12,    30, U_READ)         \
  X(m60_write_8407,           8407, CALLER,     12,    0,    30, U_WRITE)        \
  X(m60_write_8412,           8412, CALLER,      4,    0,    30, U_VALUE)        \
  X(m60_write_8416,           8416, CALLER,      8,    0,    30, U_VALUE2)       \
  X(m60_write_8417,           8417, CALLER,     12,    0,    30, U_WRITE)        \
  X(m60_query_8414,           8414,      0,      4, 3036,  1000, VALUE_QUERY)    \
  X(m60_exec_8504,            8504, CALLER,      0,    0,   100, U_EXEC)         \
  X(m60_write_8507,           8507, CALLER,      4,    0,    50, U_VALUE)        \
  X(m60_read_8001,            8001, CALLER,      0,    8,   500, U_TEXT)         \
  X(m60_read_ident,           8007, CALLER,      0,    8,   500, U_IDENT)        \
  X(m60_restart,              8021, CALLER,      0,    0,  1000, U_RESTART)      \
  X(m60_read_8100,            8100, CALLER,      0,    4, 20000, U_READ)         \
  X(m60_query_8101,           8101, CALLER,      2,   64,   100, U_VALUE_QUERY)  \
  X(m60_write_8102,           8102, CALLER, 2 + 65532,  0,  500, U_INDEX_DATA)   \
  X(m60_write_8103,           8103, CALLER,      8,    0,   300, U_VALUE2)       \
  X(m60_write_8104,           8104, CALLER,      8,    0,  1000, U_WRITE)        \
  X(m60_ping,                 8007,      1,      0,    0,   500, NOWAIT)

namespace {

// Hand indices follow the generated ones in the order of the hand rows closing M60_ROWS. If one
// list is reordered without the other, a function picks up another command's row.
enum M60RowIndex {
  M60_COMMANDS(CMD_UNIT_ROW_INDEX)
  m60_query_8418_row,
  m60_write_8501_row,
  m60_write_8502_row,
  m60_write_8508_row,
  m60_query_8509_row,
  m60_write_8503_row,
  m60_query_8505_row,
  m60_query_8506_row,
  M60_ROW_COUNT
};

// 63 bytes hold a text with its NUL. 8503 puts one value byte before the text, which gives its
// 64-byte request. The 8505 reply area is 4096 bytes, of which 4092 follow the i32 length.
constexpr int kTextField = 63;      // text and NUL, at most
constexpr int kReplyArea = 4096;    // 8505: i32 length, then data
constexpr int kReplyData = kReplyArea - 4;
constexpr int kDataMax = 4096;      // 8506
// The hand rows marked kVar are those whose calls send fewer bytes than the row's request size:
// the texts send min(n + 1, 63), 8503 sends n + 2 and 8506 sends 8 plus its length.
constexpr int kVar = DEVICE_CMD_VAR_REQUEST;

const DeviceCommand M60_ROWS[] = {
    M60_COMMANDS(CMD_UNIT_ROW)
    {"m60_query_8418", 8418, DEVICE_UNIT_CALLER, 16, 8, 30, 0},
    {"m60_write_8501", 8501, DEVICE_UNIT_CALLER, kTextField, 0, 100, kVar},
    {"m60_write_8502", 8502, DEVICE_UNIT_CALLER, kTextField, 0, 100, kVar},
    {"m60_write_8508", 8508, DEVICE_UNIT_CALLER, kTextField, 0, 50, kVar},
    {"m60_query_8509", 8509, DEVICE_UNIT_CALLER, kTextField, 64, 100, kVar},
    {"m60_write_8503", 8503, DEVICE_UNIT_CALLER, 1 + kTextField, 0, 500, kVar},
    {"m60_query_8505", 8505, DEVICE_UNIT_CALLER, 8, kReplyArea, 100, 0},
    {"m60_query_8506", 8506, DEVICE_UNIT_CALLER, 8 + kDataMax, 4, 500, kVar},
};
static_assert(sizeof(M60_ROWS) / sizeof(M60_ROWS[0]) == M60_ROW_COUNT, "one row per index");

// The text with its NUL in at most 63 bytes: a text that fills them goes without terminator,
// and a cut never splits a character of a UTF-8 text (the device shows these texts).
int send_text(int id, M60RowIndex index, int unit, const char* text, void* reply, int wait) {
  // The row is copied with the caller's unit put in, which leaves the shared const table unchanged
  // for other calls.
  const DeviceCommand row = device_cmd_unit(&M60_ROWS[index], unit);
  uint8_t request[kTextField] = {};
  // The zero-initialised request supplies the NUL. A 10-byte text sends 11 bytes ending in 0, a
  // 62-byte text sends 63, and a fitted length of 63 sends 63 bytes without terminator. When
  // device_utf8_fit gives 0, nothing is copied and one zero byte goes out.
  const int n = device_utf8_fit(text, kTextField);
  if (n > 0) std::memcpy(request, text, (size_t)n);
  return device_cmd_exec(id, &row, request, std::min(n + 1, kTextField), reply, nullptr, nullptr,
                         nullptr, wait);
}

}  // namespace

extern "C" {

#define M60_DEFINE(fn, cmd, unit, req, reply, timeout, shape) CMD_SHAPE_##shape(M60_ROWS, fn)
M60_COMMANDS(M60_DEFINE)
#undef M60_DEFINE

// The request is copied out of `value` before the reply may land there.
int m60_query_8418(int id, int unit, float f1, float f2, int a1, void* value, int wait) {
  // value is both the source of the last 4 request bytes and the reply's destination, so a null
  // value is refused with -1 before anything is sent.
  if (!value) return -1;
  uint8_t request[16];
  // f1 lands at offset 0, f2 at 4, a1 at 8 and value's first 4 bytes at 12, filling the 16-byte
  // request. Each put returns the next free byte.
  uint8_t* p = device_put_u32(device_put_f32(device_put_f32(request, f1), f2), (uint32_t)a1);
  std::memcpy(p, value, 4);
  const DeviceCommand row = device_cmd_unit(&M60_ROWS[m60_query_8418_row], unit);
  return device_cmd_query(id, &row, request, value, wait);
}

int m60_write_8501(int id, int unit, const char* text, int wait) {
  return send_text(id, m60_write_8501_row, unit, text, nullptr, wait);
}
int m60_write_8502(int id, int unit, const char* text, int wait) {
  return send_text(id, m60_write_8502_row, unit, text, nullptr, wait);
}
int m60_write_8508(int id, int unit, const char* text, int wait) {
  return send_text(id, m60_write_8508_row, unit, text, nullptr, wait);
}

int m60_query_8509(int id, int unit, const char* text, int* result, int wait) {
  // *result is cleared up front, so every non-zero result leaves 0. The 64-byte local reply
  // matches the row's reply size.
  if (result) *result = 0;
  uint8_t reply[64] = {};
  const int sent = send_text(id, m60_query_8509_row, unit, text, reply, wait);
  if (sent == 0 && result) *result = (int32_t)device_get_u32(reply);
  return sent;
}

int m60_write_8503(int id, int unit, const char* text, int a1, int wait) {
  const DeviceCommand row = device_cmd_unit(&M60_ROWS[m60_write_8503_row], unit);
  // The request is {u8 a1, the text cut to 62 bytes, a NUL from the zeroed array}. n + 2 counts
  // the value byte and the NUL, so "abc" sends 5 bytes and a 62-byte text sends all 64.
  uint8_t request[1 + kTextField] = {};
  device_put_u8(request, (uint32_t)a1);
  const int n = device_utf8_fit(text, kTextField - 1);
  if (n > 0) std::memcpy(request + 1, text, (size_t)n);
  return device_cmd_exec(id, &row, request, n + 2, nullptr, nullptr, nullptr, nullptr, wait);
}

// The copy stops at what was asked, what the device claims, what arrived and the reply area,
// whichever is least: a length field above the area never reads past it.
int m60_query_8505(int id, int unit, void* buffer, int a1, int n, int* length, int wait) {
  const DeviceCommand row = device_cmd_unit(&M60_ROWS[m60_query_8505_row], unit);
  uint8_t request[8];
  device_put_u32(device_put_u32(request, (uint32_t)n), (uint32_t)a1);
  uint8_t area[kReplyArea] = {};
  int received = 0;
  // received counts the bytes that arrived. On a non-zero result, *length and buffer stay
  // untouched.
  const int result = device_cmd_exec(id, &row, request, 8, area, &received, nullptr, nullptr, wait);
  if (result != 0) return result;
  const int claimed = (int32_t)device_get_u32(area);
  if (length) *length = claimed;
  // The data start 4 bytes into the area, and the claim is capped at 4092. With n 100, a claim of
  // 5000 and 4096 bytes received, 100 bytes are copied.
  device_reply_take(buffer, n, area, kReplyArea, received, 4, std::min(claimed, kReplyData));
  return 0;
}

int m60_query_8506(int id, int unit, const void* data, int a1, int length, void* reply, int wait) {
  const DeviceCommand row = device_cmd_unit(&M60_ROWS[m60_query_8506_row], unit);
  // length is sent first and also tells how many data bytes follow the 8-byte head.
  const uint32_t head[2] = {(uint32_t)length, (uint32_t)a1};
  return device_cmd_values_with_data(id, &row, head, 2, data, length, reply, wait);
}

int m60_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M60", id, frame, type);
}

}  // extern "C"
