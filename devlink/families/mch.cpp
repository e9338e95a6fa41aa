/* The MCH text-message channel. */
#include "devlink/families/mch.h"

#include <cstring>

#include "devlink/command.h"

namespace {
const DeviceCommand kMessage = {"mch_send_message", 48878, 0, 4 + MCH_TEXT_MAX, 0, 1000,
                                DEVICE_CMD_VAR_REQUEST | DEVICE_CMD_NO_WAIT};
}  // namespace

extern "C" {

// A length beyond the record would make the receiver wait for (or read) text that never came:
// the text is cut to the record and the length field says so.
int mch_send_message(int id, const void* record) {
  if (!record) return -1;
  const uint8_t* r = static_cast<const uint8_t*>(record);
  const uint32_t claimed = device_get_u32(r);
  const uint32_t length = claimed > MCH_TEXT_MAX ? MCH_TEXT_MAX : claimed;
  uint8_t head[4];
  device_put_u32(head, length);
  return device_cmd_with_data(id, &kMessage, head, 4, r + 4, (int)length, nullptr, nullptr, 0);
}

}  // extern "C"
