// The fake instrument's own frame encoder and decoder.
//
// Written apart from the link library on purpose (it shares no code with devlink): a fault in
// one of the two codecs shows up as a disagreement with the other.
#ifndef FAKE_INSTRUMENT_FAKE_FRAME_H
#define FAKE_INSTRUMENT_FAKE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

constexpr uint16_t kBusy = 0x3001;
constexpr uint16_t kRefused = 0x3002;
constexpr uint16_t kAnnounce = 8600;

struct Frame {
  uint16_t command = 0;
  uint16_t parameter = 0;
  uint8_t status = 0;
  std::vector<uint8_t> payload;
};

// Byte-level faults applied while encoding.
struct Encoding {
  bool doubled_magic = false;    // one extra copy of the first magic letter in front
  bool bad_header_xor = false;   // header XOR byte flipped
  bool bad_payload_xor = false;  // payload XOR byte flipped
  bool no_xor_flag = false;      // parameter bit 15 set (receiver skips the payload XOR)
  bool length_zero = false;      // length field 0: a bare 12-byte header (payload ignored)
  bool false_long_header = false;  // a well-formed header of the same command claiming 65534
                                   // payload bytes, with nothing behind it, in front of the frame
};

std::vector<uint8_t> encode(const Frame& frame, const Encoding& encoding = {});

// A 12-byte frame header with its XOR byte: magic, command, length field (payload length + 1,
// or whatever a test wants it to claim), parameter, status.
std::vector<uint8_t> header(uint16_t command, uint16_t length_field, uint16_t parameter = 0,
                            uint8_t status = 0);

// Text helpers for tests and the command line.
std::vector<uint8_t> bytes_of(const std::string& text);
std::string to_hex(const std::vector<uint8_t>& bytes);
// Accepts "0a ff", "0aff", "0A:FF"; false on a stray character or an odd digit count.
bool from_hex(const std::string& hex, std::vector<uint8_t>& out);

// Stream decoder: keeps what it has not understood yet and hands out every well-formed frame.
class Decoder {
 public:
  struct Item {
    Frame frame;
    std::vector<uint8_t> bytes;  // the frame exactly as received
    bool payload_xor_ok = true;  // false: the XOR byte disagrees (and bit 15 was clear)
  };

  // Appends bytes and returns the frames completed by them. A frame whose payload XOR is wrong
  // (with bit 15 clear) is returned with payload_xor_ok = false.
  std::vector<Item> feed(const uint8_t* data, size_t length);
  size_t discarded() const { return discarded_; }

 private:
  std::vector<uint8_t> pending_;
  size_t discarded_ = 0;
};

}  // namespace fake

#endif
