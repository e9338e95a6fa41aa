/* Command set of the M70 family, as rows of one table: each row names its unit (0: the frame
 * carries the time-out) and its shape (as devlink/command_shapes.h lists them); 8015, which
 * repeats its first value, follows by hand. */
#include "devlink/families/m70.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// Unit 0 rows address the main unit and unit 2 rows the power amplifier, and 8001 appears once for
// each. 8011 has two rows, a 16-byte query and a 20-byte write, told apart by shape. 8012's
// request is a 12-byte head plus at most M70_WRITE_8012_DATA_MAX data bytes, 40000 bytes in all.
#define M70_COMMANDS(X)                                                          \
  /* function               command unit request reply timeout shape */          \
  X(m70_read_status,          8003,   0,      0,  168,   600, READ)              \
  X(m70_write_8004,           8004,   0,     12,    0,   600, VALUE3)            \
  X(m70_write_8005,           8005,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8006,           8006,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8008,           8008,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8010,           8010,   0,     16,    0,   600, VALUE4)            \
  X(m70_query_8011,           8011,   0,     16,    0,   600, DIRECTED_QUERY)    \
  X(m70_write_8011,           8011,   0,     20,    0,   600, DIRECTED_WRITE)    \
  X(m70_write_8012,           8012,   0, 12 + M70_WRITE_8012_DATA_MAX, 0, 600, HEAD2_DATA) \
  X(m70_read_8016,            8016,   0,      0,   36,   600, READ)              \
  X(m70_write_8017,           8017,   0,     36,    0,   600, WRITE)             \
  X(m70_write_8018,           8018,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8019,           8019,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8020,           8020,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8024,           8024,   0,      4,    0,   600, VALUE)             \
  X(m70_write_8025,           8025,   0,      8,    0,   600, VALUE2)            \
  X(m70_read_8001,            8001,   0,      0,    8,   600, READ_CLEAR)        \
  X(m70_read_ident,           8007,   0,      0,    8,   600, IDENT)             \
  X(m70_read_pa_status,       8203,   2,      0,  100,  1000, READ)              \
  X(m70_read_pa_params,       8201,   2,      0,   56,  1000, READ)              \
  X(m70_write_pa_params,      8202,   2,     56,    0,  4000, WRITE)             \
  X(m70_read_pa_8001,         8001,   2,      0,    8,   500, READ_CLEAR)        \
  X(m70_write_pa_8301,        8301,   2,      4,    0,  1000, VALUE)             \
  X(m70_write_pa_8302,        8302,   2,      4,    0,  1000, VALUE)             \
  X(m70_write_pa_8303,        8303,   2,      4,    0,  1000, VALUE)             \
  X(m70_write_pa_8304,        8304,   2,      4,    0,  1000, VALUE)             \
  X(m70_write_pa_8305,        8305,   2,      4,    0,  1000, VALUE)             \
  X(m70_write_pa_8306,        8306,   2,      4,    0,  1000, FLOAT)             \
  X(m70_write_pa_8310,        8310,   2,      4,    0,  1000, VALUE)             \
  X(m70_ping,                 8007,   0,      0,    0,   600, NOWAIT)

namespace {

// The one hand index follows the generated ones, matching the single hand row that closes
// M70_ROWS.
enum M70RowIndex {
  M70_COMMANDS(CMD_UNIT_ROW_INDEX)
  m70_write_8015_row,
  M70_ROW_COUNT
};

const DeviceCommand M70_ROWS[] = {
    M70_COMMANDS(CMD_UNIT_ROW)
    {"m70_write_8015", 8015, 0, 44, 0, 600, 0},
};
// Fails the build when the hand index and the hand rows get out of step, which would otherwise
// point m70_write_8015_row at the wrong row.
static_assert(sizeof(M70_ROWS) / sizeof(M70_ROWS[0]) == M70_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

// Each body gets only the table and its name, so sizes, unit and time-out can come only from
// M70_ROWS, not from these dropped columns.
#define M70_DEFINE(fn, cmd, unit, req, reply, timeout, shape) CMD_SHAPE_##shape(M70_ROWS, fn)
M70_COMMANDS(M70_DEFINE)
#undef M70_DEFINE

// The device expects the first value once more at the end.
int m70_write_8015(int id, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                   int a9, int a10, int wait) {
  // Eleven 4-byte values fill the 44-byte request the row declares. The array must match that size
  // exactly, since device_cmd_write is given no length.
  const int values[11] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a1};
  uint8_t request[44];
  uint8_t* p = request;
  // Each put writes one value and returns the next position, so the values land in array order at
  // offsets 0, 4, … 40. A negative int goes as its two's-complement bits.
  for (int v : values) p = device_put_u32(p, (uint32_t)v);
  return device_cmd_write(id, &M70_ROWS[m70_write_8015_row], request, wait);
}

int m70_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M70", id, frame, type);
}

}  // extern "C"
