// The command functions of the spectrometer families whose headers keep their row list (M30,
// M28), each checked against the family's command list kept as data (tests/data/*.tsv) with
// the shared golden-table check, plus what a row cannot say: the caller's bytes go out, the
// status byte and the reply parameter reach the caller only where the function has them and
// only when a reply came.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/families/m28.h"
#include "devlink/families/m30.h"
#include "support/command_cases.h"
#include "support/command_table.h"

#if !defined(M30_COMMANDS_TSV) || !defined(M28_COMMANDS_TSV)
#error "M30_COMMANDS_TSV and M28_COMMANDS_TSV must name the command tables"
#endif

namespace {

const std::vector<support::CommandCase> kM30Cases = {
    M30_COMMANDS(SONDREX_COMMAND_CASE)
    support::CommandCase{"m30_ping", [](int id, int) { return m30_ping(id); }},
};

const std::vector<support::CommandCase> kM28Cases = {
    M28_COMMANDS(SONDREX_COMMAND_CASE)
    support::CommandCase{"m28_ping", [](int id, int) { return m28_ping(id); }},
};

}  // namespace

SONDREX_COMMAND_TABLE_TEST(M30, kM30Cases, M30_COMMANDS_TSV);
SONDREX_COMMAND_TABLE_TEST(M28, kM28Cases, M28_COMMANDS_TSV);

namespace {

struct FamilyTable {
  const char* name;
  const char* path;
  const std::vector<support::CommandCase>* cases;
  size_t functions;  // as the command list counts them, the ping included
  std::vector<std::string> value_requests;  // functions that build the request from an int
};

const FamilyTable kFamilies[] = {
    {"M30", M30_COMMANDS_TSV, &kM30Cases, 102, {"m30_open_data"}},
    {"M28", M28_COMMANDS_TSV, &kM28Cases, 75, {"m28_open_data", "m28_query_8480"}},
};

TEST(SpectrometerCommandFunctions, TablesCountTheListAndPassCallerBytesAndStatus) {
  for (const FamilyTable& family : kFamilies) {
    SCOPED_TRACE(family.name);
    std::vector<support::GoldenCommand> rows;
    std::string error;
    ASSERT_TRUE(support::load_golden_commands(family.path, rows, error)) << error;
    EXPECT_EQ(rows.size(), family.functions);
    support::check_caller_bytes_and_status(rows, *family.cases, family.value_requests);
  }
}

TEST(SpectrometerCommandFunctions, OutValuesLeftAloneWithoutReply) {
  support::TransactRecorder recorder;
  recorder.result = 255;
  recorder.reply_parameter = 3;  // not reported: no reply came
  recorder.reply_status = -1;
  uint32_t status = 99;
  EXPECT_EQ(m30_exec_8225(1, &status, 1), 255);
  EXPECT_EQ(m30_read_8345(1, nullptr, &status, 1), 255);
  EXPECT_EQ(status, 99u);
}

TEST(SpectrometerCommandFunctions, M28SelectionHandsBackTheReplyParameter) {
  uint8_t request[68] = {};
  uint8_t reply[68] = {};
  int parameter = 42;
  {
    support::TransactRecorder recorder;
    recorder.result = 255;
    EXPECT_EQ(m28_request_data(1, request, reply, &parameter, 1), 255);
    EXPECT_EQ(parameter, 42) << "untouched without a reply";
  }
  {
    support::TransactRecorder recorder;
    recorder.reply_parameter = 3;
    EXPECT_EQ(m28_request_data(1, request, reply, &parameter, 1), 0);
    EXPECT_EQ(parameter, 3);
  }
}

TEST(SpectrometerCommandFunctions, M28RestartWaitsOnlyWhenAsked) {
  support::TransactRecorder recorder;
  m28_restart(1, 0);
  m28_restart(1, 1);
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].wait, 0);
  EXPECT_EQ(recorder.calls[1].wait, 1);
}

}  // namespace
