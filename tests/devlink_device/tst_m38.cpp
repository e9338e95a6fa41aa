// The M38 memory transfers against the fake instrument's M38 persona: the 10736-byte area in
// 42 pieces both ways, a piece the device refuses (the transfer stops there and says so), a
// piece that arrives short, and the addressed pieces of device memory.
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devlink/families/m38.h"
#include "devlink/identify.h"
#include "support/le_bytes.h"

using devtest::DeviceTest;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 13*i + i/256, truncated to 8 bits. 13*256 is a multiple of 256, so the 13*i
// term alone would repeat every 256 bytes; the i/256 term moves each 256-byte block up by one. For
// example, i = 0 gives seed and i = 256 gives seed + 1. A piece stored at the wrong place
// therefore shows up as a mismatch.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return b;
}

class M38Transfer : public DeviceTest {
 protected:
  // The persona is chosen before the device is opened, so the connection starts out as the M38
  // type that the first test checks. Either failed assertion stops the test before its body runs.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(dev.use_persona("M38"));
    ASSERT_GT(open_device(true), 0);
  }
  // The piece numbers of the area requests the device received.
  std::vector<uint32_t> pieces(int command) {
    std::vector<uint32_t> numbers;
    // The piece number is the first two payload bytes of each request, read little-endian, in the
    // order the device received them.
    for (auto& r : dev.received(command)) numbers.push_back(r.frame.payload[0] | (r.frame.payload[1] << 8));
    return numbers;
  }
  // Gives the numbers 0 to count-1, the order expected when a transfer asks for its pieces one
  // after another from the start.
  std::vector<uint32_t> first_pieces(uint32_t count) {
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < count; ++i) numbers.push_back(i);
    return numbers;
  }
};

// Command 8110 carries the written pieces and 8111 the read requests. 10736 bytes make 41 pieces
// of 256 (10496 bytes) and a last piece of 10736 - 10496 = 240 bytes. That piece's payload is 244
// bytes, 4 more than its data.
TEST_F(M38Transfer, AreaRoundTripsIn42Pieces) {
  EXPECT_EQ(seen.connected_type, DEVICE_TYPE_M38);
  const Bytes area = pattern(M38_BULK_SIZE, 3);
  ASSERT_EQ(m38_write_bulk(id, area.data(), 1), 0);
  EXPECT_EQ(dev.state("m38.area"), area);
  auto writes = dev.received(8110);
  ASSERT_EQ(writes.size(), 42u);
  EXPECT_EQ(writes.back().frame.payload.size(), 244u) << "the last piece carries 240 bytes";

  Bytes back(M38_BULK_SIZE, 0);
  ASSERT_EQ(m38_read_bulk(id, back.data(), 1), 0);
  EXPECT_EQ(back, area);
  EXPECT_EQ(pieces(8111), first_pieces(42));
}

// The device refuses piece 10. Pieces 0 to 10 are still requested, and the first 10 of them (10 *
// 256 = 2560 bytes) land in the buffer. Past that point the 0xEE fill must survive, which shows
// that nothing from the refused piece was copied.
TEST_F(M38Transfer, RefusedPieceStopsTheReadAfterIt) {
  const Bytes area = pattern(M38_BULK_SIZE, 5);
  dev.set_state("m38.area", area);
  dev.set_state("m38.refuse_piece", le32(10));
  Bytes back(M38_BULK_SIZE, 0xEE);
  EXPECT_EQ(m38_read_bulk(id, back.data(), 1), -1);
  EXPECT_EQ(pieces(8111), first_pieces(11)) << "11 frames, the last one refused";
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 2560), Bytes(area.begin(), area.begin() + 2560));
  EXPECT_EQ(Bytes(back.begin() + 2560, back.end()), Bytes(M38_BULK_SIZE - 2560, 0xEE)) << "the rest is untouched";
}

// With piece 3 refused, pieces 0 to 3 are sent and the device keeps the first 3 * 256 = 768 bytes.
// The stored area keeps its full size.
TEST_F(M38Transfer, RefusedPieceStopsTheWriteAfterIt) {
  dev.set_state("m38.refuse_piece", le32(3));
  const Bytes area = pattern(M38_BULK_SIZE, 7);
  EXPECT_EQ(m38_write_bulk(id, area.data(), 1), -1);
  EXPECT_EQ(pieces(8110), first_pieces(4));
  const Bytes stored = dev.state("m38.area");
  ASSERT_EQ(stored.size(), size_t(M38_BULK_SIZE));
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 768), Bytes(area.begin(), area.begin() + 768));
}

// The device answers with too few bytes for piece 41, the last one. All 42 requests go out, but
// the read as a whole reports -1.
TEST_F(M38Transfer, ShortPieceIsAFailedRead) {
  dev.set_state("m38.area", pattern(M38_BULK_SIZE, 9));
  dev.set_state("m38.short_piece", le32(41));
  Bytes back(M38_BULK_SIZE, 0);
  EXPECT_EQ(m38_read_bulk(id, back.data(), 1), -1);
  EXPECT_EQ(dev.count(8111), 42u);
}

// 8108 is counted once for each addressed read. The two reads of 256 and 8 bytes are sent; the
// 257-byte read is turned away with -2 before any frame leaves. The 8-byte read at 0x1004 returns
// data bytes 4 to 11 and leaves the rest of the 16-byte buffer at 0xEE.
TEST_F(M38Transfer, AddressedPiecesOfMemory) {
  const Bytes data = pattern(256, 11);
  ASSERT_EQ(m38_write_chunk(id, data.data(), 0x1000, 256, 1), 0);
  Bytes back(256, 0);
  ASSERT_EQ(m38_read_chunk(id, back.data(), 0x1000, 256, 1), 0);
  EXPECT_EQ(back, data);
  Bytes part(16, 0xEE);
  ASSERT_EQ(m38_read_chunk(id, part.data(), 0x1004, 8, 1), 0);
  EXPECT_EQ(Bytes(part.begin(), part.begin() + 8), Bytes(data.begin() + 4, data.begin() + 12));
  EXPECT_EQ(Bytes(part.begin() + 8, part.end()), Bytes(8, 0xEE));
  EXPECT_EQ(m38_read_chunk(id, back.data(), 0, 257, 1), -2);
  EXPECT_EQ(dev.count(8108), 2u) << "the over-long read was not sent";
}

}  // namespace
