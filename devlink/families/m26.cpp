/* Command set of the M26 family: one row per device file (name, length, time-out), moved by
 * the device file transfer; the calibration follows. */
#include "devlink/families/m26.h"

#include <cmath>
#include <cstring>

#include "devlink/command.h"
#include "devlink/devfile.h"
#include "devlink/identify.h"

namespace {

struct M26File {
  const char* name;
  int length;
  int timeout_ms;
};

enum M26FileIndex { RUN_STAB, MCA_PARAMS, PARAMS, STATUS, SPECTRUM, STAB_CLEAR, STAB_INFO, STAB_REC };

constexpr M26File kFiles[] = {
    {"run/stab", 4, 200},       {"etc/mca_params", 18, 200}, {"etc/params", 192, 200},
    {"run/status", 88, 200},    {nullptr, 0, 200},           {"log/stab/clear", 4, 500},
    {"log/stab/info", 16, 500}, {"log/stab/rec", 2136, 200},
};

constexpr int kChunkLimit = 65535;

int read_file(int id, M26FileIndex file, const char* name, void* buffer, int length,
              uint32_t selector1, uint32_t selector2, int wait) {
  return devfile_read(id, name ? name : kFiles[file].name, buffer, length, selector1, selector2,
                      kChunkLimit, nullptr, kFiles[file].timeout_ms, wait);
}
int read_file(int id, M26FileIndex file, void* buffer, int wait) {
  return read_file(id, file, nullptr, buffer, kFiles[file].length, 0, 0, wait);
}
int write_file(int id, M26FileIndex file, const void* data, int wait) {
  return devfile_write(id, kFiles[file].name, data, kFiles[file].length, 0, 0, kChunkLimit,
                       nullptr, kFiles[file].timeout_ms, wait);
}

}  // namespace

extern "C" {

int m26_read_run_stab(int id, void* buffer, int wait) { return read_file(id, RUN_STAB, buffer, wait); }
int m26_read_mca_params(int id, void* buffer, int wait) { return read_file(id, MCA_PARAMS, buffer, wait); }
int m26_write_mca_params(int id, const void* record, int wait) { return write_file(id, MCA_PARAMS, record, wait); }
int m26_read_params(int id, void* buffer, int wait) { return read_file(id, PARAMS, buffer, wait); }
int m26_write_params(int id, const void* record, int wait) { return write_file(id, PARAMS, record, wait); }
int m26_read_status(int id, void* status, int wait) { return read_file(id, STATUS, status, wait); }

int m26_write_run_stab(int id, int value, int wait) {
  uint8_t data[4];
  device_put_u32(data, (uint32_t)value);
  return write_file(id, RUN_STAB, data, wait);
}

int m26_clear_stab_log(int id, int wait) {
  uint8_t data[4];
  device_put_u32(data, 1);
  return write_file(id, STAB_CLEAR, data, wait);
}

// Channels times their width plus a 32-byte head; a size int cannot hold is refused.
int m26_read_spectrum_file(int id, const char* name, void* buffer, int channels,
                           int bytes_per_channel, int wait) {
  const long long length = (long long)channels * bytes_per_channel + 32;
  if (channels < 0 || bytes_per_channel < 0 || length > 0x7FFFFFFF) return -1;
  return read_file(id, SPECTRUM, name, buffer, (int)length, 0, 0, wait);
}

// The file's fields 0, 4, 8 and 12 go to the second, third, first and fourth output.
int m26_read_stab_log_info(int id, int* a, int* b, int* c, int* d, int wait) {
  int* out[4] = {a, b, c, d};
  for (int* o : out)
    if (o) *o = 0;
  uint8_t info[16] = {};
  const int result = read_file(id, STAB_INFO, info, wait);
  if (result != 0) return result;
  const int field_of[4] = {8, 0, 4, 12};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = (int)device_get_u32(info + field_of[i]);
  return 0;
}

int m26_read_stab_log_entry(int id, int index, int base, void* buffer, int wait) {
  return read_file(id, STAB_REC, nullptr, buffer, kFiles[STAB_REC].length, (uint32_t)index,
                   (uint32_t)base, wait);
}

// The slope between the two peaks scales the fine gain; when the fine gain would leave
// 0.95..1.05 the coarse gain takes the whole factor through the exponent's root. Equal
// measured peaks, a zero exponent and powers of negative factors give values that are not
// finite, and a result outside its 16-bit field cannot be stored: those change nothing.
int m26_compute_gain_correction(float t1, float t2, float m1, float m2, float exponent,
                                uint16_t* coarse, int16_t* offset, int16_t* fine,
                                int* coarse_changed) {
  if (coarse_changed) *coarse_changed = 0;
  if (!coarse || !offset || !fine || exponent == 0) return 0;
  auto fits = [](double v, double low, double high) { return std::isfinite(v) && v >= low && v < high; };
  const double s = ((double)t1 - t2) / ((double)m1 - m2);
  const double g = *fine / 8192.0;
  const double h = g * s;
  const double new_offset = std::trunc((t2 - m2 * s) * 64 + *offset);
  if (!fits(new_offset, -32768, 32768)) return 0;
  if (h > 0.95 && h < 1.05) {
    const double new_fine = std::trunc(h * 8192);
    if (!fits(new_fine, -32768, 32768)) return 0;
    *fine = (int16_t)new_fine;
    *offset = (int16_t)new_offset;
    return 0;
  }
  const double new_coarse = std::trunc(*coarse * std::pow(g * h, 1.0 / exponent));
  if (!fits(new_coarse, 0, 65536)) return 0;
  *coarse = (uint16_t)new_coarse;
  *fine = 8192;
  *offset = (int16_t)new_offset;
  if (coarse_changed) *coarse_changed = 1;
  return 0;
}

int m26_ping(int id) { return device_cmd_ping_ident(id, 2); }

int m26_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M26", id, frame, type);
}

}  // extern "C"
