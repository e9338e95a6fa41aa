// Sample calls of command functions by their argument shape, for the golden-table check of
// command_table.h. Every call gets the same arguments: a request of 0xA5 bytes and a reply
// buffer, both larger than any request or reply, and one status out-value.
//   const std::vector<support::CommandCase> kM34Cases = {
//     SONDREX_CASE_READ(m34_read_8001), SONDREX_CASE_QUERY_S(m34_query_8346), ...};
#ifndef SONDREX_TEST_SUPPORT_COMMAND_CASES_H
#define SONDREX_TEST_SUPPORT_COMMAND_CASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/command_table.h"

namespace support {

inline constexpr uint8_t kCaseRequestByte = 0xA5;

inline std::vector<uint8_t>& case_request() {
  static std::vector<uint8_t> bytes(20000, kCaseRequestByte);
  return bytes;
}
inline std::vector<uint8_t>& case_reply() {
  static std::vector<uint8_t> bytes(20000, 0);
  return bytes;
}
inline uint32_t& case_status() {
  static uint32_t status = 0;
  return status;
}
inline int& case_parameter() {
  static int parameter = 0;
  return parameter;
}

// What a row cannot say, for every row: the caller's bytes are the request (except for the
// functions named in `value_requests`, which build theirs from a value), the status byte
// reaches the caller exactly where the row says the function has a status out-value, and a
// result comes back unchanged.
void check_caller_bytes_and_status(const std::vector<GoldenCommand>& rows,
                                   const std::vector<CommandCase>& cases,
                                   const std::vector<std::string>& value_requests);

}  // namespace support

#define SONDREX_CASE_EXEC(f) {#f, [](int id, int wait) { return f(id, wait); }}
#define SONDREX_CASE_EXEC_S(f) \
  {#f, [](int id, int wait) { return f(id, &support::case_status(), wait); }}
#define SONDREX_CASE_WRITE(f) \
  {#f, [](int id, int wait) { return f(id, support::case_request().data(), wait); }}
#define SONDREX_CASE_WRITE_S(f)                                                    \
  {#f, [](int id, int wait) {                                                      \
     return f(id, support::case_request().data(), &support::case_status(), wait); \
   }}
#define SONDREX_CASE_READ(f) \
  {#f, [](int id, int wait) { return f(id, support::case_reply().data(), wait); }}
#define SONDREX_CASE_READ_S(f)                                                   \
  {#f, [](int id, int wait) {                                                    \
     return f(id, support::case_reply().data(), &support::case_status(), wait); \
   }}
#define SONDREX_CASE_QUERY(f)                                                                   \
  {#f, [](int id, int wait) {                                                                   \
     return f(id, support::case_request().data(), support::case_reply().data(), wait);        \
   }}
#define SONDREX_CASE_QUERY_S(f)                                                         \
  {#f, [](int id, int wait) {                                                           \
     return f(id, support::case_request().data(), support::case_reply().data(),         \
              &support::case_status(), wait);                                           \
   }}
