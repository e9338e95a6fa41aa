// Tables of command calls and the frames they must send, for the families whose functions pack
// their arguments in a way a golden row cannot say (reordered or narrowed values, padded texts,
// two frames, refusals before sending). Each case runs through the recording seam; the byte
// builders make the expected payloads read like the device's layout.
//   const std::vector<support::PackingCase> kCases = {
//     {"m18_query_8012_sends_a1_a3_a2", [] { return m18_query_8012(7, 1, 2, 3, nullptr, 1); }, 0,
//      {{8012, u32s({1, 3, 2})}}}};
//   SONDREX_PACKING_TEST(Families, kCases);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/command_table.h"

namespace support {

using Bytes = std::vector<uint8_t>;

inline Bytes u16s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  return b;
}
inline Bytes u32s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  return b;
}
inline Bytes f32s(std::initializer_list<float> values) {
  Bytes b;
  for (float f : values) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  return b;
}
// The text's bytes padded with zeros to `field` bytes.
inline Bytes text(const std::string& s, size_t field) {
  Bytes b(s.begin(), s.end());
  b.resize(field, 0);
  return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes counting(size_t n, uint8_t from = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(from + i);
  return b;
}

struct PackedFrame {
  int command;
  Bytes payload;
};

struct PackingCase {
  const char* name;
  std::function<int()> call;
  int result;                       // the function's result (the seam accepts everything)
  std::vector<PackedFrame> frames;  // what went out, in order (none: refused before sending)
};

inline void check_packing_case(const PackingCase& c) {
  TransactRecorder recorder;
  EXPECT_EQ(c.call(), c.result);
  ASSERT_EQ(recorder.calls.size(), c.frames.size());
  for (size_t i = 0; i < c.frames.size(); ++i) {
    EXPECT_EQ(recorder.calls[i].command, c.frames[i].command) << "frame " << i;
    EXPECT_EQ(recorder.calls[i].payload, c.frames[i].payload) << "frame " << i;
  }
}

}  // namespace support

#define SONDREX_PACKING_TEST(Suite, cases)                                                       \
  class Suite##Packing : public ::testing::TestWithParam<size_t> {};                             \
  TEST_P(Suite##Packing, SendsExactlyTheseFrames) { support::check_packing_case((cases)[GetParam()]); } \
  INSTANTIATE_TEST_SUITE_P(Suite, Suite##Packing, ::testing::Range<size_t>(0, (cases).size()),   \
                           [](const ::testing::TestParamInfo<size_t>& info) { return (cases)[info.param].name; })
