/* Command set of the M72 family, as rows of one table: each row names its unit and its shape
 * (as devlink/command_shapes.h lists them); the 7-byte packing of 8061/8065, 8067 and the
 * eight values of 8504 follow by hand. */
#include "devlink/families/m72.h"

#include <cstring>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// Each row gives the function, the command number, the unit sent in the parameter field, the
// request and reply sizes in bytes, the time-out in ms and the shape that writes the function's
// body; CALLER rows take the unit from the function's `unit` argument. This one list is expanded
// three times (enum index, table row, definition), so the index, the row and the function stay in
// step.
#define M72_COMMANDS(X)                                                          \
  /* function               command unit   request reply timeout shape */        \
  X(m72_read_status,          8003,      3,      0,  828,   600, READ)           \
  X(m72_write_8010,           8010,      3,     16,    0,   600, VALUE4)         \
  X(m72_query_8011,           8011,      3,     16,    0,   600, DIRECTED_QUERY) \
  X(m72_write_8011,           8011,      3,     20,    0,   600, DIRECTED_WRITE) \
  X(m72_write_8012,           8012,      3, 12 + M72_WRITE_8012_DATA_MAX, 0, 600, HEAD2_DATA) \
  X(m72_read_8016,            8016,      3,      0,   44,   600, READ)           \
  X(m72_write_8017,           8017,      3,     44,    0,   600, WRITE)          \
  X(m72_write_8018,           8018,      3,      4,    0,   600, VALUE)          \
  X(m72_write_8019,           8019,      3,      4,    0,   600, VALUE)          \
  X(m72_write_8020,           8020,      3,      4,    0,   600, VALUE)          \
  X(m72_write_8025,           8025,      3,      8,    0,   600, VALUE2)         \
  X(m72_write_8060,           8060,      3,      1,    0,   600, VALUE)          \
  X(m72_read_8064,            8064,      3,      0,    1,   600, READ)           \
  X(m72_read_8066,            8066,      3,      0,  480,   600, READ)           \
  X(m72_read_8001,            8001, CALLER,      0,    8,   600, U_TEXT)         \
  X(m72_read_ident,           8007, CALLER,      0,    8,   600, U_IDENT)        \
  X(m72_read_8001_unit1,      8001,      1,      0,    8,   500, READ_CLEAR)     \
  X(m72_read_8403,            8403,      1,      0,  304,  1000, READ)           \
  X(m72_write_8404,           8404,      1,      4,    0,  1000, VALUE)          \
  X(m72_write_8405,           8405,      1,      4,    0,  1000, VALUE)          \
  X(m72_read_pa_status,       8203,      2,      0,  100,  1000, READ)           \
  X(m72_read_pa_params,       8201,      2,      0,   56,  1000, READ)           \
  X(m72_write_pa_params,      8202,      2,     56,    0,  4000, WRITE)          \
  X(m72_read_pa_8001,         8001,      2,      0,    8,   500, READ_CLEAR)     \
  X(m72_write_pa_8301,        8301,      2,      4,    0,  1000, VALUE)          \
  X(m72_write_pa_8302,        8302,      2,      4,    0,  1000, VALUE)          \
  X(m72_write_pa_8303,        8303,      2,      4,    0,  1000, VALUE)          \
  X(m72_write_pa_8304,        8304,      2,      4,    0,  1000, VALUE)          \
  X(m72_write_pa_8305,        8305,      2,      4,    0,  1000, VALUE)          \
  X(m72_write_pa_8306,        8306,      2,      4,    0,  1000, FLOAT)          \
  X(m72_write_pa_8310,        8310,      2,      4,    0,  1000, VALUE)          \
  X(m72_exec_8505,            8505,      4,      0,    0,  4000, EXEC)           \
  X(m72_read_8501,            8501,      4,      0,   76,  1000, READ)           \
  X(m72_write_8502,           8502,      4,     76,    0,  4000, WRITE)          \
  X(m72_read_8503,            8503,      4,      0,  112,  1000, READ)           \
  X(m72_ping,                 8007,      3,      0,    0,   600, NOWAIT)

