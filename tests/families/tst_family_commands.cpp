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
#include "support/command_table.h"

#ifndef FAMILY_DATA_DIR
#error "FAMILY_DATA_DIR must name the directory of the command tables"
#endif

namespace {

// The arguments every call gets: big enough for the largest request and reply.
std::vector<uint8_t> g_request(8000, 0xA5);
std::vector<uint8_t> g_reply(8000, 0);
uint32_t g_status = 0;
int32_t g_i1 = 0, g_i2 = 0;
int16_t g_s = 0;
float g_f = 0;
int g_n = 0;
char g_text[4096];

#define EXEC(f) {#f, [](int id, int wait) { return f(id, wait); }}
#define WRITE(f) {#f, [](int id, int wait) { return f(id, g_request.data(), wait); }}
#define WRITE_S(f) {#f, [](int id, int wait) { return f(id, g_request.data(), &g_status, wait); }}
#define READ(f) {#f, [](int id, int wait) { return f(id, g_reply.data(), wait); }}
#define READ_S(f) {#f, [](int id, int wait) { return f(id, g_reply.data(), &g_status, wait); }}
#define VALUE(f) {#f, [](int id, int wait) { return f(id, 0x1234, wait); }}
#define VALUE2(f) {#f, [](int id, int wait) { return f(id, 1, 2, wait); }}
#define VALUE_QUERY(f) {#f, [](int id, int wait) { return f(id, 7, g_reply.data(), wait); }}
#define VALUE2_QUERY(f) {#f, [](int id, int wait) { return f(id, 7, 8, g_reply.data(), wait); }}
#define QUERY3(f) {#f, [](int id, int wait) { return f(id, 1, 2, 3, g_reply.data(), wait); }}
#define PAIR(f) {#f, [](int id, int wait) { return f(id, &g_i1, &g_i2, wait); }}
#define SCALED(f) {#f, [](int id, int wait) { return f(id, g_reply.data(), &g_f, wait); }}
#define BASED(f) {#f, [](int id, int wait) { return f(id, 100, g_reply.data(), &g_f, wait); }}
#define PING(f) {#f, [](int id, int) { return f(id); }}

const std::vector<support::CommandCase> kM15Cases = {
    {"m15_query_1104", [](int id, int wait) {
       const int capacity = 16;
       return m15_query_1104(id, g_request.data(), 5, g_reply.data(), &capacity, wait);
     }},
    EXEC(m15_exec_1101),
    {"m15_read_1113", [](int id, int wait) { return m15_read_1113(id, &g_s, &g_s, nullptr, &g_s, wait); }},
    READ(m15_read_1118), READ(m15_read_1117), READ(m15_read_ident), READ(m15_read_1013),
    READ(m15_read_1001),
    {"m15_read_1115", [](int id, int wait) { return m15_read_1115(id, &g_f, wait); }},
    READ(m15_read_1116), VALUE(m15_write_1110), VALUE(m15_write_1108), VALUE(m15_write_1106),
    VALUE(m15_write_1107), WRITE(m15_write_1022), VALUE(m15_write_1050), VALUE2(m15_write_1019),
    EXEC(m15_exec_1026), EXEC(m15_exec_1016), PING(m15_ping),
};

const std::vector<support::CommandCase> kM16Cases = {
    {"m16_read_voltages", [](int id, int wait) { return m16_read_voltages(id, &g_f, nullptr, &g_f, wait); }},
    SCALED(m16_read_1013_scaled), BASED(m16_read_fine_gain), READ(m16_read_1056),
    SCALED(m16_read_high_voltage), SCALED(m16_read_1008_scaled), BASED(m16_read_offset),
    READ(m16_read_1055), READ(m16_read_1012), READ(m16_read_ident),
    {"m16_read_1017", [](int id, int wait) { return m16_read_1017(id, &g_f, wait); }},
    EXEC(m16_exec_1023), EXEC(m16_exec_1025), VALUE(m16_write_1006), VALUE(m16_write_1011),
    WRITE(m16_write_1009),
    {"m16_query_1027", [](int id, int wait) { return m16_query_1027(id, 5, g_request.data(), g_reply.data(), wait); }},
    VALUE(m16_write_1004), VALUE(m16_write_1050), VALUE(m16_write_1019), EXEC(m16_exec_1026),
    {"m16_query_1002", [](int id, int wait) { return m16_query_1002(id, g_request.data(), 3, g_reply.data(), &g_n, wait); }},
    EXEC(m16_exec_1016), READ(m16_read_1028), VALUE(m16_write_1032), EXEC(m16_exec_1057),
    PING(m16_ping),
};

const std::vector<support::CommandCase> kM18Cases = {
    VALUE(m18_write_8013), EXEC(m18_exec_8028), VALUE2_QUERY(m18_query_8033), PAIR(m18_read_8032),
    QUERY3(m18_query_8012), PAIR(m18_read_8011), READ(m18_read_8022_short),
    {"m18_query_8024", [](int id, int wait) { return m18_query_8024(id, 1, 2, 0, g_reply.data(), g_request.data(), wait); }},
    PAIR(m18_read_8023), READ(m18_read_8019), READ(m18_read_8004), READ(m18_read_8027),
    QUERY3(m18_query_8018),
    {"m18_query_8017", [](int id, int wait) { return m18_query_8017(id, 9, &g_i1, &g_i2, wait); }},
    QUERY3(m18_query_8010), PAIR(m18_read_8009), READ(m18_read_8006), VALUE2_QUERY(m18_query_8015),
    PAIR(m18_read_8014),
    {"m18_read_8022_long", [](int id, int wait) { return m18_read_8022_long(id, &g_n, g_reply.data(), 100, wait); }},
    VALUE(m18_write_8026),
    {"m18_query_8030", [](int id, int wait) { return m18_query_8030(id, 1, 2, g_reply.data(), 100, wait); }},
    VALUE(m18_write_8025), WRITE(m18_write_8020), WRITE(m18_write_8005), EXEC(m18_exec_8031),
    {"m18_write_8029", [](int id, int wait) { return m18_write_8029(id, 3, 10, g_request.data(), wait); }},
    PING(m18_ping),
};

const std::vector<support::CommandCase> kM20Cases = {
    VALUE(m20_write_8206), VALUE2(m20_write_8209), VALUE2_QUERY(m20_query_8205),
    VALUE_QUERY(m20_query_8204),
    {"m20_query_8208", [](int id, int wait) { return m20_query_8208(id, 1, g_reply.data(), 2, 3, &g_n, wait); }},
    VALUE_QUERY(m20_query_8207), READ(m20_read_params), READ(m20_read_8024), READ(m20_read_status),
    READ(m20_read_8212),
    {"m20_read_8016", [](int id, int wait) { return m20_read_8016(id, &g_n, g_text, 100, wait); }},
    {"m20_read_file", [](int id, int wait) { return m20_read_file(id, "meas/meas1.dat", g_reply.data(), 0, 100, &g_n, wait); }},
    VALUE(m20_write_8022), WRITE(m20_write_params), VALUE(m20_write_8023), WRITE(m20_write_8301),
    {"m20_write_file", [](int id, int wait) { return m20_write_file(id, "etc/a", 0, g_request.data(), 100, wait); }},
    READ(m20_read_8008), VALUE(m20_write_8105), PING(m20_ping),
};

const std::vector<support::CommandCase> kM21Cases = {
    VALUE(m21_write_8206),
    {"m21_read_file_size", [](int id, int wait) { return m21_read_file_size(id, "meas/x", &g_n, wait); }},
    VALUE_QUERY(m21_query_8204), READ(m21_read_params), READ(m21_read_8213), READ(m21_read_8024),
    READ(m21_read_status), READ(m21_read_8212),
    {"m21_read_8016", [](int id, int wait) { return m21_read_8016(id, &g_n, g_text, 100, wait); }},
    {"m21_read_file", [](int id, int wait) { return m21_read_file(id, "meas/meas1.dat", g_reply.data(), 0, 100, &g_n, wait); }},
    VALUE(m21_write_8022), WRITE(m21_write_params), VALUE(m21_write_8023), WRITE(m21_write_8301),
    {"m21_write_file", [](int id, int wait) { return m21_write_file(id, "etc/a", 0, g_request.data(), 100, wait); }},
    READ(m21_read_8304), VALUE(m21_write_8305), PING(m21_ping),
};

const std::vector<support::CommandCase> kM22Cases = {
    VALUE(m22_write_8308),
    {"m22_write_8312", [](int id, int wait) { return m22_write_8312(id, "TEXT", wait); }},
    READ(m22_read_spectrum), VALUE2_QUERY(m22_query_8310), PAIR(m22_read_8309), READ(m22_read_8301),
    READ(m22_read_8311), READ(m22_read_8303), READ(m22_read_8313), WRITE(m22_write_8305),
    VALUE(m22_write_8306), WRITE(m22_write_8302), VALUE(m22_write_8314),
};

const std::vector<support::CommandCase> kM24Cases = {
    {"m24_write_8401", [](int id, int wait) { return m24_write_8401(id, 1, 2, 3, 4, 5, wait); }},
    READ(devfile_read_8405),
};

const std::vector<support::CommandCase> kM32Cases = {
    WRITE(m32_write_8206), READ(m32_read_8540), READ_S(m32_read_8520), WRITE_S(m32_write_8521),
    WRITE_S(m32_write_8301), READ(m32_read_params), WRITE(m32_write_params), READ(m32_read_status),
    EXEC(m32_exec_8535), WRITE(m32_write_8545), PING(m32_ping),
};

}  // namespace

SONDREX_COMMAND_TABLE_TEST(M15, kM15Cases, FAMILY_DATA_DIR "/m15_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M16, kM16Cases, FAMILY_DATA_DIR "/m16_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M18, kM18Cases, FAMILY_DATA_DIR "/m18_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M20, kM20Cases, FAMILY_DATA_DIR "/m20_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M21, kM21Cases, FAMILY_DATA_DIR "/m21_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M22, kM22Cases, FAMILY_DATA_DIR "/m22_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M24, kM24Cases, FAMILY_DATA_DIR "/m24_commands.tsv");
SONDREX_COMMAND_TABLE_TEST(M32, kM32Cases, FAMILY_DATA_DIR "/m32_commands.tsv");
