// The device file transfer against the fake instrument's file store, in both control forms:
// files by path (M26, M32) and objects by kind (M24). Each table row is one device behaviour
// (file sizes, announced chunk sizes, a device that stops or over-claims) and what the
// transfer must make of it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devlink/devfile.h"
#include "devlink/families/m24.h"
#include "devlink/families/m26.h"
#include "devlink/families/m32.h"
#include "support/le_bytes.h"

using devtest::DeviceTest;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7i + (i >> 8), truncated to 8 bits. The shift term makes bytes 256 apart
// differ: with seed 1, byte 0 is 1 and byte 256 is (1 + 1792 + 1) mod 256 = 2. A chunk placed at a
// wrong multiple of 256 therefore fails the comparison.
Bytes pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// As stop_after, this value keeps the fake answering every chunk request.
constexpr uint32_t kNever = 0xFFFFFFFFu;

class Devfile : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(dev.use_persona("M26"));
    ASSERT_GT(open_device(true), 0);
  }
  // The fake's state holds raw bytes, so numbers are stored as 4-byte little-endian words.
  void set(const std::string& key, uint32_t value) { dev.set_state(key, le32(value)); }
  // A file needs both keys. MissingFileGivesTheDeviceStatus sets neither and gets status 2.
  void put_file(const std::string& name, const Bytes& content) {
    dev.set_state("file:" + name, content);
    dev.set_state("exists:" + name, {1});
  }
  // The lengths of the chunk requests (8404 reads, 8403 writes) the device received.
  std::vector<uint32_t> chunk_lengths(int command) {
    std::vector<uint32_t> lengths;
    // Offset 4 of each chunk request's payload holds the length asked for.
    for (auto& r : dev.received(command)) lengths.push_back(get32(r.frame.payload, 4));
    return lengths;
  }
};

// --- Path form: reads ---------------------------------------------------------------------

struct ReadCase {
  const char* name;
  size_t file_size;
  int capacity;
  uint32_t chunk;           // the device's announced chunk
  int chunk_limit;          // the caller's
  uint32_t stop_after;      // chunk requests the device answers
  uint32_t count_extra;     // added to each chunk's count
  int expect_result;
  int expect_bytes;
  std::vector<uint32_t> expect_chunks;
};

// The chunk size is the smaller of the device's chunk and the caller's limit, and reading stops at
// the smaller of the file and the buffer. For example, 1000 bytes into 600 with chunk 256 gives
// 256, 256, 88. A chunk or limit of 0 fails before any request. stop_after 1 sends a second
// request that gets no answer, leaving 256 bytes. A count one higher than the 64 bytes sent fails
// the first chunk and counts nothing.
const std::vector<ReadCase> kReads = {
    {"empty_file_reads_no_chunk", 0, 64, 512, 65535, kNever, 0, 0, 0, {}},
    {"exact_size", 300, 300, 128, 65535, kNever, 0, 0, 300, {128, 128, 44}},
    {"file_larger_than_buffer_fills_the_buffer", 1000, 600, 256, 65535, kNever, 0, 0, 600, {256, 256, 88}},
    {"caller_limit_below_device_chunk", 250, 250, 512, 100, kNever, 0, 0, 250, {100, 100, 50}},
    {"pieces_beyond_the_receive_buffer", 40000, 40000, 15360, 65535, kNever, 0, 0, 40000, {15360, 15360, 9280}},
    {"device_announces_chunk_0", 10, 10, 0, 65535, kNever, 0, -1, 0, {}},
    {"caller_limit_0", 10, 10, 512, 0, kNever, 0, -1, 0, {}},
    {"device_stops_mid_way", 1000, 1000, 256, 65535, 1, 0, -1, 256, {256, 256}},
    {"device_claims_more_than_it_sent", 100, 100, 64, 65535, kNever, 1, -1, 0, {64}},
};

