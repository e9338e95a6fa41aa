// Identification: each family's answer gives its type id and retry count; silent devices are
// given up; checks never read beyond the received payload.
#include <cstring>

#include "device_fixture.h"
#include "devlink/families/m28.h"
#include "devlink/families/m30.h"
#include "devlink/families/m34.h"
#include "devlink/identify.h"

using devtest::DeviceTest;

namespace {

struct IdentCase {
  const char* name;
  fake::Identity identity;
  int type;
  int retries;
};

class Identification : public DeviceTest, public ::testing::WithParamInterface<IdentCase> {};

// The identity is set before the connection opens, so the fake device answers the very first probe
// with it. The connected callback must fire exactly once, with the family's type id, and the retry
// count is the one identification leaves on the connection.
TEST_P(Identification, GivesTypeAndRetries) {
  const IdentCase& c = GetParam();
  dev.set_identity(c.identity);
  ASSERT_GT(open_device(true), 0);
  EXPECT_EQ(seen.connected_calls, 1);
  EXPECT_EQ(seen.connected_type, c.type);
  EXPECT_EQ(device_get_retries(id), c.retries);
}

// Builds an identity that answers with the given text; every other field keeps its default.
fake::Identity text(const char* t) { return {.text = t}; }

// The expected retries are 3 for every family except K (1) and 8 (6). Unknown letters and an empty
// payload both fall back to type 3. A device that answers only the 1109 probe is type 1, and one
// that answers only the 1001 probe is type 2. A device that ignores the first ping is still
// identified from its answer to the next one, and a 500 ms late answer is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Families, Identification,
    ::testing::Values(
        IdentCase{"M51_K", text("K0000001"), 24, 1}, IdentCase{"M58_G", text("G1234567"), 20, 3},
        IdentCase{"M56_J", text("J1234567"), 21, 3}, IdentCase{"M52_L", text("L0001234"), 23, 3},
        IdentCase{"M48_DAW", text("DAW-760C rev2"), 72, 3}, IdentCase{"M41_I", text("I"), 18, 3},
        IdentCase{"M40_H", text("H"), 17, 3}, IdentCase{"M38_M", text("M"), 16, 3},
        IdentCase{"M36_F", text("F"), 15, 3}, IdentCase{"M34_E", text("E"), 14, 3},
        IdentCase{"M32_D", text("D0000000"), 13, 3}, IdentCase{"M30_C", text("C"), 12, 3},
        IdentCase{"M28_B", text("B"), 11, 3}, IdentCase{"M26_8", text("8"), 9, 6},
        IdentCase{"M24_7", text("7"), 8, 3}, IdentCase{"M22_6", text("6"), 6, 3},
        IdentCase{"M21_A", text("A"), 10, 3}, IdentCase{"M20_5", text("5"), 5, 3},
        IdentCase{"M18_2", text("2"), 4, 3}, IdentCase{"M17_unknown_letter", text("Q17A1234"), 3, 3},
        IdentCase{"M17_empty_payload", text(""), 3, 3},
        IdentCase{"M15_1109_only", {.answer_m50_ping = false, .answer_m17_ping = false, .answer_1109 = true}, 1, 3},
        IdentCase{"M16_1001_only", {.answer_m50_ping = false, .answer_m17_ping = false, .answer_1001 = true}, 2, 3},
        IdentCase{"answers_only_the_m17_ping", {.text = "L1", .answer_m50_ping = false}, 23, 3},
        IdentCase{"late_answer", {.text = "C1", .delay_ms = 500}, 12, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, SilentDeviceIsGivenUpAtTheSeventhEmptyWait) {
  dev.set_identity({.silent = true});
  const auto start = fake::Clock::now();
  // Identification is on, but open_device does not wait for readiness, so the test can check
  // device_wait_ready itself.
  ASSERT_GT(open_device(true, false), 0);
  EXPECT_EQ(device_wait_ready(id, 10000), -3);  // ended without becoming ready
  ASSERT_TRUE(seen.wait([&] { return seen.finished_calls == 1; }, 10000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(fake::Clock::now() - start).count();
  EXPECT_GE(took, 1200);  // seven 200 ms waits
  // The device never answered, so the connected callback must not have run even though the
  // finished callback did.
  EXPECT_EQ(seen.connected_calls, 0);
  // Probes: kind 0 at connect, then kinds 0, 1, 2, 3 on the first time-outs (4 and 5 send nothing).
  auto got = dev.received();
  // Exactly five probes are expected: two of 8007 with parameter 1, then 8007 with 100, then 1109
  // and 1001, both with 1000.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].frame.command, 8007);
  EXPECT_EQ(got[0].frame.parameter, 1);
  EXPECT_EQ(got[1].frame.command, 8007);
  EXPECT_EQ(got[1].frame.parameter, 1);
  EXPECT_EQ(got[2].frame.command, 8007);
  EXPECT_EQ(got[2].frame.parameter, 100);
  EXPECT_EQ(got[3].frame.command, 1109);
  EXPECT_EQ(got[3].frame.parameter, 1000);
  EXPECT_EQ(got[4].frame.command, 1001);
  EXPECT_EQ(got[4].frame.parameter, 1000);
  // Each probe carries no payload. Thirteen bytes is what device_frame_build gives for an empty
  // payload.
  for (auto& r : got) EXPECT_EQ(r.bytes.size(), 13u);
  id = -1;
}

// With identification off, the type reported is 9999 and the retry count stays at 1.
TEST_F(DeviceTest, IdentificationOffReportsType9999) {
  ASSERT_GT(open_device(false), 0);
  EXPECT_EQ(seen.connected_type, 9999);
  EXPECT_EQ(device_get_retries(id), 1);
}

// The device is first identified as L (type 23, retries 3). A later 9007 frame whose payload is K
// is delivered to the handler but leaves the type, the retries and the connected count unchanged.
TEST_F(DeviceTest, IdentifiedOnceThenTheFrameGoesOn) {
  // The identifying frame continues to the handlers; later 9007 frames change nothing.
  dev.set_identity({.text = "L0001234"});
  ASSERT_GT(open_device(true), 0);
  ASSERT_EQ(device_add_handler(id, 9007, devtest::record_handler), 0);
  fake::Frame f;
  f.command = 9007;
  f.payload = fake::bytes_of("K");
  dev.send(f);
  ASSERT_TRUE(seen.wait([&] { return !seen.frames.empty(); }));
  EXPECT_EQ(seen.connected_calls, 1);
  EXPECT_EQ(seen.connected_type, 23);
  EXPECT_EQ(device_get_retries(id), 3);
}

// Frames assembled in a buffer whose bytes past the payload are not zero.
std::vector<uint8_t> frame_in_dirty_buffer(uint16_t command, const std::string& payload, uint8_t length_field) {
  // The 40-byte buffer is filled with 'L', and then the encoded frame is copied over its front.
  // Any byte the frame does not cover is therefore a stray 'L'.
  std::vector<uint8_t> b(40, 'L');
  fake::Frame f;
  f.command = command;
  f.payload = fake::bytes_of(payload);
  auto enc = fake::encode(f);
  std::copy(enc.begin(), enc.end(), b.begin());
  // Bytes 6 and 7 are overwritten with the length the test wants. It counts one byte more than the
  // payload: 1 means no payload and 5 means "DAW-". The checks must stop at that length, not at
  // the copied bytes.
  b[6] = length_field;
  b[7] = 0;
  return b;
}

TEST(IdentifyChecks, ReadOnlyInsideThePayload) {
  int type = -1;
  // 9007 with no payload but an 'L' left over in the buffer at byte 12: not an M52.
  auto empty = frame_in_dirty_buffer(9007, "", 1);
  // The frame is read straight from the buffer with id 0, and no connection is involved. The empty
  // payload yields 1 with the M17 type, not a match on the leftover 'L' at byte 12.
  EXPECT_EQ(device_identify(0, reinterpret_cast<const DeviceFrame*>(empty.data()), &type, 0), 1);
  EXPECT_EQ(type, DEVICE_TYPE_M17);
  // "DAW-760C" needs all eight bytes inside the payload.
  auto short_daw = frame_in_dirty_buffer(9007, "DAW-760C", 5);  // payload "DAW-"
  // Only four bytes are inside the payload, so the M48 check fails, yet it still stores its type
  // id.
  EXPECT_EQ(device_check_family("M48", 0, reinterpret_cast<const DeviceFrame*>(short_daw.data()), &type), 0);
  EXPECT_EQ(type, DEVICE_TYPE_M48);
  auto daw = frame_in_dirty_buffer(9007, "DAW-760C", 9);
  // With the length set to 9, all eight bytes of "DAW-760C" are in the payload, and the check
  // matches.
  EXPECT_EQ(device_check_family("M48", 0, reinterpret_cast<const DeviceFrame*>(daw.data()), &type), 1);
}

// The family checks of the command sets, called on their own: the type id is stored whatever
// the outcome, and the connection's retries are 3 even when the frame is another family's.
struct FamilyCheckCase {
  const char* name;
  // The check takes a connection id and a frame, and writes its type id through the last argument.
  int (*check)(int, const DeviceFrame*, int*);
  // The payload that the check should accept.
  const char* letter;
  int type;
};

class FamilyCheck : public DeviceTest, public ::testing::WithParamInterface<FamilyCheckCase> {};

TEST_P(FamilyCheck, StoresTypeSetsRetriesAndMatchesItsLetter) {
  const FamilyCheckCase& c = GetParam();
  ASSERT_GT(open_device(false), 0);
  int type = -1;
  auto other = frame_in_dirty_buffer(9007, "Q", 2);
  // The retries are lowered to 1 first, so that the check's reset to 3 is visible.
  device_set_retries(id, 1);
  EXPECT_EQ(c.check(id, reinterpret_cast<const DeviceFrame*>(other.data()), &type), 0);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(device_get_retries(id), 3);
  auto wrong_command = frame_in_dirty_buffer(9100, c.letter, 2);
  // The right letter under a command other than 9007 is not accepted.
  EXPECT_EQ(c.check(id, reinterpret_cast<const DeviceFrame*>(wrong_command.data()), &type), 0);
  type = -1;
  auto own = frame_in_dirty_buffer(9007, c.letter, 2);
  EXPECT_EQ(c.check(id, reinterpret_cast<const DeviceFrame*>(own.data()), &type), 1);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(device_get_retries(id), 3);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyCheck,
                         ::testing::Values(FamilyCheckCase{"M28_B", m28_check_ident, "B", DEVICE_TYPE_M28},
                                           FamilyCheckCase{"M30_C", m30_check_ident, "C", DEVICE_TYPE_M30},
                                           FamilyCheckCase{"M34_E", m34_check_ident, "E", DEVICE_TYPE_M34}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdentifyChecks, ChecksOutsideTheChainAndUnknownFrames) {
  int type = -1;
  auto o = frame_in_dirty_buffer(9007, "O", 2);
  // M60 accepts "O", while M70 rejects it but still writes its type. A family name the lookup does
  // not know gives -1.
  EXPECT_EQ(device_check_family("M60", 0, reinterpret_cast<const DeviceFrame*>(o.data()), &type), 1);
  EXPECT_EQ(type, DEVICE_TYPE_M60);
  EXPECT_EQ(device_check_family("M70", 0, reinterpret_cast<const DeviceFrame*>(o.data()), &type), 0);
  EXPECT_EQ(type, DEVICE_TYPE_M70);  // stored whatever the outcome
  EXPECT_EQ(device_check_family("M99", 0, reinterpret_cast<const DeviceFrame*>(o.data()), &type), -1);
  auto other = frame_in_dirty_buffer(9100, "L", 2);
  // Only 9007 frames are identified: a 9100 frame gives 0 and sets the type to 0.
  EXPECT_EQ(device_identify(0, reinterpret_cast<const DeviceFrame*>(other.data()), &type, 0), 0);
  EXPECT_EQ(type, 0);
  auto x = frame_in_dirty_buffer(48788, "\x01xyz", 5);
  // For command 48788, a four-byte payload (length field 5) matches with type 255. The same frame
  // cut to three bytes (length field 4) does not match.
  EXPECT_EQ(device_check_48788(0, reinterpret_cast<const DeviceFrame*>(x.data()), &type), 1);
  EXPECT_EQ(type, 255);
  auto x4 = frame_in_dirty_buffer(48788, "\x01xy", 4);
  EXPECT_EQ(device_check_48788(0, reinterpret_cast<const DeviceFrame*>(x4.data()), &type), 0);
}

}  // namespace
