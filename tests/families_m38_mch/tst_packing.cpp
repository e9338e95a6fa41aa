// What a row cannot say about M38 to M72 and MCH: the request bytes of the functions that pack
// their arguments oddly (M70 8015 and 8011, the M72 8-into-7 packing, M40 8023, the M60 float
// query and texts, the MCH length), the limits of the requests that carry data, how the
// length-prefixed and packed replies are copied back, and how units reach the parameter field.
// Every case runs through the recording seam.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devlink/command.h"
#include "devlink/families/m38.h"
#include "devlink/families/m40.h"
#include "devlink/families/m41.h"
#include "devlink/families/m48.h"
#include "devlink/families/m50.h"
#include "devlink/families/m51.h"
#include "devlink/families/m55.h"
#include "devlink/families/m60.h"
#include "devlink/families/m70.h"
#include "devlink/families/m71.h"
#include "devlink/families/m72.h"
#include "devlink/families/mch.h"
#include "support/command_table.h"
#include "support/packing_cases.h"

namespace {

using support::Bytes;
using support::cat;
using support::counting;
using support::f32s;
using support::u16s;
using support::u32s;

// 70000 counting bytes cover the largest data any case sends, the 65534 bytes of the M41 frame, so
// every write reads within this buffer.
const Bytes kData = counting(70000);  // caller data of the write cases

// Copies the characters without a terminating NUL; where a call should send a NUL, the expected
// payload appends {0} itself.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A message record: the length field, then the text bytes (the record may hold fewer).
Bytes mch_record(uint32_t length, size_t text_bytes) { return cat({u32s({length}), counting(text_bytes, 1)}); }

// The 42 frames of the M38 bulk write of `area`.
std::vector<support::PackedFrame> bulk_frames(const Bytes& area) {
  // One frame per 256-byte piece of the area, each with command 8110 and carrying the piece number
  // and byte count as 16-bit fields before the data.
  std::vector<support::PackedFrame> frames;
  for (uint32_t piece = 0, at = 0; at < area.size(); ++piece, at += 256) {
    // The last piece takes whatever is left. For the 10736-byte area, 41 full pieces make 10496
    // bytes, which leaves 240 bytes for piece 41, the 42nd frame.
    const uint32_t n = std::min<uint32_t>(256, static_cast<uint32_t>(area.size()) - at);
    frames.push_back({8110, cat({u16s({piece, n}), Bytes(area.begin() + at, area.begin() + at + n)})});
  }
  return frames;
}

// 62 characters plus the NUL make 63 bytes, the most any text request in these cases carries.
const std::string k62(62, 'a');
const std::string kE = "\xC3\xA9";  // a two-byte character
// Texts that are not UTF-8: 8-bit bytes that look like continuation bytes, and Latin-1 letters
// whose 64th byte looks like one.
const std::string kA0(70, '\xA0');
// The expected request keeps the first 63 bytes, all of them 0xE9, so the cut does not back off
// over what would be a split character if the text were UTF-8.
const std::string kLatin1 = std::string(63, '\xE9') + std::string(7, '\xA0');

// Each case gives the call, its expected return and the frames the recording seam must see as
// command and payload; refused cases expect no frame. The data limits add up as follows. The 8012
// head is three words, so 12 + 39988 = 40000 bytes is accepted and one byte more is refused. A
// service block write's 2-byte index plus 65532 bytes makes 65534, the largest M41 frame. 0x12345
// goes out as its low 16 bits, and 0x1FF as its low byte.
const std::vector<support::PackingCase> kCases = {
    // M70 and M72
    {"m70_write_8015_repeats_a1", [] { return m70_write_8015(7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1); }, 0,
     {{8015, u32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1})}}},
    {"m70_query_8011_fourth_word_0", [] { return m70_query_8011(7, 1, 2, 100, nullptr, 1); }, 0, {{8011, u32s({1, 2, 100, 0})}}},
    {"m70_write_8011_fourth_word_1", [] { return m70_write_8011(7, 1, 2, 3, 4, 1); }, 0, {{8011, u32s({1, 2, 3, 1, 4})}}},
    {"m72_query_8011_fourth_word_0", [] { return m72_query_8011(7, 1, 2, 100, nullptr, 1); }, 0, {{8011, u32s({1, 2, 100, 0})}}},
    {"m72_write_8011_fourth_word_1", [] { return m72_write_8011(7, 1, 2, 3, 4, 1); }, 0, {{8011, u32s({1, 2, 3, 1, 4})}}},
    {"m70_query_8011_negative_length_refused", [] { return m70_query_8011(7, 1, 2, -1, nullptr, 1); }, -1, {}},
    {"m70_write_8012_head_and_data", [] { return m70_write_8012(7, 1, 2, 3, kData.data(), 1); }, 0,
     {{8012, cat({u32s({1, 2, 3}), counting(3)})}}},
    {"m70_write_8012_39988_bytes", [] { return m70_write_8012(7, 1, 2, 39988, kData.data(), 1); }, 0,
     {{8012, cat({u32s({1, 2, 39988}), counting(39988)})}}},
    {"m70_write_8012_39989_bytes_refused", [] { return m70_write_8012(7, 1, 2, 39989, kData.data(), 1); }, -1, {}},
    {"m72_write_8012_39989_bytes_refused", [] { return m72_write_8012(7, 1, 2, 39989, kData.data(), 1); }, -1, {}},
    {"m70_write_8012_negative_length_refused", [] { return m70_write_8012(7, 1, 2, -1, kData.data(), 1); }, -1, {}},
    {"m72_write_8061_packs_8_into_7", [] {
       // Byte 1 (0xFF) is the one the packing drops: the request is byte 0 followed by bytes 2 to
       // 7.
       const uint8_t record[8] = {0xAA, 0xFF, 1, 2, 3, 4, 5, 6};
       return m72_write_8061(7, record, 1);
     }, 0, {{8061, {0xAA, 1, 2, 3, 4, 5, 6}}}},
    {"m72_write_8060_low_byte", [] { return m72_write_8060(7, 0x1FF, 1); }, 0, {{8060, {0xFF}}}},
    {"m72_write_8067_low_byte_then_record", [] { return m72_write_8067(7, 0x1AB, kData.data(), 1); }, 0,
     {{8067, cat({{0xAB}, counting(48)})}}},
    {"m72_write_8504_eight_values", [] { return m72_write_8504(7, 1, 2, 3, 4, 5, 6, 7, 8, 1); }, 0,
     {{8504, u32s({1, 2, 3, 4, 5, 6, 7, 8})}}},
    {"m70_write_pa_8306_float", [] { return m70_write_pa_8306(7, 1.5f, 1); }, 0, {{8306, f32s({1.5f})}}},
    // M40 and M38
    {"m40_query_8023_zero_word_first", [] { return m40_query_8023(7, 5, nullptr, nullptr, 1); }, 0, {{8023, u32s({0, 5})}}},
    {"m40_write_8016_index_then_float", [] { return m40_write_8016(7, 3, 1.5f, 1); }, 0, {{8016, cat({u32s({3}), f32s({1.5f})})}}},
    {"m40_query_8026_asks_n", [] { return m40_query_8026(7, 100, nullptr, 1); }, 0, {{8026, u32s({100})}}},
    {"m38_write_8107_u16_and_zeros", [] { return m38_write_8107(7, 0x12345, 1); }, 0, {{8107, {0x45, 0x23, 0, 0}}}},
    {"m38_read_chunk_256_sent", [] { return m38_read_chunk(7, nullptr, 0x1234, 256, 1); }, 0, {{8108, u16s({0x1234, 256})}}},
    {"m38_read_chunk_257_refused", [] { return m38_read_chunk(7, nullptr, 0, 257, 1); }, -2, {}},
    {"m38_read_chunk_negative_is_65535_refused", [] { return m38_read_chunk(7, nullptr, 0, -1, 1); }, -2, {}},
    {"m38_write_chunk_256_bytes", [] { return m38_write_chunk(7, kData.data(), 0x10, 256, 1); }, 0,
     {{8109, cat({u16s({0x10, 256}), counting(256)})}}},
    {"m38_write_chunk_257_refused", [] { return m38_write_chunk(7, kData.data(), 0x10, 257, 1); }, -2, {}},
    {"m38_write_bulk_42_pieces_last_240", [] { return m38_write_bulk(7, kData.data(), 1); }, 0,
     bulk_frames(counting(10736))},
    {"m41_write_8018_largest_frame", [] { return m41_write_8018(7, kData.data(), 65534, 1); }, 0, {{8018, counting(65534)}}},
    {"m41_write_8018_beyond_the_frame_refused", [] { return m41_write_8018(7, kData.data(), 65535, 1); }, -1, {}},
    {"m48_ping_sends_twice", [] { return m48_ping(7); }, 0, {{8007, {}}, {8007, {}}}},
    // The service block writes: at most 65532 data bytes after the index.
    {"m50_write_8102_65532_bytes", [] { return m50_write_8102(7, 1, 0x0102, kData.data(), 65532, 1); }, 0,
     {{8102, cat({u16s({0x0102}), counting(65532)})}}},
    {"m50_write_8102_65533_refused", [] { return m50_write_8102(7, 1, 2, kData.data(), 65533, 1); }, -1, {}},
    {"m51_write_8102_65533_refused", [] { return m51_write_8102(7, 1, 2, kData.data(), 65533, 1); }, -1, {}},
    {"m60_write_8102_65533_refused", [] { return m60_write_8102(7, 1, 2, kData.data(), 65533, 1); }, -1, {}},
    {"m71_write_8102_65533_refused", [] { return m71_write_8102(7, 1, 2, kData.data(), 65533, 1); }, -1, {}},
    {"m51_query_8025_a1_then_n", [] { return m51_query_8025(7, 1, 5, 100, nullptr, 1); }, 0, {{8025, u32s({5, 100})}}},
    {"m55_read_status_arg_value", [] { return m55_read_status_arg(7, nullptr, 0x1234, 1); }, 0, {{8200, u32s({0x1234})}}},
    // M60
    {"m60_query_8418_floats_value_and_buffer_head", [] {
       // Only the first four bytes go out, after the two floats and the word 3; the last four show
       // that the request does not send the whole buffer.
       uint8_t value[8] = {0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4};
       return m60_query_8418(7, 1, 1.0f, 2.0f, 3, value, 1);
     }, 0, {{8418, cat({f32s({1.0f, 2.0f}), u32s({3}), {0xAA, 0xBB, 0xCC, 0xDD}})}}},
    {"m60_write_8501_empty_is_one_zero", [] { return m60_write_8501(7, 1, "", 1); }, 0, {{8501, {0}}}},
    {"m60_write_8501_62_chars_and_nul", [] { return m60_write_8501(7, 1, k62.c_str(), 1); }, 0, {{8501, cat({bytes_of(k62), {0}})}}},
    {"m60_write_8502_70_chars_63_no_nul", [] { return m60_write_8502(7, 1, std::string(70, 'b').c_str(), 1); }, 0,
     {{8502, bytes_of(std::string(63, 'b'))}}},
    {"m60_write_8508_cut_before_a_split_character", [] { return m60_write_8508(7, 1, (k62 + kE).c_str(), 1); }, 0,
     {{8508, cat({bytes_of(k62), {0}})}}},
    {"m60_write_8501_character_ending_at_63", [] { return m60_write_8501(7, 1, (std::string(61, 'a') + kE + "z").c_str(), 1); }, 0,
     {{8501, bytes_of(std::string(61, 'a') + kE)}}},
    {"m60_write_8501_8_bit_text_cut_at_63_bytes", [] { return m60_write_8501(7, 1, kA0.c_str(), 1); }, 0,
     {{8501, bytes_of(kA0.substr(0, 63))}}},
    {"m60_write_8508_latin1_text_cut_at_63_bytes", [] { return m60_write_8508(7, 1, kLatin1.c_str(), 1); }, 0,
     {{8508, bytes_of(kLatin1.substr(0, 63))}}},
    {"m60_query_8509_invalid_before_a_split_character_cut_at_63_bytes", [] {
       // out only receives the result. The case checks the request bytes: with the leading 0xFF
       // the text is cut at 63 raw bytes, which splits the two-byte character.
       int out;
       return m60_query_8509(7, 1, ("\xFF" + std::string(61, 'a') + kE + "z").c_str(), &out, 1);
     }, 0, {{8509, bytes_of("\xFF" + std::string(61, 'a') + kE.substr(0, 1))}}},
    {"m60_write_8503_8_bit_text_cut_at_62_bytes", [] { return m60_write_8503(7, 1, kA0.c_str(), 3, 1); }, 0,
     {{8503, cat({{3}, bytes_of(kA0.substr(0, 62)), {0}})}}},
    {"m60_write_8503_five_chars", [] { return m60_write_8503(7, 1, "ABCDE", 0, 1); }, 0, {{8503, {0, 'A', 'B', 'C', 'D', 'E', 0}}}},
    {"m60_write_8503_cut_to_62_and_nul", [] { return m60_write_8503(7, 1, std::string(70, 'c').c_str(), 0x1FF, 1); }, 0,
     {{8503, cat({{0xFF}, bytes_of(std::string(62, 'c')), {0}})}}},
    {"m60_write_8503_cut_before_a_split_character", [] { return m60_write_8503(7, 1, (std::string(61, 'd') + kE).c_str(), 2, 1); }, 0,
     {{8503, cat({{2}, bytes_of(std::string(61, 'd')), {0}})}}},
    {"m60_query_8509_text_as_8501", [] { int out; return m60_query_8509(7, 1, "AB", &out, 1); }, 0, {{8509, {'A', 'B', 0}}}},
    {"m60_query_8505_n_then_a1", [] { return m60_query_8505(7, 1, nullptr, 7, 10, nullptr, 1); }, 0, {{8505, u32s({10, 7})}}},
    {"m60_query_8506_length_a1_data", [] { return m60_query_8506(7, 1, kData.data(), 7, 10, nullptr, 1); }, 0,
     {{8506, cat({u32s({10, 7}), counting(10)})}}},
    {"m60_query_8506_4096_bytes", [] { return m60_query_8506(7, 1, kData.data(), 7, 4096, nullptr, 1); }, 0,
     {{8506, cat({u32s({4096, 7}), counting(4096)})}}},
    {"m60_query_8506_4097_refused", [] { return m60_query_8506(7, 1, kData.data(), 7, 4097, nullptr, 1); }, -1, {}},
    // MCH: the length field always says what follows.
    {"mch_length_0", [] { return mch_send_message(7, mch_record(0, 0).data()); }, 0, {{48878, u32s({0})}}},
    {"mch_length_4092", [] { return mch_send_message(7, mch_record(4092, 4092).data()); }, 0,
     {{48878, mch_record(4092, 4092)}}},
    {"mch_length_4093_sent_as_4092", [] { return mch_send_message(7, mch_record(4093, 4092).data()); }, 0,
     {{48878, mch_record(4092, 4092)}}},
    {"mch_length_huge_sent_as_4092", [] { return mch_send_message(7, mch_record(0xFFFFFFFFu, 4092).data()); }, 0,
     {{48878, mch_record(4092, 4092)}}},
    {"mch_null_record_refused", [] { return mch_send_message(7, nullptr); }, -1, {}},
};

