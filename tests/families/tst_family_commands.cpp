// The command sets of M15, M16, M18, M20, M21, M22, M24 and M32 checked against their command
// lists kept as data (tests/data/mXX_commands.tsv) with the shared golden-table check: the
// transaction seam records what each function hands to device_transact and compares it with
// the function's row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devlink/devfile.h"
#include "devlink/families/m15.h"
#include "devlink/families/m16.h"
#include "devlink/families/m18.h"
#include "devlink/families/m20.h"
#include "devlink/families/m21.h"
#include "devlink/families/m22.h"
#include "devlink/families/m24.h"
#include "devlink/families/m32.h"
#include "support/command_cases.h"
#include "support/command_table.h"

#ifndef FAMILY_DATA_DIR
#error "FAMILY_DATA_DIR must name the directory of the command tables"
#endif

namespace {

// g_reply is a reference to the buffer that support::case_reply() returns. Every lambda below
// passes g_reply.data() as the reply destination, so all cases write into that one shared buffer.
std::vector<uint8_t>& g_reply = support::case_reply();
// g_request is the shared source of request bytes for the cases that send caller data. Its length
// must cover the largest count passed below, which is 100 (the m20/m21 file writes).
std::vector<uint8_t>& g_request = support::case_request();
// These scalar sinks take the output arguments of every case and are never checked here. Only what
// each call hands to device_transact is compared with its table row. g_s is even passed several
// times in one call (m15_read_1113).
int16_t g_s = 0;
float g_f = 0;
int g_n = 0;
// This is the text destination for the 8016 reads. Those reads pass a maximum of 100, well inside
// the 4096 bytes.
char g_text[4096];

// The case name is the stringized function name, so it matches the function's row. The fixed
// arguments 1, 2, 3 make the recorded request show the order the function sends them in;
// tst_packing.cpp shows m18_query_8012 sending them as 1, 3, 2.
#define QUERY3(f) {#f, [](int id, int wait) { return f(id, 1, 2, 3, g_reply.data(), wait); }}
// This is for reads that take a reply buffer and a float output and nothing else.
#define SCALED(f) {#f, [](int id, int wait) { return f(id, g_reply.data(), &g_f, wait); }}
// This is like SCALED, but with a fixed 100 as the second argument. m16_read_fine_gain and
// m16_read_offset use that value in their conversion, not in the request row.
#define BASED(f) {#f, [](int id, int wait) { return f(id, 100, g_reply.data(), &g_f, wait); }}

// Functions whose argument lists the SONDREX_CASE macros are not used for get an explicit lambda
// with fixed arguments. The order of entries need not follow the row order of the table.
const std::vector<support::CommandCase> kM15Cases = {
    {"m15_query_1104", [](int id, int wait) {
       // The capacity is passed by address and declared const, so m15_query_1104 must take it
       // through a pointer to const.
       const int capacity = 16;
       // Five request bytes go out of g_request. The packing tests show this function refusing
       // 65535 bytes and accepting up to 65534.
       return m15_query_1104(id, g_request.data(), 5, g_reply.data(), &capacity, wait);
     }},
    SONDREX_CASE_EXEC(m15_exec_1101),
    {"m15_read_1113", [](int id, int wait) { return m15_read_1113(id, &g_s, &g_s, nullptr, &g_s, wait); }},
    SONDREX_CASE_READ(m15_read_1118), SONDREX_CASE_READ(m15_read_1117), SONDREX_CASE_READ(m15_read_ident), SONDREX_CASE_READ(m15_read_1013),
    SONDREX_CASE_READ(m15_read_1001),
    {"m15_read_1115", [](int id, int wait) { return m15_read_1115(id, &g_f, wait); }},
    SONDREX_CASE_READ(m15_read_1116), SONDREX_CASE_VALUE(m15_write_1110), SONDREX_CASE_VALUE(m15_write_1108), SONDREX_CASE_VALUE(m15_write_1106),
    SONDREX_CASE_VALUE(m15_write_1107), SONDREX_CASE_WRITE(m15_write_1022), SONDREX_CASE_VALUE(m15_write_1050), SONDREX_CASE_VALUE2(m15_write_1019),
    SONDREX_CASE_EXEC(m15_exec_1026), SONDREX_CASE_EXEC(m15_exec_1016), SONDREX_CASE_PING(m15_ping),
};

// m16_read_voltages gets nullptr for its second output here. m16_query_1027 gets a record here;
// with nullptr, tst_packing.cpp shows it sending 512 zero bytes after the u16 value instead.
const std::vector<support::CommandCase> kM16Cases = {
    {"m16_read_voltages", [](int id, int wait) { return m16_read_voltages(id, &g_f, nullptr, &g_f, wait); }},
    SCALED(m16_read_1013_scaled), BASED(m16_read_fine_gain), SONDREX_CASE_READ(m16_read_1056),
    SCALED(m16_read_high_voltage), SCALED(m16_read_1008_scaled), BASED(m16_read_offset),
    SONDREX_CASE_READ(m16_read_1055), SONDREX_CASE_READ(m16_read_1012), SONDREX_CASE_READ(m16_read_ident),
    {"m16_read_1017", [](int id, int wait) { return m16_read_1017(id, &g_f, wait); }},
    SONDREX_CASE_EXEC(m16_exec_1023), SONDREX_CASE_EXEC(m16_exec_1025), SONDREX_CASE_VALUE(m16_write_1006), SONDREX_CASE_VALUE(m16_write_1011),
    SONDREX_CASE_WRITE(m16_write_1009),
    {"m16_query_1027", [](int id, int wait) { return m16_query_1027(id, 5, g_request.data(), g_reply.data(), wait); }},
    SONDREX_CASE_VALUE(m16_write_1004), SONDREX_CASE_VALUE(m16_write_1050), SONDREX_CASE_VALUE(m16_write_1019), SONDREX_CASE_EXEC(m16_exec_1026),
    {"m16_query_1002", [](int id, int wait) { return m16_query_1002(id, g_request.data(), 3, g_reply.data(), &g_n, wait); }},
    SONDREX_CASE_EXEC(m16_exec_1016), SONDREX_CASE_READ(m16_read_1028), SONDREX_CASE_VALUE(m16_write_1032), SONDREX_CASE_EXEC(m16_exec_1057),
    SONDREX_CASE_PING(m16_ping),
};

// m18_query_8024 gets a3 = 0, which makes it use the first buffer (g_reply) with a reply capacity
// of 1484. A non-zero a3 would use the second buffer with a capacity of 2100 (see Query8024 in
// tst_packing.cpp). The m18_write_8029 case sends 10 bytes, under its 64-byte limit. The
// m18_read_8022_long case asks for 100 bytes, under the length of 2045 that is refused.
const std::vector<support::CommandCase> kM18Cases = {
    SONDREX_CASE_VALUE(m18_write_8013), SONDREX_CASE_EXEC(m18_exec_8028), SONDREX_CASE_VALUE2_QUERY(m18_query_8033), SONDREX_CASE_PAIR(m18_read_8032),
    QUERY3(m18_query_8012), SONDREX_CASE_PAIR(m18_read_8011), SONDREX_CASE_READ(m18_read_8022_short),
    {"m18_query_8024", [](int id, int wait) { return m18_query_8024(id, 1, 2, 0, g_reply.data(), g_request.data(), wait); }},
    SONDREX_CASE_PAIR(m18_read_8023), SONDREX_CASE_READ(m18_read_8019), SONDREX_CASE_READ(m18_read_8004), SONDREX_CASE_READ(m18_read_8027),
    QUERY3(m18_query_8018),
    {"m18_query_8017", [](int id, int wait) { return m18_query_8017(id, 9, &support::case_pair(0), &support::case_pair(1), wait); }},
    QUERY3(m18_query_8010), SONDREX_CASE_PAIR(m18_read_8009), SONDREX_CASE_READ(m18_read_8006), SONDREX_CASE_VALUE2_QUERY(m18_query_8015),
    SONDREX_CASE_PAIR(m18_read_8014),
    {"m18_read_8022_long", [](int id, int wait) { return m18_read_8022_long(id, &g_n, g_reply.data(), 100, wait); }},
    SONDREX_CASE_VALUE(m18_write_8026),
    {"m18_query_8030", [](int id, int wait) { return m18_query_8030(id, 1, 2, g_reply.data(), 100, wait); }},
    SONDREX_CASE_VALUE(m18_write_8025), SONDREX_CASE_WRITE(m18_write_8020), SONDREX_CASE_WRITE(m18_write_8005), SONDREX_CASE_EXEC(m18_exec_8031),
    {"m18_write_8029", [](int id, int wait) { return m18_write_8029(id, 3, 10, g_request.data(), wait); }},
    SONDREX_CASE_PING(m18_ping),
};

// The file cases read and write 100 bytes at offset 0. This is far below the 4056 data bytes that
// m20_write_file accepts next to its 32-byte path.
const std::vector<support::CommandCase> kM20Cases = {
    SONDREX_CASE_VALUE(m20_write_8206), SONDREX_CASE_VALUE2(m20_write_8209), SONDREX_CASE_VALUE2_QUERY(m20_query_8205),
    SONDREX_CASE_VALUE_QUERY(m20_query_8204),
    {"m20_query_8208", [](int id, int wait) { return m20_query_8208(id, 1, g_reply.data(), 2, 3, &g_n, wait); }},
    SONDREX_CASE_VALUE_QUERY(m20_query_8207), SONDREX_CASE_READ(m20_read_params), SONDREX_CASE_READ(m20_read_8024), SONDREX_CASE_READ(m20_read_status),
    SONDREX_CASE_READ(m20_read_8212),
    {"m20_read_8016", [](int id, int wait) { return m20_read_8016(id, &g_n, g_text, 100, wait); }},
    {"m20_read_file", [](int id, int wait) { return m20_read_file(id, "meas/meas1.dat", g_reply.data(), 0, 100, &g_n, wait); }},
    SONDREX_CASE_VALUE(m20_write_8022), SONDREX_CASE_WRITE(m20_write_params), SONDREX_CASE_VALUE(m20_write_8023), SONDREX_CASE_WRITE(m20_write_8301),
    {"m20_write_file", [](int id, int wait) { return m20_write_file(id, "etc/a", 0, g_request.data(), 100, wait); }},
    SONDREX_CASE_READ(m20_read_8008), SONDREX_CASE_VALUE(m20_write_8105), SONDREX_CASE_PING(m20_ping),
};

// M21 shares most of its command set with M20 and adds m21_read_file_size. Its request is the
// 32-byte path followed by 8 zero bytes.
const std::vector<support::CommandCase> kM21Cases = {
    SONDREX_CASE_VALUE(m21_write_8206),
    {"m21_read_file_size", [](int id, int wait) { return m21_read_file_size(id, "meas/x", &g_n, wait); }},
    SONDREX_CASE_VALUE_QUERY(m21_query_8204), SONDREX_CASE_READ(m21_read_params), SONDREX_CASE_READ(m21_read_8213), SONDREX_CASE_READ(m21_read_8024),
    SONDREX_CASE_READ(m21_read_status), SONDREX_CASE_READ(m21_read_8212),
    {"m21_read_8016", [](int id, int wait) { return m21_read_8016(id, &g_n, g_text, 100, wait); }},
    {"m21_read_file", [](int id, int wait) { return m21_read_file(id, "meas/meas1.dat", g_reply.data(), 0, 100, &g_n, wait); }},
    SONDREX_CASE_VALUE(m21_write_8022), SONDREX_CASE_WRITE(m21_write_params), SONDREX_CASE_VALUE(m21_write_8023), SONDREX_CASE_WRITE(m21_write_8301),
    {"m21_write_file", [](int id, int wait) { return m21_write_file(id, "etc/a", 0, g_request.data(), 100, wait); }},
    SONDREX_CASE_READ(m21_read_8304), SONDREX_CASE_VALUE(m21_write_8305), SONDREX_CASE_PING(m21_ping),
};

// M22 has no ping case here: m22_ping sends 8007 twice, which tst_packing.cpp checks instead.
// "TEXT" is under the 7 characters to which m22_write_8312 cuts its text.
const std::vector<support::CommandCase> kM22Cases = {
    SONDREX_CASE_VALUE(m22_write_8308),
    {"m22_write_8312", [](int id, int wait) { return m22_write_8312(id, "TEXT", wait); }},
    SONDREX_CASE_READ(m22_read_spectrum), SONDREX_CASE_VALUE2_QUERY(m22_query_8310), SONDREX_CASE_PAIR(m22_read_8309), SONDREX_CASE_READ(m22_read_8301),
    SONDREX_CASE_READ(m22_read_8311), SONDREX_CASE_READ(m22_read_8303), SONDREX_CASE_READ(m22_read_8313), SONDREX_CASE_WRITE(m22_write_8305),
    SONDREX_CASE_VALUE(m22_write_8306), SONDREX_CASE_WRITE(m22_write_8302), SONDREX_CASE_VALUE(m22_write_8314),
};

// devfile_read_8405 comes from devlink/devfile.h but is checked against the M24 table. The five
// values 1 to 5 are sent with a zero word after the first.
const std::vector<support::CommandCase> kM24Cases = {
    {"m24_write_8401", [](int id, int wait) { return m24_write_8401(id, 1, 2, 3, 4, 5, wait); }},
    SONDREX_CASE_READ(devfile_read_8405),
};

// The _S variants of the read and write macros are used only for this family.
const std::vector<support::CommandCase> kM32Cases = {
    SONDREX_CASE_WRITE(m32_write_8206), SONDREX_CASE_READ(m32_read_8540), SONDREX_CASE_READ_S(m32_read_8520), SONDREX_CASE_WRITE_S(m32_write_8521),
    SONDREX_CASE_WRITE_S(m32_write_8301), SONDREX_CASE_READ(m32_read_params), SONDREX_CASE_WRITE(m32_write_params), SONDREX_CASE_READ(m32_read_status),
    SONDREX_CASE_EXEC(m32_exec_8535), SONDREX_CASE_WRITE(m32_write_8545), SONDREX_CASE_PING(m32_ping),
};

}  // namespace

// Each test ties a family name to its case list and the TSV file of its rows. FAMILY_DATA_DIR must
// expand to a string literal so that it joins the file name; the #error above stops the build if
// it is undefined.
SONDREX_COMMAND_TABLE_TEST(M15, kM15Cases, FAMILY_DATA_DIR "/m15_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M16, kM16Cases, FAMILY_DATA_DIR "/m16_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M18, kM18Cases, FAMILY_DATA_DIR "/m18_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M20, kM20Cases, FAMILY_DATA_DIR "/m20_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M21, kM21Cases, FAMILY_DATA_DIR "/m21_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M22, kM22Cases, FAMILY_DATA_DIR "/m22_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M24, kM24Cases, FAMILY_DATA_DIR "/m24_commands.tsv");
// Adding a family needs its header, a case list and a line here. An entry whose name has no row,
// or a row with no entry, would be reported by the shared check.
SONDREX_COMMAND_TABLE_TEST(M32, kM32Cases, FAMILY_DATA_DIR "/m32_commands.tsv");
