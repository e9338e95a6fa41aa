// Every M52 command function checked against the family's command list kept as data
// (tests/data/m52_commands.tsv): the transaction seam records what each function hands to
// device_transact, and one parameterised test compares it with the row of that function.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/families/m52.h"

#ifndef M52_COMMANDS_TSV
#error "M52_COMMANDS_TSV must name the command table"
#endif

namespace {

// One row of a family's command table, as the data file gives it.
struct GoldenRow {
  std::string function;
  int command = 0;
  int parameter = 0;
  int request = 0;
  int reply = 0;
  int timeout = 0;
  bool status = false;
  std::string wait;  // "caller" or "never"
};

// Reads a tab-separated command table: '#' lines are comments, the first other line names
// the columns (so a family may order them as it likes).
std::vector<GoldenRow> loadTable(const std::string& path) {
  std::ifstream in(path);
  std::vector<GoldenRow> rows;
  std::vector<std::string> columns;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    if (columns.empty()) {
      columns = cells;
      continue;
    }
    std::map<std::string, std::string> byName;
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) byName[columns[i]] = cells[i];
    GoldenRow r;
    r.function = byName["function"];
    r.command = std::stoi(byName["command"]);
    r.parameter = std::stoi(byName["parameter"]);
    r.request = std::stoi(byName["request"]);
    r.reply = std::stoi(byName["reply"]);
    r.timeout = std::stoi(byName["timeout"]);
    r.status = byName["status"] == "yes";
    r.wait = byName["wait"];
    rows.push_back(r);
  }
  return rows;
}

const std::vector<GoldenRow>& table() {
  static const std::vector<GoldenRow> rows = loadTable(M52_COMMANDS_TSV);
  return rows;
}

// What one call handed to device_transact.
struct Recorded {
  int calls = 0;
  int id = 0, command = 0, parameter = 0;
  const void* payload = nullptr;
  int payloadLength = 0;
  std::vector<uint8_t> payloadBytes;
  void* reply = nullptr;
  int replyCapacity = 0;
  bool replyLengthOut = false, replyParameterOut = false, replyStatusOut = false;
  int timeout = 0, wait = 0;
};

Recorded g_recorded;
int g_hookResult = 0;

int recordingHook(void*, int id, int command, int parameter, const void* payload,
                  int payload_length, void* reply, int reply_capacity, int* reply_length,
                  int* reply_parameter, int* reply_status, int timeout_ms, int wait) {
  Recorded& r = g_recorded;
  ++r.calls;
  r.id = id;
  r.command = command;
  r.parameter = parameter;
  r.payload = payload;
  r.payloadLength = payload_length;
  if (payload && payload_length > 0)
    r.payloadBytes.assign(static_cast<const uint8_t*>(payload),
                          static_cast<const uint8_t*>(payload) + payload_length);
  r.reply = reply;
  r.replyCapacity = reply_capacity;
  r.replyLengthOut = reply_length != nullptr;
  r.replyParameterOut = reply_parameter != nullptr;
  r.replyStatusOut = reply_status != nullptr;
  r.timeout = timeout_ms;
  r.wait = wait;
  // A device that answered with status 7 (the seam decides the result itself).
  if (reply_status) *reply_status = 7;
  return g_hookResult;
}

// The arguments every call gets: big enough for the largest request and reply.
struct Call {
  int id = 42;
  int wait = 1;
  std::vector<uint8_t> request = std::vector<uint8_t>(20000, 0xA5);
  std::vector<uint8_t> reply = std::vector<uint8_t>(20000, 0);
  uint32_t status = 0;
};

using Invoke = std::function<int(Call&)>;

// How each function is called, by its argument shape.
#define EXEC(f) {#f, [](Call& c) { return f(c.id, c.wait); }}
#define EXEC_S(f) {#f, [](Call& c) { return f(c.id, &c.status, c.wait); }}
#define WRITE(f) {#f, [](Call& c) { return f(c.id, c.request.data(), c.wait); }}
#define WRITE_S(f) {#f, [](Call& c) { return f(c.id, c.request.data(), &c.status, c.wait); }}
#define READ(f) {#f, [](Call& c) { return f(c.id, c.reply.data(), c.wait); }}
#define READ_S(f) {#f, [](Call& c) { return f(c.id, c.reply.data(), &c.status, c.wait); }}
#define QUERY(f) {#f, [](Call& c) { return f(c.id, c.request.data(), c.reply.data(), c.wait); }}
#define QUERY_S(f) \
  {#f, [](Call& c) { return f(c.id, c.request.data(), c.reply.data(), &c.status, c.wait); }}

const std::map<std::string, Invoke>& invokers() {
  static const std::map<std::string, Invoke> calls = {
      READ(m52_get_date_time), WRITE(m52_set_date_time), READ(m52_read_ident),
      WRITE(m52_set_message_mask), EXEC(m52_restart), WRITE(m52_send_key),
      READ(m52_read_params), WRITE(m52_write_params), READ(m52_read_status),
      WRITE(m52_set_recording), QUERY(m52_request_data), QUERY_S(m52_read_data_chunk),
      {"m52_open_data", [](Call& c) { return m52_open_data(c.id, 0x01020304, c.reply.data(), c.wait); }},
      {"m52_ping", [](Call& c) { return m52_ping(c.id); }},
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
  return calls;
}

class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorded = Recorded{};
    g_hookResult = 0;
    device_set_transact_hook(recordingHook, nullptr);
  }
  void TearDown() override { device_set_transact_hook(nullptr, nullptr); }
};