// Runs kCases through the shared packing check under the name UnitFamilies.
SONDREX_PACKING_TEST(UnitFamilies, kCases);

// --- Units -------------------------------------------------------------------------------

// The caller's unit goes out as the parameter field, or, outside what the 16-bit field can
// carry, not at all: such a unit would otherwise reach another unit (or let the time-out
// travel as unit 0).
struct UnitCase {
  const char* name;
  // Passed as the unit argument of every caller in the test.
  int unit;
  // True if the call should send one frame with this unit as its parameter and return 0; false if
  // it should return -1 and send nothing.
  bool sent;
};

class CallersUnit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(CallersUnit, GoesOutAsTheParameterFieldOrNotAtAll) {
  const UnitCase& c = GetParam();
  // One function of each way a unit reaches the row: the shapes, the texts, the reads that
  // copy back a length-prefixed or caller-sized reply, the query packing by hand.
  const std::vector<std::pair<const char*, std::function<int(int)>>> callers = {
      {"m51_read_ident", [](int unit) { char text[9]; return m51_read_ident(7, unit, text, 1); }},
      {"m50_write_8102", [](int unit) { return m50_write_8102(7, unit, 1, "ab", 2, 1); }},
      {"m71_restart", [](int unit) { return m71_restart(7, unit); }},
      {"m51_query_8025", [](int unit) { uint8_t b[8]; return m51_query_8025(7, unit, 1, 8, b, 1); }},
      {"m60_write_8501", [](int unit) { return m60_write_8501(7, unit, "AB", 1); }},
      {"m60_query_8418", [](int unit) { uint8_t v[4] = {}; return m60_query_8418(7, unit, 1.0f, 2.0f, 3, v, 1); }},
      {"m60_query_8505", [](int unit) { return m60_query_8505(7, unit, nullptr, 7, 10, nullptr, 1); }},
  };
  for (const auto& [name, call] : callers) {
    // Names the failing caller in any failure message, because every caller runs under the same
    // parameter.
    SCOPED_TRACE(name);
    // A fresh recorder for each caller, so the single expected frame is that caller's own.
    support::TransactRecorder recorder;
    // The recorder's result is not set here, so a sent call returns 0. A unit outside 0 to 65535
    // must make the call return -1 before any transaction.
    EXPECT_EQ(call(c.unit), c.sent ? 0 : -1);
    if (!c.sent) {
      EXPECT_TRUE(recorder.calls.empty());
      continue;
    }
    ASSERT_EQ(recorder.calls.size(), 1u);
    // The parameter must equal the unit exactly.
    EXPECT_EQ(recorder.calls[0].parameter, c.unit);
  }
}