class DevfileRead : public Devfile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(DevfileRead, BytesAndChunks) {
  const ReadCase& c = GetParam();
  const Bytes content = pattern(c.file_size);
  put_file("etc/data", content);
  set("devfile.chunk", c.chunk);
  set("devfile.stop_after", c.stop_after);
  set("devfile.count_extra", c.count_extra);
  // The 8 bytes past the capacity are guard bytes that start as 0xEE and must stay that way.
  Bytes buffer(c.capacity + 8, 0xEE);
  // The -5 preset shows whether the call wrote the count at all, including on failure.
  int bytes = -5;
  EXPECT_EQ(devfile_read(id, "etc/data", buffer.data(), c.capacity, 0, 0, c.chunk_limit, &bytes, 300, 1),
            c.expect_result);
  EXPECT_EQ(bytes, c.expect_bytes);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expect_bytes), Bytes(content.begin(), content.begin() + c.expect_bytes));
  EXPECT_EQ(Bytes(buffer.begin() + c.capacity, buffer.end()), Bytes(8, 0xEE)) << "written past the capacity";
  EXPECT_EQ(chunk_lengths(8404), c.expect_chunks);
}

INSTANTIATE_TEST_SUITE_P(PathForm, DevfileRead, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(Devfile, ReadWithoutChunkWaitLearnsNoCountAndFails) {
  put_file("etc/data", pattern(100));
  int bytes = -5;
  Bytes buffer(100);
  // The last argument is 0 here instead of 1. The read then returns -1 with a count of 0, although
  // the device still received exactly one chunk request.
  EXPECT_EQ(devfile_read(id, "etc/data", buffer.data(), 100, 0, 0, 65535, &bytes, 300, 0), -1);
  EXPECT_EQ(bytes, 0);
  // The request may arrive after the call returns, so the test waits for it before counting.
  EXPECT_TRUE(dev.wait_command(8404, 2000));
  EXPECT_EQ(dev.count(8404), 1u);
}

TEST_F(Devfile, RefusedControlGivesTheStatusAndMovesNothing) {
  put_file("etc/data", pattern(100));
  set("devfile.refuse", 5);
  Bytes buffer(100);
  EXPECT_EQ(devfile_read(id, "etc/data", buffer.data(), 100, 0, 0, 65535, nullptr, 300, 1), 5);
  EXPECT_EQ(devfile_write(id, "etc/data", buffer.data(), 100, 0, 0, 65535, nullptr, 300, 1), 5);
  EXPECT_EQ(devfile_read_kind(id, 1, 0, 0, nullptr, buffer.data(), 100, 1), 5);
  EXPECT_EQ(devfile_write_kind(id, 1, 0, 0, nullptr, buffer.data(), 8, 1), 5);
  EXPECT_EQ(dev.count(8404) + dev.count(8403), 0u);
}

TEST_F(Devfile, SilentControlIsAFailedTransaction) {
  // A control with no reply gives DEVFILE_CONTROL_FAILED rather than a device status.
  dev.on_command(8402, {.silent = true});
  Bytes buffer(16);
  EXPECT_EQ(devfile_read(id, "etc/data", buffer.data(), 16, 0, 0, 65535, nullptr, 200, 1), DEVFILE_CONTROL_FAILED);
  EXPECT_EQ(devfile_write(id, "etc/data", buffer.data(), 16, 0, 0, 65535, nullptr, 200, 1), DEVFILE_CONTROL_FAILED);
}

TEST_F(Devfile, ShortAnswerIsRefused) {
  // The 20-byte reply is refused. devfile_read_size sets size to 0 even though it was preset to 9,
  // and no chunk is read.
  dev.on_command(8402, {.payload = Bytes(20, 0x10)});
  Bytes buffer(16);
  int size = 9;
  EXPECT_EQ(devfile_read(id, "etc/data", buffer.data(), 16, 0, 0, 65535, nullptr, 300, 1), -1);
  EXPECT_EQ(devfile_read_size(id, "etc/data", &size, 0), -1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(dev.count(8404), 0u);
}

TEST_F(Devfile, MissingFileGivesTheDeviceStatus) {
  Bytes buffer(16);
  EXPECT_EQ(devfile_read(id, "no/such", buffer.data(), 16, 0, 0, 65535, nullptr, 300, 1), 2);
}

TEST_F(Devfile, ControlCarriesNameOperationAndSelectors) {
  put_file("log/stab/rec", pattern(2136));
  Bytes buffer(2136);
  EXPECT_EQ(m26_read_stab_log_entry(id, 3, 9, buffer.data(), 1), 0);
  EXPECT_EQ(buffer, pattern(2136));
  auto controls = dev.received(8402);
  ASSERT_EQ(controls.size(), 1u);
  // The 44-byte control carries the word 3 at offset 0, the NUL-terminated name from offset 4
  // (room up to offset 28), and the selectors 3 and 9 at offsets 28 and 32.
  const Bytes& q = controls[0].frame.payload;
  ASSERT_EQ(q.size(), 44u);
  EXPECT_EQ(get32(q, 0), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[4])), "log/stab/rec");
  EXPECT_EQ(get32(q, 28), 3u);
  EXPECT_EQ(get32(q, 32), 9u);
  EXPECT_EQ(controls[0].frame.parameter, 200) << "the control carries the file's time-out";
}

