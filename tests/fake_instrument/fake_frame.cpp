/*
 * Encodes frames, optionally with deliberate byte faults, and decodes a byte stream back into
 * frames while skipping noise. header builds the 12-byte header with its XOR byte. encode adds the
 * payload and payload XOR and applies each Encoding flag. Decoder::feed appends input to pending_,
 * searches for the magic, validates the header XOR and waits until a whole frame is present. It
 * keeps unconsumed bytes for the next call and counts skipped ones in discarded_.
 */
#include "fake_instrument/fake_frame.h"

#include <algorithm>
#include <cctype>

namespace fake {

namespace {

void put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

uint8_t xor_range(std::vector<uint8_t>::const_iterator first, std::vector<uint8_t>::const_iterator last) {
  uint8_t x = 0;
  for (; first != last; ++first) x = static_cast<uint8_t>(x ^ *first);
  return x;
}

const uint8_t kMagic[4] = {'K', 'T', 'V', 'L'};

}  // namespace

std::vector<uint8_t> header(uint16_t command, uint16_t length_field, uint16_t parameter, uint8_t status) {
  std::vector<uint8_t> h(kMagic, kMagic + 4);
  put16(h, command);
  put16(h, length_field);
  put16(h, parameter);
  h.push_back(status);
  // The header XOR covers the first 11 bytes, magic through status.
  h.push_back(xor_range(h.begin(), h.end()));
  return h;
}

std::vector<uint8_t> encode(const Frame& frame, const Encoding& e) {
  const bool bare = e.length_zero;
  // With length_zero the length field is 0 and the payload is dropped. no_xor_flag sets parameter
  // bit 15, which makes Decoder::feed skip the payload XOR comparison.
  auto head = header(frame.command, bare ? 0u : static_cast<uint16_t>(frame.payload.size() + 1),
                     e.no_xor_flag ? static_cast<uint16_t>(frame.parameter | 0x8000u) : frame.parameter,
                     frame.status);
  // The XOR is flipped after being computed, so it can never match the header bytes.
  if (e.bad_header_xor) head[11] = static_cast<uint8_t>(head[11] ^ 0x5A);

  std::vector<uint8_t> out;
  // This well-formed header claims 0xFFFF, that is 65534 payload bytes plus XOR, so the real frame
  // that follows lies inside the span it claims.
  if (e.false_long_header) out = header(frame.command, 0xFFFFu);
  // The extra 'K' is skipped by the magic search and counted as one discarded byte.
  if (e.doubled_magic) out.push_back(kMagic[0]);
  out.insert(out.end(), head.begin(), head.end());
  if (bare) return out;
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  uint8_t px = xor_range(frame.payload.begin(), frame.payload.end());
  if (e.bad_payload_xor) px = static_cast<uint8_t>(px ^ 0xA5);
  out.push_back(px);
  return out;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string to_hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// high holds the first digit of a byte until its second arrives. Separators are skipped even
// between the two digits, so "0-a" gives 0x0a. On false, out keeps the bytes decoded so far.
bool from_hex(const std::string& hex, std::vector<uint8_t>& out) {
  out.clear();
  int high = -1;
  for (char ch : hex) {
    if (ch == ' ' || ch == ':' || ch == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return high < 0;
}

std::vector<Decoder::Item> Decoder::feed(const uint8_t* data, size_t length) {
  pending_.insert(pending_.end(), data, data + length);
  std::vector<Item> items;
  size_t start = 0;
  for (;;) {
    // Find the magic anywhere from here; everything before it is noise.
    auto at = std::search(pending_.begin() + static_cast<long>(start), pending_.end(), kMagic, kMagic + 4);
    size_t found = static_cast<size_t>(at - pending_.begin());
    if (at == pending_.end()) {
      // Keep a tail that may be the beginning of a magic split across reads.
      size_t keep = std::min<size_t>(3, pending_.size() - start);
      discarded_ += pending_.size() - start - keep;
      start = pending_.size() - keep;
      break;
    }
    discarded_ += found - start;
    start = found;
    // A header needs 12 bytes before its XOR can be checked. start stays on the magic, so the next
    // feed resumes there.
    if (pending_.size() - start < 12) break;
    const uint8_t* h = pending_.data() + start;
    uint8_t hx = 0;
    for (int i = 0; i < 11; ++i) hx = static_cast<uint8_t>(hx ^ h[i]);
    if (hx != h[11]) {  // not a header after all: look again one byte further on
      start += 1;
      discarded_ += 1;
      continue;
    }
    const size_t length_field = static_cast<size_t>(h[6] | (h[7] << 8));
    const size_t total = 12 + length_field;
    // The frame is incomplete, so it waits. A length of 0 makes the frame a bare 12-byte header
    // with no payload XOR.
    if (pending_.size() - start < total) break;
    Item item;
    item.bytes.assign(pending_.begin() + static_cast<long>(start), pending_.begin() + static_cast<long>(start + total));
    item.frame.command = static_cast<uint16_t>(h[4] | (h[5] << 8));
    item.frame.parameter = static_cast<uint16_t>(h[8] | (h[9] << 8));
    item.frame.status = h[10];
    if (length_field > 0) {
      item.frame.payload.assign(item.bytes.begin() + 12, item.bytes.end() - 1);
      const uint8_t px = xor_range(item.frame.payload.begin(), item.frame.payload.end());
      // When bit 15 is set, the trailing byte is taken as the XOR but not compared.
      if (!(item.frame.parameter & 0x8000u) && px != item.bytes.back()) item.payload_xor_ok = false;
    }
    items.push_back(std::move(item));
    start += total;
  }
  // Consumed and discarded bytes are erased once, after the loop, so the iterators used above stay
  // valid.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(start));
  return items;
}

}  // namespace fake
