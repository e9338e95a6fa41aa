// Unit-addressed commands and the MCH message on the wire, against the fake instrument over
// loopback: the frame's parameter field carries the unit (or the time-out where the unit is
// 0), and the MCH frame's length field always matches the text that follows.
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devlink/families/m50.h"
#include "devlink/families/m60.h"
#include "devlink/families/m70.h"
#include "devlink/families/mch.h"

using devtest::DeviceTest;

namespace {

using Bytes = std::vector<uint8_t>;

class UnitAddressed : public DeviceTest {
 protected:
  // Every test in this group starts with an open, connected device.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_GT(open_device(false), 0);
  }
};

// Each call must send exactly one request. The condition and MB status calls name no unit, and
// their frames carry 5 and 2. The evaporator call passes 7 and its frame carries 7. The M70 status
// frame carries 600 instead of a unit.
TEST_F(UnitAddressed, ParameterFieldNamesTheUnit) {
  uint8_t buffer[256] = {};
  ASSERT_EQ(m50_read_cond_status(id, buffer, 1), 0);
  ASSERT_EQ(m50_read_evap_status(id, 7, buffer, 1), 0);
  ASSERT_EQ(m60_read_mb_status(id, buffer, 1), 0);
  ASSERT_EQ(m70_read_status(id, buffer, 1), 0);
  std::vector<int> parameters;
  for (int command : {8303, 8304, 8301, 8003}) {
    auto requests = dev.received(command);
    ASSERT_EQ(requests.size(), 1u) << command;
    parameters.push_back(requests[0].frame.parameter);
  }
  EXPECT_EQ(parameters, (std::vector<int>{5, 7, 2, 600})) << "unit 0 lets the time-out travel";
}

// The unit never answers, and the call gives 255.
TEST_F(UnitAddressed, SilentUnitIsNoReplyAfterItsShortWait) {
  dev.on_command(8401, {.silent = true});
  uint8_t buffer[232];
  EXPECT_EQ(m60_read_dsp_status(id, 3, buffer, 1), 255);
}

struct MchCase {
  uint32_t length;
  size_t expect_payload;
};

class MchMessage : public UnitAddressed, public ::testing::WithParamInterface<MchCase> {};

// The first four bytes of the record hold a 32-bit little-endian text length, and the rest is 'x'.
// The payload is that length plus 4, capped at 4096: 0 gives 4, and 4092, 4093 and 100000 all give
// 4096. The length field in the frame must equal the payload size minus 4, so a capped message
// also has a capped length field.
TEST_P(MchMessage, LengthFieldMatchesTheText) {
  const MchCase& c = GetParam();
  Bytes record(4096, 'x');
  for (int i = 0; i < 4; ++i) record[i] = uint8_t(c.length >> (8 * i));
  ASSERT_EQ(mch_send_message(id, record.data()), 0);
  ASSERT_TRUE(dev.wait_command(48878, 2000));
  const auto request = dev.received(48878).at(0);
  EXPECT_TRUE(request.payload_xor_ok);
  ASSERT_EQ(request.frame.payload.size(), c.expect_payload);
  const uint32_t sent = request.frame.payload[0] | (request.frame.payload[1] << 8) |
                        (request.frame.payload[2] << 16) | (uint32_t(request.frame.payload[3]) << 24);
  EXPECT_EQ(sent + 4, c.expect_payload);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MchMessage,
                         ::testing::Values(MchCase{0, 4}, MchCase{4092, 4096}, MchCase{4093, 4096},
                                           MchCase{100000, 4096}),
                         [](const ::testing::TestParamInfo<MchCase>& info) {
                           return "length_" + std::to_string(info.param.length);
                         });

}  // namespace