// 65535 is the largest unit the 16-bit field carries. 65536, 65539 and 0x10005 have 0, 3 and 5 in
// their low 16 bits, so passing them on cut down would address units 0, 3 and 5. They are refused,
// like -1 and INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Units, CallersUnit,
    ::testing::Values(UnitCase{"unit_0", 0, true}, UnitCase{"unit_1", 1, true},
                      UnitCase{"unit_5", 5, true}, UnitCase{"unit_65535", 65535, true},
                      UnitCase{"minus_1", -1, false}, UnitCase{"unit_65536", 65536, false},
                      UnitCase{"unit_65539", 65539, false}, UnitCase{"unit_0x10005", 0x10005, false},
                      UnitCase{"int_min", INT_MIN, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitAddress, FixedUnitsWhateverTheOtherReadsUse) {
  support::TransactRecorder recorder;
  uint8_t buffer[256];
  // The returns are not checked; only the recorded parameters matter here.
  m50_read_evap_status(7, 6, buffer, 1);
  m50_read_cond_status(7, buffer, 1);
  m60_read_dsp_status(7, 6, buffer, 1);
  m60_read_mb_status(7, buffer, 1);
  m60_query_8414(7, 1, nullptr, 1);
  std::vector<int> parameters;
  for (auto& call : recorder.calls) parameters.push_back(call.parameter);
  // In call order, the unit-taking reads send their 6, while m50_read_cond_status always sends 5,
  // m60_read_mb_status 2 and m60_query_8414 0, whatever units the neighbouring calls used.
  EXPECT_EQ(parameters, (std::vector<int>{6, 5, 6, 2, 0}));
}

TEST(UnitAddress, RowOfTheCallersUnitSentWithoutOneIsRefused) {
  // A row marked DEVICE_UNIT_CALLER carries no unit of its own, so sending it directly must be
  // refused with -1 before any transaction.
  const DeviceCommand row = {"t", 8001, DEVICE_UNIT_CALLER, 0, 0, 100, 0};
  support::TransactRecorder recorder;
  EXPECT_EQ(device_cmd_simple(7, &row, 1), -1);
  EXPECT_TRUE(recorder.calls.empty());
  // device_cmd_unit returns a copy addressed to unit 4. The const row itself stays unaddressed,
  // and only the copy goes out, with parameter 4.
  const DeviceCommand addressed = device_cmd_unit(&row, 4);
  EXPECT_EQ(device_cmd_simple(7, &addressed, 1), 0);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].parameter, 4);
}

