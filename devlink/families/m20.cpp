/* Command set of the M20 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the length-prefixed replies and the file requests follow by hand. */
#include "devlink/families/m20.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

// Each row gives function name, command, request bytes, reply bytes, time-out in ms and shape; the
// list is expanded three times (enum index, table row, function definition), so its order alone
// keeps each function tied to its row.
#define M20_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m20_write_8206,        8206,     4,     0,  2000, VALUE)        \
  X(m20_write_8209,        8209,     8,     0,  2000, VALUE2)       \
  X(m20_query_8205,        8205,     8,   828,  5000, VALUE2_QUERY) \
  X(m20_query_8204,        8204,     4,   640,  5000, VALUE_QUERY)  \
  X(m20_query_8207,        8207,     4,     4,  2000, VALUE_QUERY)  \
  X(m20_read_params,       8201,     0,  4096,  2000, READ)         \
  X(m20_read_8024,         8024,     0,     4,  2000, READ)         \
  X(m20_read_status,       8203,     0,    20,  2000, READ)         \
  X(m20_read_8212,         8212,     0,     4,  2000, READ)         \
  X(m20_write_8022,        8022,     4,     0,  2000, VALUE)        \
  X(m20_write_params,      8202,    96,     0,  2000, WRITE)        \
  X(m20_write_8023,        8023,     4,     0,  2000, VALUE)        \
  X(m20_write_8301,        8301,     8,     0,  2000, WRITE)        \
  X(m20_read_8008,         8008,     0,     4,  2000, READ)         \
  X(m20_write_8105,        8105,     4,     0,  2000, VALUE)

namespace {

// The macro rows take indices 0 to 14 in list order and the hand-written rows follow, so
// m20_query_8208_row is 15 and M20_ROW_COUNT is 19.
enum M20RowIndex {
  M20_COMMANDS(CMD_ROW_INDEX)
  m20_query_8208_row,
  m20_read_8016_row,
  m20_read_file_row,
  m20_write_file_row,
  M20_ROW_COUNT
};

// Length-prefixed replies: a u32 length and up to 3996 data bytes in a 4000-byte area.
constexpr int kPrefixedReply = 4 + M20_REPLY_DATA_MAX;

// Hand-written rows must sit in the same order as their enum entries after the macro rows; the
// check below catches a missing or extra row but not two swapped rows.
const DeviceCommand M20_ROWS[] = {
    M20_COMMANDS(CMD_ROW)
    {"m20_query_8208", 8208, 0, 12, kPrefixedReply, 2000, 0},
    {"m20_read_8016", 8016, 0, 0, 2048, 2000, 0},
    {"m20_read_file", 8211, 0, DEVICE_PATH_HEADER_SIZE, kPrefixedReply, 2000, 0},
    {"m20_write_file", 8210, 0, DEVICE_PATH_HEADER_SIZE + M20_WRITE_DATA_MAX, 0, 2000,
     DEVICE_CMD_VAR_REQUEST},
};
static_assert(sizeof(M20_ROWS) / sizeof(M20_ROWS[0]) == M20_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M20_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M20_ROWS, fn)
M20_COMMANDS(M20_DEFINE)
#undef M20_DEFINE

int m20_query_8208(int id, int a1, void* data, int a2, int a3, int* length, int wait) {
  // Twelve bytes as three u32 in the order a1, a2, a3, although `data` sits between a1 and a2 in
  // the argument list.
  uint8_t request[12];
  // Each device_put_u32 returns the position after its four bytes, so the nested calls write
  // offsets 0, 4 and 8.
  device_put_u32(device_put_u32(device_put_u32(request, (uint32_t)a1), (uint32_t)a2), (uint32_t)a3);
  // The data cap is 3996, four less than the row's 4000-byte reply, which leaves room for the
  // length prefix.
  return device_cmd_length_prefixed(id, &M20_ROWS[m20_query_8208_row], request, 12, data,
                                    M20_REPLY_DATA_MAX, length, wait);
}

int m20_read_8016(int id, int* count, char* text, int maximum, int wait) {
  return device_cmd_counted_text(id, &M20_ROWS[m20_read_8016_row], count, text, maximum, wait);
}

// The arguments are passed on as path, offset, length, data, not in this function's own order.
int m20_read_file(int id, const char* path, void* data, int offset, int length, int* received,
                  int wait) {
  return device_cmd_path_read(id, &M20_ROWS[m20_read_file_row], path, offset, length, data,
                              received, wait);
}

int m20_write_file(int id, const char* path, int offset, const void* data, int length, int wait) {
  return device_cmd_path_write(id, &M20_ROWS[m20_write_file_row], path, offset, data, length, wait);
}

// The 1 sends the identification request once; M22 and M26 pass 2.
int m20_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m20_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M20", id, frame, type);
}

}  // extern "C"
