// Shared core of the device families' command functions: one row per command, a few helpers.
#include "devlink/command.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devlink/families/m17.h"

extern "C" {

// The row's flags override the caller: DEVICE_CMD_WAITS is checked first, so a row carrying both
// flags waits, and DEVICE_CMD_NO_WAIT never waits. Only a row with neither flag uses the caller's
// wait, reduced to 0 or 1.
int device_cmd_wait(const DeviceCommand* cmd, int wait) {
  if (cmd->flags & DEVICE_CMD_WAITS) return 1;
  if (cmd->flags & DEVICE_CMD_NO_WAIT) return 0;
  return wait ? 1 : 0;
}

DeviceCommand device_cmd_unit(const DeviceCommand* cmd, int unit) {
  // Works on a copy, so the shared table row keeps its own parameter. For example, unit 0x10000
  // does not fit and yields DEVICE_UNIT_CALLER.
  DeviceCommand row = *cmd;
  // A unit the 16-bit field cannot carry leaves the row unaddressed, so device_cmd_exec
  // refuses it rather than send it to the unit its low bits happen to name.
  row.parameter = unit >= 0 && unit <= 0xFFFF ? unit : DEVICE_UNIT_CALLER;
  return row;
}

int device_cmd_exec(int id, const DeviceCommand* cmd, const void* request, int request_length,
                    void* reply, int* reply_length, int* reply_parameter, int* reply_status,
                    int wait) {
  // A negative parameter marks a row with no unit to address, such as the fallback row from
  // device_cmd_unit, so it is refused before anything is sent.
  if (!cmd || cmd->parameter < 0) return -1;
  if (cmd->flags & DEVICE_CMD_VAR_REQUEST) {
    // A variable request may be 0 to request_size bytes, or up to DEVICE_FRAME_MAX_PAYLOAD when
    // request_size is 0 or less. A fixed row needs exactly request_size bytes, so request_size 8
    // accepts only request_length 8.
    const int limit = cmd->request_size > 0 ? cmd->request_size : DEVICE_FRAME_MAX_PAYLOAD;
    if (request_length < 0 || request_length > limit) return -1;
  } else if (request_length != cmd->request_size) {
    return -1;
  }
  // A request pointer is needed only when bytes are actually sent.
  if (request_length > 0 && !request) return -1;
  // Without a reply pointer the capacity is 0, so the reply is dropped and nullptr is passed on.
  // With a pointer, reply must hold the row's full reply_capacity.
  const int capacity = reply ? cmd->reply_capacity : 0;
  // The whole capacity is zeroed before the transaction, so bytes that a short reply does not fill
  // read as zero.
  if ((cmd->flags & DEVICE_CMD_CLEAR_REPLY) && capacity > 0) std::memset(reply, 0, (size_t)capacity);
  return device_transact(id, cmd->command, cmd->parameter, request, request_length,
                         capacity > 0 ? reply : nullptr, capacity, reply_length, reply_parameter,
                         reply_status, cmd->timeout_ms, device_cmd_wait(cmd, wait));
}

int device_cmd_status(int id, const DeviceCommand* cmd, const void* request, void* reply,
                      uint32_t* status, int* reply_length, int wait) {
  // Starts at -1 so that *status is written only when a non-negative reply status came back.
  int reply_status = -1;
  const int result = device_cmd_exec(id, cmd, request, cmd ? cmd->request_size : 0, reply,
                                     reply_length, nullptr, &reply_status, wait);
  if (status && reply_status >= 0) *status = (uint32_t)reply_status;
  return result;
}

int device_cmd_simple(int id, const DeviceCommand* cmd, int wait) {
  return device_cmd_exec(id, cmd, nullptr, 0, nullptr, nullptr, nullptr, nullptr, wait);
}

int device_cmd_read(int id, const DeviceCommand* cmd, void* reply, int wait) {
  return device_cmd_exec(id, cmd, nullptr, 0, reply, nullptr, nullptr, nullptr, wait);
}

// The request length is always the row's request_size. A null cmd passes 0, and device_cmd_exec
// then rejects the null row.
int device_cmd_write(int id, const DeviceCommand* cmd, const void* request, int wait) {
  return device_cmd_exec(id, cmd, request, cmd ? cmd->request_size : 0, nullptr, nullptr, nullptr,
                         nullptr, wait);
}

int device_cmd_query(int id, const DeviceCommand* cmd, const void* request, void* reply,
                     int wait) {
  return device_cmd_exec(id, cmd, request, cmd ? cmd->request_size : 0, reply, nullptr, nullptr,
                         nullptr, wait);
}

int device_cmd_value(int id, const DeviceCommand* cmd, uint32_t value, void* reply, int wait) {
  // Only the low request_size bytes of value are sent. With request_size 2 and value 0x12345, the
  // bytes sent are 0x45 0x23, and the 0x1 is dropped.
  if (!cmd || cmd->request_size < 1 || cmd->request_size > 4) return -1;
  uint8_t request[4];
  device_put_u32(request, value);  // little-endian: the first request_size bytes are the value
  return device_cmd_exec(id, cmd, request, cmd->request_size, reply, nullptr, nullptr, nullptr, wait);
}

}  // extern "C"