// --- Replies copied back ----------------------------------------------------------------

constexpr uint8_t kFill = 0xEE;

struct Query8505Case {
  const char* name;
  int n;             // asked
  Bytes reply;       // what arrived
  // The result the recorder makes the transaction return; a nonzero result stands for a refused
  // call.
  int result;
  int expect_length;     // 12345: untouched
  int expect_copied;     // bytes of the reply's data in the caller's buffer
};

// Traces: asking 10 of a claimed 100 copies 10 and reports 100. A claim of 50 with 20 bytes
// arriving copies 20. A claim of 5000 stops at the 4092-byte area. 0xFFFFFFFD reads as a claim of
// -3 and copies nothing. A request of -1 copies nothing but still reports 8. A refused call
// (result 1) leaves the length at 12345.
const std::vector<Query8505Case> k8505 = {
    {"asked_fewer_than_claimed", 10, cat({u32s({100}), counting(100)}), 0, 100, 10},
    {"claimed_fewer_than_asked", 100, cat({u32s({10}), counting(10)}), 0, 10, 10},
    {"arrived_fewer_than_claimed", 100, cat({u32s({50}), counting(20)}), 0, 50, 20},
    {"claim_beyond_the_area_stops_at_4092", 5000, cat({u32s({5000}), counting(4092)}), 0, 5000, 4092},
    {"negative_claim_copies_nothing", 100, cat({u32s({0xFFFFFFFDu}), counting(8)}), 0, -3, 0},
    {"negative_request_copies_nothing", -1, cat({u32s({8}), counting(8)}), 0, 8, 0},
    {"refused_touches_nothing", 100, cat({u32s({8}), counting(8)}), 1, 12345, 0},
};

