// Device file transfer: the one chunk engine behind every family that keeps its data as files.
#include "devlink/devfile.h"

#include <algorithm>
#include <cstring>

#include "devlink/command.h"
#include "devlink/device.h"

namespace {

enum DevfileRow { CONTROL, OBJECT_CONTROL, CHUNK_READ, CHUNK_WRITE, READ_8405 };

// name, command, parameter, request size, reply capacity, time-out ms, flags. The path-form
// control and the chunks take the caller's time-out and the chunk reads the caller's capacity,
// so those rows are copied and adjusted per call.
constexpr DeviceCommand kRows[] = {
    {"devfile_control", 8402, 0, DEVFILE_CONTROL_SIZE, DEVFILE_ANSWER_SIZE, 0, DEVICE_CMD_WAITS},
    {"devfile_send_control", 8402, 0, DEVOBJ_CONTROL_SIZE, 0, 3000, 0},
    {"devfile_chunk_read", 8404, 0, 8, 0, 1000, 0},
    {"devfile_chunk_write", 8403, 0, 0, 0, 1000, DEVICE_CMD_VAR_REQUEST},
    {"devfile_read_8405", 8405, 0, 0, 8, 1000, 0},
};

constexpr int kInfoTimeoutMs = 250;
constexpr int kSizeTimeoutMs = 5500;
constexpr int kObjectChunkTimeoutMs = 1000;
// A chunk request carries its offset and length before the data; the whole request, and a
// chunk reply, must fit the frame's payload.
constexpr int kChunkHead = 8;
constexpr uint32_t kMaxWriteChunk = DEVICE_FRAME_MAX_PAYLOAD - kChunkHead;
constexpr uint32_t kMaxReadChunk = DEVICE_FRAME_MAX_PAYLOAD;

// What a control step's transaction means for the transfer: 0 go on, the device's status
// byte when it refused, -128 when nothing usable came back.
int control_outcome(int result, int status) {
  if (result != DEVICE_RESULT_DONE && result != DEVICE_RESULT_REFUSED) return DEVFILE_CONTROL_FAILED;
  if (status > 0) return status;
  return result == DEVICE_RESULT_DONE ? 0 : DEVFILE_CONTROL_FAILED;
}

// One path-form control step, waiting for its answer. `answer` is zeroed first; an answer that
// arrived short of its 28 bytes is damaged and gives -1.
int path_control(int id, uint32_t operation, const char* name, uint32_t selector1,
                 uint32_t selector2, int timeout_ms, uint8_t* answer) {
  uint8_t request[DEVFILE_CONTROL_SIZE] = {};
  device_put_u32(request, operation);
  device_put_text(request + 4, DEVFILE_NAME_SIZE, name);
  device_put_u32(request + 28, selector1);
  device_put_u32(request + 32, selector2);
  DeviceCommand row = kRows[CONTROL];
  row.timeout_ms = timeout_ms;
  std::memset(answer, 0, DEVFILE_ANSWER_SIZE);
  int received = 0, status = -1;
  const int result = device_cmd_exec(id, &row, request, DEVFILE_CONTROL_SIZE, answer, &received,
                                     nullptr, &status, 1);
  const int outcome = control_outcome(result, status);
  if (outcome != 0) return outcome;
  return received == DEVFILE_ANSWER_SIZE ? 0 : -1;
}

// Reads `total` bytes into `buffer` in chunks of at most `chunk`. Each chunk must come back
// with a count that is not 0, that the reply's payload really carried and that stays inside
// the buffer: anything else ends the transfer with -1. `moved` receives the bytes read.
int read_chunks(int id, uint8_t* buffer, uint32_t total, uint32_t chunk, int timeout_ms,
                int wait, uint32_t* moved) {
  uint32_t offset = 0;
  *moved = 0;
  if (total > 0 && chunk == 0) return -1;
  while (offset < total) {
    const uint32_t room = total - offset;
    const uint32_t length = std::min(chunk, room);
    uint8_t request[kChunkHead];
    device_put_u32(device_put_u32(request, offset), length);
    DeviceCommand row = kRows[CHUNK_READ];
    row.timeout_ms = timeout_ms;
    row.reply_capacity = (int)room;
    int received = 0, count = 0;
    const int result = device_cmd_exec(id, &row, request, kChunkHead, buffer + offset, &received,
                                       &count, nullptr, wait);
    if (result != DEVICE_RESULT_DONE || count <= 0 || (uint32_t)count > room || count != received)
      return -1;
    offset += (uint32_t)count;
    *moved = offset;
  }
  return 0;
}

// Writes `total` bytes in pieces of at most `chunk`; the device's count of each piece (the
// piece's length when no reply is awaited) must be neither 0 nor more than the piece.
int write_chunks(int id, const uint8_t* data, uint32_t total, uint32_t chunk, int timeout_ms,
                 int wait) {
  if (total > 0 && chunk == 0) return -1;
  chunk = std::min(chunk, kMaxWriteChunk);
  uint32_t offset = 0;
  while (offset < total) {
    const uint32_t length = std::min(chunk, total - offset);
    uint8_t head[kChunkHead];
    device_put_u32(device_put_u32(head, offset), length);
    DeviceCommand row = kRows[CHUNK_WRITE];
    row.timeout_ms = timeout_ms;
    int count = 0;
    const int result = device_cmd_with_data(id, &row, head, kChunkHead, data + offset, (int)length,
                                            nullptr, &count, wait);
    if (!wait) count = (int)length;
    if (result != DEVICE_RESULT_DONE || count <= 0 || (uint32_t)count > length) return -1;
    offset += (uint32_t)count;
  }
  return 0;
}

}  // namespace

