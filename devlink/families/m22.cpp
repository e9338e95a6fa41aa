/* Command set of the M22 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them). */
#include "devlink/families/m22.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// 8306 sends a 1-byte VALUE, so only the low byte of a1 goes out, and 8301 uses READ_CLEAR, which
// zero-fills the 1088-byte buffer before reading.
#define M22_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m22_write_8308,        8308,     4,     0, 30000, VALUE)        \
  X(m22_read_spectrum,     8304,     0,  1036,  1000, READ)         \
  X(m22_query_8310,        8310,     8,  3236,  1000, VALUE2_QUERY) \
  X(m22_read_8309,         8309,     0,     8,  3000, PAIR)         \
  X(m22_read_8301,         8301,     0,  1088,  1000, READ_CLEAR)   \
  X(m22_read_8311,         8311,     0,  1053,  1000, READ)         \
  X(m22_read_8303,         8303,     0,  1056,  1000, READ)         \
  X(m22_read_8313,         8313,     0,     4,  1000, READ)         \
  X(m22_write_8305,        8305,    12,     0,  1000, WRITE)        \
  X(m22_write_8306,        8306,     1,     0,  1000, VALUE)        \
  X(m22_write_8302,        8302,    62,     0,  1000, WRITE)        \
  X(m22_write_8314,        8314,     4,     0,  1000, VALUE)

namespace {

// The single hand-written row comes after the twelve macro rows, so m22_write_8312_row is 12 and
// M22_ROW_COUNT is 13.
enum M22RowIndex {
  M22_COMMANDS(CMD_ROW_INDEX)
  m22_write_8312_row,
  M22_ROW_COUNT
};

// 8312 takes an 8-byte request (7 characters and a zero) and expects no reply.
const DeviceCommand M22_ROWS[] = {
    M22_COMMANDS(CMD_ROW)
    {"m22_write_8312", 8312, 0, 8, 0, 1000, 0},
};
static_assert(sizeof(M22_ROWS) / sizeof(M22_ROWS[0]) == M22_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M22_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M22_ROWS, fn)
M22_COMMANDS(M22_DEFINE)
#undef M22_DEFINE

int m22_write_8312(int id, const char* text, int wait) {
  // The text is placed in the row's 8-byte request by device_cmd_write_text rather than by a shape
  // wrapper.
  return device_cmd_write_text(id, &M22_ROWS[m22_write_8312_row], text, wait);
}

// The 2 sends the identification request twice, and the result is the sum of both sends.
int m22_ping(int id) { return device_cmd_ping_ident(id, 2); }

int m22_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M22", id, frame, type);
}

}  // extern "C"
