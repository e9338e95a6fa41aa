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
#include "support/command_table.h"

#ifndef M52_COMMANDS_TSV
#error "M52_COMMANDS_TSV must name the command table"
#endif

namespace {

// The arguments every call gets: big enough for the largest request and reply.
std::vector<uint8_t> g_request(20000, 0xA5);
std::vector<uint8_t> g_reply(20000, 0);
uint32_t g_status = 0;

// How each function is called, by its argument shape.
#define EXEC(f) {#f, [](int id, int wait) { return f(id, wait); }}
#define EXEC_S(f) {#f, [](int id, int wait) { return f(id, &g_status, wait); }}
#define WRITE(f) {#f, [](int id, int wait) { return f(id, g_request.data(), wait); }}
#define WRITE_S(f) {#f, [](int id, int wait) { return f(id, g_request.data(), &g_status, wait); }}
#define READ(f) {#f, [](int id, int wait) { return f(id, g_reply.data(), wait); }}
#define READ_S(f) {#f, [](int id, int wait) { return f(id, g_reply.data(), &g_status, wait); }}
#define QUERY(f) {#f, [](int id, int wait) { return f(id, g_request.data(), g_reply.data(), wait); }}
#define QUERY_S(f) \
  {#f, [](int id, int wait) { return f(id, g_request.data(), g_reply.data(), &g_status, wait); }}

const std::vector<support::CommandCase> kM52Cases = {
    READ(m52_get_date_time), WRITE(m52_set_date_time), READ(m52_read_ident),
    WRITE(m52_set_message_mask), EXEC(m52_restart), WRITE(m52_send_key),
    READ(m52_read_params), WRITE(m52_write_params), READ(m52_read_status),
    WRITE(m52_set_recording), QUERY(m52_request_data), QUERY_S(m52_read_data_chunk),
    {"m52_open_data", [](int id, int wait) { return m52_open_data(id, -2, g_reply.data(), wait); }},
    {"m52_ping", [](int id, int) { return m52_ping(id); }},
    EXEC(m52_exec_8210), EXEC(m52_exec_8220), EXEC(m52_exec_8221), EXEC_S(m52_exec_8225),
    EXEC(m52_exec_8304), EXEC(m52_exec_8305), EXEC(m52_exec_8306), EXEC(m52_exec_8308),
    EXEC(m52_exec_8309), EXEC(m52_exec_8310), EXEC(m52_exec_8313), EXEC(m52_exec_8314),
    EXEC(m52_exec_8326), EXEC(m52_exec_8331), EXEC(m52_exec_8333), EXEC(m52_exec_8361),
    EXEC(m52_exec_8400), EXEC(m52_exec_8401), EXEC(m52_exec_8431), EXEC(m52_exec_8450),
    EXEC(m52_exec_8455), EXEC(m52_exec_8456), EXEC(m52_exec_8470), EXEC(m52_exec_8520),
    EXEC(m52_exec_8566), EXEC(m52_exec_8567), EXEC(m52_exec_8570), EXEC(m52_exec_8571),
    WRITE(m52_write_8011), WRITE(m52_write_8018), WRITE(m52_write_8031),
    WRITE(m52_write_8205), WRITE(m52_write_8215), WRITE(m52_write_8301),
    WRITE(m52_write_8307), WRITE(m52_write_8312), WRITE(m52_write_8315),
    WRITE(m52_write_8320), WRITE(m52_write_8325), WRITE(m52_write_8332),
    WRITE_S(m52_write_8349), WRITE_S(m52_write_8350), WRITE_S(m52_write_8352),
    WRITE(m52_write_8360), WRITE(m52_write_8370), WRITE(m52_write_8420),
    WRITE(m52_write_8427), WRITE(m52_write_8428), WRITE(m52_write_8429),
    WRITE(m52_write_8432), WRITE(m52_write_8435), WRITE(m52_write_8436),
    WRITE(m52_write_8437), WRITE(m52_write_8438), WRITE(m52_write_8460),
    WRITE(m52_write_8481), WRITE(m52_write_8510), WRITE(m52_write_8540),
    WRITE(m52_write_8545), WRITE(m52_write_8550), WRITE(m52_write_8551),
    WRITE(m52_write_8561), WRITE_S(m52_write_8565), WRITE(m52_write_8573),
    WRITE(m52_write_8580),
    READ(m52_read_8001), READ(m52_read_8015), READ(m52_read_8017), READ(m52_read_8204),
    READ(m52_read_8302), READ(m52_read_8319), READ(m52_read_8330), READ_S(m52_read_8345),
    READ(m52_read_8421), READ(m52_read_8424), READ(m52_read_8531), READ(m52_read_8572),
    READ(m52_read_8574),
    QUERY(m52_query_8321), QUERY(m52_query_8334), QUERY_S(m52_query_8346),
    QUERY_S(m52_query_8353), QUERY(m52_query_8425), QUERY(m52_query_8426),
    QUERY(m52_query_8480), QUERY(m52_query_8530), QUERY(m52_query_8560),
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

const support::CommandCase* caseFor(const std::string& name) {
  for (const auto& c : kM52Cases)
    if (c.function == name) return &c;
  return nullptr;
}

TEST(M52CommandTableFile, HoldsEveryFunctionAndThePing) {
  EXPECT_EQ(goldenRows().size(), 101u);
}

// What a row cannot say: the caller's bytes are the request, the status byte reaches the
// caller exactly where the row says the function has a status out-value, and the result
// comes back unchanged.
TEST(M52CommandFunctions, CallerBytesStatusAndResult) {
  for (const auto& row : goldenRows()) {
    SCOPED_TRACE(row.function);
    const support::CommandCase* c = caseFor(row.function);
    ASSERT_NE(c, nullptr);
    support::TransactRecorder recorder;
    recorder.result = 255;
    recorder.reply_status = 7;
    g_status = 0;
    EXPECT_EQ(c->call(3, 1), 255);
    ASSERT_EQ(recorder.calls.size(), 1u);
    if (row.request > 0 && row.function != "m52_open_data")
      EXPECT_EQ(recorder.calls[0].payload, std::vector<uint8_t>(size_t(row.request), 0xA5));
    EXPECT_EQ(g_status, row.status == "yes" ? 7u : 0u);
  }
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
