/* Command set of the M41 family: one command of its own. */
#include "devlink/families/m41.h"

#include "devlink/command.h"
#include "devlink/identify.h"

namespace {
// The caller's block, as long as a frame can carry.
const DeviceCommand kWrite8018 = {"m41_write_8018", 8018, 0, 0, 0, 1000, DEVICE_CMD_VAR_REQUEST};
}  // namespace

extern "C" {

int m41_write_8018(int id, const void* data, int length, int wait) {
  return device_cmd_with_data(id, &kWrite8018, nullptr, 0, data, length, nullptr, nullptr, wait);
}

int m41_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M41", id, frame, type);
}

}  // extern "C"
