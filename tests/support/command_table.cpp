/*
 * Checks device command functions against a golden table. load_golden_commands turns the
 * tab-separated table into GoldenCommand rows. A TransactRecorder installs record as the device
 * transact hook while it lives, so every device_transact call made during a case is captured and
 * answered with the recorder's scripted result, reply bytes and status. The check functions run a
 * case inside such a recorder and compare the single captured transaction, or the caller's status
 * and buffers, with the case's row. check_command_coverage only compares function names.
 */
#include "support/command_table.h"

#include <algorithm>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "devlink/device.h"
#include "support/command_cases.h"

namespace support {

namespace {

// Each tab-separated field is trimmed at both ends. Empty fields between tabs are kept, so
// "a\t\tb" gives "a", "" and "b" and column positions stay aligned with the header.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) {
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.pop_back();
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.erase(field.begin());
    out.push_back(field);
  }
  return out;
}

// Base 0 accepts "0x1F46" as hex, "8001" as decimal and a leading 0 as octal. Any trailing
// character makes the parse fail instead of being ignored.
bool parse_int(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  v = static_cast<int>(x);
  return true;
}

// "-" yields an empty payload. Whitespace between digits is dropped, so "0a 1F" gives {0x0A,
// 0x1F}. An odd digit count or a non-hex digit fails the parse.
bool parse_hex(const std::string& s, std::vector<uint8_t>& out) {
  out.clear();
  if (s == "-") return true;
  std::string digits;
  for (char ch : s)
    if (!std::isspace(static_cast<unsigned char>(ch))) digits.push_back(ch);
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(digits[i])) || !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
      return false;
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

// payload_length is recorded as given, even when no bytes could be copied. The reply is cut to the
// capacity: a capacity of 4 and a 6-byte reply_payload copy 4 bytes and report 4. An empty
// reply_payload leaves the reply buffer and reply_length untouched. A negative reply_parameter or
// reply_status writes nothing.
int record(void* user, int id, int command, int parameter, const void* payload, int payload_length,
           void* reply, int reply_capacity, int* reply_length, int* reply_parameter, int* reply_status,
           int timeout_ms, int wait) {
  auto* self = static_cast<TransactRecorder*>(user);
  RecordedTransaction t;
  t.id = id;
  t.command = command;
  t.parameter = parameter;
  t.payload_length = payload_length;
  if (payload && payload_length > 0)
    t.payload.assign(static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + payload_length);
  t.reply_given = reply != nullptr;
  t.reply_capacity = reply_capacity;
  t.timeout_ms = timeout_ms;
  t.wait = wait;
  self->calls.push_back(std::move(t));
  if (self->reply_payload && reply && reply_capacity > 0 && !self->reply_payload->empty()) {
    const int n = std::min<int>(reply_capacity, static_cast<int>(self->reply_payload->size()));
    std::memcpy(reply, self->reply_payload->data(), static_cast<size_t>(n));
    if (reply_length) *reply_length = n;
  }
  if (self->reply_parameter >= 0 && reply_parameter) *reply_parameter = self->reply_parameter;
  if (self->reply_status >= 0 && reply_status) *reply_status = self->reply_status;
  return self->result;
}

}  // namespace

// number counts every line, including comments and blank lines, so the messages and row.line point
// at the real line in the file.
bool load_golden_commands(const std::string& path, std::vector<GoldenCommand>& rows, std::string& error) {
  rows.clear();
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::map<std::string, size_t> column;
  std::string line;
  int number = 0;
  const char* required[] = {"function", "command", "parameter", "request", "reply", "timeout", "wait"};
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    auto fields = split_tabs(line);
    // The first line that is neither blank nor a comment is taken as the header. If a name appears
    // twice in it, the later column wins.
    if (column.empty()) {
      for (size_t i = 0; i < fields.size(); ++i) column[fields[i]] = i;
      for (const char* name : required)
        if (!column.count(name)) {
          error = path + ": header lacks column '" + name + "'";
          return false;
        }
      continue;
    }
    auto get = [&](const char* name) -> std::string {
      auto it = column.find(name);
      return it != column.end() && it->second < fields.size() ? fields[it->second] : std::string();
    };
    GoldenCommand row;
    row.line = number;
    row.function = get("function");
    row.wait = get("wait");
    row.status = get("status");
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (row.function.empty() || !parse_int(get("command"), row.command) || !parse_int(get("parameter"), row.parameter) ||
        !parse_int(get("request"), row.request) || !parse_int(get("reply"), row.reply) ||
        !parse_int(get("timeout"), row.timeout)) {
      error = where + "malformed row";
      return false;
    }
    if (row.wait != "caller" && row.wait != "always" && row.wait != "never") {
      error = where + "wait must be caller, always or never";
      return false;
    }
    // A blank cell leaves request_bytes unset, so no payload check is made. "-" sets it to an
    // empty vector, which demands an empty payload.
    if (column.count("request_bytes") && !get("request_bytes").empty()) {
      std::vector<uint8_t> bytes;
      if (!parse_hex(get("request_bytes"), bytes)) {
        error = where + "request_bytes is not hex";
        return false;
      }
      row.request_bytes = bytes;
    }
    rows.push_back(std::move(row));
  }
  if (column.empty()) {
    error = path + ": no header";
    return false;
  }
  return true;
}

