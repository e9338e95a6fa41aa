// M17 common command set (commands 8001 to 8105), shared by every family that answers 8007.
#include "devlink/families/m17.h"

#include <cstring>

#include "devlink/command.h"
#include "devlink/identify.h"

namespace {

enum M17Row {
  READ_8001, GET_DATE_TIME, SET_DATE_TIME, READ_IDENT, PING, READ_8008, RESTART, READ_8100,
  QUERY_8101, WRITE_8102, WRITE_8103, WRITE_8104, WRITE_8105,
};

// name, command, parameter, request size, reply capacity, time-out ms, flags
constexpr DeviceCommand kRows[] = {
    {"m17_read_8001", 8001, 0, 0, 8, 1000, DEVICE_CMD_CLEAR_REPLY},
    {"m17_get_date_time", 8002, 0, 0, 24, 1000, 0},
    {"m17_set_date_time", 8003, 0, 24, 0, 1000, 0},
    {"m17_read_ident", 8007, 0, 0, 8, 100, 0},
    {"m17_ping", 8007, 0, 0, 0, 100, DEVICE_CMD_NO_WAIT},
    {"m17_read_8008", 8008, 0, 0, 4, 1000, 0},
    {"m17_restart", 8021, 0, 0, 0, 1000, DEVICE_CMD_NO_WAIT},
    {"m17_read_8100", 8100, 0, 0, 4, 180000, 0},
    {"m17_query_8101", 8101, 0, 2, 64, 1000, 0},
    {"m17_write_8102", 8102, 0, 2 + 65532, 0, 10000, DEVICE_CMD_VAR_REQUEST},
    {"m17_write_8103", 8103, 0, 8, 0, 50000, 0},
    {"m17_write_8104", 8104, 0, 8, 0, 1500, 0},
    {"m17_write_8105", 8105, 0, 4, 0, 1000, 0},
};

}  // namespace

extern "C" {

int m17_read_8001(int id, void* buffer, int wait) { return device_cmd_read(id, &kRows[READ_8001], buffer, wait); }
int m17_get_date_time(int id, void* buffer, int wait) { return device_cmd_read(id, &kRows[GET_DATE_TIME], buffer, wait); }
int m17_set_date_time(int id, const void* data, int wait) { return device_cmd_write(id, &kRows[SET_DATE_TIME], data, wait); }
int m17_ping(int id) { return device_cmd_simple(id, &kRows[PING], 0); }
int m17_read_8008(int id, uint32_t* buffer, int wait) { return device_cmd_read(id, &kRows[READ_8008], buffer, wait); }
int m17_restart(int id) { return device_cmd_simple(id, &kRows[RESTART], 0); }
int m17_query_8101(int id, uint16_t index, void* buffer, int wait) { return device_cmd_value(id, &kRows[QUERY_8101], index, buffer, wait); }
int m17_write_8105(int id, uint32_t value, int wait) { return device_cmd_value(id, &kRows[WRITE_8105], value, nullptr, wait); }
int m17_write_8104(int id, const void* data, int wait) { return device_cmd_write(id, &kRows[WRITE_8104], data, wait); }

// The identification text goes into a 9-byte buffer so that it always ends in a zero.
int m17_read_ident(int id, char* buffer, int wait) {
  return device_cmd_read_text(id, &kRows[READ_IDENT], buffer, buffer ? 9 : 0, wait);
}

// Two plain values packed into one request.
int m17_write_8103(int id, uint32_t a, uint32_t b, int wait) {
  uint8_t request[8];
  device_put_u32(device_put_u32(request, a), b);
  return device_cmd_exec(id, &kRows[WRITE_8103], request, 8, nullptr, nullptr, nullptr, nullptr, wait);
}

// Index followed by a block of the caller's length.
int m17_write_8102(int id, uint16_t index, const void* data, int length, int wait) {
  uint8_t head[2];
  device_put_u16(head, index);
  return device_cmd_with_data(id, &kRows[WRITE_8102], head, 2, data, length, nullptr, nullptr, wait);
}

// The reply's parameter field is the value; a reply payload of 1 to 4 bytes overrides it.
int m17_read_8100(int id, uint32_t* buffer, int wait) {
  uint8_t payload[4] = {0, 0, 0, 0};
  int length = 0;
  int parameter = -1;
  const int result = device_cmd_exec(id, &kRows[READ_8100], nullptr, 0, payload, &length,
                                     &parameter, nullptr, wait);
  if (buffer) {
    if (parameter >= 0) *buffer = (uint32_t)parameter;
    if (length > 0) std::memcpy(buffer, payload, (size_t)length);
  }
  return result;
}

int m17_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M17", id, frame, type);
}

}  // extern "C"
