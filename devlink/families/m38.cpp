/* Command set of the M38 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the addressed pieces, the bulk area and the calibration follow by hand. */
#include "devlink/families/m38.h"

#include <cmath>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M38_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m38_read_8106,         8106,     0,    12,  1000, READ)     \
  X(m38_exec_8112,         8112,     0,     0,  2000, EXEC)     \
  X(m38_read_8015,         8015,     0,     4,  1000, READ)     \
  X(m38_read_8013,         8013,     0,     4,  1000, READ)     \
  X(m38_read_params,       8201,     0,   328,  1000, READ)     \
  X(m38_read_status,       8203,     0,   120,  1000, READ)     \
  X(m38_write_8011,        8011,     4,     0,  1000, VALUE)    \
  X(m38_exec_8012,         8012,     0,     0,  1000, EXEC)     \
  X(m38_exec_8017,         8017,     0,     0,  1000, EXEC)     \
  X(m38_exec_8018,         8018,     0,     0,  1000, EXEC)     \
  X(m38_write_8016,        8016,     4,     0,  1000, FLOAT)    \
  X(m38_write_8014,        8014,     4,     0,  1000, FLOAT)    \
  X(m38_write_params,      8202,   328,     0,  2000, WRITE)

namespace {

enum M38RowIndex {
  M38_COMMANDS(CMD_ROW_INDEX)
  m38_write_8107_row,
  m38_read_chunk_row,
  m38_write_chunk_row,
  m38_read_bulk_row,
  m38_write_bulk_row,
  M38_ROW_COUNT
};

constexpr int kHead = 4;  // u16 address or piece number, u16 length

const DeviceCommand M38_ROWS[] = {
    M38_COMMANDS(CMD_ROW)
    {"m38_write_8107", 8107, 0, 4, 0, 1000, 0},
    // The reply capacity of the reads is the length asked for (set per call).
    {"m38_read_chunk", 8108, 0, kHead, 0, 2000, 0},
    {"m38_write_chunk", 8109, 0, kHead + M38_CHUNK_MAX, 0, 2000, DEVICE_CMD_VAR_REQUEST},
    {"m38_read_bulk", 8111, 0, kHead, 0, 2000, 0},
    {"m38_write_bulk", 8110, 0, kHead + M38_CHUNK_MAX, 0, 2000, DEVICE_CMD_VAR_REQUEST},
};
static_assert(sizeof(M38_ROWS) / sizeof(M38_ROWS[0]) == M38_ROW_COUNT, "one row per index");

// One addressed read: {u16 where, u16 length}, at most `length` bytes back.
int read_piece(int id, M38RowIndex index, void* buffer, uint32_t where, uint16_t length,
               int* received, int wait) {
  const uint32_t values[2] = {where, length};
  return device_cmd_values_up_to(id, &M38_ROWS[index], values, 2, buffer, length, received, wait);
}

// One addressed write: {u16 where, u16 length}, then the data.
int write_piece(int id, M38RowIndex index, const void* data, uint32_t where, uint16_t length,
                int wait) {
  uint8_t head[kHead];
  device_put_u16(device_put_u16(head, where), length);
  return device_cmd_with_data(id, &M38_ROWS[index], head, kHead, data, length, nullptr, nullptr, wait);
}

// The area's pieces in order; stops with -1 at the first one that does not move whole.
template <typename Move>
int move_bulk(Move move) {
  int piece = 0;
  for (int position = 0; position < M38_BULK_SIZE; position += M38_CHUNK_MAX, ++piece) {
    const uint16_t length = (uint16_t)(M38_BULK_SIZE - position < M38_CHUNK_MAX ? M38_BULK_SIZE - position
                                                                                : M38_CHUNK_MAX);
    if (!move(piece, position, length)) return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

#define M38_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M38_ROWS, fn)
M38_COMMANDS(M38_DEFINE)
#undef M38_DEFINE

int m38_write_8107(int id, int a1, int wait) {
  const uint32_t values[2] = {(uint32_t)a1, 0};
  return device_cmd_values(id, &M38_ROWS[m38_write_8107_row], values, 2, nullptr, wait);
}

// The length travels as u16, so it is judged as one; the reply buffer holds what was asked.
int m38_read_chunk(int id, void* buffer, int address, int length, int wait) {
  const uint16_t n = (uint16_t)length;
  if (n > M38_CHUNK_MAX) return -2;
  return read_piece(id, m38_read_chunk_row, buffer, (uint32_t)address, n, nullptr, wait);
}

int m38_write_chunk(int id, const void* data, int address, int length, int wait) {
  const uint16_t n = (uint16_t)length;
  if (n > M38_CHUNK_MAX) return -2;
  return write_piece(id, m38_write_chunk_row, data, (uint32_t)address, n, wait);
}

// A waited-for piece that arrives short would leave stale bytes in the area: a failure too.
int m38_read_bulk(int id, void* buffer, int wait) {
  if (!buffer) return -1;
  uint8_t* area = static_cast<uint8_t*>(buffer);
  return move_bulk([&](int piece, int position, uint16_t length) {
    int received = 0;
    const int result = read_piece(id, m38_read_bulk_row, area + position, (uint32_t)piece, length,
                                  &received, wait);
    return result == 0 && (!wait || received == length);
  });
}

int m38_write_bulk(int id, const void* data, int wait) {
  if (!data) return -1;
  const uint8_t* area = static_cast<const uint8_t*>(data);
  return move_bulk([&](int piece, int position, uint16_t length) {
    return write_piece(id, m38_write_bulk_row, area + position, (uint32_t)piece, length, wait) == 0;
  });
}

// Positions of 0, a zero exponent and anything that is not finite would store a gain that is
// not a number (or divide by zero): such input changes nothing.
int m38_compute_gain_correction(float target, float measured, float exponent, float* coarse,
                                float* fine, int* coarse_changed) {
  if (coarse_changed) *coarse_changed = 0;
  if (!coarse || !fine) return -1;
  if (target == 0 || measured == 0) return -1;
  const float r = target / measured * *fine;
  if (!std::isfinite(r)) return -1;
  if (r >= 0.5f && r <= 2.0f) {
    *fine = r;
    return 0;
  }
  if (exponent == 0) return -1;
  const double factor = std::pow((double)r * *fine, 1.0 / exponent);
  const float new_coarse = (float)(*coarse * factor);
  if (!std::isfinite(factor) || !std::isfinite(new_coarse)) return -1;
  *coarse = new_coarse;
  *fine = 1.0f;
  if (coarse_changed) *coarse_changed = 1;
  return 0;
}

int m38_ping(int id) { return device_cmd_ping_ident(id, 1); }

int m38_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M38", id, frame, type);
}

}  // extern "C"