// Shapes that take plain values instead of caller bytes (the VALUE, VALUE2, VALUE_QUERY,
// VALUE2_QUERY and PAIR shapes of devlink/command_shapes.h) and the pings.
namespace support {
inline int32_t& case_pair(int i) {
  static int32_t pair[2] = {0, 0};
  return pair[i & 1];
}
}  // namespace support
#define SONDREX_CASE_VALUE(f) {#f, [](int id, int wait) { return f(id, 0x1234, wait); }}
#define SONDREX_CASE_VALUE2(f) {#f, [](int id, int wait) { return f(id, 1, 2, wait); }}
#define SONDREX_CASE_VALUE_QUERY(f) \
  {#f, [](int id, int wait) { return f(id, 7, support::case_reply().data(), wait); }}
#define SONDREX_CASE_VALUE2_QUERY(f) \
  {#f, [](int id, int wait) { return f(id, 7, 8, support::case_reply().data(), wait); }}
#define SONDREX_CASE_PAIR(f) \
  {#f, [](int id, int wait) { return f(id, &support::case_pair(0), &support::case_pair(1), wait); }}
#define SONDREX_CASE_PING(f) {#f, [](int id, int) { return f(id); }}
#define SONDREX_CASE_QUERY_P(f)                                                          \
  {#f, [](int id, int wait) {                                                            \
     return f(id, support::case_request().data(), support::case_reply().data(),          \
              &support::case_parameter(), wait);                                         \
   }}

// Cases built from a family header's row list (devlink/command_shapes.h), one per row:
//   const std::vector<support::CommandCase> kM30Cases = {M30_COMMANDS(SONDREX_COMMAND_CASE)};
#define SONDREX_COMMAND_CASE(fn, cmd, req, reply, timeout, shape) \
  support::CommandCase SONDREX_CASE_##shape(fn),

// The shapes of the unit-addressed families: more values, floats, texts, pings, the directed
// 8011 pair, values followed by data, and the U_ shapes that take the unit after the
// connection id, all addressed to support::kCaseUnit.
namespace support {
inline constexpr int kCaseUnit = 9;
inline char* case_text() { return reinterpret_cast<char*>(case_reply().data()); }
}  // namespace support
#define SONDREX_CASE_VALUE3(f) {#f, [](int id, int wait) { return f(id, 1, 2, 3, wait); }}
#define SONDREX_CASE_VALUE4(f) {#f, [](int id, int wait) { return f(id, 1, 2, 3, 4, wait); }}
#define SONDREX_CASE_FLOAT(f) {#f, [](int id, int wait) { return f(id, 1.5f, wait); }}
#define SONDREX_CASE_IDENT(f) {#f, [](int id, int wait) { return f(id, support::case_text(), wait); }}
#define SONDREX_CASE_DIRECTED_QUERY(f) \
  {#f, [](int id, int wait) { return f(id, 1, 2, 100, support::case_reply().data(), wait); }}
#define SONDREX_CASE_DIRECTED_WRITE(f) {#f, [](int id, int wait) { return f(id, 1, 2, 3, 4, wait); }}
#define SONDREX_CASE_HEAD2_DATA(f) \
  {#f, [](int id, int wait) { return f(id, 1, 2, 10, support::case_request().data(), wait); }}
#define SONDREX_CASE_U_EXEC(f) {#f, [](int id, int wait) { return f(id, support::kCaseUnit, wait); }}
#define SONDREX_CASE_U_READ(f) \
  {#f, [](int id, int wait) { return f(id, support::kCaseUnit, support::case_reply().data(), wait); }}
#define SONDREX_CASE_U_WRITE(f) \
  {#f, [](int id, int wait) { return f(id, support::kCaseUnit, support::case_request().data(), wait); }}
#define SONDREX_CASE_U_VALUE(f) {#f, [](int id, int wait) { return f(id, support::kCaseUnit, 0x1234, wait); }}
#define SONDREX_CASE_U_VALUE2(f) {#f, [](int id, int wait) { return f(id, support::kCaseUnit, 1, 2, wait); }}
#define SONDREX_CASE_U_VALUE_QUERY(f) \
  {#f, [](int id, int wait) { return f(id, support::kCaseUnit, 7, support::case_reply().data(), wait); }}
#define SONDREX_CASE_U_TEXT(f) \
  {#f, [](int id, int wait) { return f(id, support::kCaseUnit, support::case_text(), wait); }}
#define SONDREX_CASE_U_RESTART(f) {#f, [](int id, int) { return f(id, support::kCaseUnit); }}
#define SONDREX_CASE_U_INDEX_DATA(f)                                                           \
  {#f, [](int id, int wait) {                                                                 \
     return f(id, support::kCaseUnit, 3, support::case_request().data(), 10, wait);           \
   }}

#endif