TEST_F(Devfile, SizesAndCapacities) {
  put_file("etc/params", pattern(192));
  int size = -1;
  EXPECT_EQ(devfile_read_size(id, "etc/params", &size, 0), 0);
  EXPECT_EQ(size, 192);
  // For a missing file, the size read returns -1 and overwrites size with 0, not leaving the
  // earlier 192.
  EXPECT_EQ(devfile_read_size(id, "no/such", &size, 0), -1);
  EXPECT_EQ(size, 0);
  int capacity = 0, second = 0;
  set("devfile.capacity", 4321);
  EXPECT_EQ(devfile_read_info(id, &capacity, &second), 0);
  EXPECT_EQ(capacity, 4321);
  // The second output is the fake's fixed value; only the capacity follows devfile.capacity.
  EXPECT_EQ(second, 0x5A5A);
}

TEST_F(Devfile, SdRawSizeReportsTheTransfersResult) {
  int size = -1;
  // Before put_file no sd_raw file exists, so the size read must fail and report 0.
  EXPECT_EQ(m32_read_sd_raw_size(id, &size, 0), -1) << "a failed size read is no success";
  EXPECT_EQ(size, 0);
  put_file("log/sd_raw", pattern(1536));
  EXPECT_EQ(m32_read_sd_raw_size(id, &size, 0), 0);
  EXPECT_EQ(size, 1536);
  Bytes blocks(1024);
  int bytes = 0;
  EXPECT_EQ(m32_read_sd_raw(id, blocks.data(), &bytes, 1, 2), 0);
  EXPECT_EQ(bytes, 1024);
  // The two block arguments, 1 and 2, reach the device as the selectors, each a little-endian
  // word.
  EXPECT_EQ(dev.state("devfile.selectors"), Bytes({1, 0, 0, 0, 2, 0, 0, 0}));
}

// --- Path form: writes --------------------------------------------------------------------

struct WriteCase {
  const char* name;
  int length;
  uint32_t capacity;
  uint32_t chunk;
  int chunk_limit;
  uint32_t stop_after;
  int expect_result;
  std::vector<uint32_t> expect_chunks;
  bool committed;
};

// Writes first check length against capacity: 600 > 500 sends no chunk and only the opening
// control. Chunks are the smaller of the device chunk and the caller limit, e.g. 1000 at 256 gives
// 256, 256, 256, 232, and 500 at 512 gives one 500 chunk. An empty file sends no chunk but is
// still committed. A device that stops after one answer sees two chunk requests and no commit.
const std::vector<WriteCase> kWrites = {
    {"fits", 1000, 65536, 256, 65535, kNever, 0, {256, 256, 256, 232}, true},
    {"exactly_the_capacity", 500, 500, 512, 65535, kNever, 0, {500}, true},
    {"caller_limit_below_device_chunk", 250, 65536, 512, 100, kNever, 0, {100, 100, 50}, true},
    {"empty_file", 0, 65536, 512, 65535, kNever, 0, {}, true},
    {"larger_than_the_capacity_sends_nothing", 600, 500, 512, 65535, kNever, -1, {}, false},
    {"device_announces_chunk_0", 10, 65536, 0, 65535, kNever, -1, {}, false},
    {"device_stops_mid_way", 1000, 65536, 256, 65535, 1, -1, {256, 256}, false},
};

