/* Shared core of the device families' command functions.
 *
 * Every command of every family is one row (DeviceCommand): its number, the fixed parameter
 * (0 = the time-out travels in the parameter field), the request size, the reply capacity,
 * the time-out and a few flags. A family keeps its rows in one table and each named command
 * function (m17_read_8001, m52_read_status ...) is a one-liner that hands its row and its
 * arguments to one of the helpers below; only commands that pack something odd are written
 * out by hand. Every helper returns device_transact's result unchanged (0 done, 1 refused,
 * 255 no reply, negative not sent) or -1 for a bad argument before anything is sent.
 *
 * Example:
 *   static const DeviceCommand M17_ROWS[] = {
 *     {"m17_read_8001", 8001, 0, 0, 8, 1000, DEVICE_CMD_CLEAR_REPLY},
 *     ...};
 *   int m17_read_8001(int id, void* buffer, int wait) {
 *     return device_cmd_read(id, &M17_ROWS[M17_READ_8001], buffer, wait); }
 *
 * Plain C interface.
 */
#ifndef DEVLINK_COMMAND_H
#define DEVLINK_COMMAND_H

#include <stdint.h>

#include "devlink/device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of a row. Without DEVICE_CMD_WAITS or DEVICE_CMD_NO_WAIT the caller's wait flag holds. */
#define DEVICE_CMD_WAITS 0x01       /* always waits for the reply, whatever the caller says */
#define DEVICE_CMD_NO_WAIT 0x02     /* never waits (pings, restarts, text messages) */
#define DEVICE_CMD_CLEAR_REPLY 0x04 /* the caller's reply buffer (reply_capacity bytes) is
                                       zeroed first, so a missing reply leaves zeros */
#define DEVICE_CMD_VAR_REQUEST 0x08 /* the request length comes from the caller (at most
                                       request_size bytes; request_size 0 = up to 65534) */

typedef struct DeviceCommand {
  const char* name;   /* the command function's name (tests, logs) */
  int command;        /* request command; the reply is command + 1000 */
  int parameter;      /* parameter field; 0 = the time-out's low 16 bits; a unit address in the
                         unit-addressed families (DEVICE_UNIT_CALLER: the caller's unit) */
  int request_size;   /* fixed request payload size in bytes (0 = none) */
  int reply_capacity; /* reply payload bytes taken into the caller's buffer (0 = none) */
  int timeout_ms;     /* per send and per reply wait */
  int flags;          /* DEVICE_CMD_* */
} DeviceCommand;

/* The stored-data read of the spectrometer families: the rows of its three commands in the
 * family's table, open (8410: u32 value -> 8 bytes, the transfer id at byte 4), select (8411:
 * the 68-byte object request and its 68-byte answer) and chunk (8412: {u32 offset, u32 transfer
 * id, u32 selector} -> {u32 length, 4 bytes, data}). The chunked read itself is written once,
 * above the link library; the rows carry each family's sizes and time-outs. */
typedef struct DeviceStoredDataRows {
  const DeviceCommand* open;
  const DeviceCommand* request;
  const DeviceCommand* chunk;
} DeviceStoredDataRows;

/* Unit-addressed commands (families with several units behind one connection): the frame's
 * parameter field names the unit instead of carrying the time-out. A row addressed to a fixed
 * unit simply has that unit as its parameter; a row whose unit the caller gives carries
 * DEVICE_UNIT_CALLER and is sent only as the copy device_cmd_unit makes of it (a row still
 * carrying DEVICE_UNIT_CALLER is refused with -1 before anything is sent, so a forgotten unit
 * never goes out as a time-out or as 0xFFFF). */
#define DEVICE_UNIT_CALLER (-1)

/* The row addressed to `unit`: a copy whose parameter is the unit (unit 0 lets the time-out
 * travel, as for unaddressed rows). A unit outside 0-65535, which the frame's 16-bit field
 * cannot carry, keeps DEVICE_UNIT_CALLER, so the row is refused with -1 and nothing is sent. */
DeviceCommand device_cmd_unit(const DeviceCommand* cmd, int unit);

/* The wait flag a row gives for a caller's flag. */
int device_cmd_wait(const DeviceCommand* cmd, int wait);

