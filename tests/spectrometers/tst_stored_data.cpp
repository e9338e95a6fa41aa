// readStoredObject under the rules the spectrometer families differ on: when bytesRead is
// reset, whether the chunk's status byte counts, whether the selection's reply parameter must
// be 0, where a chunk's data start, and the family's own command rows (sizes and time-outs).
// One table of scripted devices; every row also checks that nothing lands past what was
// copied or the capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocols/SpectrometerMessages.h"
#include "support/le_bytes.h"
#include "support/scripted_transact.h"

namespace {

using Bytes = std::vector<uint8_t>;
using support::m58StoredChunk;
using support::ScriptedAnswer;
using support::scriptedTimeout;
using support::storedChunk;
using support::storedOpened;
using support::storedSelected;

// Rows with time-outs of their own, so the test sees that the read sends the family's rows.
const DeviceCommand kRows[] = {
    {"open", 8410, 0, 4, 8, 60000, 0},
    {"request", 8411, 0, 68, 68, 50001, 0},
    {"chunk", 8412, 0, 12, 8178, 50000, 0},
};
// Rows asking for more than the open and selection records hold: the read must size its
// buffers from the rows, not from the records.
const DeviceCommand kWideRows[] = {
    {"open", 8410, 0, 64, 4096, 60000, 0},
    {"request", 8411, 0, 68, 4096, 50001, 0},
    {"chunk", 8412, 0, 12, 8178, 50000, 0},
};

// A table's three rows as a family's accessor hands them to the read.
template <const DeviceCommand (&Table)[3]>
const DeviceStoredDataRows* rowsOf()
{
    static const DeviceStoredDataRows rows{&Table[0], &Table[1], &Table[2]};
    return &rows;
}
constexpr auto testRows = rowsOf<kRows>;

// M52 and M30: bytesRead reset first, the chunk's status byte checked.
constexpr StoredDataCommands kResetFirst{.rows = testRows};
// M34 and M36: bytesRead reset once selected, the chunk's result alone decides.
constexpr StoredDataCommands kResetOnSelect{
    .rows = testRows, .resetBytesReadFirst = false, .chunkStatusChecked = false};
// M28: as M34, and the selection's reply parameter must be 0.
constexpr StoredDataCommands kParameterChecked{.rows = testRows,
                                               .resetBytesReadFirst = false,
                                               .chunkStatusChecked = false,
                                               .selectParameterMustBeZero = true};

// M58: as M52, but a chunk's data follow its length field at once (up to 8174 bytes).
constexpr StoredDataCommands kDataAfterLength{.rows = testRows, .chunkHeader = 4};
// The M52 rules over the wide rows.
constexpr StoredDataCommands kWide{.rows = rowsOf<kWideRows>};

constexpr int kUntouched = -7;
constexpr uint32_t kTransferId = 0x77;

struct ReadCase {
    std::string name;
    StoredDataCommands commands;
    std::vector<ScriptedAnswer> script;
    int capacity;
    bool ok;
    int bytesRead; // kUntouched: left as it was
    int out1;      // out2 and out3 follow (4 and 5 when selected)
    int copied;    // bytes of the object expected in the buffer ('a' then 'b')
};

ScriptedAnswer withStatus(ScriptedAnswer a, int status, bool refused)
{
    a.status = status;
    a.refused_on_status = refused;
    return a;
}

// An answer as long as a wide row's reply, 0xEE but for the values it carries.
ScriptedAnswer widened(ScriptedAnswer a)
{
    a.reply.resize(4096, 0xEE);
    return a;
}

std::vector<ReadCase> cases()
{
    const Bytes a(100, 'a');
    const Bytes b(50, 'b');
    const ScriptedAnswer open = storedOpened(kTransferId);
    const ScriptedAnswer sel = storedSelected(3, 4, 5);
    const ScriptedAnswer end = storedChunk({}, 0);
    const ScriptedAnswer noPayload{};
    ScriptedAnswer threeBytes;
    threeBytes.reply = Bytes(3, 0);
    const ScriptedAnswer lengthOnly = m58StoredChunk({}, 0); // the length field alone
    Bytes full(8174, 'b'); // M58's largest chunk, 'a' then 'b' as the checks expect
    std::fill_n(full.begin(), a.size(), 'a');
    return {
        {"ResetFirstComplete", kResetFirst, {open, sel, storedChunk(a, 100), storedChunk(b, 50), end},
         1000, true, 150, 3, 150},
        {"ResetOnSelectComplete", kResetOnSelect, {open, sel, storedChunk(a, 100), end}, 100, true,
         100, 3, 100},
        {"ResetFirstOpenTimesOut", kResetFirst, {scriptedTimeout()}, 1000, false, 0, 0, 0},
        {"ResetOnSelectOpenTimesOut", kResetOnSelect, {scriptedTimeout()}, 1000, false, kUntouched,
         0, 0},
        {"ResetOnSelectSelectionRefused", kResetOnSelect, {open, support::scriptedRefused()}, 1000, false,
         kUntouched, 0, 0},
        {"ResetOnSelectSecondChunkTimesOut", kResetOnSelect,
         {open, sel, storedChunk(a, 100), scriptedTimeout()}, 1000, false, 0, 3, 100},
        {"StatusCheckedFailsOnStatus", kResetFirst,
         {open, sel, withStatus(storedChunk(a, 100), 2, false), end}, 1000, false, 0, 3, 0},
        {"StatusUncheckedIgnoresStatus", kResetOnSelect,
         {open, sel, withStatus(storedChunk(a, 100), 2, false), end}, 1000, true, 100, 3, 100},
        {"ParameterNonzeroFails", kParameterChecked, {open, storedSelected(3, 4, 5, 3)}, 1000,
         false, kUntouched, 0, 0},
        {"ParameterZeroReads", kParameterChecked, {open, sel, storedChunk(a, 100), end}, 1000,
         true, 100, 3, 100},
        {"ParameterIgnoredElsewhere", kResetOnSelect,
         {open, storedSelected(3, 4, 5, 3), storedChunk(a, 100), end}, 1000, true, 100, 3, 100},
        // A chunk reply that carried nothing is no end of the object, whatever the family.
        {"EmptyChunkReplyFails", kParameterChecked, {open, sel, storedChunk(a, 100), noPayload},
         1000, false, 0, 3, 100},
        {"ChunkAbove8170Fails", kResetOnSelect, {open, sel, storedChunk(a, 8171)}, 100000, false, 0,
         3, 0},
        {"ChunkLongerThanItsReplyFails", kParameterChecked, {open, sel, storedChunk(a, 101)}, 1000,
         false, 0, 3, 0},
        {"OversizeReplyFails", kResetOnSelect, {open, sel, storedChunk(Bytes(9000, 'z'), 9000)},
         100000, false, 0, 3, 0},
        {"OverflowingObjectFails", kParameterChecked,
         {open, sel, storedChunk(a, 100), storedChunk(b, 50)}, 120, false, 0, 3, 100},
        // The length field alone is enough to end the object; less than it is no reply.
        {"LengthFieldAloneEnds", kResetFirst, {open, sel, storedChunk(a, 100), lengthOnly}, 1000,
         true, 100, 3, 100},
        {"ReplyShorterThanLengthFails", kResetOnSelect, {open, sel, storedChunk(a, 100), threeBytes},
         1000, false, 0, 3, 100},
        // M58's chunks: data from byte 4, 8174 of them at most.
        {"DataAfterLengthComplete", kDataAfterLength,
         {open, sel, m58StoredChunk(a, 100), m58StoredChunk(b, 50), lengthOnly}, 1000, true, 150, 3,
         150},
        {"DataAfterLengthFullChunk", kDataAfterLength,
         {open, sel, m58StoredChunk(full, 8174), lengthOnly}, 10000, true, 8174, 3, 8174},
        {"DataAfterLengthAbove8174Fails", kDataAfterLength,
         {open, sel, m58StoredChunk(Bytes(8174, 'z'), 8175)}, 100000, false, 0, 3, 0},
        {"DataAfterLengthEmptyReplyFails", kDataAfterLength,
         {open, sel, m58StoredChunk(a, 100), noPayload}, 1000, false, 0, 3, 100},
        {"RowsWiderThanTheRecords", kWide,
         {widened(open), widened(sel), storedChunk(a, 100), end}, 1000, true, 100, 3, 100},
    };
}

class StoredDataRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StoredDataRead, FollowsTheFamilyRules)
{
    const ReadCase& c = GetParam();
    support::ScriptedTransact seam;
    seam.answers.assign(c.script.begin(), c.script.end());
    Bytes buffer(size_t(c.capacity) + 16, 0xCC);
    int o1 = kUntouched, o2 = kUntouched, o3 = kUntouched, read = kUntouched;
    EXPECT_EQ(readStoredObject(9, c.commands, 1, 0, 1, 10000, 0, 0, &o1, &o2, &o3, buffer.data(),
                               c.capacity, &read),
              c.ok);
    EXPECT_EQ(read, c.bytesRead);
    EXPECT_EQ(o1, c.out1);
    EXPECT_EQ(o2, c.out1 ? 4 : 0);
    EXPECT_EQ(o3, c.out1 ? 5 : 0);
    for (int i = 0; i < c.copied; ++i)
        ASSERT_EQ(buffer[size_t(i)], uint8_t(i < 100 ? 'a' : 'b')) << "byte " << i;
    EXPECT_EQ(buffer[size_t(c.copied)], 0xCC);
    EXPECT_EQ(buffer[size_t(c.capacity)], 0xCC);
    // Every command went with the reply wait and the row's time-out, every chunk request
    // with the transfer id the open answered.
    for (const auto& s : seam.sent) {
        EXPECT_EQ(s.wait, 1);
        EXPECT_EQ(s.timeout_ms, s.command == 8410 ? 60000 : s.command == 8411 ? 50001 : 50000);
        if (s.command == 8412) {
            ASSERT_EQ(s.payload.size(), 12u);
            EXPECT_EQ(get32(s.payload, 4), kTransferId);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, StoredDataRead, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return info.param.name;
                         });

TEST(StoredDataRead, SendsTheRequestsOfTheRows)
{
    support::ScriptedTransact seam;
    seam.answers = {storedOpened(0x0A0B0C0D), storedSelected(1, 2, 3), storedChunk(Bytes(10, 1), 10),
                    storedChunk({}, 0)};
    Bytes buffer(100);
    int read = 0;
    ASSERT_TRUE(readStoredObject(9, kParameterChecked, 3, 4711, 2, 3, 4, 5, nullptr, nullptr,
                                 nullptr, buffer.data(), 100, &read));
    EXPECT_EQ(read, 10);
    ASSERT_EQ(seam.sent.size(), 4u);
    EXPECT_EQ(seam.sent[0].payload, Bytes(4, 0));
    EXPECT_EQ(seam.sent[0].reply_capacity, 8);
    Bytes select(68, 0);
    const uint32_t values[] = {3, 4711, 2, 3, 4, 5};
    for (size_t i = 0; i < 6; ++i)
        support::scripted_put_u32(select, 4 * i, values[i]);
    EXPECT_EQ(seam.sent[1].payload, select);
    EXPECT_EQ(seam.sent[1].reply_capacity, 68);
    // offset, transfer id, the first argument as selector
    EXPECT_EQ(seam.sent[2].payload, Bytes({0, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0x67, 0x12, 0, 0}));
    EXPECT_EQ(seam.sent[2].reply_capacity, 8178);
    EXPECT_EQ(seam.sent[3].payload, Bytes({10, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0x67, 0x12, 0, 0}));
}

TEST(StoredDataRead, RefusesBadArgumentsWithoutSending)
{
    support::ScriptedTransact seam;
    Bytes buffer(16);
    int o1 = kUntouched, read = kUntouched;
    EXPECT_FALSE(readStoredObject(9, kResetFirst, 1, 0, 0, 0, 0, 0, &o1, nullptr, nullptr, nullptr,
                                  16, &read));
    EXPECT_FALSE(readStoredObject(9, kResetFirst, 1, 0, 0, 0, 0, 0, &o1, nullptr, nullptr,
                                  buffer.data(), -1, &read));
    EXPECT_FALSE(readStoredObject(9, StoredDataCommands{}, 1, 0, 0, 0, 0, 0, &o1, nullptr, nullptr,
                                  buffer.data(), 16, &read));
    EXPECT_TRUE(seam.sent.empty());
    EXPECT_EQ(o1, 0);
    EXPECT_EQ(read, 0);
}

} // namespace
