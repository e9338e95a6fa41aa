/* The M48 family, recognised by its model prefix: no command of its own; its protocol drives it
 * through the device file transfer (devlink/devfile.h). Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M48_H
#define DEVLINK_FAMILIES_M48_H

#include <stdint.h>

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The common identification request twice, without buffer or wait; the sum of both sends. */
int m48_ping(int id);
int m48_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
