// The frame reader: damaged input is survived and the next good frame is delivered; the
// handler registry dispatches as documented. Frames are built by the fake instrument's own
// encoder, so a fault shared by both codecs cannot hide.
#include <cstring>

#include "device_fixture.h"
#include "devlink/device_context.h"

using devtest::cat;
using devtest::DirectReader;

namespace {

fake::Frame frame(uint16_t command, const std::string& payload = "", uint16_t parameter = 0) {
  fake::Frame f;
  f.command = command;
  f.parameter = parameter;
  f.payload = fake::bytes_of(payload);
  return f;
}

TEST(FrameBuild, RequestBytesMatchTheIndependentEncoder) {
  uint8_t out[64];
  ASSERT_EQ(device_frame_build(out, sizeof(out), 8001, 1000, 0, nullptr, 0), 13);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 13), fake::encode(frame(8001, "", 1000)));
  const char payload[] = "abc";
  ASSERT_EQ(device_frame_build(out, sizeof(out), 9007, 5, 2, payload, 3), 16);
  auto expected = frame(9007, "abc", 5);
  expected.status = 2;
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), fake::encode(expected));
  EXPECT_EQ(device_frame_build(out, 15, 9007, 5, 2, payload, 3), -1);  // does not fit
  EXPECT_EQ(device_frame_build(out, sizeof(out), 1, 0, 0, payload, 65535), -1);
}

struct NoiseCase {
  const char* name;
  std::vector<uint8_t> before;  // bytes in front of the good frame
  size_t expected;              // frames delivered (the good one, plus any whole frame in the noise)
};

class FrameReaderNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(FrameReaderNoise, NextGoodFrameIsDelivered) {
  const auto good = fake::encode(frame(9001, "payload"));
  DirectReader reader;
  reader.feed(cat({GetParam().before, good}));
  ASSERT_EQ(reader.seen.frames.size(), GetParam().expected);
  EXPECT_EQ(reader.seen.frames.back().command, 9001);
  EXPECT_EQ(reader.seen.frames.back().payload, fake::bytes_of("payload"));
}

const auto kBadHeader = fake::encode(frame(9002, "xx"), {.bad_header_xor = true});
const auto kBadPayload = fake::encode(frame(9002, "xx"), {.bad_payload_xor = true});
const auto kTruncatedHeader = std::vector<uint8_t>{'K', 'T', 'V', 'L', 1, 2, 3};

INSTANTIATE_TEST_SUITE_P(
    Damage, FrameReaderNoise,
    ::testing::Values(
        NoiseCase{"garbage", fake::bytes_of("\x01\xff garbage KT KTV zz"), 1},
        NoiseCase{"doubled_first_letter", fake::bytes_of("K"), 1},
        NoiseCase{"stray_partial_magics", fake::bytes_of("KTKTVKTVK"), 1},
        NoiseCase{"many_first_letters", fake::bytes_of("KKKK"), 1},
        NoiseCase{"bad_header_xor", kBadHeader, 1},
        NoiseCase{"bad_payload_xor", kBadPayload, 1},
        NoiseCase{"good_then_garbage", cat({fake::encode(frame(9001, "payload")), fake::bytes_of("junk")}), 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReader, EverySplitPositionGivesTheSameFrames) {
  // Two frames (one with an empty payload, one with a bare 12-byte header) and noise, cut
  // into two writes at every byte position.
  const auto stream = cat({fake::bytes_of("zK"), fake::encode(frame(9001, "abcdef")), fake::encode(frame(9003)),
                           fake::encode(frame(9004), {.length_zero = true}), fake::encode(frame(9005, "tail"))});
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    DirectReader reader;
    reader.feed(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(cut)));
    reader.feed(std::vector<uint8_t>(stream.begin() + static_cast<long>(cut), stream.end()));
    ASSERT_EQ(reader.seen.frames.size(), 4u) << "cut at " << cut;
    EXPECT_EQ(reader.seen.frames[0].payload, fake::bytes_of("abcdef"));
    EXPECT_EQ(reader.seen.frames[1].command, 9003);
    EXPECT_TRUE(reader.seen.frames[1].payload.empty());
    EXPECT_EQ(reader.seen.frames[2].command, 9004);
    EXPECT_EQ(reader.seen.frames[3].payload, fake::bytes_of("tail"));
  }
}