class DevfileWrite : public Devfile, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(DevfileWrite, ChunksAndCommit) {
  const WriteCase& c = GetParam();
  set("devfile.capacity", c.capacity);
  set("devfile.chunk", c.chunk);
  set("devfile.stop_after", c.stop_after);
  const Bytes data = pattern(c.length);
  // The preset 99 must become the length on success and 0 on failure.
  uint32_t commit = 99;
  EXPECT_EQ(devfile_write(id, "log/ip_windows", data.data(), c.length, 4, 5, c.chunk_limit, &commit, 300, 1),
            c.expect_result);
  EXPECT_EQ(chunk_lengths(8403), c.expect_chunks);
  // A committed write sends two controls, the opening one and the commit. A failed one sends only
  // the opening control.
  EXPECT_EQ(dev.count(8402), c.committed ? 2u : 1u);
  if (c.committed) {
    EXPECT_EQ(dev.state("file:log/ip_windows"), data);
    EXPECT_EQ(commit, static_cast<uint32_t>(c.length));
    EXPECT_EQ(dev.state("devfile.selectors"), Bytes({4, 0, 0, 0, 5, 0, 0, 0}));
  } else {
    EXPECT_EQ(commit, 0u);
    EXPECT_TRUE(dev.state("exists:log/ip_windows").empty()) << "nothing committed";
  }
}

INSTANTIATE_TEST_SUITE_P(PathForm, DevfileWrite, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(Devfile, WriteWithoutChunkWaitCountsEachPiece) {
  set("devfile.chunk", 64);
  const Bytes params = pattern(192, 9);
  EXPECT_EQ(m26_write_params(id, params.data(), 0), 0);
  EXPECT_EQ(chunk_lengths(8403), (std::vector<uint32_t>{64, 64, 64}));
  EXPECT_EQ(dev.state("file:etc/params"), params);
}

TEST_F(Devfile, M26FilesRoundTrip) {
  const Bytes params = pattern(192, 3);
  EXPECT_EQ(m26_write_params(id, params.data(), 1), 0);
  Bytes back(192);
  EXPECT_EQ(m26_read_params(id, back.data(), 1), 0);
  EXPECT_EQ(back, params);
  EXPECT_EQ(m26_write_run_stab(id, 0x01020304, 1), 0);
  // The 32-bit value is stored little-endian: 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(dev.state("file:run/stab"), Bytes({4, 3, 2, 1}));
  EXPECT_EQ(m26_clear_stab_log(id, 1), 0);
  EXPECT_EQ(dev.state("file:log/stab/clear"), Bytes({1, 0, 0, 0}));
}

TEST_F(Devfile, StabLogInfoFieldOrder) {
  Bytes info(16);
  // Only the low byte of each 4-byte field is set, so field k reads as 10 + k. The outputs come
  // out as fields 2, 0, 1, 3.
  for (uint32_t i = 0; i < 4; ++i) info[4 * i] = static_cast<uint8_t>(10 + i);  // fields 10..13
  put_file("log/stab/info", info);
  int a = -1, b = -1, c = -1, d = -1;
  EXPECT_EQ(m26_read_stab_log_info(id, &a, &b, &c, &d, 1), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(c, 11);
  EXPECT_EQ(d, 13);
  set("devfile.refuse", 3);
  a = b = c = d = -1;
  EXPECT_EQ(m26_read_stab_log_info(id, &a, &b, &c, &d, 1), 3);
  EXPECT_EQ(a | b | c | d, 0) << "a refused read leaves all four outputs 0";
}

TEST_F(Devfile, M32IpWindowsCarryTheirLength) {
  const Bytes windows = pattern(40);
  EXPECT_EQ(m32_write_ip_windows(id, windows.data(), 40, 6), 0);
  // Selector 6 is passed through, and the second selector is the length of the windows, 40.
  EXPECT_EQ(dev.state("devfile.selectors"), Bytes({6, 0, 0, 0, 40, 0, 0, 0}));
  Bytes back(40);
  EXPECT_EQ(m32_read_ip_windows(id, back.data(), 40, 6), 0);
  EXPECT_EQ(back, windows);
}

// --- Kind form ----------------------------------------------------------------------------

TEST_F(Devfile, ObjectMovesIn15360BytePieces) {
  const Bytes object = pattern(40000);
  dev.set_state("object:9", object);
  Bytes buffer(40000);
  EXPECT_EQ(devfile_read_kind(id, 9, 0, 0, "obj", buffer.data(), 40000, 1), 0);
  EXPECT_EQ(buffer, object);
  // 40000 bytes in 15360-byte pieces gives 15360, 15360 and 9280.
  EXPECT_EQ(chunk_lengths(8404), (std::vector<uint32_t>{15360, 15360, 9280}));
  auto controls = dev.received(8402);
  ASSERT_EQ(controls.size(), 1u);
  const Bytes& q = controls[0].frame.payload;
  // The kind-form control is 28 bytes: the kind at offset 0 and the name from offset 12.
  ASSERT_EQ(q.size(), 28u);
  EXPECT_EQ(get32(q, 0), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[12])), "obj");
}

