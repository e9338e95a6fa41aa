// The M17 common commands: every function against its golden row, then each one's request
// and reply mapping against the fake instrument's M17 persona.
#include <cstring>

#include "device_fixture.h"
#include "devlink/families/m17.h"
#include "support/command_table.h"

using devtest::DeviceTest;

namespace {

// Six 32-bit fields, so the written state is 24 bytes long.
const int32_t kDate[6] = {2026, 12, 17, 3, 4, 5};

// Each case wraps one command function as a call taking (id, wait), with its own scratch buffers,
// so the table can drive them all the same way. Ping and restart ignore the wait flag.
const std::vector<support::CommandCase> kM17Cases = {
    {"m17_read_8001", [](int id, int wait) { char b[8]; return m17_read_8001(id, b, wait); }},
    {"m17_get_date_time", [](int id, int wait) { int32_t b[6]; return m17_get_date_time(id, b, wait); }},
    {"m17_set_date_time", [](int id, int wait) { return m17_set_date_time(id, kDate, wait); }},
    {"m17_read_ident", [](int id, int wait) { char b[9]; return m17_read_ident(id, b, wait); }},
    {"m17_ping", [](int id, int) { return m17_ping(id); }},
    {"m17_read_8008", [](int id, int wait) { uint32_t v; return m17_read_8008(id, &v, wait); }},
    {"m17_restart", [](int id, int) { return m17_restart(id); }},
    {"m17_read_8100", [](int id, int wait) { uint32_t v; return m17_read_8100(id, &v, wait); }},
    {"m17_query_8101", [](int id, int wait) { uint8_t b[64]; return m17_query_8101(id, 0x1234, b, wait); }},
    {"m17_write_8102", [](int id, int wait) { return m17_write_8102(id, 5, "ab", 2, wait); }},
    {"m17_write_8103", [](int id, int wait) { return m17_write_8103(id, 1, 0x01020304, wait); }},
    {"m17_write_8104", [](int id, int wait) { return m17_write_8104(id, "ABCDEFGH", wait); }},
    {"m17_write_8105", [](int id, int wait) { return m17_write_8105(id, 0xA1B2C3D4u, wait); }},
};

// Runs every case above against its row in m17_commands.tsv from the data directory.
SONDREX_COMMAND_TABLE_TEST(M17, kM17Cases, DEVLINK_DEVICE_DATA_DIR "/m17_commands.tsv");

// The recorder takes the transactions in place of a connection, so id 1 needs no device. The
// request payload is two bytes longer than the block: 65532 becomes 65534. A block of 65533 would
// need 65535, which device_frame_build refuses. That block, a null buffer and a negative length
// are all rejected before anything is recorded.
TEST(M17Arguments, RefusedBeforeSending) {
  support::TransactRecorder recorder;
  std::vector<uint8_t> big(65533, 0);
  EXPECT_EQ(m17_write_8102(1, 0, big.data(), 65533, 1), -1);
  EXPECT_EQ(m17_write_8102(1, 0, nullptr, 4, 1), -1);
  EXPECT_EQ(m17_write_8102(1, 0, big.data(), -1, 1), -1);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(m17_write_8102(1, 0, big.data(), 65532, 1), 0);  // the largest block goes
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].payload_length, 65534);
  // Without a buffer the ident read asks for no reply payload.
  EXPECT_EQ(m17_read_ident(1, nullptr, 1), 0);
  EXPECT_EQ(recorder.calls[1].reply_capacity, 0);
}

// Each test starts on a device with the M17 persona, identified as type 3. The received log is
// cleared so the tests see only their own frames.
class M17Device : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(dev.use_persona("M17"));
    ASSERT_GT(open_device(true), 0);
    ASSERT_EQ(seen.connected_type, 3);
    dev.clear_received();
  }
};

TEST_F(M17Device, ReadsMapTheirReplies) {
  // The output buffers are pre-filled with 'x', so a byte the function failed to write would show.
  char info[8];
  std::memset(info, 'x', sizeof(info));
  EXPECT_EQ(m17_read_8001(id, info, 1), 0);
  EXPECT_EQ(std::string(info, 8), "DEVINFO1");

  int32_t date[6] = {};
  EXPECT_EQ(m17_get_date_time(id, date, 1), 0);
  EXPECT_EQ(std::vector<int32_t>(date, date + 6), (std::vector<int32_t>{2026, 12, 17, 3, 4, 5}));

  // Nine bytes hold the eight ident characters and the terminator that EXPECT_STREQ relies on.
  char ident[9];
  std::memset(ident, 'x', sizeof(ident));
  EXPECT_EQ(m17_read_ident(id, ident, 1), 0);
  EXPECT_STREQ(ident, "Q17A1234");
  EXPECT_EQ(m17_read_ident(id, nullptr, 1), 0);  // answered: the device is there

  uint32_t value = 0;
  EXPECT_EQ(m17_read_8008(id, &value, 1), 0);
  EXPECT_EQ(value, 0x11223344u);

  uint8_t block[64] = {};
  // The persona's block for 7 starts with 7 and ends with 70.
  EXPECT_EQ(m17_query_8101(id, 7, block, 1), 0);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[63], 70);
}

