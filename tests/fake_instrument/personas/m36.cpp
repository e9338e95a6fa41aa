// M36 and M56 personas: spectrometers of the two families that share one command set
// (identification text starting with 'F' for M36, 'J' for M56).
//
// Besides the common 80xx commands they answer the message mask (8016), recording (8311),
// the status read (8203) and the stored-data read (install_stored_data) of one object, kind 2:
// 20000 bytes of value i % 251, so it takes three chunks of the largest size; the selection
// answers 20000, 2, 3. Other kinds are refused.
//
// Pushes: setting a nonzero mask makes it send, after the reply, one status (10007), one
// totals record (10005) and one live spectrum (10002); the M56 persona then also sends one
// on-the-fly spectrum (10017) with the device code 7. Switching recording sends a status
// with the new state. The values, for tests to compare with:
//   status  (200 B): u32 recording at byte 0 (0 at start), byte 199 = 0x5A
//   totals  (62 B):  u32 1234 at byte 0, byte 61 = 0x3E
//   spectrum:        code 1 (10017: code 7), 1024 channels of value i % 97, FWHM field 650,
//                    sequence 1, f32 1.5 at byte 14 and 2.5 at byte 28, f32 0.25, 0.5, 0.75
//                    at bytes 32 to 43, clock time 1000, live time 990, total count 4660
//
// State (set_state) the tests may change:
//   "m36.recording" (4 B) the last recording     "m36.mask" (4 B) the last mask
//   "m36.chunk_size", "m36.fault": the stored-data read's (install_stored_data)
#include <cstring>
#include <string>

#include "fake_instrument/fake_instrument.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

void put_le(Bytes& b, size_t off, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[off + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void put_float(Bytes& b, size_t off, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_le(b, off, v, 4);
}
uint32_t le32_at(const Bytes& b, size_t off) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && off + i < b.size(); ++i) v |= uint32_t(b[off + i]) << (8 * i);
  return v;
}
Bytes le32(uint32_t v) {
  Bytes b(4);
  put_le(b, 0, v, 4);
  return b;
}

Bytes status_record(uint32_t recording) {
  Bytes s(200, 0);
  put_le(s, 0, recording, 4);
  s[199] = 0x5A;
  return s;
}

Bytes total_record() {
  Bytes t(62, 0);
  put_le(t, 0, 1234, 4);
  t[61] = 0x3E;
  return t;
}

Bytes spectrum(uint16_t code) {
  const uint32_t n = 1024;
  Bytes p(126 + 4 * n, 0);
  put_le(p, 0, code, 2);
  put_le(p, 2, n, 4);
  put_le(p, 6, 650, 2);
  put_le(p, 8, 1, 2);
  put_float(p, 14, 1.5f);
  put_float(p, 28, 2.5f);
  put_float(p, 32, 0.25f);
  put_float(p, 36, 0.5f);
  put_float(p, 40, 0.75f);
  put_le(p, 108, 1000, 8);
  put_le(p, 116, 990, 8);
  put_le(p, 124, 4660, 2);
  for (uint32_t i = 0; i < n; ++i) put_le(p, 126 + 4 * i, i % 97, 4);
  return p;
}

Bytes stored_object() {
  Bytes b(20000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

void push(FakeInstrument& dev, uint16_t message, Bytes payload) {
  Frame f;
  f.command = message;
  f.payload = std::move(payload);
  dev.send(f);
}

void push_round(FakeInstrument& dev, bool onfly) {
  push(dev, 10007, status_record(le32_at(dev.state("m36.recording"), 0)));
  push(dev, 10005, total_record());
  push(dev, 10002, spectrum(1));
  if (onfly) push(dev, 10017, spectrum(7));
}

// A rule that checks the request's size and, when it is wrong, answers status 2.
Rule sized(size_t size, std::function<bool(const Request&, Frame&)> body) {
  Rule rule;
  rule.respond = [size, body](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != size) {
      reply.status = 2;
      return true;
    }
    return body(q, reply);
  };
  return rule;
}

void install_family(FakeInstrument& dev, const char* identity, bool onfly) {
  dev.set_identity({.text = identity});
  install_m17_common(dev);
  dev.set_state("m36.recording", le32(0));

  dev.on_command(8016, sized(8, [&dev, onfly](const Request& q, Frame& reply) {
    dev.set_state("m36.mask", Bytes(q.frame.payload.begin(), q.frame.payload.begin() + 4));
    if (le32_at(q.frame.payload, 0) == 0) return true;
    dev.send(reply);  // the device answers first, then starts talking
    push_round(dev, onfly);
    return false;
  }));

  dev.on_command(8311, sized(4, [&dev](const Request& q, Frame& reply) {
    dev.set_state("m36.recording", q.frame.payload);
    dev.send(reply);
    push(dev, 10007, status_record(le32_at(q.frame.payload, 0)));
    return false;  // sent above, before the status it caused
  }));

  dev.on_command(8203, {.respond = [&dev](const Request&, Frame& reply) {
                          reply.payload = status_record(le32_at(dev.state("m36.recording"), 0));
                          return true;
                        }});

  // Stored data: one object, kind 2; any other kind is refused.
  install_stored_data(dev, "m36", 0x3600, [](const Bytes& request, Bytes& object, Bytes& answer) {
    if (le32_at(request, 0) != 2) return false;
    object = stored_object();
    put_le(answer, 4, 20000, 4);
    put_le(answer, 8, 2, 4);
    put_le(answer, 12, 3, 4);
    return true;
  });
}

PersonaRegistration m36("M36", [](FakeInstrument& dev) { install_family(dev, "F0036001", false); });
PersonaRegistration m56("M56", [](FakeInstrument& dev) { install_family(dev, "J0056001", true); });

}  // namespace

}  // namespace fake