TEST_F(Devfile, ObjectLargerThanTheCapacityReadsNoChunk) {
  dev.set_state("object:1", pattern(1033));
  Bytes buffer(1040, 0xEE);
  // 1033 bytes is one more than the 1032 that m24_read_kind1 accepts. The read is refused before
  // any chunk, and the buffer, guard bytes included, stays 0xEE.
  EXPECT_EQ(m24_read_kind1(id, buffer.data(), 1), -1);
  EXPECT_EQ(dev.count(8404), 0u);
  EXPECT_EQ(buffer, Bytes(1040, 0xEE));
  dev.set_state("object:1", pattern(1032));
  EXPECT_EQ(m24_read_kind1(id, buffer.data(), 1), 0);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 1032), pattern(1032));
}

TEST_F(Devfile, ObjectOfKind6TakesItsArguments) {
  dev.set_state("object:6", pattern(100));
  Bytes buffer(100);
  EXPECT_EQ(m24_read_kind6(id, 2, 100, buffer.data(), 1), 0);
  EXPECT_EQ(buffer, pattern(100));
  const Bytes q = dev.received(8402).at(0).frame.payload;
  // The two kind-6 arguments appear at offsets 4 and 8 of the control.
  EXPECT_EQ(get32(q, 4), 2u);
  EXPECT_EQ(get32(q, 8), 100u);
}

TEST_F(Devfile, ObjectWriteAsksSpaceWritesAndCommits) {
  const Bytes record = pattern(8);
  EXPECT_EQ(m24_write_kind3(id, record.data(), 1), 0);
  EXPECT_EQ(dev.state("object:3"), record);
  auto controls = dev.received(8402);
  ASSERT_EQ(controls.size(), 2u);
  // Two controls go out: an all-zero question for the space available, then the commit carrying
  // kind 3. Between them, one 8-byte chunk.
  EXPECT_EQ(controls[0].frame.payload, Bytes(28, 0)) << "the space question is all zeros";
  EXPECT_EQ(get32(controls[1].frame.payload, 0), 3u);
  EXPECT_EQ(chunk_lengths(8403), (std::vector<uint32_t>{8}));
}

TEST_F(Devfile, ObjectWriteBeyondTheSpaceSendsNoChunk) {
  set("devfile.capacity", 4);
  const Bytes record = pattern(8);
  EXPECT_EQ(m24_write_kind3(id, record.data(), 1), -1);
  EXPECT_EQ(dev.count(8403), 0u);
  EXPECT_EQ(dev.count(8402), 1u);
}

TEST_F(Devfile, ObjectReadWithoutChunkWaitFails) {
  dev.set_state("object:2", pattern(50));
  Bytes buffer(1032);
  // As in the path form, turning off chunk waiting makes the object read fail.
  EXPECT_EQ(m24_read_kind2(id, buffer.data(), 0), -1);
}

TEST_F(Devfile, SendControlReportsTheParameter) {
  dev.set_state("object:4", pattern(77));
  int parameter = -1;
  // The parameter returned equals the length of the stored 77-byte object. When no reply is
  // awaited it is set to 0 instead.
  EXPECT_EQ(devfile_send_control(id, 4, 0, 0, nullptr, &parameter, 1), 0);
  EXPECT_EQ(parameter, 77);
  EXPECT_EQ(devfile_send_control(id, 4, 0, 0, nullptr, &parameter, 0), 0);
  EXPECT_EQ(parameter, 0) << "no reply awaited, no parameter";
}

}  // namespace
