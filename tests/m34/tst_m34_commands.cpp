// Every M34 command function checked against the family's command list kept as data
// (tests/data/m34_commands.tsv) through the transaction seam, then what a row cannot say: the
// caller's bytes go out, the status byte comes back where the family has one, the open sends
// its int, and a request and reply sharing one buffer (8554) still send the request.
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
    SONDREX_CASE_READ(m34_read_8001), SONDREX_CASE_READ(m34_get_date_time),
    SONDREX_CASE_WRITE(m34_set_date_time), SONDREX_CASE_READ(m34_read_ident),
    SONDREX_CASE_WRITE(m34_write_8011), SONDREX_CASE_READ(m34_read_8015),
    SONDREX_CASE_WRITE(m34_set_message_mask), SONDREX_CASE_READ(m34_read_8017),
    SONDREX_CASE_WRITE(m34_write_8018), SONDREX_CASE_EXEC(m34_restart),
    SONDREX_CASE_WRITE(m34_write_8031), SONDREX_CASE_WRITE(m34_send_key),
    SONDREX_CASE_READ(m34_read_params), SONDREX_CASE_WRITE(m34_write_params),
    SONDREX_CASE_READ(m34_read_status), SONDREX_CASE_READ(m34_read_8204),
    SONDREX_CASE_WRITE(m34_write_8205), SONDREX_CASE_EXEC(m34_exec_8210),
    SONDREX_CASE_WRITE(m34_write_8215), SONDREX_CASE_EXEC(m34_exec_8220),
    SONDREX_CASE_EXEC(m34_exec_8221), SONDREX_CASE_WRITE(m34_write_8301),
    SONDREX_CASE_READ(m34_read_8302), SONDREX_CASE_EXEC(m34_exec_8304),
    SONDREX_CASE_EXEC(m34_exec_8305), SONDREX_CASE_EXEC(m34_exec_8306),
    SONDREX_CASE_WRITE(m34_write_8307), SONDREX_CASE_EXEC(m34_exec_8308),
    SONDREX_CASE_WRITE(m34_write_8309), SONDREX_CASE_EXEC(m34_exec_8310),
    SONDREX_CASE_WRITE(m34_set_recording), SONDREX_CASE_WRITE(m34_write_8312),
    SONDREX_CASE_EXEC(m34_exec_8313), SONDREX_CASE_EXEC(m34_exec_8314),
    SONDREX_CASE_WRITE(m34_write_8315), SONDREX_CASE_READ(m34_read_8319),
    SONDREX_CASE_WRITE(m34_write_8320), SONDREX_CASE_QUERY(m34_query_8321),
    SONDREX_CASE_WRITE(m34_write_8325), SONDREX_CASE_EXEC(m34_exec_8326),
    SONDREX_CASE_READ(m34_read_8330), SONDREX_CASE_EXEC(m34_exec_8331),
    SONDREX_CASE_WRITE(m34_write_8332), SONDREX_CASE_EXEC(m34_exec_8333),
    SONDREX_CASE_QUERY(m34_query_8334), SONDREX_CASE_READ_S(m34_read_8345),
    SONDREX_CASE_QUERY_S(m34_query_8346), SONDREX_CASE_WRITE_S(m34_write_8349),
    SONDREX_CASE_WRITE_S(m34_write_8350), SONDREX_CASE_WRITE_S(m34_write_8352),
    SONDREX_CASE_QUERY_S(m34_query_8353), SONDREX_CASE_WRITE(m34_write_8360),
    SONDREX_CASE_EXEC(m34_exec_8361), SONDREX_CASE_WRITE(m34_write_8370),
    SONDREX_CASE_EXEC(m34_exec_8400), SONDREX_CASE_EXEC(m34_exec_8401),
    SONDREX_CASE_QUERY(m34_request_data), SONDREX_CASE_QUERY(m34_read_data_chunk),
    SONDREX_CASE_WRITE(m34_write_8420), SONDREX_CASE_READ(m34_read_8421),
    SONDREX_CASE_READ(m34_read_8424), SONDREX_CASE_QUERY(m34_query_8425),
    SONDREX_CASE_QUERY(m34_query_8426), SONDREX_CASE_WRITE(m34_write_8427),
    SONDREX_CASE_WRITE(m34_write_8428), SONDREX_CASE_WRITE(m34_write_8429),
    SONDREX_CASE_EXEC(m34_exec_8431), SONDREX_CASE_WRITE(m34_write_8432),
    SONDREX_CASE_WRITE(m34_write_8435), SONDREX_CASE_WRITE(m34_write_8436),
    SONDREX_CASE_WRITE(m34_write_8437), SONDREX_CASE_WRITE(m34_write_8438),
    SONDREX_CASE_EXEC(m34_exec_8450), SONDREX_CASE_EXEC(m34_exec_8455),
    SONDREX_CASE_EXEC(m34_exec_8456), SONDREX_CASE_WRITE(m34_write_8460),
    SONDREX_CASE_EXEC(m34_exec_8470), SONDREX_CASE_QUERY(m34_query_8480),
    SONDREX_CASE_WRITE(m34_write_8481), SONDREX_CASE_WRITE(m34_write_8510),
    SONDREX_CASE_EXEC(m34_exec_8520), SONDREX_CASE_QUERY(m34_query_8540),
    SONDREX_CASE_READ(m34_read_8542), SONDREX_CASE_WRITE(m34_write_8545),
    SONDREX_CASE_WRITE(m34_write_8546), SONDREX_CASE_READ(m34_read_8550),
    SONDREX_CASE_READ(m34_read_8552), SONDREX_CASE_READ(m34_read_8553),
    SONDREX_CASE_QUERY(m34_query_8554), SONDREX_CASE_EXEC(m34_exec_8610),
    {"m34_open_data",
     [](int id, int wait) { return m34_open_data(id, 0, support::case_reply().data(), wait); }},
    {"m34_ping", [](int id, int) { return m34_ping(id); }},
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
