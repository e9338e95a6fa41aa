/* The M48 family: the identification probe and check; everything else goes through the device
 * file transfer. */
#include "devlink/families/m48.h"

#include "devlink/command.h"
#include "devlink/identify.h"

extern "C" {

int m48_ping(int id) { return device_cmd_ping_ident(id, 2); }

int m48_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M48", id, frame, type);
}

}  // extern "C"
