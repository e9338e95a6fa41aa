// Every M52 command function checked against the family's command list kept as data
// (tests/data/m52_commands.tsv) with the shared golden-table check: the transaction seam records
// what each function hands to device_transact and compares it with the function's row. The
// tests after it check what the row cannot say: the caller's own request bytes go out, the
// status byte comes back, the result passes through unchanged.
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
    SONDREX_CASE_READ(m52_get_date_time), SONDREX_CASE_WRITE(m52_set_date_time),
    SONDREX_CASE_READ(m52_read_ident), SONDREX_CASE_WRITE(m52_set_message_mask),
    SONDREX_CASE_EXEC(m52_restart), SONDREX_CASE_WRITE(m52_send_key),
    SONDREX_CASE_READ(m52_read_params), SONDREX_CASE_WRITE(m52_write_params),
    SONDREX_CASE_READ(m52_read_status), SONDREX_CASE_WRITE(m52_set_recording),
    SONDREX_CASE_QUERY(m52_request_data), SONDREX_CASE_QUERY_S(m52_read_data_chunk),
    {"m52_open_data",
     [](int id, int wait) { return m52_open_data(id, -2, support::case_reply().data(), wait); }},
    {"m52_ping", [](int id, int) { return m52_ping(id); }},
    SONDREX_CASE_EXEC(m52_exec_8210), SONDREX_CASE_EXEC(m52_exec_8220),
    SONDREX_CASE_EXEC(m52_exec_8221), SONDREX_CASE_EXEC_S(m52_exec_8225),
    SONDREX_CASE_EXEC(m52_exec_8304), SONDREX_CASE_EXEC(m52_exec_8305),
    SONDREX_CASE_EXEC(m52_exec_8306), SONDREX_CASE_EXEC(m52_exec_8308),
    SONDREX_CASE_EXEC(m52_exec_8309), SONDREX_CASE_EXEC(m52_exec_8310),
    SONDREX_CASE_EXEC(m52_exec_8313), SONDREX_CASE_EXEC(m52_exec_8314),
    SONDREX_CASE_EXEC(m52_exec_8326), SONDREX_CASE_EXEC(m52_exec_8331),
    SONDREX_CASE_EXEC(m52_exec_8333), SONDREX_CASE_EXEC(m52_exec_8361),
    SONDREX_CASE_EXEC(m52_exec_8400), SONDREX_CASE_EXEC(m52_exec_8401),
    SONDREX_CASE_EXEC(m52_exec_8431), SONDREX_CASE_EXEC(m52_exec_8450),
    SONDREX_CASE_EXEC(m52_exec_8455), SONDREX_CASE_EXEC(m52_exec_8456),
    SONDREX_CASE_EXEC(m52_exec_8470), SONDREX_CASE_EXEC(m52_exec_8520),
    SONDREX_CASE_EXEC(m52_exec_8566), SONDREX_CASE_EXEC(m52_exec_8567),
    SONDREX_CASE_EXEC(m52_exec_8570), SONDREX_CASE_EXEC(m52_exec_8571),
    SONDREX_CASE_WRITE(m52_write_8011), SONDREX_CASE_WRITE(m52_write_8018),
    SONDREX_CASE_WRITE(m52_write_8031), SONDREX_CASE_WRITE(m52_write_8205),
    SONDREX_CASE_WRITE(m52_write_8215), SONDREX_CASE_WRITE(m52_write_8301),
    SONDREX_CASE_WRITE(m52_write_8307), SONDREX_CASE_WRITE(m52_write_8312),
    SONDREX_CASE_WRITE(m52_write_8315), SONDREX_CASE_WRITE(m52_write_8320),
    SONDREX_CASE_WRITE(m52_write_8325), SONDREX_CASE_WRITE(m52_write_8332),
    SONDREX_CASE_WRITE_S(m52_write_8349), SONDREX_CASE_WRITE_S(m52_write_8350),
    SONDREX_CASE_WRITE_S(m52_write_8352), SONDREX_CASE_WRITE(m52_write_8360),
    SONDREX_CASE_WRITE(m52_write_8370), SONDREX_CASE_WRITE(m52_write_8420),
    SONDREX_CASE_WRITE(m52_write_8427), SONDREX_CASE_WRITE(m52_write_8428),
    SONDREX_CASE_WRITE(m52_write_8429), SONDREX_CASE_WRITE(m52_write_8432),
    SONDREX_CASE_WRITE(m52_write_8435), SONDREX_CASE_WRITE(m52_write_8436),
    SONDREX_CASE_WRITE(m52_write_8437), SONDREX_CASE_WRITE(m52_write_8438),
    SONDREX_CASE_WRITE(m52_write_8460), SONDREX_CASE_WRITE(m52_write_8481),
    SONDREX_CASE_WRITE(m52_write_8510), SONDREX_CASE_WRITE(m52_write_8540),
    SONDREX_CASE_WRITE(m52_write_8545), SONDREX_CASE_WRITE(m52_write_8550),
    SONDREX_CASE_WRITE(m52_write_8551), SONDREX_CASE_WRITE(m52_write_8561),
    SONDREX_CASE_WRITE_S(m52_write_8565), SONDREX_CASE_WRITE(m52_write_8573),
    SONDREX_CASE_WRITE(m52_write_8580), SONDREX_CASE_READ(m52_read_8001),
    SONDREX_CASE_READ(m52_read_8015), SONDREX_CASE_READ(m52_read_8017),
    SONDREX_CASE_READ(m52_read_8204), SONDREX_CASE_READ(m52_read_8302),
    SONDREX_CASE_READ(m52_read_8319), SONDREX_CASE_READ(m52_read_8330),
    SONDREX_CASE_READ_S(m52_read_8345), SONDREX_CASE_READ(m52_read_8421),
    SONDREX_CASE_READ(m52_read_8424), SONDREX_CASE_READ(m52_read_8531),
    SONDREX_CASE_READ(m52_read_8572), SONDREX_CASE_READ(m52_read_8574),
    SONDREX_CASE_QUERY(m52_query_8321), SONDREX_CASE_QUERY(m52_query_8334),
    SONDREX_CASE_QUERY_S(m52_query_8346), SONDREX_CASE_QUERY_S(m52_query_8353),
    SONDREX_CASE_QUERY(m52_query_8425), SONDREX_CASE_QUERY(m52_query_8426),
    SONDREX_CASE_QUERY(m52_query_8480), SONDREX_CASE_QUERY(m52_query_8530),
    SONDREX_CASE_QUERY(m52_query_8560),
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
