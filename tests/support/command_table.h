// Checking a device family's command functions against a golden table kept as data.
//
// Table format (tab-separated text; '#' starts a comment line; the first other line names
// the columns, so columns may come in any order and extra columns are ignored):
//   function       the C command function's name (m17_read_8001)
//   command        request command number
//   parameter      parameter given to device_transact (0: the time-out travels there)
//   request        request payload length in bytes for the sample arguments
//   reply          reply capacity handed to device_transact (0 = no reply buffer)
//   timeout        time-out in ms
//   wait           caller (the caller's flag) | always | never
//   request_bytes  optional: the request payload for the sample arguments, hex ("-" = none)
//   status         optional, informational: yes when the function has a status out-pointer
//
// A family test lists one CommandCase per function (its name and a call with sample
// arguments) and instantiates the check:
//   const std::vector<support::CommandCase> kM17Cases = {
//     {"m17_read_8001", [](int id, int wait) { char b[8]; return m17_read_8001(id, b, wait); }},
//     ...};
//   SONDREX_COMMAND_TABLE_TEST(M17, kM17Cases, "path/to/m17_commands.tsv");
// Each case is called through a recording seam (device_set_transact_hook) with wait 1 and 0;
// every call must make exactly one transaction matching its row, and table and cases must
// name the same functions.
#ifndef SONDREX_TEST_SUPPORT_COMMAND_TABLE_H
#define SONDREX_TEST_SUPPORT_COMMAND_TABLE_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace support {

struct GoldenCommand {
  std::string function;
  int command = 0;
  int parameter = 0;
  int request = 0;
  int reply = 0;
  int timeout = 0;
  std::string wait;                          // caller | always | never
  std::optional<std::vector<uint8_t>> request_bytes;
  std::string status;
  int line = 0;
};

// Loads a table; on a malformed file returns false with a message naming the line.
bool load_golden_commands(const std::string& path, std::vector<GoldenCommand>& rows, std::string& error);

// One call of device_transact as the recording seam saw it.
struct RecordedTransaction {
  int id = 0;
  int command = 0;
  int parameter = 0;
  std::vector<uint8_t> payload;
  int payload_length = 0;
  bool reply_given = false;
  int reply_capacity = 0;
  int timeout_ms = 0;
  int wait = 0;
};

// Installs the recording seam for its lifetime. Each recorded call answers with `result`, and
// when `reply_payload` is set copies it (cut to the capacity) into the reply buffer, reporting
// its length; reply_parameter / reply_status (>= 0) are reported through the out-pointers.
class TransactRecorder {
 public:
  TransactRecorder();
  ~TransactRecorder();
  TransactRecorder(const TransactRecorder&) = delete;
  TransactRecorder& operator=(const TransactRecorder&) = delete;

  std::vector<RecordedTransaction> calls;
  int result = 0;
  std::optional<std::vector<uint8_t>> reply_payload;
  int reply_parameter = -1;
  int reply_status = -1;
};

struct CommandCase {
  std::string function;
  std::function<int(int id, int wait)> call;
};

// Checks one case against its row (gtest assertions).
void check_command_case(const GoldenCommand& row, const CommandCase& c);
// Checks that table and cases name the same functions, each once.
void check_command_coverage(const std::vector<GoldenCommand>& rows, const std::vector<CommandCase>& cases);

}  // namespace support

// Parameterised over the cases, plus one coverage test.
#define SONDREX_COMMAND_TABLE_TEST(Family, cases, table_path)                                        \
  class Family##CommandTable : public ::testing::TestWithParam<size_t> {};                           \
  TEST_P(Family##CommandTable, MatchesGoldenRow) {                                                   \
    std::vector<support::GoldenCommand> rows;                                                        \
    std::string error;                                                                               \
    ASSERT_TRUE(support::load_golden_commands(table_path, rows, error)) << error;                    \
    const support::CommandCase& c = (cases)[GetParam()];                                             \
    const support::GoldenCommand* row = nullptr;                                                     \
    for (auto& r : rows)                                                                             \
      if (r.function == c.function) row = &r;                                                        \
    ASSERT_NE(row, nullptr) << c.function << " has no row in " << table_path;                        \
    support::check_command_case(*row, c);                                                            \
  }                                                                                                  \
  TEST(Family##CommandTableCoverage, TableAndCasesAgree) {                                           \
    std::vector<support::GoldenCommand> rows;                                                        \
    std::string error;                                                                               \
    ASSERT_TRUE(support::load_golden_commands(table_path, rows, error)) << error;                    \
    support::check_command_coverage(rows, cases);                                                    \
  }                                                                                                  \
  INSTANTIATE_TEST_SUITE_P(Family, Family##CommandTable, ::testing::Range<size_t>(0, (cases).size()), \
                           [](const ::testing::TestParamInfo<size_t>& info) {                        \
                             return (cases)[info.param].function;                                    \
                           })

#endif
