/* Command set of the M24 family: which object kind each function moves, and how large. */
#include "devlink/families/m24.h"

#include "devlink/command.h"
#include "devlink/devfile.h"
#include "devlink/identify.h"

namespace {

// Six u32 values make the 24-byte request; there is no reply and the time-out is 1000 ms.
constexpr DeviceCommand kWrite8401 = {"m24_write_8401", 8401, 0, 24, 0, 1000, 0};

// A null name selects the kind form of the transfer, with `kind` alone naming the object.
int read_kind(int id, uint32_t kind, int a, int b, void* buffer, int capacity, int wait) {
  return devfile_read_kind(id, kind, (uint32_t)a, (uint32_t)b, nullptr, buffer, capacity, wait);
}
int write_kind(int id, uint32_t kind, int a, int b, const void* data, int length, int wait) {
  return devfile_write_kind(id, kind, (uint32_t)a, (uint32_t)b, nullptr, data, length, wait);
}

}  // namespace

extern "C" {

int m24_read_kind1(int id, void* buffer, int wait) { return read_kind(id, 1, 0, 0, buffer, 1032, wait); }
int m24_read_kind2(int id, void* buffer, int wait) { return read_kind(id, 2, 0, 0, buffer, 1032, wait); }
int m24_read_kind4(int id, void* buffer, int wait) { return read_kind(id, 4, 0, 0, buffer, 1030, wait); }
// b is passed both as the second selector and as the buffer capacity, so the buffer must hold b
// bytes.
int m24_read_kind6(int id, int a, int b, void* buffer, int wait) { return read_kind(id, 6, a, b, buffer, b, wait); }
int m24_write_kind3(int id, const void* record, int wait) { return write_kind(id, 3, 0, 0, record, 8, wait); }
int m24_write_kind5(int id, const void* record, int wait) { return write_kind(id, 5, 0, 0, record, 6, wait); }
// b is passed both as the selector and as the data length, so `data` must hold b bytes.
int m24_write_kind7(int id, int a, int b, const void* data, int wait) { return write_kind(id, 7, a, b, data, b, wait); }

int m24_write_8401(int id, int a1, int b, int c, int d, int e, int wait) {
  // The second slot is always zero, so bytes 4 to 7 of the request are zero and b to e fill bytes
  // 8 to 23.
  const uint32_t values[6] = {(uint32_t)a1, 0, (uint32_t)b, (uint32_t)c, (uint32_t)d, (uint32_t)e};
  return device_cmd_values(id, &kWrite8401, values, 6, nullptr, wait);
}

int m24_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M24", id, frame, type);
}

}  // extern "C"
