// What a row cannot say: the request bytes of the functions that pack their arguments oddly
// (reordered values, narrowed values, padded texts, two frames, pings sent twice), the limits
// of the variable-length requests, and how the length-prefixed and counted-text replies are
// copied out. Every case runs through the recording seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devlink/families/m15.h"
#include "devlink/families/m16.h"
#include "devlink/families/m18.h"
#include "devlink/families/m20.h"
#include "devlink/families/m21.h"
#include "devlink/families/m22.h"
#include "devlink/families/m24.h"
#include "devlink/families/m26.h"
#include "devlink/devfile.h"
#include "support/command_table.h"
#include "support/packing_cases.h"

namespace {

using support::Bytes;
using support::cat;
using support::counting;
using support::text;
using support::u16s;
using support::u32s;

// counting(n) gives bytes i mod 256 for i from 0 (Query8024 checks first[1483] == uint8_t(1483)).
// 192 bytes is enough for the overlapping frames of m16_write_1021_1022: bytes 0 to 127 go to 1021
// and bytes 64 to 191 go to 1022.
const Bytes kBlock = counting(192);  // caller data of the write cases

// Each case holds a name, a call, the expected result and the expected (command, request bytes)
// frames in order. A result of -1 with no frames means the function refused before any
// transaction. Narrowing keeps the low bits: 0x12345 becomes 0x2345, 0x1FF becomes 0xFF and
// 0x10001 becomes 1. The file-write limit is 4056 data bytes next to a 32-byte path and 8 header
// bytes, 4096 in all; 4057 is refused.
const std::vector<support::PackingCase> kPackingCases = {
    {"m18_query_8012_sends_a1_a3_a2", [] { return m18_query_8012(7, 1, 2, 3, nullptr, 1); }, 0, {{8012, u32s({1, 3, 2})}}},
    {"m18_query_8018_sends_a2_a1_a3", [] { return m18_query_8018(7, 1, 2, 3, nullptr, 1); }, 0, {{8018, u32s({2, 1, 3})}}},
    {"m18_query_8010_sends_a1_a3_a2", [] { return m18_query_8010(7, 1, 2, 3, nullptr, 1); }, 0, {{8010, u32s({1, 3, 2})}}},
    {"m18_query_8024_sends_a1_a3_a2", [] { return m18_query_8024(7, 1, 2, 5, nullptr, nullptr, 1); }, 0, {{8024, u32s({1, 5, 2})}}},
    {"m18_query_8030_sends_two_u16", [] { return m18_query_8030(7, 0x10001, 2, nullptr, 0, 1); }, 0, {{8030, u16s({1, 2})}}},
    {"m18_write_8029_64_bytes", [] { return m18_write_8029(7, 9, 64, kBlock.data(), 1); }, 0,
     {{8029, cat({u16s({9, 64}), counting(64)})}}},
    {"m18_write_8029_65_bytes_refused", [] { return m18_write_8029(7, 9, 65, kBlock.data(), 1); }, -1, {}},
    {"m18_read_8022_long_2045_refused", [] { char b[2100]; int n; return m18_read_8022_long(7, &n, b, 2045, 1); }, -1, {}},
    {"m15_write_1019_two_u16", [] { return m15_write_1019(7, 0x12345, 0x6789A, 1); }, 0, {{1019, u16s({0x2345, 0x789A})}}},
    {"m15_write_1110_low_byte", [] { return m15_write_1110(7, 0x1FF, 1); }, 0, {{1110, {0xFF}}}},
    {"m16_write_1006_u16", [] { return m16_write_1006(7, 0x12345, 1); }, 0, {{1006, u16s({0x2345})}}},
    {"m16_query_1027_without_record_sends_zeros", [] { return m16_query_1027(7, 0x0102, nullptr, nullptr, 1); }, 0,
     {{1027, cat({u16s({0x0102}), Bytes(512, 0)})}}},
    {"m16_write_1021_1022_overlapping_frames", [] { return m16_write_1021_1022(7, kBlock.data(), 1); }, 0,
     {{1021, counting(128)}, {1022, counting(128, 64)}}},
    {"m22_write_8312_cuts_to_seven", [] { return m22_write_8312(7, "ABCDEFGHIJ", 1); }, 0, {{8312, text("ABCDEFG", 8)}}},
    {"m22_write_8306_low_byte", [] { return m22_write_8306(7, 0x1234, 1); }, 0, {{8306, {0x34}}}},
    {"m24_write_8401_gap_after_a1", [] { return m24_write_8401(7, 1, 2, 3, 4, 5, 1); }, 0, {{8401, u32s({1, 0, 2, 3, 4, 5})}}},
    {"m20_write_file_31_char_path_terminated", [] { return m20_write_file(7, std::string(31, 'p').c_str(), 5, nullptr, 0, 1); }, 0,
     {{8210, cat({text(std::string(31, 'p'), 32), u32s({5, 0})})}}},
    {"m20_write_file_40_char_path_cut", [] { return m20_write_file(7, std::string(40, 'p').c_str(), 0, kBlock.data(), 3, 1); }, 0,
     {{8210, cat({text(std::string(32, 'p'), 32), u32s({0, 3}), counting(3)})}}},
    {"m20_write_file_4056_bytes", [] { Bytes d(4056, 1); return m20_write_file(7, "a", 0, d.data(), 4056, 1); }, 0,
     {{8210, cat({text("a", 32), u32s({0, 4056}), Bytes(4056, 1)})}}},
    {"m20_write_file_4057_bytes_refused", [] { Bytes d(4057, 1); return m20_write_file(7, "a", 0, d.data(), 4057, 1); }, -1, {}},
    {"m20_write_file_missing_data_refused", [] { return m20_write_file(7, "a", 0, nullptr, 4, 1); }, -1, {}},
    {"m21_write_file_path_from_unterminated_record", [] { return m21_write_file(7, std::string(40, 'r').c_str(), 1, nullptr, 0, 1); }, 0,
     {{8210, cat({text(std::string(32, 'r'), 32), u32s({1, 0})})}}},
    {"m21_read_file_size_path_and_zeros", [] { return m21_read_file_size(7, "meas/x", nullptr, 1); }, 0,
     {{8209, cat({text("meas/x", 32), Bytes(8, 0)})}}},
    {"m20_read_file_request", [] { char b[16]; return m20_read_file(7, "meas/meas3.dat", b, 100, 16, nullptr, 1); }, 0,
     {{8211, cat({text("meas/meas3.dat", 32), u32s({100, 16})})}}},
    {"m20_query_8208_request", [] { return m20_query_8208(7, 1, nullptr, 2, 3, nullptr, 1); }, 0, {{8208, u32s({1, 2, 3})}}},
    {"m15_query_1104_beyond_the_frame_refused", [] { Bytes d(65535, 1); return m15_query_1104(7, d.data(), 65535, nullptr, nullptr, 1); }, -1, {}},
    {"m15_query_1104_largest_frame", [] { Bytes d(65534, 1); return m15_query_1104(7, d.data(), 65534, nullptr, nullptr, 1); }, 0,
     {{1104, Bytes(65534, 1)}}},
    {"m16_query_1002_negative_length_refused", [] { return m16_query_1002(7, kBlock.data(), -1, nullptr, nullptr, 1); }, -1, {}},
    {"m22_ping_sends_twice", [] { return m22_ping(7); }, 0, {{8007, {}}, {8007, {}}}},
    {"m26_ping_sends_twice", [] { return m26_ping(7); }, 0, {{8007, {}}, {8007, {}}}},
    {"m23_ping_sends_twice", [] { return m23_ping(7); }, 0, {{8007, {}}, {8007, {}}}},
    {"m26_spectrum_size_overflow_refused", [] { char b[4]; return m26_read_spectrum_file(7, "s", b, 0x40000000, 4, 1); }, -1, {}},
};

// This registers one test per table entry under the suite name Families.
SONDREX_PACKING_TEST(Families, kPackingCases);

// With every transaction reporting 1, the first frame (1021) fails. The function returns that
// result and never sends 1022.
TEST(PackingTwoFrames, RefusedFirstFrameSendsNoSecond) {
  support::TransactRecorder recorder;
  // Any result other than the default makes the recorded transaction report failure. Only values
  // 1, 255 and -5 are used here.
  recorder.result = 1;
  EXPECT_EQ(m16_write_1021_1022(7, kBlock.data(), 1), 1);
  // Exactly one recorded call proves the second frame was skipped.
  EXPECT_EQ(recorder.calls.size(), 1u);
}

// Each of the two 8007 sends reports -5, and m22_ping returns their sum, -10, rather than the
// first or last result.
TEST(PackingTwoFrames, PingsAddBothSendResults) {
  support::TransactRecorder recorder;
  recorder.result = -5;
  EXPECT_EQ(m22_ping(7), -10);
}

// --- Length-prefixed replies ------------------------------------------------------------

struct PrefixedCase {
  const char* name;
  Bytes reply;      // what the device's reply carried (empty: no payload)
  int result;       // what the transaction reports
  int asked;        // the length the caller asks for (its buffer's size)
  int expect_length;      // the length output (sentinel 12345: untouched)
  Bytes expect_data;      // the caller's buffer afterwards (its first `asked` bytes)
};

// A byte still equal to kFill after a call was not written by it.
constexpr uint8_t kFill = 0xEE;  // the caller's buffer before the call
Bytes filled(size_t n) { return Bytes(n, kFill); }
// This pads head with kFill up to n bytes: with_tail(counting(5), 8) is 0 to 4 followed by three
// 0xEE bytes.
Bytes with_tail(Bytes head, size_t n) {
  head.resize(n, kFill);
  return head;
}

// The prefix is read as signed: 0xFFFFFFFB is reported as -5 and nothing is copied. A prefix of 8
// with only 5 bytes present reports 5 and copies 5. A prefix of 12 is cut to the asked 8. A prefix
// of 3997 exceeds the largest accepted length, 3996, so it reports 0 and copies nothing. A refused
// call leaves the 12345 sentinel in place.
const std::vector<PrefixedCase> kPrefixedCases = {
    {"exact", cat({u32s({8}), counting(8)}), 0, 8, 8, counting(8)},
    {"zero_length", u32s({0}), 0, 8, 0, filled(8)},
    {"negative_length_copies_nothing", cat({u32s({0xFFFFFFFB}), counting(8)}), 0, 8, -5, filled(8)},
    {"short_arrival_copies_what_came", cat({u32s({8}), counting(5)}), 0, 8, 5, with_tail(counting(5), 8)},
    {"more_than_asked_is_cut", cat({u32s({12}), counting(12)}), 0, 8, 8, counting(8)},
    {"oversize_length_copies_nothing", cat({u32s({3997}), counting(20)}), 0, 8, 0, filled(8)},
    {"no_length_field", {}, 0, 8, 0, filled(8)},
    {"refused_touches_nothing", cat({u32s({8}), counting(8)}), 1, 8, 12345, filled(8)},
};

class LengthPrefixed : public ::testing::TestWithParam<size_t> {};

TEST_P(LengthPrefixed, FileReadCopiesOnlyWhatArrivedAndWasAsked) {
  const PrefixedCase& c = kPrefixedCases[GetParam()];
  // m20_read_file and m21_read_file must behave the same for every case, so both run under one set
  // of expectations.
  for (int family : {20, 21}) {
    SCOPED_TRACE(family);
    support::TransactRecorder recorder;
    recorder.result = c.result;
    // An empty reply leaves reply_payload unset, so the no_length_field case has no payload at all
    // rather than an empty one.
    if (!c.reply.empty()) recorder.reply_payload = c.reply;
    // The 16 bytes past the asked length must stay kFill; the last expectation reports any overrun
    // there.
    Bytes data = filled(c.asked + 16);  // room past `asked` shows any overrun
    int length = 12345;
    const int result = family == 20 ? m20_read_file(7, "f", data.data(), 0, c.asked, &length, 1)
                                    : m21_read_file(7, "f", data.data(), 0, c.asked, &length, 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(length, c.expect_length);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + c.asked), c.expect_data);
    EXPECT_EQ(Bytes(data.begin() + c.asked, data.end()), filled(16)) << "written past the asked length";
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, LengthPrefixed, ::testing::Range<size_t>(0, kPrefixedCases.size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kPrefixedCases[info.param].name; });

// A prefix of 3996 is the largest accepted length. All 3996 bytes are copied, and the byte after
// them stays kFill even though the caller's buffer holds 4000.
TEST(LengthPrefixed, Query8208TakesUpToTheWholeReplyArea) {
  support::TransactRecorder recorder;
  recorder.reply_payload = cat({u32s({3996}), counting(3996)});
  Bytes data(4000, kFill);
  int length = 0;
  EXPECT_EQ(m20_query_8208(7, 1, data.data(), 2, 3, &length, 1), 0);
  EXPECT_EQ(length, 3996);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 3996), counting(3996));
  EXPECT_EQ(data[3996], kFill);
}

