/* Command set of the M21 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the file requests, shared with M20 through the core, follow by hand. */
#include "devlink/families/m21.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M21_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m21_write_8206,        8206,     4,     0, 300000, VALUE)       \
  X(m21_query_8204,        8204,     4,   160,   800, VALUE_QUERY)  \
  X(m21_read_params,       8201,     0,  4319,   800, READ)         \
  X(m21_read_8213,         8213,     0,  1060,   800, READ)         \
  X(m21_read_8024,         8024,     0,     4,   800, READ)         \
  X(m21_read_status,       8203,     0,    20,   800, READ)         \
  X(m21_read_8212,         8212,     0,     4,   800, READ)         \
  X(m21_write_8022,        8022,     4,     0,   800, VALUE)        \
  X(m21_write_params,      8202,   319,     0,   800, WRITE)        \
  X(m21_write_8023,        8023,     4,     0,   800, VALUE)        \
  X(m21_write_8301,        8301,     8,     0,   800, WRITE)        \
  X(m21_read_8304,         8304,     0,     4,   800, READ)         \
  X(m21_write_8305,        8305,     4,     0,  8000, VALUE)

namespace {

enum M21RowIndex {
  M21_COMMANDS(CMD_ROW_INDEX)
  m21_read_file_size_row,
  m21_read_8016_row,
  m21_read_file_row,
  m21_write_file_row,
  M21_ROW_COUNT
};

// Same file requests as M20: a u32 length and up to 3996 data bytes in a 4000-byte reply, at
// most 4056 data bytes behind the 40-byte header of a write.
constexpr int kPrefixedReply = 4000;
constexpr int kWriteDataMax = 4056;

const DeviceCommand M21_ROWS[] = {
    M21_COMMANDS(CMD_ROW)
    {"m21_read_file_size", 8209, 0, DEVICE_PATH_HEADER_SIZE, 40, 800, DEVICE_CMD_CLEAR_REPLY},
    {"m21_read_8016", 8016, 0, 0, 2048, 800, 0},
    {"m21_read_file", 8211, 0, DEVICE_PATH_HEADER_SIZE, kPrefixedReply, 800, 0},
    {"m21_write_file", 8210, 0, DEVICE_PATH_HEADER_SIZE + kWriteDataMax, 0, 800,
     DEVICE_CMD_VAR_REQUEST},
};
static_assert(sizeof(M21_ROWS) / sizeof(M21_ROWS[0]) == M21_ROW_COUNT, "one row per index");

}  // namespace

extern "C" {

#define M21_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M21_ROWS, fn)
M21_COMMANDS(M21_DEFINE)
#undef M21_DEFINE

// The path in 32 bytes and 8 zero bytes; the size is the reply's first u32.
int m21_read_file_size(int id, const char* path, int* size, int wait) {
  uint8_t request[DEVICE_PATH_HEADER_SIZE];
  device_put_path_header(request, path, 0, 0);
  uint8_t reply[40];
  const int result = device_cmd_query(id, &M21_ROWS[m21_read_file_size_row], request, reply, wait);
  if (result == 0 && size) *size = (int)device_get_u32(reply);
  return result;
}

int m21_read_8016(int id, int* count, char* text, int maximum, int wait) {
  return device_cmd_counted_text(id, &M21_ROWS[m21_read_8016_row], count, text, maximum, wait);
}

// The record's first 32 bytes are the path (not necessarily terminated).
int m21_read_file(int id, const void* record, void* data, int offset, int length, int* received,
                  int wait) {
  return device_cmd_path_read(id, &M21_ROWS[m21_read_file_row], static_cast<const char*>(record),
                              offset, length, data, received, wait);
}

int m21_write_file(int id, const void* record, int offset, const void* data, int length, int wait) {
  return device_cmd_path_write(id, &M21_ROWS[m21_write_file_row], static_cast<const char*>(record),
                               offset, data, length, wait);
}

int m21_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m21_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M21", id, frame, type);
}

}  // extern "C"