namespace {

// Packs `count` values into the row's request_size bytes, each request_size / count wide.
bool pack_values(const DeviceCommand* cmd, const uint32_t* values, int count, uint8_t (&request)[32]) {
  // At most 8 values of at most 4 bytes each is 32 bytes, so whenever count is above 0 the
  // accepted request_size fits the buffer. The width must divide request_size exactly, so
  // request_size 12 with count 3 packs three 4-byte values, while count 5 is refused.
  if (!cmd || count < 0 || count > 8 || (count > 0 && !values)) return false;
  const int each = count > 0 ? cmd->request_size / count : 0;
  if (count > 0 && (each * count != cmd->request_size || (each != 1 && each != 2 && each != 4)))
    return false;
  for (int i = 0; i < count; ++i) {
    uint8_t value[4];
    device_put_u32(value, values[i]);  // little-endian: the first `each` bytes are the value
    std::memcpy(request + i * each, value, (size_t)each);
  }
  return true;
}

// The length of the well-formed UTF-8 character at `p` (1 to 4), or 0 when the bytes there are
// no character (a stray continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF, or a sequence broken off by another byte or the terminating NUL). Reads no further
// than the first byte that does not belong.
int utf8_character_length(const uint8_t* p) {
  const uint8_t lead = p[0];
  int length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above fall through to 0, since they could only start
  // overlong or out-of-range forms.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // E0 needs a second byte of A0 or more and F0 needs 90 or more, which rules out overlong forms.
  // ED stops at 9F, which excludes the surrogates, and F4 stops at 8F, which excludes anything
  // above U+10FFFF.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  // A NUL fails this range check, so a sequence cut short at the string's end is rejected here.
  if (p[1] < low || p[1] > high) return 0;
  // Checks the later bytes in order and stops at the first bad one, so nothing past a NUL is read.
  // For example, E2 82 AC gives 3.
  for (int i = 2; i < length; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

extern "C" {

int device_cmd_values(int id, const DeviceCommand* cmd, const uint32_t* values, int count,
                      void* reply, int wait) {
  uint8_t request[32];
  // pack_values rejects a null cmd, so request_size is read only after that check.
  if (!pack_values(cmd, values, count, request)) return -1;
  return device_cmd_exec(id, cmd, request, cmd->request_size, reply, nullptr, nullptr, nullptr, wait);
}

int device_cmd_values_up_to(int id, const DeviceCommand* cmd, const uint32_t* values, int count,
                            void* reply, int capacity, int* received, int wait) {
  if (received) *received = 0;
  uint8_t request[32];
  // Clears *received first, so every refusal leaves 0 in it.
  if (capacity < 0 || !pack_values(cmd, values, count, request)) return -1;
  DeviceCommand row = *cmd;
  // Replaces the table's reply size with the caller's buffer size. A capacity of 0 makes
  // device_cmd_exec discard the reply.
  row.reply_capacity = capacity;
  int copied = 0;
  const int result = device_cmd_exec(id, &row, request, row.request_size, reply, &copied, nullptr,
                                     nullptr, wait);
  if (received) *received = copied;
  return result;
}

int device_cmd_values_with_data(int id, const DeviceCommand* cmd, const uint32_t* values,
                                int count, const void* data, int length, void* reply, int wait) {
  if (count < 0 || count > 8 || (count > 0 && !values)) return -1;
  uint8_t head[32];
  // Each value always takes 4 bytes here, whatever the row's size, so the head is 4 * count bytes
  // (at most 32). device_cmd_with_data checks cmd and the total size.
  for (int i = 0; i < count; ++i) device_put_u32(head + 4 * i, values[i]);
  return device_cmd_with_data(id, cmd, head, 4 * count, data, length, reply, nullptr, wait);
}

int device_cmd_read_pair(int id, const DeviceCommand* cmd, const uint32_t* values, int count,
                         int32_t* first, int32_t* second, int wait) {
  // The reply must be exactly two 32-bit words. It is zeroed first, so a short or failed reply
  // yields 0 in the missing words. first and second are written even when the result is an error.
  if (!cmd || cmd->reply_capacity != 8) return -1;
  uint8_t reply[8] = {};
  const int result = device_cmd_values(id, cmd, values, count, reply, wait);
  if (first) *first = (int32_t)device_get_u32(reply);
  if (second) *second = (int32_t)device_get_u32(reply + 4);
  return result;
}

int device_cmd_with_data(int id, const DeviceCommand* cmd, const void* head, int head_length,
                         const void* data, int data_length, void* reply, int* reply_parameter,
                         int wait) {
  if (!cmd || !(cmd->flags & DEVICE_CMD_VAR_REQUEST)) return -1;
  const int limit = cmd->request_size > 0 ? cmd->request_size : DEVICE_FRAME_MAX_PAYLOAD;
  // data_length is compared with limit - head_length rather than adding the two lengths, which
  // avoids overflow. With limit 64 and a 36-byte head, data may be up to 28 bytes.
  if (head_length < 0 || data_length < 0 || head_length > limit || data_length > limit - head_length)
    return -1;
  if ((head_length > 0 && !head) || (data_length > 0 && !data)) return -1;
  // Each thread gets its own buffer, allocated once and reused, so concurrent calls never share
  // request bytes.
  thread_local std::vector<uint8_t> buffer(DEVICE_FRAME_MAX_PAYLOAD);
  uint8_t* request = buffer.data();
  if (head_length > 0) std::memcpy(request, head, (size_t)head_length);
  if (data_length > 0) std::memcpy(request + head_length, data, (size_t)data_length);
  return device_cmd_exec(id, cmd, request, head_length + data_length, reply, nullptr,
                         reply_parameter, nullptr, wait);
}

int device_cmd_read_text(int id, const DeviceCommand* cmd, char* buffer, int buffer_size, int wait) {
  if (!cmd) return -1;
  if (buffer) {
    // device_cmd_exec writes up to reply_capacity bytes, so a smaller buffer is refused. The whole
    // buffer is zeroed, so bytes past the reply read as zero. A null buffer discards the reply.
    if (buffer_size < cmd->reply_capacity) return -1;
    std::memset(buffer, 0, (size_t)buffer_size);
  }
  return device_cmd_read(id, cmd, buffer, wait);
}

int device_cmd_write_text(int id, const DeviceCommand* cmd, const char* text, int wait) {
  if (!cmd || cmd->request_size < 1 || cmd->request_size > 256) return -1;
  uint8_t request[256];
  // The first call zeroes all request_size bytes. The second copies at most request_size - 1
  // bytes, so the last byte stays 0. With request_size 16, a 20-character text sends its first 15
  // bytes followed by a NUL.
  device_put_text(request, cmd->request_size, nullptr);
  device_put_text(request, cmd->request_size - 1, text);
  return device_cmd_write(id, cmd, request, wait);
}

int device_reply_take(void* dest, int dest_capacity, const uint8_t* area, int area_size,
                      int received, int offset, int claimed) {
  if (!dest || !area || dest_capacity <= 0 || offset < 0 || offset > area_size) return 0;
  if (claimed <= 0 || claimed > area_size - offset) return 0;
  // received is clamped to the area first, because it may be a frame length larger than the area.
  // With area 64, received 40, offset 4 and claimed 50, the number of bytes that arrived is 36, so
  // at most 36 are copied. A claimed length above area_size - offset copies nothing.
  const int arrived = std::clamp(received, 0, area_size) - offset;
  const int n = std::min({claimed, arrived, dest_capacity});
  if (n <= 0) return 0;
  std::memcpy(dest, area + offset, (size_t)n);
  return n;
}

int device_cmd_length_prefixed(int id, const DeviceCommand* cmd, const void* request,
                               int request_length, void* data, int data_capacity, int* length,
                               int wait) {
  if (!cmd || cmd->reply_capacity < 4) return -1;
  // Zero-filled, so a reply too short to carry its 4-byte prefix reads as a claimed length of 0.
  std::vector<uint8_t> area((size_t)cmd->reply_capacity, 0);
  int received = 0;
  const int result = device_cmd_exec(id, cmd, request, request_length, area.data(), &received,
                                     nullptr, nullptr, wait);
  if (result != 0) return result;
  const int claimed = (int32_t)device_get_u32(area.data());
  const int copied = device_reply_take(data, data_capacity, area.data(), cmd->reply_capacity,
                                       received, 4, claimed);
  // A zero or negative claimed length is passed through as it is. Otherwise *length is the number
  // of bytes copied, which can be less than claimed.
  if (length) *length = claimed <= 0 ? claimed : copied;
  return 0;
}

int device_cmd_counted_text(int id, const DeviceCommand* cmd, int* count, char* text, int maximum,
                            int wait) {
  if (!cmd || cmd->reply_capacity < 4) return -1;
  std::vector<uint8_t> area((size_t)cmd->reply_capacity, 0);
  int received = 0;
  const int result = device_cmd_exec(id, cmd, nullptr, 0, area.data(), &received, nullptr,
                                     nullptr, wait);
  if (result != 0) return result;
  if (count) *count = (int32_t)device_get_u32(area.data());
  if (text && maximum > 0) {
    // The area is zeroed past what arrived, so the copy ends at the reply's end at the latest.
    const int available = std::max(0, std::min(received, cmd->reply_capacity) - 4);
    const char* source = reinterpret_cast<const char*>(area.data() + 4);
    const int n = (int)strnlen(source, (size_t)std::min(maximum, available));
    std::memcpy(text, source, (size_t)n);
    std::memset(text + n, 0, (size_t)(maximum - n));
  }
  return 0;
}

int device_cmd_path_read(int id, const DeviceCommand* cmd, const char* path, int offset,
                         int length, void* data, int* received, int wait) {
  if (length < 0) return -1;
  uint8_t header[DEVICE_PATH_HEADER_SIZE];
  // length is both the size asked of the device and the capacity of data, so the copy never
  // exceeds what was requested.
  device_put_path_header(header, path, (uint32_t)offset, (uint32_t)length);
  return device_cmd_length_prefixed(id, cmd, header, DEVICE_PATH_HEADER_SIZE, data, length,
                                    received, wait);
}

int device_cmd_path_write(int id, const DeviceCommand* cmd, const char* path, int offset,
                          const void* data, int length, int wait) {
  if (length < 0) return -1;
  uint8_t header[DEVICE_PATH_HEADER_SIZE];
  device_put_path_header(header, path, (uint32_t)offset, (uint32_t)length);
  // The header and data are joined in device_cmd_with_data, which refuses a total beyond the row's
  // limit.
  return device_cmd_with_data(id, cmd, header, DEVICE_PATH_HEADER_SIZE, data, length, nullptr,
                              nullptr, wait);
}

int device_cmd_ping_ident(int id, int times) {
  // Adds up the per-call results of m17_read_ident. When times is 0 or less, the result is 0.
  int sum = 0;
  for (int i = 0; i < times; ++i) sum += m17_read_ident(id, nullptr, 0);
  return sum;
}

int device_utf8_fit(const char* text, int limit) {
  if (!text || limit < 0) return 0;
  // Scanning to limit + 1 shows whether the text is longer than limit without reading further. For
  // limit 4 and the bytes 61 C3 A9 E2 82 AC, 'a' and the 2-byte character fit (3 bytes), and the
  // 3-byte character would pass 4, so the result is 3.
  const size_t length = strnlen(text, (size_t)limit + 1);
  if (length <= (size_t)limit) return (int)length;
  // Only a text that is UTF-8 up to the cut has characters to keep whole: the character that
  // would be split goes out after the cut. Any other text (Latin-1, raw 8-bit bytes) is cut by
  // bytes, since stepping back over what merely looks like continuation bytes could drop it all.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int n = 0;
  while (n < limit) {
    const int character = utf8_character_length(p + n);
    if (character == 0) return limit;
    if (n + character > limit) return n;
    n += character;
  }
  return n;
}

uint8_t* device_put_f32(uint8_t* p, float v) {
  // Copies the float's native byte order. This helper and device_put_f64 both return the position
  // just past the written bytes, so calls can be chained.
  std::memcpy(p, &v, 4);
  return p + 4;
}

uint8_t* device_put_f64(uint8_t* p, double v) {
  std::memcpy(p, &v, 8);
  return p + 8;
}

uint8_t* device_put_text(uint8_t* p, int size, const char* text) {
  // A size of 0 or less writes nothing. Otherwise the field is zero-filled and at most size bytes
  // are copied, so a text that fills the field has no terminator in it, and a null text leaves all
  // zeros.
  if (size <= 0) return p;
  std::memset(p, 0, (size_t)size);
  if (text) {
    std::memcpy(p, text, strnlen(text, (size_t)size));
  }
  return p + size;
}

uint8_t* device_put_path_header(uint8_t* p, const char* path, uint32_t offset, uint32_t length) {
  // Writes a 32-byte path field, cutting longer paths, then offset and length as u32 values. Each
  // call starts where the previous one ended.
  return device_put_u32(device_put_u32(device_put_text(p, 32, path), offset), length);
}

}  // extern "C"
