/* Command set of the M32 family: the plain commands as rows of one table (shapes as
 * devlink/command_shapes.h lists them), then one row per device file moved by the device file
 * transfer, whose control and chunks always wait. */
#include "devlink/families/m32.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/devfile.h"
#include "devlink/identify.h"

#define M32_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m32_write_8206,        8206,     4,     0,  3000, WRITE)        \
  X(m32_read_8540,         8540,     0,   176,  1000, READ)         \
  X(m32_read_8520,         8520,     0,    18,  1000, READ_S)       \
  X(m32_write_8521,        8521,    18,     0,  1000, WRITE_S)      \
  X(m32_write_8301,        8301,     8,     0,  1000, WRITE_S)      \
  X(m32_read_params,       8201,     0,   252,  1000, READ)         \
  X(m32_write_params,      8202,   252,     0,  3000, WRITE)        \
  X(m32_read_status,       8203,     0,    56,  1000, READ)         \
  X(m32_exec_8535,         8535,     0,     0, 20000, EXEC)         \
  X(m32_write_8545,        8545,     4,     0,  5000, WRITE)

CMD_FAMILY_ROWS(M32_COMMANDS)

namespace {

struct M32File {
  const char* name;
  int length;  // 0: the caller's
  int timeout_ms;
};
enum M32FileIndex { CONC_LUT, HEAD_PARAMS, IP_WINDOWS, SD_RAW };
constexpr M32File kFiles[] = {
    {"log/conc_lut", 116, 2000},
    {"log/head_params", 396, 5000},
    {"log/ip_windows", 0, 2000},
    {"log/sd_raw", 0, 2000},
};
constexpr int kChunkLimit = 1048575;
constexpr int kBlock = 512;

int read_file(int id, M32FileIndex file, void* buffer, int length, uint32_t selector1,
              uint32_t selector2, int* bytes_read) {
  return devfile_read(id, kFiles[file].name, buffer, length, selector1, selector2, kChunkLimit,
                      bytes_read, kFiles[file].timeout_ms, 1);
}
// The device learns a written table's length from the second selector (a read sends 0 there).
int write_file(int id, M32FileIndex file, const void* data, int length, uint32_t selector1) {
  return devfile_write(id, kFiles[file].name, data, length, selector1, (uint32_t)length,
                       kChunkLimit, nullptr, kFiles[file].timeout_ms, 1);
}

}  // namespace

extern "C" {

M32_COMMANDS(CMD_BODY)

int m32_read_conc_lut(int id, void* buffer, int selector, int) {
  return read_file(id, CONC_LUT, buffer, kFiles[CONC_LUT].length, (uint32_t)selector, 0, nullptr);
}
int m32_write_conc_lut(int id, const void* data, int selector, int) {
  return write_file(id, CONC_LUT, data, kFiles[CONC_LUT].length, (uint32_t)selector);
}
int m32_read_head_params(int id, void* buffer, int selector, int) {
  return read_file(id, HEAD_PARAMS, buffer, kFiles[HEAD_PARAMS].length, (uint32_t)selector, 0, nullptr);
}
int m32_write_head_params(int id, const void* data, int selector, int) {
  return write_file(id, HEAD_PARAMS, data, kFiles[HEAD_PARAMS].length, (uint32_t)selector);
}
int m32_read_ip_windows(int id, void* buffer, int length, int selector) {
  return read_file(id, IP_WINDOWS, buffer, length, (uint32_t)selector, 0, nullptr);
}
int m32_write_ip_windows(int id, const void* data, int length, int selector) {
  return write_file(id, IP_WINDOWS, data, length, (uint32_t)selector);
}

// Blocks of 512 bytes; a block count whose size int cannot hold is refused.
int m32_read_sd_raw(int id, void* buffer, int* bytes_read, int start, int count) {
  if (bytes_read) *bytes_read = 0;
  if (count < 0 || count > 0x7FFFFFFF / kBlock) return -1;
  return read_file(id, SD_RAW, buffer, count * kBlock, (uint32_t)start, (uint32_t)count, bytes_read);
}

int m32_read_sd_raw_size(int id, int* size, int) {
  return devfile_read_size(id, kFiles[SD_RAW].name, size, 1);
}
int m32_read_file_size(int id, const char* name, int* size, int) {
  return devfile_read_size(id, name, size, 1);
}

int m32_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m32_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M32", id, frame, type);
}

}  // extern "C"