TransactRecorder::TransactRecorder() { device_set_transact_hook(record, this); }
TransactRecorder::~TransactRecorder() { device_set_transact_hook(nullptr, nullptr); }

void check_command_case(const GoldenCommand& row, const CommandCase& c) {
  // A fresh recorder for each pass keeps the wait-1 call out of the wait-0 count.
  for (int wait : {1, 0}) {
    SCOPED_TRACE(c.function + " with wait " + std::to_string(wait) + " (table line " + std::to_string(row.line) + ")");
    TransactRecorder recorder;
    const int id = 7;
    EXPECT_EQ(c.call(id, wait), 0);
    ASSERT_EQ(recorder.calls.size(), 1u) << "expected exactly one transaction";
    const RecordedTransaction& t = recorder.calls[0];
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.command, row.command);
    EXPECT_EQ(t.parameter, row.parameter);
    EXPECT_EQ(t.payload_length, row.request);
    if (row.request_bytes) {
      EXPECT_EQ(t.payload, *row.request_bytes);
    }
    EXPECT_EQ(t.reply_capacity, row.reply);
    EXPECT_EQ(t.reply_given, row.reply > 0);
    EXPECT_EQ(t.timeout_ms, row.timeout);
    // caller expects the flag that was passed in, always expects 1 and never expects 0. Any
    // nonzero recorded wait counts as 1.
    const int expected_wait = row.wait == "always" ? 1 : row.wait == "never" ? 0 : wait;
    EXPECT_EQ(t.wait != 0 ? 1 : 0, expected_wait);
  }
}

// Multisets keep duplicates, so a name listed twice fails both the table check and the case check.
void check_command_coverage(const std::vector<GoldenCommand>& rows, const std::vector<CommandCase>& cases) {
  std::multiset<std::string> in_table, in_cases;
  for (auto& r : rows) in_table.insert(r.function);
  for (auto& c : cases) in_cases.insert(c.function);
  for (auto& name : in_table) {
    EXPECT_EQ(in_table.count(name), 1u) << name << " appears twice in the table";
    EXPECT_EQ(in_cases.count(name), 1u) << name << " has no (or more than one) test case";
  }
  for (auto& name : in_cases) EXPECT_EQ(in_table.count(name), 1u) << name << " has no table row";
}

// If several cases share a name, the last one is used.
void check_caller_bytes_and_status(const std::vector<GoldenCommand>& rows,
                                   const std::vector<CommandCase>& cases,
                                   const std::vector<std::string>& value_requests) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.function);
    const CommandCase* c = nullptr;
    for (const auto& candidate : cases)
      if (candidate.function == row.function) c = &candidate;
    ASSERT_NE(c, nullptr);
    TransactRecorder recorder;
    // 255 must come back unchanged from the call. case_status is reset to 0 first, so a 7 seen
    // afterwards can only have come from the seam.
    recorder.result = 255;
    recorder.reply_status = 7;
    case_status() = 0;
    EXPECT_EQ(c->call(3, 1), 255);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const bool from_value = std::find(value_requests.begin(), value_requests.end(),
                                      row.function) != value_requests.end();
    // The payload must be the first row.request bytes of case_request, which are all
    // kCaseRequestByte.
    if (row.request > 0 && !from_value) {
      EXPECT_EQ(recorder.calls[0].payload,
                std::vector<uint8_t>(size_t(row.request), kCaseRequestByte));
    }
    EXPECT_EQ(case_status(), row.status == "yes" ? 7u : 0u);
  }
}

}  // namespace support