/* The full form: request of `request_length` bytes (must equal the row's request_size unless
 * DEVICE_CMD_VAR_REQUEST), reply into `reply` (the row's capacity), optional out-pointers
 * for the copied reply length, the reply's parameter and status. */
int device_cmd_exec(int id, const DeviceCommand* cmd, const void* request, int request_length,
                    void* reply, int* reply_length, int* reply_parameter, int* reply_status,
                    int wait);

/* The row's fixed request and reply, with the reply's status byte written to `status` only
 * when a reply (or a generic reply) carried one, and the copied reply length to
 * `reply_length` (may be null). */
int device_cmd_status(int id, const DeviceCommand* cmd, const void* request, void* reply,
                      uint32_t* status, int* reply_length, int wait);

/* No request payload, no reply payload. */
int device_cmd_simple(int id, const DeviceCommand* cmd, int wait);
/* No request payload; the reply into `reply` (row's capacity). */
int device_cmd_read(int id, const DeviceCommand* cmd, void* reply, int wait);
/* Request: the caller's `request_size` bytes; no reply payload. */
int device_cmd_write(int id, const DeviceCommand* cmd, const void* request, int wait);
/* Request: the caller's `request_size` bytes; the reply into `reply`. */
int device_cmd_query(int id, const DeviceCommand* cmd, const void* request, void* reply,
                     int wait);
/* Request: one plain value of the row's request_size (1, 2 or 4 bytes, little-endian);
 * reply into `reply` when the row has a capacity (may be null otherwise). */
int device_cmd_value(int id, const DeviceCommand* cmd, uint32_t value, void* reply, int wait);

/* Request: `count` plain values (at most 8), each request_size / count bytes (1, 2 or 4),
 * little-endian, in the order given (families that pack their arguments out of order pass
 * them reordered); reply into `reply` when the row has a capacity (may be null). */
int device_cmd_values(int id, const DeviceCommand* cmd, const uint32_t* values, int count,
                      void* reply, int wait);
/* Reply: two i32 (the row's capacity is 8), stored into `first` and `second` (each may be
 * null) whatever the result; a reply that did not arrive stores zeros. Request as
 * device_cmd_values (count 0: none). */
int device_cmd_read_pair(int id, const DeviceCommand* cmd, const uint32_t* values, int count,
                         int32_t* first, int32_t* second, int wait);

/* Request as device_cmd_values; the reply is whatever the device sends, up to the caller's
 * `capacity` bytes (the row's capacity is not used), and the bytes copied go to `received`
 * (may be null; 0 when nothing was copied). A negative capacity gives -1 before sending. */
int device_cmd_values_up_to(int id, const DeviceCommand* cmd, const uint32_t* values, int count,
                            void* reply, int capacity, int* received, int wait);
/* Request: `count` u32 values (at most 8, little-endian, in the order given) followed by
 * `length` data bytes, refused as device_cmd_with_data refuses (the row's request_size limits
 * the whole request; the row must carry DEVICE_CMD_VAR_REQUEST). */
int device_cmd_values_with_data(int id, const DeviceCommand* cmd, const uint32_t* values,
                                int count, const void* data, int length, void* reply, int wait);

/* Variable-length request: the caller's `head` (head_length bytes) followed by `data`
 * (data_length bytes) as one request. The row must carry DEVICE_CMD_VAR_REQUEST; its
 * request_size is the limit of the whole request (0 = the frame's payload limit). A negative
 * length, a missing data pointer or a request over the limit gives -1 and nothing is sent. The
 * reply (row's capacity) goes into `reply` and its parameter field into `reply_parameter`
 * when given. */
int device_cmd_with_data(int id, const DeviceCommand* cmd, const void* head, int head_length,
                         const void* data, int data_length, void* reply, int* reply_parameter,
                         int wait);

/* Text read: `buffer` (buffer_size bytes, may be null) is zeroed first, so an unanswered read
 * leaves an empty text; then up to the row's reply capacity is read into it. A buffer smaller
 * than the row's capacity gives -1 before sending. */
int device_cmd_read_text(int id, const DeviceCommand* cmd, char* buffer, int buffer_size, int wait);
/* Text write: the text in the row's request_size-byte field, cut to request_size - 1
 * characters so the field always ends in a zero (a null text sends zeros). */
