// Every M34 command function checked against the family's command list kept as data
// (tests/data/m34_commands.tsv) through the transaction seam (one sample call per row of the list
// in m34.h, called by its shape; the table alone holds what each must send), then what a row
// cannot say: the caller's bytes go out, the status byte comes back where the family has one, the
// open sends its int, and a request and reply sharing one buffer (8554) still send the request.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/families/m34.h"
#include "support/command_cases.h"
#include "support/command_table.h"

#ifndef M34_COMMANDS_TSV
#error "M34_COMMANDS_TSV must name the command table"
#endif

namespace {

const std::vector<support::CommandCase> kM34Cases = {
    M34_COMMANDS(SONDREX_COMMAND_CASE)
    support::CommandCase{"m34_ping", [](int id, int) { return m34_ping(id); }},
};

}  // namespace

SONDREX_COMMAND_TABLE_TEST(M34, kM34Cases, M34_COMMANDS_TSV);

namespace {

std::vector<support::GoldenCommand> goldenRows() {
  std::vector<support::GoldenCommand> rows;
  std::string error;
  EXPECT_TRUE(support::load_golden_commands(M34_COMMANDS_TSV, rows, error)) << error;
  return rows;
}

TEST(M34CommandTableFile, HoldsEveryFunctionAndThePing) {
  EXPECT_EQ(goldenRows().size(), 92u);
}

TEST(M34CommandFunctions, CallerBytesStatusAndResult) {
  support::check_caller_bytes_and_status(goldenRows(), kM34Cases, {"m34_open_data"});
}

TEST(M34CommandFunctions, OpenDataWithZeroSendsFourZeroBytes) {
  support::TransactRecorder recorder;
  std::vector<uint8_t> reply(8);
  m34_open_data(3, 0, reply.data(), 1);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// The request is on its way before the reply lands in the same 40 bytes.
TEST(M34CommandFunctions, Query8554SharesOneBuffer) {
  support::TransactRecorder recorder;
  std::vector<uint8_t> answer(40, 0);
  answer[12] = 0x2A;
  recorder.reply_payload = answer;
  std::vector<uint8_t> buffer(40, 0);
  buffer[0] = 1;
  buffer[4] = 2;
  EXPECT_EQ(m34_query_8554(3, buffer.data(), buffer.data(), 1), 0);
  ASSERT_EQ(recorder.calls.size(), 1u);
  std::vector<uint8_t> sent(40, 0);
  sent[0] = 1;
  sent[4] = 2;
  EXPECT_EQ(recorder.calls[0].payload, sent);
  EXPECT_EQ(buffer, answer);
}

TEST(M34CommandFunctions, ClosedConnectionSendsNothing) {
  uint8_t request[8] = {1};
  EXPECT_EQ(m34_set_recording(4242, request, 1), -1);
  EXPECT_EQ(m34_restart(4242, 0), -1);
}

}  // namespace
