// A scripted transaction seam: while a ScriptedTransact lives, every device_transact call is
// recorded (command, request bytes, reply capacity, time-out) and answered with the next
// scripted Answer (result 0 and no reply once the script is used up). Replies are copied like
// the library does: cut to the caller's capacity, the copied length reported.
//
//   ScriptedTransact seam;
//   seam.answers = {storedOpened(7), storedSelected(1, 2, 3), storedChunk(data, 100),
//                   storedChunk({}, 0)};
//   ... call the code under test ...
//   EXPECT_EQ(seam.sent[2].command, 8412);
//
// Header-only and free of Qt and GoogleTest, so link-library and protocol tests share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "devlink/device.h"

namespace support {

struct ScriptedAnswer {
  int result = 0;                 // what device_transact returns
  int status = 0;                 // the reply's status byte (a nonzero one with result 0 gives 1)
  std::vector<uint8_t> reply;     // the reply payload (none when empty)
  int parameter = -1;             // the reply's parameter field; -1: not reported
  bool status_reported = true;
  bool refused_on_status = true;  // false: result 0 whatever the status (a peer's odd reply)
};

struct ScriptedSend {
  int id = 0;
  int command = 0;
  int parameter = 0;              // the frame's parameter field (the unit of addressed families)
  std::vector<uint8_t> payload;
  int reply_capacity = 0;
  int timeout_ms = 0;
  int wait = 0;
};

class ScriptedTransact {
 public:
  ScriptedTransact() { device_set_transact_hook(&ScriptedTransact::hook, this); }
  ~ScriptedTransact() { device_set_transact_hook(nullptr, nullptr); }
  ScriptedTransact(const ScriptedTransact&) = delete;
  ScriptedTransact& operator=(const ScriptedTransact&) = delete;

  std::deque<ScriptedAnswer> answers;
  std::vector<ScriptedSend> sent;

 private:
  static int hook(void* user, int id, int command, int parameter, const void* payload, int payload_length,
                  void* reply, int reply_capacity, int* reply_length, int* reply_parameter,
                  int* reply_status, int timeout_ms, int wait) {
    auto& self = *static_cast<ScriptedTransact*>(user);
    ScriptedSend rec;
    rec.id = id;
    rec.command = command;
    rec.parameter = parameter;
    if (payload && payload_length > 0)
      rec.payload.assign(static_cast<const uint8_t*>(payload),
                         static_cast<const uint8_t*>(payload) + payload_length);
    rec.reply_capacity = reply_capacity;
    rec.timeout_ms = timeout_ms;
    rec.wait = wait;
    self.sent.push_back(rec);
    ScriptedAnswer a;
    if (!self.answers.empty()) {
      a = self.answers.front();
      self.answers.pop_front();
    }
    if (a.result == 0 || a.result == 1) {  // a reply arrived
      if (reply_status && a.status_reported) *reply_status = a.status;
      if (reply_parameter && a.parameter >= 0) *reply_parameter = a.parameter;
      if (reply && reply_capacity > 0 && !a.reply.empty()) {
        const size_t n = std::min(a.reply.size(), size_t(reply_capacity));
        std::memcpy(reply, a.reply.data(), n);
        if (reply_length) *reply_length = int(n);
      }
    }
    if (a.result != 0) return a.result;
    return a.status != 0 && a.refused_on_status ? 1 : 0;
  }
};

// --- Answers of the spectrometers' stored-data read (8410, 8411, 8412) ---

inline void scripted_put_u32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + size_t(i)] = uint8_t(v >> (8 * i));
}

// 8410: the transfer id at byte 4.
inline ScriptedAnswer storedOpened(uint32_t transfer_id) {
  ScriptedAnswer a;
  a.reply.assign(8, 0);
  scripted_put_u32(a.reply, 4, transfer_id);
  return a;
}

// 8411: the three values at bytes 4, 8 and 12, and the reply's parameter field.
inline ScriptedAnswer storedSelected(uint32_t v1, uint32_t v2, uint32_t v3, int parameter = 0) {
  ScriptedAnswer a;
  a.reply.assign(68, 0);
  scripted_put_u32(a.reply, 4, v1);
  scripted_put_u32(a.reply, 8, v2);
  scripted_put_u32(a.reply, 12, v3);
  a.parameter = parameter;
  return a;
}

// A chunk reply: the length field, the rest of a header of `header` bytes, then the data
// (which may differ from the length field).
inline ScriptedAnswer storedChunkAfter(size_t header, const std::vector<uint8_t>& data,
                                       uint32_t length_field, int status = 0) {
  ScriptedAnswer a;
  a.status = status;
  a.reply.assign(header + data.size(), 0);
  scripted_put_u32(a.reply, 0, length_field);
  std::copy(data.begin(), data.end(), a.reply.begin() + std::ptrdiff_t(header));
  return a;
}

// 8412: the length field, four bytes, then the data.
inline ScriptedAnswer storedChunk(const std::vector<uint8_t>& data, uint32_t length_field,
                                  int status = 0) {
  return storedChunkAfter(8, data, length_field, status);
}

// M58's 8212: the data right after the length field.
inline ScriptedAnswer m58StoredChunk(const std::vector<uint8_t>& data, uint32_t length_field,
                                     int status = 0) {
  return storedChunkAfter(4, data, length_field, status);
}

inline ScriptedAnswer scriptedRefused() {
  ScriptedAnswer a;
  a.result = 1;
  return a;
}

inline ScriptedAnswer scriptedTimeout() {
  ScriptedAnswer a;
  a.result = 255;
  return a;
}

}  // namespace support
