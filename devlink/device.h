/* Device connections and the device transaction.
 *
 * device_open turns a connection string into an open device connection with its own frame
 * reader; device_transact is the one routine through which every command of every device
 * family is sent. Plain C interface.
 */
#ifndef DEVLINK_DEVICE_H
#define DEVLINK_DEVICE_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of device_transact (negative: the send failed, -1 for an id that is not open). */
#define DEVICE_RESULT_DONE 0
#define DEVICE_RESULT_REFUSED 1
#define DEVICE_RESULT_NO_REPLY 255

/* Opens a device connection. probe and identify may both be null (identification off: the
 * connection is reported with type 9999 as soon as it connects). Callbacks may run before
 * this returns. Handlers and retries set as soon as it has returned take effect, also before
 * the connection's thread has started. 0 and *id, or -1 (empty or unparsable string, no free
 * slot, no thread). */
int device_open(const char* connection, int* id, DeviceConnectedCallback on_connected,
                DeviceEndCallback on_connect_failed, DeviceEndCallback on_finished,
                ProbeHook probe, IdentifyHook identify, void* owner);

/* Stops the connection and joins its comm thread (at most 5 s). 0; -1 when the library is
 * not initialised. */
int device_close(int id);

/* 2 connected, 1 opening, 0 not open or ended (-1 library not initialised). */
int device_state(int id);

/* 0 identified (ready), 6 time-out, -3 the connection ended, -1 bad id. */
int device_wait_ready(int id, int timeout_ms);

/* Sets the number of sends a transaction makes while the device answers busy. 0. */
int device_set_retries(int id, int count);

/* The connection's retries (1 when the id has no context). */
int device_get_retries(int id);

/* Settings for connections opened afterwards: receive-buffer size (default 8192 bytes) and
 * the comm thread's wait time-out (default 200 ms). 0. */
int device_set_buffer_size(int bytes);
int device_set_timeout(int ms);

/* One command exchange.
 *  command       low 16 bits go into the frame; the reply is command + 1000
 *  parameter     0: the time-out's low 16 bits travel in the parameter field
 *  payload       null/0 for none; at most 65534 bytes (longer: -1, nothing sent)
 *  reply         buffer for the reply payload, `reply_capacity` bytes (null/0: none wanted)
 *  reply_length  set to the bytes copied (a longer payload is cut to the capacity)
 *  reply_parameter, reply_status  the reply's (or generic reply's) parameter and status
 *  timeout_ms    per send and per reply wait
 *  wait          nonzero: wait for the reply, re-sending on busy up to the connection's retries
 * Result: 0 done, 1 refused (also: busy to every send), 255 no reply / connection ended /
 * not connected, negative: the send failed (-1 for an id that is not open). Called with wait
 * from a FrameHandler (the connection's own thread, which alone reads replies) it sends the
 * frame and returns 255 at once. */
int device_transact(int id, int command, int parameter, const void* payload, int payload_length,
                    void* reply, int reply_capacity, int* reply_length, int* reply_parameter,
                    int* reply_status, int timeout_ms, int wait);

/* Test seam: while a hook is installed, device_transact hands every call to it (with
 * `user`) instead of talking to a connection, and returns its result. Null removes it.
 * Meant for tests that check command functions against tables of expected requests. */
typedef int (*DeviceTransactHook)(void* user, int id, int command, int parameter,
                                  const void* payload, int payload_length, void* reply,
                                  int reply_capacity, int* reply_length, int* reply_parameter,
                                  int* reply_status, int timeout_ms, int wait);
void device_set_transact_hook(DeviceTransactHook hook, void* user);

#ifdef __cplusplus
}
#endif

#endif
