// M38 persona: an instrument of the M38 family (identification letter 'M') with its two memory
// spaces: device memory read and written by address in pieces of at most 256 bytes (8108 read,
// 8109 write) and the 10736-byte area moved in numbered pieces of 256 bytes (8111 read, 8110
// write). State keys:
//   "m38.memory"         the addressed memory (64 KiB, zeros at start)
//   "m38.area"           the 10736-byte area
//   "m38.refuse_piece"   u32, the area piece number the device refuses (status 1) in both
//                        directions; unset: none
//   "m38.short_piece"    u32, the area piece the device answers with only half its bytes
#include <algorithm>
#include <string>

#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

constexpr size_t kMemory = 65536;
constexpr size_t kArea = 10736;
constexpr size_t kPiece = 256;

uint32_t u16_at(const std::vector<uint8_t>& b, size_t at) {
  return b.size() < at + 2 ? 0 : b[at] | (b[at + 1] << 8);
}

// The piece number a u32 setting names, or -1 when unset.
long setting(FakeInstrument& dev, const std::string& key) {
  auto v = dev.state(key);
  return v.size() >= 4 ? long(get32(v, 0)) : -1;
}

// {u16 where, u16 length}: the reply's bytes of `key` from where * scale (bounded by the space).
Rule read_rule(FakeInstrument& dev, const std::string& key, size_t size, size_t scale) {
  Rule r;
  r.respond = [&dev, key, size, scale](const Request& q, Frame& reply) {
    const auto& p = q.frame.payload;
    const uint32_t where = u16_at(p, 0), length = u16_at(p, 2);
    if (p.size() != 4 || length > kPiece || (scale > 1 && long(where) == setting(dev, "m38.refuse_piece"))) {
      reply.status = 1;
      return true;
    }
    auto space = dev.state(key);
    space.resize(size, 0);
    const size_t at = std::min<size_t>(size_t(where) * scale, size);
    size_t n = std::min<size_t>(length, size - at);
    if (scale > 1 && long(where) == setting(dev, "m38.short_piece")) n /= 2;
    reply.payload.assign(space.begin() + at, space.begin() + at + n);
    return true;
  };
  return r;
}

// {u16 where, u16 length, data}: stores the data at where * scale.
Rule write_rule(FakeInstrument& dev, const std::string& key, size_t size, size_t scale) {
  Rule r;
  r.respond = [&dev, key, size, scale](const Request& q, Frame& reply) {
    const auto& p = q.frame.payload;
    const uint32_t where = u16_at(p, 0), length = u16_at(p, 2);
    const size_t at = size_t(where) * scale;
    if (p.size() != 4 + size_t(length) || length > kPiece || at + length > size ||
        (scale > 1 && long(where) == setting(dev, "m38.refuse_piece"))) {
      reply.status = 1;
      return true;
    }
    auto space = dev.state(key);
    space.resize(size, 0);
    std::copy(p.begin() + 4, p.end(), space.begin() + at);
    dev.set_state(key, space);
    return true;
  };
  return r;
}

PersonaRegistration m38("M38", [](FakeInstrument& dev) {
  dev.set_identity({.text = "M0380001"});
  install_m17_common(dev);
  dev.on_command(8108, read_rule(dev, "m38.memory", kMemory, 1));
  dev.on_command(8109, write_rule(dev, "m38.memory", kMemory, 1));
  dev.on_command(8111, read_rule(dev, "m38.area", kArea, kPiece));
  dev.on_command(8110, write_rule(dev, "m38.area", kArea, kPiece));
});

}  // namespace

}  // namespace fake
