/* Device frames, the per-connection frame reader and the message-handler registry.
 *
 * Wire format of one frame (little-endian):
 *   0  4  magic "KTVL"
 *   4  2  command (a reply carries the request's command + 1000)
 *   6  2  length = payload length + 1 (the payload XOR byte counts); 0 = no payload, no XOR byte
 *   8  2  parameter (requests: the time-out in ms unless the command fixes it; bit 15 set means
 *         the receiver does not check the payload XOR)
 *  10  1  status (0 in requests; 0 = accepted in replies)
 *  11  1  XOR of bytes 0..10
 *  12  n  payload (n = length - 1)
 *  12+n 1 XOR of the payload bytes
 *
 * Plain C interface: usable from C and C++.
 */
#ifndef DEVLINK_FRAME_H
#define DEVLINK_FRAME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVICE_FRAME_HEADER_SIZE 12
#define DEVICE_FRAME_MAX_PAYLOAD 65534
#define DEVICE_FRAME_MAX_SIZE (DEVICE_FRAME_HEADER_SIZE + 65535)
#define DEVICE_FRAME_PARAM_NO_XOR 0x8000u

/* Command numbers common to every family. */
#define DEVICE_REPLY_OFFSET 1000
#define DEVICE_CMD_BUSY 0x3001
#define DEVICE_CMD_REFUSED 0x3002
#define DEVICE_CMD_ANNOUNCE 8600
#define DEVICE_CMD_DISCOVER 8601

/* The frame header as it lies in memory. Packed, so a frame may start at any address;
 * the fields are little-endian on the wire and this library runs on little-endian hosts. */
typedef struct __attribute__((packed)) DeviceFrame {
  char magic[4];
  uint16_t command;
  uint16_t length;
  uint16_t parameter;
  uint8_t status;
  uint8_t header_xor;
  /* payload follows at byte 12 */
} DeviceFrame;

/* Payload of a frame (byte 12) and its length (0 when the length field is 0 or 1). */
static inline const uint8_t* device_frame_payload(const DeviceFrame* frame) {
  return (const uint8_t*)frame + DEVICE_FRAME_HEADER_SIZE;
}
static inline int device_frame_payload_length(const DeviceFrame* frame) {
  return frame->length > 0 ? (int)frame->length - 1 : 0;
}

/* Writes one request or reply frame into `out` (room for `capacity` bytes): magic, command,
 * length (payload length + 1), parameter, status, header XOR, payload, payload XOR.
 * Returns the frame size (payload length + 13), or -1 when the payload is longer than
 * DEVICE_FRAME_MAX_PAYLOAD, negative, or the frame does not fit. */
int device_frame_build(uint8_t* out, int capacity, int command, int parameter, int status,
                       const void* payload, int payload_length);

/* XOR of `length` bytes. */
uint8_t device_frame_xor(const uint8_t* data, int length);

struct ProtocolContext;

/* Message handler: called on the connection's comm thread with a complete, checked frame
 * (valid only during the call; copy what you keep). The result is ignored; return 0. */
typedef int (*FrameHandler)(int id, struct ProtocolContext* context, const DeviceFrame* frame,
                            void* owner);

/* Identification hooks (see identify.h): a probe sends identification request `attempt`;
 * the identify hook examines a frame and returns 1 with *type set when it recognises it. */
typedef int (*ProbeHook)(int id, int attempt);
typedef int (*IdentifyHook)(int id, const DeviceFrame* frame, int* type, int attempt);

/* Connection-state callbacks handed to device_open, called on the comm thread.
 * on_connected: once, when the device is identified (type = family type id) or right
 * after connecting when identification is off (type 9999).
 * on_connect_failed / on_finished: the transport could not be opened / a connected
 * connection ended; the context is freed right after the call. Results are ignored. */
typedef int (*DeviceConnectedCallback)(int id, struct ProtocolContext* context, int type,
                                       void* owner);
typedef int (*DeviceEndCallback)(int id, struct ProtocolContext* context, void* owner,
                                 int length);

#define DEVICE_HANDLER_SLOTS 255
#define DEVICE_HANDLER_CATCH_ALL (-1)
#define DEVICE_TYPE_UNIDENTIFIED 9999

typedef struct CommandHandlerEntry {
  int16_t command; /* -1 = catch-all */
  FrameHandler handler;
} CommandHandlerEntry;

/* Per-connection frame state, created by device_open and owned by the connection: the
 * frame reader frees it right after on_connect_failed or on_finished. */
typedef struct ProtocolContext {
  int32_t identified;
  void* owner;
  uint8_t frame_buffer[DEVICE_FRAME_MAX_SIZE];
  int32_t frame_pos;
  int32_t payload_length;
  int32_t payload_count;
  int32_t probe_attempt;
  int32_t retries;
  int32_t device_type;
  int32_t check_payload;
  ProbeHook probe_hook;
  IdentifyHook identify_hook;
  DeviceConnectedCallback on_connected;
  DeviceEndCallback on_connect_failed;
  DeviceEndCallback on_finished;
  int32_t handler_count;
  CommandHandlerEntry handlers[DEVICE_HANDLER_SLOTS];
  /* Library-private: 1 once the context is reachable by its connection id. */
  int32_t registered;
} ProtocolContext;

/* The comm event callback that device_open installs (see comm.h for the events).
 * Returns nonzero to end the connection. */
int device_frame_reader(int id, int event, const char* data, int length, void* context);

/* Reads the frames of one received discovery datagram with a fresh reader; only
 * announcements (command 8600) have an effect. Returns 0. */
int datagram_frame_reader(const char* data, int length);

/* Registers `handler` for frames of `command` (low 16 bits) on connection `id`; command -1
 * registers the catch-all. 0 on success, when the pair is already registered, or for an id
 * that is not open (no effect); -1 when the registry is full. Safe against the connection
 * ending at the same time. */
int device_add_handler(int id, int command, FrameHandler handler);

/* Where announcements go. Every complete frame with command 8600 (on a connection or in a
 * discovery datagram) is handed to this function with its payload and nothing else sees it.
 * The library carries a weak default that drops it; the network discovery module defines
 * the real one, which keeps the discovered-device list. */
void net_keep_announcement(const uint8_t* payload, int length);

#ifdef __cplusplus
}
#endif

#endif