class Query8505 : public ::testing::TestWithParam<Query8505Case> {};

TEST_P(Query8505, CopiesTheLeastOfAskedClaimedArrivedAndTheArea) {
  const Query8505Case& c = GetParam();
  support::TransactRecorder recorder;
  recorder.result = c.result;
  recorder.reply_payload = c.reply;
  // The buffer is 16 bytes larger than the largest claim and filled with 0xEE, so any byte written
  // past the copy shows at buffer[expect_copied].
  Bytes buffer(5000 + 16, kFill);
  int length = 12345;
  EXPECT_EQ(m60_query_8505(7, 1, buffer.data(), 1, c.n, &length, 1), c.result);
  // The reported length is the reply's claim, not the amount copied; the copy is the least of
  // asked, claimed, arrived and 4092.
  EXPECT_EQ(length, c.expect_length);
  // The reply's first four bytes are the claimed length, and its data starts after them.
  const Bytes data(c.reply.begin() + 4, c.reply.begin() + 4 + c.expect_copied);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expect_copied), data);
  EXPECT_EQ(buffer[c.expect_copied], kFill) << "copied past the least of the limits";
}

INSTANTIATE_TEST_SUITE_P(M60, Query8505, ::testing::ValuesIn(k8505),
                         [](const ::testing::TestParamInfo<Query8505Case>& info) { return info.param.name; });

