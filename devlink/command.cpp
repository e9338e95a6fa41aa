// Shared core of the device families' command functions: one row per command, a few helpers.
#include "devlink/command.h"

#include <cstring>

extern "C" {

int device_cmd_wait(const DeviceCommand* cmd, int wait) {
  if (cmd->flags & DEVICE_CMD_WAITS) return 1;
  if (cmd->flags & DEVICE_CMD_NO_WAIT) return 0;
  return wait ? 1 : 0;
}

int device_cmd_exec(int id, const DeviceCommand* cmd, const void* request, int request_length,
                    void* reply, int* reply_length, int* reply_parameter, int* reply_status,
                    int wait) {
  if (!cmd) return -1;
  if (cmd->flags & DEVICE_CMD_VAR_REQUEST) {
    const int limit = cmd->request_size > 0 ? cmd->request_size : DEVICE_FRAME_MAX_PAYLOAD;
    if (request_length < 0 || request_length > limit) return -1;
  } else if (request_length != cmd->request_size) {
    return -1;
  }
  if (request_length > 0 && !request) return -1;
  const int capacity = reply ? cmd->reply_capacity : 0;
  if ((cmd->flags & DEVICE_CMD_CLEAR_REPLY) && capacity > 0) std::memset(reply, 0, (size_t)capacity);
  return device_transact(id, cmd->command, cmd->parameter, request, request_length,
                         capacity > 0 ? reply : nullptr, capacity, reply_length, reply_parameter,
                         reply_status, cmd->timeout_ms, device_cmd_wait(cmd, wait));
}

int device_cmd_status(int id, const DeviceCommand* cmd, const void* request, void* reply,
                      uint32_t* status, int* reply_length, int wait) {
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
  if (!cmd || cmd->request_size < 1 || cmd->request_size > 4) return -1;
  uint8_t request[4];
  device_put_u32(request, value);  // little-endian: the first request_size bytes are the value
  return device_cmd_exec(id, cmd, request, cmd->request_size, reply, nullptr, nullptr, nullptr, wait);
}

uint8_t* device_put_f32(uint8_t* p, float v) {
  std::memcpy(p, &v, 4);
  return p + 4;
}

uint8_t* device_put_f64(uint8_t* p, double v) {
  std::memcpy(p, &v, 8);
  return p + 8;
}

uint8_t* device_put_text(uint8_t* p, int size, const char* text) {
  if (size <= 0) return p;
  std::memset(p, 0, (size_t)size);
  if (text) {
    size_t n = std::strlen(text);
    if (n > (size_t)size) n = (size_t)size;
    std::memcpy(p, text, n);
  }
  return p + size;
}

}  // extern "C"