TEST(FrameReader, ByteAtATime) {
  const auto stream = cat({fake::encode(frame(9001, std::string(300, 'x'))), fake::encode(frame(9002, "y"))});
  DirectReader reader;
  for (uint8_t b : stream) reader.feed({b});
  ASSERT_EQ(reader.seen.frames.size(), 2u);
  EXPECT_EQ(reader.seen.frames[0].payload.size(), 300u);
}

// Resynchronisation: the bytes of a frame that fails a check (or is abandoned half-way after a
// quiet spell) may hold a real frame; the hunt for the magic resumes at the byte after the
// failed frame's first letter, so that frame is still found.
const auto kGood = fake::encode(frame(9001, "ok"));

struct ResyncCase {
  const char* name;
  std::vector<uint8_t> stream;
  bool quiet_spell;  // a time-out event follows the stream
  std::vector<std::string> payloads;
};

void PrintTo(const ResyncCase& c, std::ostream* os) { *os << c.name; }

class FrameReaderResync : public ::testing::TestWithParam<ResyncCase> {};

// The stream is also cut in two writes (at every position of a short one), so the failed
// frame may begin in an earlier write than the one that shows the failure.
TEST_P(FrameReaderResync, FindsTheFramesInsideDroppedBytes) {
  const auto& stream = GetParam().stream;
  std::vector<size_t> cuts;
  if (stream.size() <= 200) {
    for (size_t cut = 0; cut <= stream.size(); ++cut) cuts.push_back(cut);
  } else {
    cuts = {0, 1, 5, 12, 13, stream.size() / 2, stream.size() - 1, stream.size()};
  }
  for (size_t cut : cuts) {
    DirectReader reader;
    reader.feed(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(cut)));
    reader.feed(std::vector<uint8_t>(stream.begin() + static_cast<long>(cut), stream.end()));
    if (GetParam().quiet_spell) reader.quiet_spell();
    std::vector<std::string> got;
    for (const auto& f : reader.seen.frames) got.emplace_back(f.payload.begin(), f.payload.end());
    EXPECT_EQ(got, GetParam().payloads) << "cut at " << cut;
  }
}

// A header of a 2-byte payload whose check fails over the good frame's first bytes.
const auto kShortClaim = fake::header(9002, 3);
// A header claiming the good frame and one more byte as its payload: its check fails there.
const auto kClaimOverGood = fake::header(9002, static_cast<uint16_t>(kGood.size() + 2));