TEST(Query8418, OneBufferForRequestAndReply) {
  support::TransactRecorder recorder;
  recorder.reply_payload = counting(8, 0x50);
  uint8_t value[8] = {0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0};
  EXPECT_EQ(m60_query_8418(7, 1, 1.0f, 2.0f, 3, value, 1), 0);
  ASSERT_EQ(recorder.calls.size(), 1u);
  // Offset 12 skips the two 4-byte floats and the 4-byte word, leaving the four buffer bytes the
  // request carried; the same buffer then receives all eight reply bytes.
  EXPECT_EQ(Bytes(recorder.calls[0].payload.begin() + 12, recorder.calls[0].payload.end()), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(Bytes(value, value + 8), counting(8, 0x50));
}

TEST(Query8509, ResultOnlyWhenAccepted) {
  for (int result : {0, 1, 255}) {
    SCOPED_TRACE(result);
    support::TransactRecorder recorder;
    recorder.result = result;
    recorder.reply_payload = u32s({0x01020304});
    // out starts at 77, so the test sees that a refused call (1 or 255) writes 0 into it, and only
    // an accepted one writes the reply word.
    int out = 77;
    EXPECT_EQ(m60_query_8509(7, 1, "X", &out, 1), result);
    EXPECT_EQ(out, result == 0 ? 0x01020304 : 0);
  }
}

struct Read8065Case {
  const char* name;
  Bytes reply;
  int result;
  Bytes expect;  // the record afterwards
};

// Distinct bytes, so the expected record shows exactly which positions the reply overwrote.
const Bytes kRecordBefore = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Reply byte 0 goes to record byte 0 and reply bytes 1 to 6 go to record bytes 2 to 7, so the
// record keeps its 0x22. A refused call, a 3-byte reply or no reply at all (result 255) leaves all
// eight bytes as they were.
const std::vector<Read8065Case> k8065 = {
    {"unpacks_around_byte_1", {0xA0, 1, 2, 3, 4, 5, 6}, 0, {0xA0, 0x22, 1, 2, 3, 4, 5, 6}},
    {"refused_leaves_the_record", {0xA0, 1, 2, 3, 4, 5, 6}, 1, kRecordBefore},
    {"short_reply_leaves_the_record", {0xA0, 1, 2}, 0, kRecordBefore},
    {"no_reply_leaves_the_record", {}, 255, kRecordBefore},
};

class Read8065 : public ::testing::TestWithParam<Read8065Case> {};

TEST_P(Read8065, SevenBytesBackIntoTheRecord) {
  const Read8065Case& c = GetParam();
  support::TransactRecorder recorder;
  recorder.result = c.result;
  // An empty reply leaves the recorder's reply payload unset rather than setting it to an empty
  // one.
  if (!c.reply.empty()) recorder.reply_payload = c.reply;
  Bytes record = kRecordBefore;
  EXPECT_EQ(m72_read_8065(7, record.data(), 1), c.result);
  EXPECT_EQ(record, c.expect);
}

INSTANTIATE_TEST_SUITE_P(M72, Read8065, ::testing::ValuesIn(k8065),
                         [](const ::testing::TestParamInfo<Read8065Case>& info) { return info.param.name; });

TEST(RepliesOfTheCallersSize, ReceivedLengthAndStatusReachTheCaller) {
  support::TransactRecorder recorder;
  recorder.reply_payload = counting(30);
  recorder.reply_status = 0;
  Bytes buffer(100, kFill);
  int received = -1;
  // m55_query_8323 hands the seam the caller's 100 as reply capacity and reports the 30 bytes that
  // arrived.
  EXPECT_EQ(m55_query_8323(7, 1, 100, buffer.data(), &received, 1), 0);
  EXPECT_EQ(received, 30);
  EXPECT_EQ(recorder.calls[0].reply_capacity, 100);
  uint32_t status = 99;
  // m40_query_8023 copies the reply status into the caller's word, replacing the 99 with the
  // recorder's 0.
  EXPECT_EQ(m40_query_8023(7, 1, buffer.data(), &status, 1), 0);
  EXPECT_EQ(status, 0u);
}

TEST(M38Chunk, TheReplyBufferIsTheLengthAsked) {
  support::TransactRecorder recorder;
  recorder.reply_payload = counting(256);
  Bytes buffer(16, kFill);
  // Asking for 10 bytes makes the reply capacity 10. Of the 256 bytes offered only 10 land, and
  // the last six bytes of the 16-byte buffer keep 0xEE.
  EXPECT_EQ(m38_read_chunk(7, buffer.data(), 0, 10, 1), 0);
  EXPECT_EQ(recorder.calls[0].reply_capacity, 10);
  EXPECT_EQ(buffer, cat({counting(10), Bytes(6, kFill)}));
}

}  // namespace
