/* Command set of the M16 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them); the code reads with their conversions, the two-frame write and the
 * calibration follow by hand. */
#include "devlink/families/m16.h"

#include <cmath>
#include <cstring>

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M16_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m16_read_1056,         1056,     0,    2,  1000, READ)        \
  X(m16_read_1055,         1055,     0,    2,  1000, READ)        \
  X(m16_read_1012,         1012,     0,  128,  1000, READ_CLEAR)  \
  X(m16_read_ident,        1001,     0,    8,  1000, READ)        \
  X(m16_read_1028,         1028,     0,    2,  1000, READ)        \
  X(m16_exec_1023,         1023,     0,    0, 10000, EXEC)        \
  X(m16_exec_1025,         1025,     0,    0, 20000, EXEC)        \
  X(m16_exec_1026,         1026,     0,    0,  1000, EXEC)        \
  X(m16_exec_1016,         1016,     0,    0,  1000, EXEC)        \
  X(m16_exec_1057,         1057,     0,    0,  1000, EXEC)        \
  X(m16_write_1006,        1006,     2,    0,  1000, VALUE)       \
  X(m16_write_1011,        1011,     2,    0,  1000, VALUE)       \
  X(m16_write_1004,        1004,     2,    0,  1000, VALUE)       \
  X(m16_write_1050,        1050,     2,    0,  1000, VALUE)       \
  X(m16_write_1019,        1019,     2,    0,  1000, VALUE)       \
  X(m16_write_1032,        1032,     2,    0,  1000, VALUE)       \
  X(m16_write_1009,        1009,     2,    0,  1000, WRITE)

namespace {

enum M16RowIndex {
  M16_COMMANDS(CMD_ROW_INDEX)
  m16_read_voltages_row,
  m16_read_1013_scaled_row,
  m16_read_fine_gain_row,
  m16_read_high_voltage_row,
  m16_read_1008_scaled_row,
  m16_read_offset_row,
  m16_read_1017_row,
  m16_query_1027_row,
  m16_write_1021_row,
  m16_write_1022_row,
  m16_query_1002_row,
  m16_ping_row,
  M16_ROW_COUNT
};

const DeviceCommand M16_ROWS[] = {
    M16_COMMANDS(CMD_ROW)
    {"m16_read_voltages", 1018, 0, 0, 6, 1000, 0},
    {"m16_read_1013_scaled", 1013, 0, 0, 2, 1000, 0},
    {"m16_read_fine_gain", 1005, 0, 0, 4, 1000, 0},
    {"m16_read_high_voltage", 1010, 0, 0, 2, 1000, 0},
    {"m16_read_1008_scaled", 1008, 0, 0, 2, 1000, 0},
    {"m16_read_offset", 1003, 0, 0, 2, 1000, 0},
    {"m16_read_1017", 1017, 0, 0, 2, 1000, 0},
    {"m16_query_1027", 1027, 0, 514, 2, 10000, 0},
    {"m16_write_1021_1022", 1021, 0, 128, 0, 1000, 0},
    {"m16_write_1021_1022", 1022, 0, 128, 0, 1000, 0},
    {"m16_query_1002", 1002, 0, 0, 1, 1000, DEVICE_CMD_VAR_REQUEST},
    // The probe puts 1000 in the parameter field itself.
    {"m16_ping", 1001, 1000, 0, 0, 1000, DEVICE_CMD_NO_WAIT},
};
static_assert(sizeof(M16_ROWS) / sizeof(M16_ROWS[0]) == M16_ROW_COUNT, "one row per index");

// A code read: the reply into a zeroed local area, handed to the caller's buffer only when
// accepted (a missing reply leaves the buffer as it was); the code is the reply's u16 or i32.
int read_code(int id, M16RowIndex index, void* buffer, double* code, int wait) {
  const DeviceCommand& row = M16_ROWS[index];
  uint8_t reply[4] = {};
  const int result = device_cmd_read(id, &row, reply, wait);
  if (result != 0) return result;
  if (buffer) std::memcpy(buffer, reply, (size_t)row.reply_capacity);
  *code = row.reply_capacity == 4 ? (double)(int32_t)device_get_u32(reply) : (double)device_get_u16(reply);
  return 0;
}

// A code read whose value is code * scale + shift.
int read_scaled(int id, M16RowIndex index, void* buffer, float* value, double scale, double shift,
                int wait) {
  double code = 0;
  const int result = read_code(id, index, buffer, &code, wait);
  if (result == 0 && value) *value = (float)(code * scale + shift);
  return result;
}

constexpr double kOffsetStep = 75.9375 / 8192;  // 0.00926971435546875
constexpr double kGainStep = 0.03125 / 4096;
constexpr double kVoltsPerCode = 0.9565;
constexpr double kVoltsAtZero = 12.6;

bool fits_int(double v) { return std::isfinite(v) && v < 2147483648.0 && v > -2147483649.0; }

}  // namespace