INSTANTIATE_TEST_SUITE_P(
    Damage, FrameReaderResync,
    ::testing::Values(
        ResyncCase{"bad_header_xor_over_a_frame",
                   cat({std::vector<uint8_t>(kBadHeader.begin(), kBadHeader.begin() + 6), kGood}), false, {"ok"}},
        ResyncCase{"payload_check_fails_over_a_frame", cat({kClaimOverGood, kGood, fake::bytes_of("\x01z")}),
                   false, {"ok"}},
        ResyncCase{"payload_check_fails_over_two_frames",
                   cat({fake::header(9002, static_cast<uint16_t>(kGood.size() + 16 + 2)), kGood,
                        fake::encode(frame(9001, "two")), {0x55, 0x00}}),
                   false, {"ok", "two"}},
        ResyncCase{"short_claim_then_frame", cat({kShortClaim, kGood}), false, {"ok"}},
        ResyncCase{"long_claim_abandoned_after_a_quiet_spell",
                   fake::encode(frame(9001, "ok"), {.false_long_header = true}), true, {"ok"}},
        ResyncCase{"long_claim_still_waiting", fake::encode(frame(9001, "ok"), {.false_long_header = true}),
                   false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReader, Bit15SkipsThePayloadCheck) {
  DirectReader reader;
  reader.feed(fake::encode(frame(9001, "abc", 7), {.bad_payload_xor = true, .no_xor_flag = true}));
  ASSERT_EQ(reader.seen.frames.size(), 1u);
  EXPECT_EQ(reader.seen.frames[0].parameter, 0x8007);
}

TEST(FrameReader, LargestFrame) {
  DirectReader reader;
  reader.feed(fake::encode(frame(9001, std::string(65534, 'z'))));
  ASSERT_EQ(reader.seen.frames.size(), 1u);
  EXPECT_EQ(reader.seen.frames[0].payload.size(), 65534u);
}

TEST(FrameReader, AnnouncementReachesNoHandler) {
  DirectReader reader;
  reader.feed(cat({fake::encode(frame(8600, "device-0001")), fake::encode(frame(9001, "after"))}));
  ASSERT_EQ(reader.seen.frames.size(), 1u);
  EXPECT_EQ(reader.seen.frames[0].command, 9001);
}

// --- handler registry ----------------------------------------------------------------------

std::vector<std::string>* g_calls = nullptr;
int handler_a(int, ProtocolContext*, const DeviceFrame* f, void*) {
  g_calls->push_back("a" + std::to_string(f->command));
  return 0;
}
int handler_b(int, ProtocolContext*, const DeviceFrame* f, void*) {
  g_calls->push_back("b" + std::to_string(f->command));
  return 0;
}

TEST(HandlerRegistry, SpecificBeforeCatchAllFirstMatchWins) {
  std::vector<std::string> calls;
  g_calls = &calls;
  DirectReader reader;  // its catch-all records into reader.seen
  EXPECT_EQ(device_add_handler(reader.id(), 9001, handler_a), 0);
  EXPECT_EQ(device_add_handler(reader.id(), 9001, handler_a), 0);  // same pair: one entry
  EXPECT_EQ(device_add_handler(reader.id(), 9001, handler_b), 0);  // never called: a comes first
  EXPECT_EQ(device_add_handler(reader.id(), 65536 + 9002, handler_b), 0);  // low 16 bits
  reader.feed(cat({fake::encode(frame(9001)), fake::encode(frame(9002)), fake::encode(frame(9003))}));
  EXPECT_EQ(calls, (std::vector<std::string>{"a9001", "b9002"}));
  ASSERT_EQ(reader.seen.frames.size(), 1u);  // only 9003 reached the catch-all
  EXPECT_EQ(reader.seen.frames[0].command, 9003);
  g_calls = nullptr;
}

TEST(HandlerRegistry, FullRegistry) {
  std::vector<std::string> calls;
  g_calls = &calls;
  DirectReader reader;  // holds a catch-all
  for (int i = 0; i < 254; ++i) ASSERT_EQ(device_add_handler(reader.id(), 1 + i, handler_a), 0) << i;
  EXPECT_EQ(device_add_handler(reader.id(), 500, handler_a), -1);  // 254 entries + catch-all
  device_add_handler(reader.id(), -1, handler_b);                   // replacing the catch-all works
  reader.feed(cat({fake::encode(frame(254)), fake::encode(frame(999))}));
  EXPECT_EQ(calls, (std::vector<std::string>{"a254", "b999"}));
  g_calls = nullptr;
}

TEST(HandlerRegistry, UnknownIdIsIgnored) { EXPECT_EQ(device_add_handler(123456789, 9001, handler_a), 0); }

TEST(DatagramReader, ReadsEveryFrameOfADatagram) {
  const auto d = cat({fake::encode(frame(8600, "one")), fake::encode(frame(8600, "two"))});
  EXPECT_EQ(datagram_frame_reader(reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size())), 0);
  EXPECT_EQ(datagram_frame_reader(nullptr, 0), 0);
}

}  // namespace