// A count of -1 from the bytes FF 00 00 00 fits only a signed 8-bit read of 0xFF. Despite the
// negative count, the 6 bytes that arrived are copied and the other 4 stay kFill.
TEST(LengthPrefixed, M18LongReadSignExtendsTheCountAndCopiesWhatArrived) {
  support::TransactRecorder recorder;
  recorder.reply_payload = cat({{0xFF, 0, 0, 0}, counting(6)});
  Bytes data(10, kFill);
  int count = 0;
  EXPECT_EQ(m18_read_8022_long(7, &count, data.data(), 10, 1), 0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(data, with_tail(counting(6), 10));
}

// --- Counted text (8016) ----------------------------------------------------------------

TEST(CountedText, BoundedCopyPadsTheMaximum) {
  // The count (3) does not limit the text. "hello" is copied, and the rest of the 10-byte maximum
  // is padded with zeros.
  support::TransactRecorder recorder;
  recorder.reply_payload = cat({u32s({3}), text("hello", 6)});
  char out[10];
  std::memset(out, 'x', sizeof out);
  int count = 0;
  EXPECT_EQ(m20_read_8016(7, &count, out, 10, 1), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Bytes(out, out + 10), text("hello", 10));
  // A maximum shorter than the text cuts it without terminator, as a bounded copy does.
  EXPECT_EQ(m21_read_8016(7, &count, out, 3, 1), 0);
  EXPECT_EQ(Bytes(out, out + 3), Bytes({'h', 'e', 'l'}));
}

// The reply holds 2044 text bytes after the count and no terminator. Only those are copied, and
// the remaining 2956 of the 5000-byte maximum are filled with zeros.
TEST(CountedText, MaximumBeyondTheReplyAreaNeverReadsPastIt) {
  support::TransactRecorder recorder;
  recorder.reply_payload = cat({u32s({1}), Bytes(2044, 'a')});  // no terminator in the area
  std::vector<char> out(5000, 'x');
  int count = 0;
  EXPECT_EQ(m20_read_8016(7, &count, out.data(), 5000, 1), 0);
  EXPECT_EQ(std::string(out.data(), 2044), std::string(2044, 'a'));
  EXPECT_EQ(std::string(out.data() + 2044, 5000 - 2044), std::string(5000 - 2044, '\0'));
}

// On refusal both the count (77) and the text output keep their previous contents.
TEST(CountedText, RefusedLeavesTheOutputs) {
  support::TransactRecorder recorder;
  recorder.result = 1;
  recorder.reply_payload = cat({u32s({3}), text("hi", 3)});
  char out[4] = {'x', 'x', 'x', 'x'};
  int count = 77;
  EXPECT_EQ(m20_read_8016(7, &count, out, 4, 1), 1);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(out[0], 'x');
}

// --- Conversions of read codes ----------------------------------------------------------

TEST(CodeReads, VoltagesFromThreeCodes) {
  // Three codes of 1024 give about 2008.26 for the first output and 4.86 for the other two.
  support::TransactRecorder recorder;
  recorder.reply_payload = u16s({1024, 1024, 1024});
  float v[3] = {};
  EXPECT_EQ(m16_read_voltages(7, &v[0], &v[1], &v[2], 1), 0);
  EXPECT_NEAR(v[0], 2008.26, 0.01);
  EXPECT_NEAR(v[1], 4.86, 0.001);
  EXPECT_NEAR(v[2], 4.86, 0.001);
  // A failing read sets all three outputs to 0. The single-value conversions below leave their
  // output untouched instead.
  recorder.result = 255;
  EXPECT_EQ(m16_read_voltages(7, &v[0], &v[1], &v[2], 1), 255);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
}

// The call receives the caller's buffer and the float output. The tenths rows ignore the buffer
// because their functions take none.
struct ConversionCase {
  const char* name;
  Bytes reply;
  std::function<int(void* buffer, float* value)> call;
  float expect;
};

const std::vector<ConversionCase> kConversions = {
    {"fine_gain", u32s({4096 + 100}), [](void* b, float* v) { return m16_read_fine_gain(7, 100, b, v, 1); }, 1.03125f},
    {"fine_gain_negative_code", u32s({0xFFFFFFFF}), [](void* b, float* v) { return m16_read_fine_gain(7, 4095, b, v, 1); }, 0.96875f},
    {"high_voltage", u16s({100}), [](void* b, float* v) { return m16_read_high_voltage(7, b, v, 1); }, 108.75f},
    {"offset", u16s({8192}), [](void* b, float* v) { return m16_read_offset(7, 16384, b, v, 1); }, 75.9375f},
    {"scaled_1013", u16s({32768}), [](void* b, float* v) { return m16_read_1013_scaled(7, b, v, 1); }, 1215.0f},
    {"scaled_1008", u16s({2048}), [](void* b, float* v) { return m16_read_1008_scaled(7, b, v, 1); }, 1215.0f},
    {"tenths_1017", u16s({123}), [](void*, float* v) { return m16_read_1017(7, v, 1); }, 12.3f},
    {"tenths_1115", cat({u16s({456}), Bytes(8, 0)}), [](void*, float* v) { return m15_read_1115(7, v, 1); }, 45.6f},
};

class Conversion : public ::testing::TestWithParam<size_t> {};

// The first call must succeed and set the value. The second call reports 1 and must leave both the
// value (-1) and the buffer's first byte untouched.
TEST_P(Conversion, ValueOnSuccessBufferUntouchedOtherwise) {
  const ConversionCase& c = kConversions[GetParam()];
  support::TransactRecorder recorder;
  recorder.reply_payload = c.reply;
  uint8_t buffer[4] = {kFill, kFill, kFill, kFill};
  float value = -1;
  EXPECT_EQ(c.call(buffer, &value), 0);
  EXPECT_NEAR(value, c.expect, 1e-4);
  recorder.result = 1;
  std::memset(buffer, kFill, sizeof buffer);
  value = -1;
  EXPECT_EQ(c.call(buffer, &value), 1);
  EXPECT_EQ(value, -1.0f);
  EXPECT_EQ(buffer[0], kFill);
}

INSTANTIATE_TEST_SUITE_P(M15M16, Conversion, ::testing::Range<size_t>(0, kConversions.size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kConversions[info.param].name; });

// Codes are read as signed 16-bit values: 0xFFFF gives -1 and 0x8000 gives -32768. A null third
// output is accepted and the call still returns 0.
TEST(CodeReads, FourSignedValues) {
  support::TransactRecorder recorder;
  recorder.reply_payload = u16s({1, 0xFFFF, 3, 0x8000});
  int16_t a = 0, b = 0, d = 0;
  EXPECT_EQ(m15_read_1113(7, &a, &b, nullptr, &d, 1), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(d, -32768);
}

// A refused read sets the caller's whole buffer to zero. The four sizes (4488, 1088, 44 and 128
// bytes) are the lengths each function clears.
TEST(CodeReads, ClearedReadsLeaveZerosWhenRefused) {
  support::TransactRecorder recorder;
  recorder.result = 1;
  Bytes m18(4488, kFill), m22(1088, kFill), m15(44, kFill), m16(128, kFill);
  EXPECT_EQ(m18_read_8004(7, m18.data(), 1), 1);
  EXPECT_EQ(m22_read_8301(7, m22.data(), 1), 1);
  EXPECT_EQ(m15_read_1013(7, m15.data(), 1), 1);
  EXPECT_EQ(m16_read_1012(7, m16.data(), 1), 1);
  EXPECT_EQ(m18, Bytes(4488, 0));
  EXPECT_EQ(m22, Bytes(1088, 0));
  EXPECT_EQ(m15, Bytes(44, 0));
  EXPECT_EQ(m16, Bytes(128, 0));
}

// 0xFFFFFFFE is stored as -2. After a failure with no payload, m22_read_8309 still writes both
// outputs, as zeros.
TEST(CodeReads, PairsAreAlwaysStored) {
  support::TransactRecorder recorder;
  recorder.reply_payload = u32s({5, 0xFFFFFFFE});
  int32_t a = 0, b = 0;
  EXPECT_EQ(m18_query_8017(7, 1, &a, &b, 1), 0);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, -2);
  recorder.result = 255;
  recorder.reply_payload.reset();
  EXPECT_EQ(m22_read_8309(7, &a, &b, 1), 255);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

// With a3 = 0 the reply goes to the first buffer with a capacity of 1484, so first[1484] keeps
// kFill and the second buffer is untouched. With a3 = 5 it goes to the second buffer with a
// capacity of 2100.
TEST(Query8024, ChoosesTheBufferByA3) {
  support::TransactRecorder recorder;
  recorder.reply_payload = counting(2200);
  Bytes first(2200, kFill), second(2200, kFill);
  EXPECT_EQ(m18_query_8024(7, 1, 2, 0, first.data(), second.data(), 1), 0);
  EXPECT_EQ(recorder.calls.back().reply_capacity, 1484);
  EXPECT_EQ(first[1483], uint8_t(1483));
  EXPECT_EQ(first[1484], kFill);
  EXPECT_EQ(second, Bytes(2200, kFill));
  EXPECT_EQ(m18_query_8024(7, 1, 2, 5, first.data(), second.data(), 1), 0);
  EXPECT_EQ(recorder.calls.back().reply_capacity, 2100);
  EXPECT_EQ(second[2099], uint8_t(2099));
  EXPECT_EQ(second[2100], kFill);
}

}  // namespace