class M52CommandTable : public SeamTest, public ::testing::WithParamInterface<GoldenRow> {};

TEST_P(M52CommandTable, SendsItsRow) {
  const GoldenRow& row = GetParam();
  auto it = invokers().find(row.function);
  ASSERT_NE(it, invokers().end()) << "no call for " << row.function;

  // The caller's wait flag, both ways; the result comes back unchanged.
  for (int wait : {1, 0}) {
    g_recorded = Recorded{};
    g_hookResult = wait ? 255 : 1;
    Call call;
    call.wait = wait;
    const int result = it->second(call);
    SCOPED_TRACE(row.function + (wait ? " wait" : " no wait"));

    ASSERT_EQ(g_recorded.calls, 1) << "exactly one frame per function";
    EXPECT_EQ(result, g_hookResult);
    EXPECT_EQ(g_recorded.id, 42);
    EXPECT_EQ(g_recorded.command, row.command);
    EXPECT_EQ(g_recorded.parameter, row.parameter);
    EXPECT_EQ(g_recorded.payloadLength, row.request);
    EXPECT_EQ(g_recorded.replyCapacity, row.reply);
    EXPECT_EQ(g_recorded.timeout, row.timeout);
    EXPECT_EQ(g_recorded.replyStatusOut, row.status);
    if (row.wait == "never")
      EXPECT_EQ(g_recorded.wait, 0);
    else
      EXPECT_EQ(g_recorded.wait, wait);

    if (row.request > 0 && row.function != "m52_open_data") {
      // The caller's own bytes are sent, exactly request-size of them.
      EXPECT_EQ(g_recorded.payload, call.request.data());
    }
    if (row.reply > 0) EXPECT_EQ(g_recorded.reply, call.reply.data());
    if (row.status) EXPECT_EQ(call.status, 7u) << "status byte not handed back";
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, M52CommandTable, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<GoldenRow>& info) {
                           return info.param.function;
                         });

TEST(M52CommandTableFile, CoversEveryFunctionOnce) {
  const auto& rows = table();
  ASSERT_EQ(rows.size(), 101u) << "100 command functions and the ping";
  std::set<std::string> names;
  for (const auto& row : rows) EXPECT_TRUE(names.insert(row.function).second) << row.function;
  for (const auto& [name, call] : invokers()) EXPECT_TRUE(names.count(name)) << name;
  EXPECT_EQ(names.size(), invokers().size());
}

TEST_F(SeamTest, OpenDataSendsItsIntAsTheRequest) {
  std::vector<uint8_t> reply(8);
  m52_open_data(3, -2, reply.data(), 1);
  EXPECT_EQ(g_recorded.payloadBytes, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
}

// The status byte reaches the caller only when a reply carried one.
int silentHook(void*, int, int, int, const void*, int, void*, int, int*, int*, int*, int, int) {
  return 255;
}

TEST_F(SeamTest, StatusLeftAloneWithoutReply) {
  device_set_transact_hook(silentHook, nullptr);
  uint32_t status = 99;
  EXPECT_EQ(m52_exec_8225(1, &status, 1), 255);
  EXPECT_EQ(status, 99u);
  EXPECT_EQ(m52_read_8345(1, nullptr, &status, 1), 255);
  EXPECT_EQ(status, 99u);
}

// The sized chunk read reports what the reply really carried.
int chunkHook(void*, int, int command, int, const void*, int, void* reply, int capacity,
              int* reply_length, int*, int* reply_status, int, int) {
  EXPECT_EQ(command, 8412);
  EXPECT_EQ(capacity, M52_CHUNK_REPLY_CAPACITY);
  std::memset(reply, 0x11, 20);
  if (reply_length) *reply_length = 20;
  if (reply_status) *reply_status = 0;
  return 0;
}

TEST_F(SeamTest, SizedChunkReportsTheCopiedLength) {
  device_set_transact_hook(chunkHook, nullptr);
  uint8_t request[12] = {};
  std::vector<uint8_t> reply(M52_CHUNK_REPLY_CAPACITY);
  uint32_t length = 1234, status = 5;
  EXPECT_EQ(m52_read_data_chunk_sized(1, request, reply.data(), &length, &status, 1), 0);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(status, 0u);
}

TEST_F(SeamTest, NullRequestIsRefusedBeforeSending) {
  EXPECT_LT(m52_send_key(1, nullptr, 1), 0);
  EXPECT_EQ(g_recorded.calls, 0);
}

}  // namespace
