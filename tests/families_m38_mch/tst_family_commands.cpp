// The command sets of M38, M40, M41, M50, M51, M55, M58, M60, M70, M71, M72 and MCH checked
// against their command lists kept as data (tests/data/mXX_commands.tsv) with the shared
// golden-table check. The parameter column is where a unit-addressed command shows its unit:
// the seam sees the parameter before the transaction would put the time-out into a 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devlink/families/m38.h"
#include "devlink/families/m40.h"
#include "devlink/families/m41.h"
#include "devlink/families/m50.h"
#include "devlink/families/m51.h"
#include "devlink/families/m55.h"
#include "devlink/families/m58.h"
#include "devlink/families/m60.h"
#include "devlink/families/m70.h"
#include "devlink/families/m71.h"
#include "devlink/families/m72.h"
#include "devlink/families/mch.h"
#include "support/command_cases.h"
#include "support/command_table.h"

#ifndef FAMILY_DATA_DIR
#error "FAMILY_DATA_DIR must name the directory of the command tables"
#endif

namespace {

// Every case shares this one reply buffer from the support code, so each call writes its reply
// into the same storage the next case reads from or sends; nothing in this file clears it between
// cases.
std::vector<uint8_t>& g_reply = support::case_reply();
// Request data for the cases that send caller bytes: 100 bytes in the M38 chunk write, 10 bytes in
// the M41 8018 write and the M60 8506 query, and the 48-byte record of the M72 8067 write.
std::vector<uint8_t>& g_request = support::case_request();
// The unit that the hand-written unit-addressed cases below pass (UNIT_QUERY_N, UNIT_TEXT_WRITE
// and the M60 lambdas), so it is the value expected in the parameter column of those rows.
constexpr int g_unit = support::kCaseUnit;
// Receives the out-count of m55_query_8323, m60_query_8505 and m60_query_8509; nothing in this
// file reads it back.
int g_n = 0;

// Builds a case for a unit-addressed query that takes a first word and a count after the unit. For
// m51_query_8025 the packing tests show these two values going out as the request words in that
// order, so here 1 and then 100. The reply lands in the shared reply buffer.
#define UNIT_QUERY_N(f) {#f, [](int id, int wait) { return f(id, g_unit, 1, 100, g_reply.data(), wait); }}

// The M38 chunk cases are written by hand because they take an offset and a length, here 0x10 and
// 100 bytes. That stays under the 256-byte chunk limit; past it the packing tests see the call
// return -2 and send nothing.
const std::vector<support::CommandCase> kM38Cases = {
    SONDREX_CASE_VALUE(m38_write_8107), SONDREX_CASE_READ(m38_read_8106),
    {"m38_read_chunk", [](int id, int wait) { return m38_read_chunk(id, g_reply.data(), 0x10, 100, wait); }},
    {"m38_write_chunk", [](int id, int wait) { return m38_write_chunk(id, g_request.data(), 0x10, 100, wait); }},
    SONDREX_CASE_EXEC(m38_exec_8112), SONDREX_CASE_READ(m38_read_8015), SONDREX_CASE_READ(m38_read_8013), SONDREX_CASE_READ(m38_read_params),
    SONDREX_CASE_READ(m38_read_status), SONDREX_CASE_VALUE(m38_write_8011), SONDREX_CASE_EXEC(m38_exec_8012), SONDREX_CASE_EXEC(m38_exec_8017),
    SONDREX_CASE_EXEC(m38_exec_8018), SONDREX_CASE_FLOAT(m38_write_8016), SONDREX_CASE_FLOAT(m38_write_8014), SONDREX_CASE_WRITE(m38_write_params),
    SONDREX_CASE_PING(m38_ping),
};

// m40_query_8023 is given the support code's status word so the reply status has somewhere to
// land, and its 5 goes out after a leading zero word (words 0 and 5). The 8016 and 8014 writes
// take an index and a float, here 3 and 1.5f, and 8026 asks for 100.
const std::vector<support::CommandCase> kM40Cases = {
    SONDREX_CASE_VALUE(m40_write_8017), SONDREX_CASE_VALUE_QUERY(m40_query_8015), SONDREX_CASE_VALUE_QUERY(m40_query_8013),
    SONDREX_CASE_VALUE_QUERY(m40_query_8027), SONDREX_CASE_READ(m40_read_8022), SONDREX_CASE_READ(m40_read_params),
    SONDREX_CASE_VALUE_QUERY(m40_query_8010), SONDREX_CASE_READ(m40_read_8009),
    {"m40_query_8023", [](int id, int wait) { return m40_query_8023(id, 5, g_reply.data(), &support::case_status(), wait); }},
    SONDREX_CASE_VALUE2_QUERY(m40_query_8024), SONDREX_CASE_READ(m40_read_status), SONDREX_CASE_VALUE(m40_write_8018),
    {"m40_query_8026", [](int id, int wait) { return m40_query_8026(id, 100, g_reply.data(), wait); }},
    SONDREX_CASE_VALUE2(m40_write_8025),
    {"m40_write_8016", [](int id, int wait) { return m40_write_8016(id, 3, 1.5f, wait); }},
    {"m40_write_8014", [](int id, int wait) { return m40_write_8014(id, 3, 1.5f, wait); }},
    SONDREX_CASE_WRITE(m40_write_params), SONDREX_CASE_VALUE(m40_write_8011), SONDREX_CASE_EXEC(m40_exec_8012), SONDREX_CASE_WRITE(m40_write_8028),
    SONDREX_CASE_PING(m40_ping),
};

// M41 has this single case: 10 bytes of the shared request buffer, far below the 65534 bytes that
// the packing tests show as the largest frame m41_write_8018 sends.
const std::vector<support::CommandCase> kM41Cases = {
    {"m41_write_8018", [](int id, int wait) { return m41_write_8018(id, g_request.data(), 10, wait); }},
};

// The cond commands use the plain macros because they take no unit. The unit tests show
// m50_read_cond_status always addressing unit 5. The other commands use the U_ macros and so carry
// the case unit.
const std::vector<support::CommandCase> kM50Cases = {
    SONDREX_CASE_READ(m50_read_cond_params), SONDREX_CASE_WRITE(m50_write_cond_params), SONDREX_CASE_READ(m50_read_cond_status),
    SONDREX_CASE_WRITE(m50_write_cond_8413), SONDREX_CASE_U_READ(m50_read_evap_params), SONDREX_CASE_U_WRITE(m50_write_evap_params),
    SONDREX_CASE_U_READ(m50_read_evap_status), SONDREX_CASE_U_WRITE(m50_write_evap_8414), SONDREX_CASE_U_READ(m50_read_heater_params),
    SONDREX_CASE_U_WRITE(m50_write_heater_params), SONDREX_CASE_U_READ(m50_read_heater_status),
    SONDREX_CASE_U_WRITE(m50_write_heater_8412), SONDREX_CASE_U_READ(m50_read_hmi_params), SONDREX_CASE_U_WRITE(m50_write_hmi_params),
    SONDREX_CASE_U_READ(m50_read_hmi_status), SONDREX_CASE_U_WRITE(m50_write_hmi_8411), SONDREX_CASE_U_READ(m50_read_8415),
    SONDREX_CASE_U_EXEC(m50_exec_8416), SONDREX_CASE_U_TEXT(m50_read_8001), SONDREX_CASE_U_TEXT(m50_read_ident), SONDREX_CASE_U_EXEC(m50_restart),
    SONDREX_CASE_U_READ(m50_read_8100), SONDREX_CASE_U_VALUE_QUERY(m50_query_8101), SONDREX_CASE_U_INDEX_DATA(m50_write_8102),
    SONDREX_CASE_U_VALUE2(m50_write_8103), SONDREX_CASE_U_WRITE(m50_write_8104), SONDREX_CASE_PING(m50_ping),
};

// Apart from its ping, every M51 command takes the caller's unit, so all other cases use the U_
// macros or UNIT_QUERY_N.
const std::vector<support::CommandCase> kM51Cases = {
    SONDREX_CASE_U_READ(m51_read_8202), SONDREX_CASE_U_WRITE(m51_write_8212), SONDREX_CASE_U_READ(m51_read_8203), SONDREX_CASE_U_WRITE(m51_write_8213),
    SONDREX_CASE_U_READ(m51_read_8204), SONDREX_CASE_U_WRITE(m51_write_8214), SONDREX_CASE_U_READ(m51_read_8205), SONDREX_CASE_U_WRITE(m51_write_8215),
    SONDREX_CASE_U_READ(m51_read_8206), SONDREX_CASE_U_WRITE(m51_write_8216), SONDREX_CASE_U_READ(m51_read_8207), SONDREX_CASE_U_WRITE(m51_write_8217),
    SONDREX_CASE_U_READ(m51_read_8208), SONDREX_CASE_U_WRITE(m51_write_8218), SONDREX_CASE_U_READ(m51_read_8209), SONDREX_CASE_U_WRITE(m51_write_8219),
    SONDREX_CASE_U_READ(m51_read_8301), SONDREX_CASE_U_READ(m51_read_8302), SONDREX_CASE_U_READ(m51_read_8303), SONDREX_CASE_U_READ(m51_read_8304),
    SONDREX_CASE_U_READ(m51_read_8305), SONDREX_CASE_U_READ(m51_read_8306), SONDREX_CASE_U_READ(m51_read_8307), SONDREX_CASE_U_READ(m51_read_8308),
    SONDREX_CASE_U_READ(m51_read_8309), SONDREX_CASE_U_READ(m51_read_8310), SONDREX_CASE_U_WRITE(m51_write_8413_88),
    SONDREX_CASE_U_WRITE(m51_write_8413_20), SONDREX_CASE_U_WRITE(m51_write_8413_8), SONDREX_CASE_U_WRITE(m51_write_8404),
    SONDREX_CASE_U_WRITE(m51_write_8405), UNIT_QUERY_N(m51_query_8025), UNIT_QUERY_N(m51_query_8311),
    SONDREX_CASE_U_VALUE_QUERY(m51_query_8023), SONDREX_CASE_U_READ(m51_read_8022), SONDREX_CASE_U_EXEC(m51_exec_8024),
    SONDREX_CASE_U_TEXT(m51_read_8001), SONDREX_CASE_U_TEXT(m51_read_ident), SONDREX_CASE_U_READ(m51_get_date_time),
    SONDREX_CASE_U_WRITE(m51_set_date_time), SONDREX_CASE_U_RESTART(m51_restart), SONDREX_CASE_U_READ(m51_read_8100),
    SONDREX_CASE_U_VALUE_QUERY(m51_query_8101), SONDREX_CASE_U_INDEX_DATA(m51_write_8102), SONDREX_CASE_U_VALUE2(m51_write_8103),
    SONDREX_CASE_U_WRITE(m51_write_8104), SONDREX_CASE_PING(m51_ping),
};

// The 4 of m55_read_status_arg goes out as one 32-bit word of request 8200. m55_query_8323 is
// given 1 and a reply capacity of 100, and the length it received is written into g_n.
const std::vector<support::CommandCase> kM55Cases = {
    SONDREX_CASE_READ(m55_read_status),
    {"m55_read_status_arg", [](int id, int wait) { return m55_read_status_arg(id, g_reply.data(), 4, wait); }},
    SONDREX_CASE_READ(m55_read_params), SONDREX_CASE_WRITE(m55_write_params), SONDREX_CASE_EXEC(m55_exec_8203), SONDREX_CASE_VALUE(m55_write_8301),
    SONDREX_CASE_FLOAT(m55_write_8302), SONDREX_CASE_FLOAT(m55_write_8303), SONDREX_CASE_FLOAT(m55_write_8304), SONDREX_CASE_FLOAT(m55_write_8305),
    SONDREX_CASE_VALUE(m55_write_8306), SONDREX_CASE_EXEC(m55_exec_8307), SONDREX_CASE_EXEC(m55_exec_8308), SONDREX_CASE_EXEC(m55_exec_8309),
    SONDREX_CASE_FLOAT(m55_write_8310), SONDREX_CASE_QUERY(m55_query_8311), SONDREX_CASE_VALUE(m55_write_8320), SONDREX_CASE_EXEC(m55_exec_8321),
    SONDREX_CASE_READ(m55_read_8322),
    {"m55_query_8323", [](int id, int wait) { return m55_query_8323(id, 1, 100, g_reply.data(), &g_n, wait); }},
    SONDREX_CASE_PING(m55_ping),
};

// Every M58 command fits one of the shared case shapes, so no case here is written by hand.
const std::vector<support::CommandCase> kM58Cases = {
    SONDREX_CASE_READ(m58_read_status), SONDREX_CASE_READ(m58_read_params), SONDREX_CASE_WRITE(m58_write_params), SONDREX_CASE_WRITE(m58_write_8220),
    SONDREX_CASE_READ(m58_read_8221), SONDREX_CASE_READ(m58_read_8222), SONDREX_CASE_EXEC(m58_exec_8230), SONDREX_CASE_VALUE_QUERY(m58_open_data),
    SONDREX_CASE_QUERY(m58_request_data), SONDREX_CASE_QUERY_S(m58_read_data_chunk), SONDREX_CASE_PING(m58_ping),
};

// Builds a case for a unit-addressed text write. The four-character "TEXT" stays well below the
// 63-byte cut that the packing tests exercise, so no cutting rule is involved here.
#define UNIT_TEXT_WRITE(f) {#f, [](int id, int wait) { return f(id, g_unit, "TEXT", wait); }}

// The mb and steppers commands use the plain macros; the unit tests show m60_read_mb_status fixed
// at unit 2. The 8418 query sends two floats, the word 3 and the first four bytes of the shared
// reply buffer, and that same buffer then receives the reply. 8505 sends 100 then 1. 8506 sends
// the length 10 and the word 1, then 10 request bytes.
const std::vector<support::CommandCase> kM60Cases = {
    SONDREX_CASE_READ(m60_read_mb_status), SONDREX_CASE_READ(m60_read_mb_params), SONDREX_CASE_WRITE(m60_write_mb_params),
    SONDREX_CASE_READ(m60_read_steppers_status), SONDREX_CASE_U_READ(m60_read_dsp_status), SONDREX_CASE_U_READ(m60_read_8401_100),
    SONDREX_CASE_U_READ(m60_read_dsp_params), SONDREX_CASE_U_WRITE(m60_write_dsp_params), SONDREX_CASE_U_READ(m60_read_8402_20),
    SONDREX_CASE_U_WRITE(m60_write_8403_20), SONDREX_CASE_U_READ(m60_read_8404), SONDREX_CASE_U_WRITE(m60_write_8405),
    SONDREX_CASE_U_READ(m60_read_8406), SONDREX_CASE_U_WRITE(m60_write_8407), SONDREX_CASE_U_VALUE(m60_write_8412),
    SONDREX_CASE_U_VALUE2(m60_write_8416), SONDREX_CASE_U_WRITE(m60_write_8417),
    {"m60_query_8418", [](int id, int wait) { return m60_query_8418(id, g_unit, 1.0f, 2.0f, 3, g_reply.data(), wait); }},
    SONDREX_CASE_VALUE_QUERY(m60_query_8414), UNIT_TEXT_WRITE(m60_write_8501), UNIT_TEXT_WRITE(m60_write_8502),
    {"m60_write_8503", [](int id, int wait) { return m60_write_8503(id, g_unit, "TEXT", 1, wait); }},
    SONDREX_CASE_U_EXEC(m60_exec_8504),
    {"m60_query_8505", [](int id, int wait) { return m60_query_8505(id, g_unit, g_reply.data(), 1, 100, &g_n, wait); }},
    {"m60_query_8506", [](int id, int wait) { return m60_query_8506(id, g_unit, g_request.data(), 1, 10, g_reply.data(), wait); }},
    SONDREX_CASE_U_VALUE(m60_write_8507), UNIT_TEXT_WRITE(m60_write_8508),
    {"m60_query_8509", [](int id, int wait) { return m60_query_8509(id, g_unit, "TEXT", &g_n, wait); }},
    SONDREX_CASE_U_TEXT(m60_read_8001), SONDREX_CASE_U_TEXT(m60_read_ident), SONDREX_CASE_U_RESTART(m60_restart), SONDREX_CASE_U_READ(m60_read_8100),
    SONDREX_CASE_U_VALUE_QUERY(m60_query_8101), SONDREX_CASE_U_INDEX_DATA(m60_write_8102), SONDREX_CASE_U_VALUE2(m60_write_8103),
    SONDREX_CASE_U_WRITE(m60_write_8104), SONDREX_CASE_PING(m60_ping),
};

// m70_write_8015 takes ten values. The packing test shows them sent as eleven words with the first
// repeated at the end, so here 1 to 10 and then 1.
const std::vector<support::CommandCase> kM70Cases = {
    SONDREX_CASE_READ(m70_read_status), SONDREX_CASE_VALUE3(m70_write_8004), SONDREX_CASE_VALUE(m70_write_8005), SONDREX_CASE_VALUE(m70_write_8006),
    SONDREX_CASE_VALUE(m70_write_8008), SONDREX_CASE_VALUE4(m70_write_8010), SONDREX_CASE_DIRECTED_QUERY(m70_query_8011),
    SONDREX_CASE_DIRECTED_WRITE(m70_write_8011), SONDREX_CASE_HEAD2_DATA(m70_write_8012),
    {"m70_write_8015", [](int id, int wait) { return m70_write_8015(id, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, wait); }},
    SONDREX_CASE_READ(m70_read_8016), SONDREX_CASE_WRITE(m70_write_8017), SONDREX_CASE_VALUE(m70_write_8018), SONDREX_CASE_VALUE(m70_write_8019),
    SONDREX_CASE_VALUE(m70_write_8020), SONDREX_CASE_VALUE(m70_write_8024), SONDREX_CASE_VALUE2(m70_write_8025), SONDREX_CASE_READ(m70_read_8001),
    SONDREX_CASE_IDENT(m70_read_ident), SONDREX_CASE_READ(m70_read_pa_status), SONDREX_CASE_READ(m70_read_pa_params),
    SONDREX_CASE_WRITE(m70_write_pa_params), SONDREX_CASE_READ(m70_read_pa_8001), SONDREX_CASE_VALUE(m70_write_pa_8301),
    SONDREX_CASE_VALUE(m70_write_pa_8302), SONDREX_CASE_VALUE(m70_write_pa_8303), SONDREX_CASE_VALUE(m70_write_pa_8304),
    SONDREX_CASE_VALUE(m70_write_pa_8305), SONDREX_CASE_FLOAT(m70_write_pa_8306), SONDREX_CASE_VALUE(m70_write_pa_8310), SONDREX_CASE_PING(m70_ping),
};

// The M71 status and parameter commands take no unit. Its 8001, ident, restart and 8100 to 8104
// commands, which share their names with those of M50, M51 and M60, take one.
const std::vector<support::CommandCase> kM71Cases = {
    SONDREX_CASE_READ(m71_read_status), SONDREX_CASE_READ(m71_read_params), SONDREX_CASE_WRITE(m71_write_params), SONDREX_CASE_U_TEXT(m71_read_8001),
    SONDREX_CASE_U_TEXT(m71_read_ident), SONDREX_CASE_U_RESTART(m71_restart), SONDREX_CASE_U_READ(m71_read_8100),
    SONDREX_CASE_U_VALUE_QUERY(m71_query_8101), SONDREX_CASE_U_INDEX_DATA(m71_write_8102), SONDREX_CASE_U_VALUE2(m71_write_8103),
    SONDREX_CASE_U_WRITE(m71_write_8104), SONDREX_CASE_PING(m71_ping),
};

// m72_write_8067 sends only the low byte of its 1, then a 48-byte record from the shared request
// buffer. m72_write_8504 sends its eight values as eight words in order.
const std::vector<support::CommandCase> kM72Cases = {
    SONDREX_CASE_READ(m72_read_status), SONDREX_CASE_VALUE4(m72_write_8010), SONDREX_CASE_DIRECTED_QUERY(m72_query_8011),
    SONDREX_CASE_DIRECTED_WRITE(m72_write_8011), SONDREX_CASE_HEAD2_DATA(m72_write_8012), SONDREX_CASE_READ(m72_read_8016),
    SONDREX_CASE_WRITE(m72_write_8017), SONDREX_CASE_VALUE(m72_write_8018), SONDREX_CASE_VALUE(m72_write_8019), SONDREX_CASE_VALUE(m72_write_8020),
    SONDREX_CASE_VALUE2(m72_write_8025), SONDREX_CASE_VALUE(m72_write_8060), SONDREX_CASE_WRITE(m72_write_8061), SONDREX_CASE_READ(m72_read_8064),
    SONDREX_CASE_READ(m72_read_8065), SONDREX_CASE_READ(m72_read_8066),
    {"m72_write_8067", [](int id, int wait) { return m72_write_8067(id, 1, g_request.data(), wait); }},
    SONDREX_CASE_U_TEXT(m72_read_8001), SONDREX_CASE_U_TEXT(m72_read_ident), SONDREX_CASE_READ(m72_read_8001_unit1),
    SONDREX_CASE_READ(m72_read_8403), SONDREX_CASE_VALUE(m72_write_8404), SONDREX_CASE_VALUE(m72_write_8405), SONDREX_CASE_READ(m72_read_pa_status),
    SONDREX_CASE_READ(m72_read_pa_params), SONDREX_CASE_WRITE(m72_write_pa_params), SONDREX_CASE_READ(m72_read_pa_8001),
    SONDREX_CASE_VALUE(m72_write_pa_8301), SONDREX_CASE_VALUE(m72_write_pa_8302), SONDREX_CASE_VALUE(m72_write_pa_8303),
    SONDREX_CASE_VALUE(m72_write_pa_8304), SONDREX_CASE_VALUE(m72_write_pa_8305), SONDREX_CASE_FLOAT(m72_write_pa_8306),
    SONDREX_CASE_VALUE(m72_write_pa_8310), SONDREX_CASE_EXEC(m72_exec_8505), SONDREX_CASE_READ(m72_read_8501), SONDREX_CASE_WRITE(m72_write_8502),
    SONDREX_CASE_READ(m72_read_8503),
    {"m72_write_8504", [](int id, int wait) { return m72_write_8504(id, 1, 2, 3, 4, 5, 6, 7, 8, wait); }},
    SONDREX_CASE_PING(m72_ping),
};

// The lambda ignores the wait argument because mch_send_message takes none.
const std::vector<support::CommandCase> kMchCases = {
    {"mch_send_message", [](int id, int) {
       // The four bytes before the letters are the length field, giving 5 for the five letters
       // that follow. The packing tests show a larger length being cut to 4092 before sending.
       static const uint8_t record[9] = {5, 0, 0, 0, 'H', 'E', 'L', 'L', 'O'};
       // mch_send_message gets only the record pointer and no size, so the record's own length
       // field decides how many text bytes go out.
       return mch_send_message(id, record);
     }},
};

}  // namespace

// Each family gets one table test. The path is the FAMILY_DATA_DIR string, which the build must
// define (the #error above stops compilation otherwise), joined by literal concatenation with the
// family's file name.
SONDREX_COMMAND_TABLE_TEST(M38, kM38Cases, FAMILY_DATA_DIR "/m38_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M40, kM40Cases, FAMILY_DATA_DIR "/m40_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M41, kM41Cases, FAMILY_DATA_DIR "/m41_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M50, kM50Cases, FAMILY_DATA_DIR "/m50_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M51, kM51Cases, FAMILY_DATA_DIR "/m51_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M55, kM55Cases, FAMILY_DATA_DIR "/m55_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M58, kM58Cases, FAMILY_DATA_DIR "/m58_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M60, kM60Cases, FAMILY_DATA_DIR "/m60_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M70, kM70Cases, FAMILY_DATA_DIR "/m70_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M71, kM71Cases, FAMILY_DATA_DIR "/m71_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M72, kM72Cases, FAMILY_DATA_DIR "/m72_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(MCH, kMchCases, FAMILY_DATA_DIR "/mch_commands.tsv");