extern "C" {

#define M16_DEFINE(fn, cmd, req, reply, timeout, shape) CMD_SHAPE_##shape(M16_ROWS, fn)
M16_COMMANDS(M16_DEFINE)
#undef M16_DEFINE

int m16_read_voltages(int id, float* v0, float* v1, float* v2, int wait) {
  uint8_t reply[6] = {};
  const int result = device_cmd_read(id, &M16_ROWS[m16_read_voltages_row], reply, wait);
  const double scale[3] = {2430.0 / 1024 / 1.21, 2430.0 / 1024 / 1000 * 2, 2430.0 / 1024 / 1000 * 2};
  float* out[3] = {v0, v1, v2};
  for (int i = 0; i < 3; ++i)
    if (out[i]) *out[i] = result == 0 ? (float)(device_get_u16(reply + 2 * i) * scale[i]) : 0.0f;
  return result;
}

int m16_read_1013_scaled(int id, void* buffer, float* value, int wait) {
  return read_scaled(id, m16_read_1013_scaled_row, buffer, value, 2430.0 / 65536, 0, wait);
}
int m16_read_fine_gain(int id, int base, void* buffer, float* value, int wait) {
  return read_scaled(id, m16_read_fine_gain_row, buffer, value, kGainStep, 1 - base * kGainStep, wait);
}
int m16_read_high_voltage(int id, void* buffer, float* value, int wait) {
  return read_scaled(id, m16_read_high_voltage_row, buffer, value, kVoltsPerCode, kVoltsAtZero + 0.5, wait);
}
int m16_read_1008_scaled(int id, void* buffer, float* value, int wait) {
  return read_scaled(id, m16_read_1008_scaled_row, buffer, value, 2430.0 / 4096, 0, wait);
}
int m16_read_offset(int id, int base, void* buffer, float* value, int wait) {
  return read_scaled(id, m16_read_offset_row, buffer, value, -kOffsetStep, base * kOffsetStep, wait);
}
int m16_read_1017(int id, float* value, int wait) {
  return read_scaled(id, m16_read_1017_row, nullptr, value, 0.1, 0, wait);
}

// The value and a 512-byte record in one request; without a record the device gets zeros.
int m16_query_1027(int id, int value, const void* record, void* reply, int wait) {
  uint8_t request[514] = {};
  device_put_u16(request, (uint32_t)value);
  if (record) std::memcpy(request + 2, record, 512);
  return device_cmd_query(id, &M16_ROWS[m16_query_1027_row], request, reply, wait);
}

// One 192-byte block in two frames of 128 bytes that overlap by 64; the second only follows
// an accepted first.
int m16_write_1021_1022(int id, const void* buffer, int wait) {
  if (!buffer) return -1;
  const int first = device_cmd_write(id, &M16_ROWS[m16_write_1021_row], buffer, wait);
  if (first != 0) return first;
  return device_cmd_write(id, &M16_ROWS[m16_write_1022_row], static_cast<const uint8_t*>(buffer) + 64, wait);
}

int m16_query_1002(int id, const void* request, int request_length, void* reply,
                   int* reply_length, int wait) {
  int received = 0;
  const int result = device_cmd_exec(id, &M16_ROWS[m16_query_1002_row], request, request_length,
                                     reply, &received, nullptr, nullptr, wait);
  if (reply_length) *reply_length = received;
  return result;
}

int m16_ping(int id) { return device_cmd_simple(id, &M16_ROWS[m16_ping_row], 0); }

int m16_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M16", id, frame, type);
}

// Solves target = t * (raw + o) for both peaks, where a raw position is the measured one scaled
// to the 2430-unit range and freed of the current gain and offset. Equal peaks, an empty
// channel range and powers of negative numbers give values that are not finite; they, and any
// code that int cannot hold, are degenerate: -777 and nothing changes.
int m16_compute_gain_correction(int id, float t1, float t2, float m1, float m2, int channels,
                                int offset_base, int gain_base, float exponent, int* hv_code,
                                int* offset_code, int* fine_code, int* coarse) {
  (void)id;
  constexpr int kDegenerate = -777;
  if (!hv_code || !offset_code || !fine_code) return kDegenerate;
  const float k = 2430.0f / (float)channels;
  const double o0 = ((double)offset_base - *offset_code) * kOffsetStep;
  const double g0 = ((double)*fine_code - gain_base) * kGainStep + 1;
  const double r1 = m1 * (double)k / g0 - o0, r2 = m2 * (double)k / g0 - o0;
  const double T1 = t1 * (double)k, T2 = t2 * (double)k;
  const double o = (r1 * T2 - r2 * T1) / (T1 - T2);
  const double s = r1 + o;
  if (s == 0 || !std::isfinite(s) || !std::isfinite(o)) return kDegenerate;
  double t = T1 / s;
  const double step = (t - 1) * 131071;
  if (!fits_int(step) || !fits_int(gain_base + std::trunc(step))) return kDegenerate;
  const double n = gain_base + std::trunc(step);
  if (n >= 0 && n <= 8191) {
    const double offset_steps = o / kOffsetStep + 0.5;
    if (!fits_int(offset_steps) || !fits_int(offset_base - std::trunc(offset_steps))) return kDegenerate;
    *offset_code = offset_base - (int)offset_steps;
    *fine_code = (int)n;
    if (coarse) *coarse = 0;
    return 0;
  }
  // The fine gain would leave its range: the high voltage moves instead, aimed so that the
  // fine gain lands inside its range afterwards when it was just outside.
  if (n >= -1023 && n <= -1) t -= 0.02;
  else if (n >= 8192 && n <= 9215) t += 0.02;
  const float factor = (float)t;
  const double volts = kVoltsAtZero + *hv_code * kVoltsPerCode;
  const float new_volts = (float)(std::pow((double)factor, (double)exponent) * volts);
  const double code = ((double)new_volts - kVoltsAtZero) / kVoltsPerCode;
  if (!fits_int(code)) return kDegenerate;
  *hv_code = (int)code;
  if (coarse) *coarse = 1;
  return 0;
}

}  // extern "C"