extern "C" {

int devfile_read_info(int id, int* capacity, int* second) {
  if (capacity) *capacity = 0;
  if (second) *second = 0;
  uint8_t answer[DEVFILE_ANSWER_SIZE];
  if (path_control(id, DEVFILE_OP_CAPACITIES, nullptr, 0, 0, kInfoTimeoutMs, answer) != 0) return -1;
  if (capacity) *capacity = (int)device_get_u32(answer + 20);
  if (second) *second = (int)device_get_u32(answer + 24);
  return 0;
}

int devfile_read_size(int id, const char* name, int* size, int ignored) {
  (void)ignored;
  if (size) *size = 0;
  uint8_t answer[DEVFILE_ANSWER_SIZE];
  if (path_control(id, DEVFILE_OP_SIZE, name, 0, 0, kSizeTimeoutMs, answer) != 0) return -1;
  if (size) *size = (int)device_get_u32(answer);
  return 0;
}

int devfile_read(int id, const char* name, void* buffer, int capacity, uint32_t selector1,
                 uint32_t selector2, int chunk_limit, int* bytes_read, int timeout_ms,
                 int chunk_wait) {
  if (bytes_read) *bytes_read = 0;
  if (capacity < 0 || (capacity > 0 && !buffer)) return -1;
  uint8_t answer[DEVFILE_ANSWER_SIZE];
  const int opened = path_control(id, DEVFILE_OP_OPEN_READ, name, selector1, selector2, timeout_ms, answer);
  if (opened != 0) return opened;
  const uint32_t size = device_get_u32(answer + 4);
  uint32_t chunk = device_get_u32(answer + 16);
  chunk = std::min({chunk, (uint32_t)std::max(chunk_limit, 0), kMaxReadChunk});
  const uint32_t total = std::min((uint32_t)capacity, size);
  uint32_t moved = 0;
  const int result = read_chunks(id, static_cast<uint8_t*>(buffer), total, chunk, timeout_ms,
                                 chunk_wait, &moved);
  if (bytes_read) *bytes_read = (int)moved;
  return result;
}

int devfile_write(int id, const char* name, const void* data, int length, uint32_t selector1,
                  uint32_t selector2, int chunk_limit, uint32_t* commit, int timeout_ms,
                  int chunk_wait) {
  if (commit) *commit = 0;
  if (length < 0 || (length > 0 && !data)) return -1;
  uint8_t answer[DEVFILE_ANSWER_SIZE];
  const int asked = path_control(id, DEVFILE_OP_CAPACITIES, nullptr, 0, 0, timeout_ms, answer);
  if (asked != 0) return asked;
  // Cutting the data to the free capacity would lose its tail while the commit reports
  // success; a write that does not fit is refused before anything is sent.
  if ((uint32_t)length > device_get_u32(answer + 20)) return -1;
  const uint32_t chunk = std::min(device_get_u32(answer + 12), (uint32_t)std::max(chunk_limit, 0));
  if (write_chunks(id, static_cast<const uint8_t*>(data), (uint32_t)length, chunk, timeout_ms,
                   chunk_wait) != 0)
    return -1;
  const int committed = path_control(id, DEVFILE_OP_COMMIT, name, selector1, selector2, timeout_ms, answer);
  if (committed == 0 && commit) *commit = device_get_u32(answer + 8);
  return committed;
}

int devfile_read_8405(int id, void* buffer, int wait) {
  return device_cmd_read(id, &kRows[READ_8405], buffer, wait);
}

// One kind-form control step; the reply's parameter field (0 when none came) into `parameter`.
int devfile_send_control(int id, uint32_t kind, uint32_t a, uint32_t b, const char* name,
                         int* parameter, int wait) {
  uint8_t request[DEVOBJ_CONTROL_SIZE] = {};
  device_put_text(device_put_u32(device_put_u32(device_put_u32(request, kind), a), b),
                  DEVOBJ_NAME_SIZE - 1, name);
  int reply_parameter = 0, status = -1;
  const int result = device_cmd_exec(id, &kRows[OBJECT_CONTROL], request, DEVOBJ_CONTROL_SIZE,
                                     nullptr, nullptr, &reply_parameter, &status, wait);
  if (parameter) *parameter = reply_parameter;
  if (!wait) return result == DEVICE_RESULT_DONE ? 0 : DEVFILE_CONTROL_FAILED;
  return control_outcome(result, status);
}

int devfile_read_kind(int id, uint32_t kind, uint32_t a, uint32_t b, const char* name,
                      void* buffer, int capacity, int chunk_wait) {
  if (capacity < 0 || (capacity > 0 && !buffer)) return -1;
  int size = 0;
  const int opened = devfile_send_control(id, kind, a, b, name, &size, 1);
  if (opened != 0) return opened;
  if (size > capacity) return -1;
  uint32_t moved = 0;
  return read_chunks(id, static_cast<uint8_t*>(buffer), (uint32_t)size, DEVOBJ_CHUNK,
                     kObjectChunkTimeoutMs, chunk_wait, &moved);
}

int devfile_write_kind(int id, uint32_t kind, uint32_t a, uint32_t b, const char* name,
                       const void* data, int length, int chunk_wait) {
  if (length < 0 || (length > 0 && !data)) return -1;
  int space = 0;
  const int asked = devfile_send_control(id, 0, 0, 0, nullptr, &space, 1);
  if (asked != 0) return asked;
  if (space < length) return -1;
  if (write_chunks(id, static_cast<const uint8_t*>(data), (uint32_t)length, DEVOBJ_CHUNK,
                   kObjectChunkTimeoutMs, chunk_wait) != 0)
    return -1;
  return devfile_send_control(id, kind, a, b, name, nullptr, 1);
}

int m23_ping(int id) { return device_cmd_ping_ident(id, 2); }

}  // extern "C"
