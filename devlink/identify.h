/* Device identification: the connect-time probes and the chain of per-family checks that
 * fixes a connection's family type id and its transaction send count (retries).
 *
 * Pass device_probe and device_identify as the hooks of device_open to turn it on.
 * Plain C interface.
 */
#ifndef DEVLINK_IDENTIFY_H
#define DEVLINK_IDENTIFY_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Family type ids reported by identification. */
#define DEVICE_TYPE_NONE 0
#define DEVICE_TYPE_M15 1
#define DEVICE_TYPE_M16 2
#define DEVICE_TYPE_M17 3
#define DEVICE_TYPE_M18 4
#define DEVICE_TYPE_M20 5
#define DEVICE_TYPE_M22 6
#define DEVICE_TYPE_M23 7
#define DEVICE_TYPE_M24 8
#define DEVICE_TYPE_M26 9
#define DEVICE_TYPE_M21 10
#define DEVICE_TYPE_M28 11
#define DEVICE_TYPE_M30 12
#define DEVICE_TYPE_M32 13
#define DEVICE_TYPE_M34 14
#define DEVICE_TYPE_M36 15
#define DEVICE_TYPE_M38 16
#define DEVICE_TYPE_M40 17
#define DEVICE_TYPE_M41 18
#define DEVICE_TYPE_M58 20
#define DEVICE_TYPE_M56 21
#define DEVICE_TYPE_M50 22
#define DEVICE_TYPE_M55 22
#define DEVICE_TYPE_M52 23
#define DEVICE_TYPE_M51 24
#define DEVICE_TYPE_M71 24
#define DEVICE_TYPE_M60 26
#define DEVICE_TYPE_M48 72
#define DEVICE_TYPE_M70 219
#define DEVICE_TYPE_M72 219
#define DEVICE_TYPE_MCH 254
#define DEVICE_TYPE_X255 255

/* The ProbeHook: sends identification probe kind attempt % 6 (negative attempts count as
 * kind 0): 0 the M50 ping (8007, parameter 1), 1 the M17 ping (8007, time-out 100 ms),
 * 2 command 1109, 3 command 1001, 4 and 5 nothing. Never waits. 0 when sent (also for kinds
 * 4 and 5), nonzero when the send failed. */
int device_probe(int id, int attempt);

/* The IdentifyHook: runs the check chain; 1 with *type set on the first match, 0 with
 * *type = 0 otherwise. `attempt` is not used. Checks read only bytes inside the frame's
 * payload. */
int device_identify(int id, const DeviceFrame* frame, int* type, int attempt);

/* One check of the identification table by family name ("M52", "M17", "M60" ...): stores the
 * family's type id into *type first (whatever the outcome), adjusts the connection's retries
 * as the table says, returns 1 on a match, else 0. Unknown family: -1. The family command
 * sets define their mXX_check_ident functions over this. */
int device_check_family(const char* family, int id, const DeviceFrame* frame, int* type);

/* The pair of a family with type 255 that nothing in the chain calls: command 47788 sent
 * without payload and without waiting (time-out 1000 ms), and the check of its answer
 * (command 48788, length field 5, first payload byte 1). */
int device_exec_47788(int id);
int device_check_48788(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