namespace {

// Row indices into M72_ROWS: the listed commands first, in list order, then the four hand-written
// ones, so M72_ROW_COUNT is the number of rows.
enum M72RowIndex {
  M72_COMMANDS(CMD_UNIT_ROW_INDEX)
  m72_write_8061_row,
  m72_read_8065_row,
  m72_write_8067_row,
  m72_write_8504_row,
  M72_ROW_COUNT
};

// 1 + 4 + 2 bytes on the wire; the caller's record is 8 bytes because its u32 starts at offset 2.
constexpr int kPacked = 7;   // u8, u32, u16 with no gap
constexpr int kRecord = 48;  // 8067

// Rows must stand in the same order as M72RowIndex. The four trailing rows have flags 0 and are
// used only by the hand-written functions below.
const DeviceCommand M72_ROWS[] = {
    M72_COMMANDS(CMD_UNIT_ROW)
    {"m72_write_8061", 8061, 3, kPacked, 0, 600, 0},
    {"m72_read_8065", 8065, 3, 0, kPacked, 600, 0},
    {"m72_write_8067", 8067, 3, 1 + kRecord, 0, 5000, 0},
    {"m72_write_8504", 8504, 4, 32, 0, 30000, 0},
};
// Catches a row added to the enum without a table entry, or the reverse; it cannot catch two rows
// swapped in order.
static_assert(sizeof(M72_ROWS) / sizeof(M72_ROWS[0]) == M72_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

// Only the function name and the shape are used here; the other columns reach each generated
// function through its row in M72_ROWS.
#define M72_DEFINE(fn, cmd, unit, req, reply, timeout, shape) CMD_SHAPE_##shape(M72_ROWS, fn)
M72_COMMANDS(M72_DEFINE)
#undef M72_DEFINE

// The record keeps byte 1 free (the u32 aligned at 2); the wire has no such gap.
int m72_write_8061(int id, const void* record, int wait) {
  // Returns -1 before anything is sent, the same result as any bad argument.
  if (!record) return -1;
  const uint8_t* r = static_cast<const uint8_t*>(record);
  uint8_t request[kPacked];
  request[0] = r[0];
  // Packing example: record {A, x, B0 B1 B2 B3, C0 C1} becomes request {A, B0 B1 B2 B3, C0 C1},
  // with x dropped. The six bytes are the u32 and the u16 together.
  std::memcpy(request + 1, r + 2, 6);
  return device_cmd_write(id, &M72_ROWS[m72_write_8061_row], request, wait);
}

// A reply that did not bring all seven bytes would write zeros over the caller's values.
int m72_read_8065(int id, void* record, int wait) {
  if (!record) return -1;
  // Zeroed so no byte is ever undefined, even though the bytes are copied out only after a full
  // reply.
  uint8_t reply[kPacked] = {};
  int received = 0;
  // The request has no payload; `received` reports how many reply bytes arrived.
  const int result = device_cmd_exec(id, &M72_ROWS[m72_read_8065_row], nullptr, 0, reply,
                                     &received, nullptr, nullptr, wait);
  if (result == 0 && received == kPacked) {
    uint8_t* r = static_cast<uint8_t*>(record);
    r[0] = reply[0];
    // The reverse of the 8061 packing: reply bytes 1..6 go to record offsets 2..7, and record byte
    // 1 is never written.
    std::memcpy(r + 2, reply + 1, 6);
  }
  return result;
}

int m72_write_8067(int id, int a1, const void* record, int wait) {
  if (!record) return -1;
  // 49 bytes in all: a1 at offset 0, the record at offsets 1..48.
  uint8_t request[1 + kRecord];
  // Only the low byte of a1 is sent, so a1 = 300 sends 44.
  device_put_u8(request, (uint32_t)a1);
  std::memcpy(request + 1, record, kRecord);
  return device_cmd_write(id, &M72_ROWS[m72_write_8067_row], request, wait);
}

int m72_write_8504(int id, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                   int wait) {
  // The casts keep negative arguments as two's-complement u32, so -1 is sent as 0xFFFFFFFF. Eight
  // values of 4 bytes make the row's 32-byte request.
  const uint32_t values[8] = {(uint32_t)a1, (uint32_t)a2, (uint32_t)a3, (uint32_t)a4,
                              (uint32_t)a5, (uint32_t)a6, (uint32_t)a7, (uint32_t)a8};
  return device_cmd_values(id, &M72_ROWS[m72_write_8504_row], values, 8, nullptr, wait);
}

int m72_check_ident(int id, const DeviceFrame* frame, int* type) {
  // The result is device_check_family's, checked under the family name "M72".
  return device_check_family("M72", id, frame, type);
}

}  // extern "C"
