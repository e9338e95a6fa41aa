// Every M52 command function checked against the family's command list kept as data
// (tests/data/m52_commands.tsv) with the shared golden-table check: the transaction seam records
// what each function hands to device_transact and compares it with the function's row (one sample
// call per row of the list in m52.h, called by its shape; the table alone holds what each must
// send). The tests after it check what the row cannot say: the caller's own request bytes go out,
// the status byte comes back, the result passes through unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/families/m52.h"
#include "support/command_cases.h"
#include "support/command_table.h"

#ifndef M52_COMMANDS_TSV
#error "M52_COMMANDS_TSV must name the command table"
#endif

namespace {

const std::vector<support::CommandCase> kM52Cases = {
    M52_COMMANDS(SONDREX_COMMAND_CASE)
    support::CommandCase{"m52_ping", [](int id, int) { return m52_ping(id); }},
};

}  // namespace

SONDREX_COMMAND_TABLE_TEST(M52, kM52Cases, M52_COMMANDS_TSV);

namespace {

std::vector<support::GoldenCommand> goldenRows() {
  std::vector<support::GoldenCommand> rows;
  std::string error;
  EXPECT_TRUE(support::load_golden_commands(M52_COMMANDS_TSV, rows, error)) << error;
  return rows;
}

TEST(M52CommandTableFile, HoldsEveryFunctionAndThePing) {
  EXPECT_EQ(goldenRows().size(), 101u);
}

// What a row cannot say: the caller's bytes are the request, the status byte reaches the
// caller exactly where the row says the function has a status out-value, and the result
// comes back unchanged.
TEST(M52CommandFunctions, CallerBytesStatusAndResult) {
  support::check_caller_bytes_and_status(goldenRows(), kM52Cases, {"m52_open_data"});
}

TEST(M52CommandFunctions, OpenDataSendsItsIntAsTheRequest) {
  support::TransactRecorder recorder;
  std::vector<uint8_t> reply(8);
  m52_open_data(3, -2, reply.data(), 1);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].payload, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
}

// The status byte reaches the caller only when a reply carried one.
TEST(M52CommandFunctions, StatusLeftAloneWithoutReply) {
  support::TransactRecorder recorder;
  recorder.result = 255;
  uint32_t status = 99;
  EXPECT_EQ(m52_exec_8225(1, &status, 1), 255);
  EXPECT_EQ(status, 99u);
  EXPECT_EQ(m52_read_8345(1, nullptr, &status, 1), 255);
  EXPECT_EQ(status, 99u);
}

// The sized chunk read reports what the reply really carried: the same frame as the plain one.
TEST(M52CommandFunctions, SizedChunkReportsTheCopiedLength) {
  support::TransactRecorder recorder;
  recorder.reply_payload = std::vector<uint8_t>(20, 0x11);
  recorder.reply_status = 0;
  uint8_t request[12] = {};
  std::vector<uint8_t> reply(M52_CHUNK_REPLY_CAPACITY);
  uint32_t length = 1234, status = 5;
  EXPECT_EQ(m52_read_data_chunk_sized(1, request, reply.data(), &length, &status, 1), 0);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(reply[19], 0x11);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].command, 8412);
  EXPECT_EQ(recorder.calls[0].reply_capacity, M52_CHUNK_REPLY_CAPACITY);
  EXPECT_EQ(recorder.calls[0].timeout_ms, 3000);

  recorder.reply_payload.reset();
  length = 1234;
  EXPECT_EQ(m52_read_data_chunk_sized(1, request, reply.data(), &length, &status, 1), 0);
  EXPECT_EQ(length, 0u) << "no payload copied: nothing to take for a chunk";
}

TEST(M52CommandFunctions, NullRequestIsRefusedBeforeSending) {
  support::TransactRecorder recorder;
  EXPECT_LT(m52_send_key(1, nullptr, 1), 0);
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
