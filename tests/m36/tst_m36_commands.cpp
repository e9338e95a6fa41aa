// The M36 and M56 command functions checked against the family's command list kept as data
// (tests/data/m36_commands.tsv; the M56 table is the same list under its prefix) with the
// shared golden-table check. Then what a row cannot say: the caller's bytes are the request,
// the status byte reaches exactly the six functions that take one, and the two prefixes put
// the very same transaction on the wire for the same call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/families/m36.h"
#include "devlink/families/m56.h"
#include "support/command_cases.h"
#include "support/command_table.h"

#if !defined(M36_COMMANDS_TSV) || !defined(M56_COMMANDS_TSV)
#error "M36_COMMANDS_TSV and M56_COMMANDS_TSV must name the command tables"
#endif

namespace {

// Every function of one prefix, listed by the family's own list and called by its shape,
// plus the ping. The golden table, kept apart from the code, decides whether the list is
// right.
#define M36_CASE_ROW(name, command, request, reply, timeout, shape) SONDREX_CASE_##shape(m36_##name),
#define M56_CASE_ROW(name, command, request, reply, timeout, shape) SONDREX_CASE_##shape(m56_##name),

const std::vector<support::CommandCase> kM36Cases = {M36_COMMANDS(M36_CASE_ROW) SONDREX_CASE_PING(m36_ping)};
const std::vector<support::CommandCase> kM56Cases = {M36_COMMANDS(M56_CASE_ROW) SONDREX_CASE_PING(m56_ping)};

}  // namespace

SONDREX_COMMAND_TABLE_TEST(M36, kM36Cases, M36_COMMANDS_TSV);
SONDREX_COMMAND_TABLE_TEST(M56, kM56Cases, M56_COMMANDS_TSV);

namespace {

std::vector<support::GoldenCommand> goldenRows(const char* path) {
  std::vector<support::GoldenCommand> rows;
  std::string error;
  EXPECT_TRUE(support::load_golden_commands(path, rows, error)) << error;
  return rows;
}

TEST(M36CommandTableFile, HoldsEveryFunctionAndThePing) {
  EXPECT_EQ(goldenRows(M36_COMMANDS_TSV).size(), 80u);
  EXPECT_EQ(goldenRows(M56_COMMANDS_TSV).size(), 80u);
}

// The caller's bytes are the request, the status byte reaches the caller exactly where the
// row says the function has a status out-value, and the result comes back unchanged.
TEST(M36CommandFunctions, CallerBytesStatusAndResult) {
  support::check_caller_bytes_and_status(goldenRows(M36_COMMANDS_TSV), kM36Cases, {"m36_open_data"});
  support::check_caller_bytes_and_status(goldenRows(M56_COMMANDS_TSV), kM56Cases, {"m56_open_data"});
}

bool sameTransaction(const support::RecordedTransaction& a, const support::RecordedTransaction& b) {
  return a.id == b.id && a.command == b.command && a.parameter == b.parameter && a.payload == b.payload &&
         a.payload_length == b.payload_length && a.reply_given == b.reply_given &&
         a.reply_capacity == b.reply_capacity && a.timeout_ms == b.timeout_ms && a.wait == b.wait;
}

// An M56 device takes exactly the frames of an M36 one: for every function the two prefixes
// hand device_transact the same command, parameter, request bytes, reply room, time-out and
// wait, with either wait flag, and report the same status.
TEST(M56CommandFunctions, SameFramesAsM36) {
  ASSERT_EQ(kM36Cases.size(), kM56Cases.size());
  for (size_t i = 0; i < kM36Cases.size(); ++i) {
    const support::CommandCase& m36 = kM36Cases[i];
    const support::CommandCase& m56 = kM56Cases[i];
    SCOPED_TRACE(m36.function + " / " + m56.function);
    ASSERT_EQ(m36.function.substr(4), m56.function.substr(4));
    for (int wait : {1, 0}) {
      support::TransactRecorder recorder;
      recorder.reply_status = 3;
      recorder.result = 1;
      support::case_status() = 0;
      EXPECT_EQ(m36.call(5, wait), 1);
      const uint32_t m36Status = support::case_status();
      support::case_status() = 0;
      EXPECT_EQ(m56.call(5, wait), 1);
      EXPECT_EQ(support::case_status(), m36Status);
      ASSERT_EQ(recorder.calls.size(), 2u);
      EXPECT_TRUE(sameTransaction(recorder.calls[0], recorder.calls[1]));
    }
  }
}

TEST(M36CommandFunctions, OpenDataSendsItsIntAsTheRequest) {
  support::TransactRecorder recorder;
  std::vector<uint8_t> reply(8);
  m36_open_data(3, -2, reply.data(), 1);
  m56_open_data(3, 0, reply.data(), 1);
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].payload, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(recorder.calls[1].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// The stored-data read is made from the family's own rows: its sizes and long time-outs.
TEST(M36CommandFunctions, StoredDataRows) {
  const DeviceStoredDataRows* rows = m36_stored_data_rows();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->open->command, 8410);
  EXPECT_EQ(rows->open->timeout_ms, 60000);
  EXPECT_EQ(rows->request->command, 8411);
  EXPECT_EQ(rows->request->timeout_ms, 80000);
  EXPECT_EQ(rows->chunk->command, 8412);
  EXPECT_EQ(rows->chunk->reply_capacity, 8178);
  EXPECT_EQ(rows->chunk->timeout_ms, 50000);
}

}  // namespace