int device_cmd_write_text(int id, const DeviceCommand* cmd, const char* text, int wait);

/* Copies the data part of a reply kept in a local area of `area_size` bytes of which
 * `received` arrived: the `claimed` bytes starting at `offset`. A negative claim or one the
 * area cannot hold copies nothing; otherwise the copy stops at what arrived and at
 * `dest_capacity`. Returns the bytes copied. */
int device_reply_take(void* dest, int dest_capacity, const uint8_t* area, int area_size,
                      int received, int offset, int claimed);

/* Length-prefixed reply ({i32 length, data}): sends the request (length request_length)
 * with a zeroed reply area of the row's capacity. On result 0 the data is copied into `data`
 * as device_reply_take allows (at most data_capacity bytes) and `length` (may be null)
 * receives the device's length when it is 0 or negative, else the bytes copied. On any
 * other result neither output is touched. */
int device_cmd_length_prefixed(int id, const DeviceCommand* cmd, const void* request,
                               int request_length, void* data, int data_capacity, int* length,
                               int wait);

/* Counted text reply ({u32 count, NUL-terminated text}), no request: on result 0 `count`
 * receives the count and `text` (maximum bytes) the text as a bounded copy that stops after
 * its NUL and zero-pads the rest of the maximum; the copy never reads past the bytes that
 * arrived, whatever the maximum. On any other result the outputs are untouched. */
int device_cmd_counted_text(int id, const DeviceCommand* cmd, int* count, char* text, int maximum,
                            int wait);

/* Device file access by path in one frame (the M20 line): the 40-byte path header
 * (device_put_path_header) asks for `length` bytes at `offset`; the reply is length-prefixed
 * and copied as device_cmd_length_prefixed does, at most `length` bytes into `data`. A
 * negative length gives -1 before sending. */
int device_cmd_path_read(int id, const DeviceCommand* cmd, const char* path, int offset,
                         int length, void* data, int* received, int wait);
/* The write: the header, then `length` data bytes (none when `length` is 0). The row's
 * request_size limits header and data together (DEVICE_CMD_VAR_REQUEST); a longer write, a
 * negative length or missing data gives -1 before sending. */
int device_cmd_path_write(int id, const DeviceCommand* cmd, const char* path, int offset,
                          const void* data, int length, int wait);

/* The common identification request (m17_read_ident with no buffer and no wait) sent
 * `times` times; the sum of the results (0 when every frame went out). The pings of the
 * families that ask more than once go through here. */
int device_cmd_ping_ident(int id, int times);

/* Packing helpers for requests built from plain values (little-endian, no gaps). Each
 * returns the pointer just past what it wrote. */
static inline uint8_t* device_put_u8(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  return p + 1;
}
static inline uint8_t* device_put_u16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  return p + 2;
}
static inline uint8_t* device_put_u32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
  return p + 4;
}
/* How many leading bytes of the NUL-terminated `text` fit in `limit` bytes: the whole text
 * when it fits; else, when the text is well-formed UTF-8 up to the cut, the longest prefix that
 * ends on a character boundary, and `limit` bytes for any other text (a null text or a negative
 * limit: 0). Reads at most `limit` + 3 bytes. */
int device_utf8_fit(const char* text, int limit);
uint8_t* device_put_f32(uint8_t* p, float v);
uint8_t* device_put_f64(uint8_t* p, double v);
/* A text in a fixed field of `size` bytes: its UTF-8 bytes cut to the field and padded with
 * zeros (no terminator when it fills the field). A null text gives an all-zero field. The
 * text is read no further than the field, so a fixed record without terminator is fine. */
uint8_t* device_put_text(uint8_t* p, int size, const char* text);
/* The 40-byte header of a device file request by path: the path in 32 bytes as
 * device_put_text, u32 offset, u32 length. */
#define DEVICE_PATH_HEADER_SIZE 40
uint8_t* device_put_path_header(uint8_t* p, const char* path, uint32_t offset, uint32_t length);

static inline uint32_t device_get_u16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static inline uint32_t device_get_u32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

#ifdef __cplusplus
}
#endif

#endif