TEST_F(M17Device, Read8100TakesTheParameterThenThePayload) {
  uint32_t value = 0;
  EXPECT_EQ(m17_read_8100(id, &value, 1), 0);
  EXPECT_EQ(value, 4321u);  // reply without payload: the parameter field
  auto got = dev.received(8100);
  ASSERT_EQ(got.size(), 1u);
  // The 180000 ms time-out is sent in 16 bits: 180000 − 2 × 65536 = 48928.
  EXPECT_EQ(got[0].frame.parameter, 48928);  // 180000 ms in 16 bits
  dev.on_command(8100, {.payload = {0xAA, 0xBB}, .reply_parameter = 0x1234});
  EXPECT_EQ(m17_read_8100(id, &value, 1), 0);
  // Once the reply has a payload, it replaces the parameter: bytes AA BB read little-endian give
  // 0xBBAA.
  EXPECT_EQ(value, 0x0000BBAAu);  // the two payload bytes over the parameter 0x1234
}

TEST_F(M17Device, WritesArriveAsTheDeviceExpects) {
  EXPECT_EQ(m17_set_date_time(id, kDate, 1), 0);
  EXPECT_EQ(dev.state("m17.date_time").size(), 24u);
  EXPECT_EQ(m17_write_8102(id, 9, "blockdata", 9, 1), 0);
  EXPECT_EQ(dev.state("m17.8102.9"), fake::bytes_of("blockdata"));
  EXPECT_EQ(m17_write_8103(id, 0x01020304, 5, 1), 0);
  // Both 32-bit values are stored little-endian: 0x01020304 becomes 04 03 02 01, and 5 becomes 05
  // 00 00 00.
  EXPECT_EQ(fake::to_hex(dev.state("m17.8103")), "0403020105000000");
  EXPECT_EQ(m17_write_8104(id, "SN-00042", 1), 0);
  EXPECT_EQ(dev.state("m17.8104"), fake::bytes_of("SN-00042"));
  EXPECT_EQ(m17_write_8105(id, 0xCAFE, 1), 0);
  // 0xCAFE is stored little-endian over four bytes: fe ca 00 00.
  EXPECT_EQ(fake::to_hex(dev.state("m17.8105")), "feca0000");
}

TEST_F(M17Device, PingAndRestartDoNotWait) {
  // The restart goes unanswered, yet the no-wait call still returns 0. The ping is sent as 8007
  // with parameter 100.
  dev.on_command(8021, {.silent = true});
  EXPECT_EQ(m17_restart(id), 0);
  EXPECT_EQ(m17_ping(id), 0);
  EXPECT_TRUE(dev.wait_command(8021, 2000));
  EXPECT_TRUE(dev.wait_command(8007, 2000));
  EXPECT_EQ(dev.received(8007)[0].frame.parameter, 100);
}

TEST_F(M17Device, SilentDeviceLeavesZeros) {
  dev.on_command(8001, {.silent = true});
  char info[8];
  std::memset(info, 'x', sizeof(info));
  // With no reply, the call gives 255 and the 'x' bytes are overwritten with zeros.
  EXPECT_EQ(m17_read_8001(id, info, 1), 255);
  EXPECT_EQ(std::string(info, 8), std::string(8, '\0'));
}

// A refusal and a non-zero reply status both give 1. The output value keeps its earlier contents.
TEST_F(M17Device, RefusalAndBadStatusGiveOne) {
  dev.on_command(8105, {.refuse = true});
  EXPECT_EQ(m17_write_8105(id, 1, 1), 1);
  dev.on_command(8008, {.status = 3});
  uint32_t value = 0xFFFFFFFFu;
  EXPECT_EQ(m17_read_8008(id, &value, 1), 1);
  EXPECT_EQ(value, 0xFFFFFFFFu);  // a refused reply's payload is not copied
}

}  // namespace
