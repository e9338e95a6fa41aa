// libFuzzer target for device identification: whatever answers a probe on a serial line,
// Bluetooth or TCP port is a frame from an unknown device.
//
// The input is a frame: the 12-byte header, then payload bytes (a length field claiming more
// than arrived is cut to what arrived, as the frame reader hands out whole frames only). It
// is handed over in a buffer ending where its payload ends, without the check byte, so a
// check that reads past the payload is caught. Checked, beyond "no crash":
// - device_identify answers 1 with a known family type, or 0 with type 0; only commands
//   9007, 2001 and 2109 identify; the magic, parameter, status and check bytes do not change
//   the answer.
// - every family check by name answers 0 or 1 and stores its type; an unknown name gives -1.
// - nothing of this needs an open connection (the id is not open).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devlink/identify.h"
#include "../common/fuzz_check.h"

namespace {

constexpr int kNotOpen = 424242;

int identify(const std::vector<uint8_t>& bytes, int* type) {
  *type = -12345;
  const int r = device_identify(kNotOpen, reinterpret_cast<const DeviceFrame*>(bytes.data()), type, 0);
  check(r == 0 || r == 1);
  return r;
}

bool known_type(int type) {
  static const int kTypes[] = {
      DEVICE_TYPE_M15, DEVICE_TYPE_M16, DEVICE_TYPE_M17, DEVICE_TYPE_M18, DEVICE_TYPE_M20,
      DEVICE_TYPE_M21, DEVICE_TYPE_M22, DEVICE_TYPE_M24, DEVICE_TYPE_M26, DEVICE_TYPE_M28,
      DEVICE_TYPE_M30, DEVICE_TYPE_M32, DEVICE_TYPE_M34, DEVICE_TYPE_M36, DEVICE_TYPE_M38,
      DEVICE_TYPE_M40, DEVICE_TYPE_M41, DEVICE_TYPE_M48, DEVICE_TYPE_M50, DEVICE_TYPE_M51,
      DEVICE_TYPE_M52, DEVICE_TYPE_M55, DEVICE_TYPE_M56, DEVICE_TYPE_M58};
  for (int t : kTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < DEVICE_FRAME_HEADER_SIZE || size > 4096) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  const auto* frame = reinterpret_cast<const DeviceFrame*>(bytes.data());
  const size_t arrived = size - DEVICE_FRAME_HEADER_SIZE;
  if (frame->length > arrived) {
    uint16_t length = static_cast<uint16_t>(arrived);
    std::memcpy(bytes.data() + 6, &length, 2);
  }
  bytes.resize(DEVICE_FRAME_HEADER_SIZE + size_t(device_frame_payload_length(frame)));
  frame = reinterpret_cast<const DeviceFrame*>(bytes.data());

  int type = 0;
  const int r = identify(bytes, &type);
  if (r == 1)
    check(known_type(type));
  else
    check(type == DEVICE_TYPE_NONE);
  if (frame->command != 9007 && frame->command != 2001 && frame->command != 2109) check(r == 0);

  // Only the command and the payload decide.
  std::vector<uint8_t> other(bytes);
  for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) other[size_t(i)] ^= 0xA5;
  int other_type = 0;
  check(identify(other, &other_type) == r && other_type == type);

  static const char* const kFamilies[] = {"M51", "M58", "M56", "M52", "M55", "M50", "M48",
                                          "M41", "M40", "M38", "M36", "M34", "M32", "M30",
                                          "M28", "M26", "M24", "M22", "M21", "M20", "M18",
                                          "M17", "M16", "M15", "M60", "M70", "M71", "M72"};
  for (const char* family : kFamilies) {
    int family_type = -1;
    const int fr = device_check_family(family, kNotOpen, frame, &family_type);
    check(fr == 0 || fr == 1);
    check(family_type > 0);
  }
  int unused = 0;
  check(device_check_family("M99", kNotOpen, frame, &unused) == -1);
  int x255 = 0;
  const int r255 = device_check_48788(kNotOpen, frame, &x255);
  check((r255 == 0 || r255 == 1) && x255 == DEVICE_TYPE_X255);
  return 0;
}
