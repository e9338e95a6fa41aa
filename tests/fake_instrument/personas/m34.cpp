// M34 persona: a spectrometer of the M34 family (identification text starting with 'E').
//
// Besides the common 80xx commands it answers the message mask (8016, 4 bytes), recording
// (8311, 8 bytes), the status read (8203, 364 bytes) and the stored-data read of
// install_stored_data with one object of any kind below 100: 20000 bytes of i * 31 % 251,
// three chunks of the largest size (the answer's values: size, kind, 0). Requests of another
// size than the family's are refused with status 2.
//
// Pushes: a nonzero mask makes it send one status (10007), one totals record (10005) and one
// live spectrum (10002) after the reply; switching recording sends a status. The values:
//   status  (364 B): u32 at byte 0 the recording state last set (this persona's own marker)
//   totals  (42 B):  byte i holds i + 1
//   spectrum:        code 1, 1024 channels of i % 97 but the last, which holds 0xDEADBEEF
//                    (the garbage the device leaves there), FWHM 650, sequence 1, f32 1.5 at
//                    byte 14 and 2.5 at byte 28, clock time 1000, live time 990, total 4660
//
// State: "m34.mask" (4 B), "m34.recording" (8 B), "m34.chunk_size" and "m34.fault" (see
// install_stored_data).
#include <cstring>

#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kObjectSize = 20000;

Bytes status_record(uint32_t recording) {
  Bytes s(364, 0);
  put32(s, 0, recording);
  return s;
}

Bytes total_record() {
  Bytes t(42);
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i + 1);
  return t;
}

Bytes live_spectrum() {
  const uint32_t n = 1024;
  Bytes p(126 + 4 * n, 0);
  p[0] = 1;
  put32(p, 2, n);
  p[6] = 650 & 0xFF;
  p[7] = 650 >> 8;
  p[8] = 1;
  putf(p, 14, 1.5f);
  putf(p, 28, 2.5f);
  put32(p, 108, 1000);
  put32(p, 116, 990);
  p[124] = 4660 & 0xFF;
  p[125] = 4660 >> 8;
  for (uint32_t i = 0; i < n; ++i) put32(p, 126 + 4 * i, i + 1 == n ? 0xDEADBEEFu : i % 97);
  return p;
}

// Answers a request of the family's size, refuses any other with status 2.
Rule sized(size_t size, std::function<bool(const Request&, Frame&)> respond) {
  Rule rule;
  rule.respond = [size, respond](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != size) {
      reply.status = 2;
      return true;
    }
    return respond(q, reply);
  };
  return rule;
}

void install(FakeInstrument& dev) {
  dev.set_identity({.text = "E0034001"});
  install_m17_common(dev);
  dev.set_state("m34.recording", Bytes(8, 0));

  dev.on_command(8016, sized(4, [&dev](const Request& q, Frame& reply) {
    dev.set_state("m34.mask", q.frame.payload);
    if (get32(q.frame.payload, 0) == 0) return true;
    dev.send(reply);  // the device answers first, then starts talking
    dev.send({.command = 10007, .payload = status_record(get32(dev.state("m34.recording"), 0))});
    dev.send({.command = 10005, .payload = total_record()});
    dev.send({.command = 10002, .payload = live_spectrum()});
    return false;
  }));

  dev.on_command(8311, sized(8, [&dev](const Request& q, Frame& reply) {
    dev.set_state("m34.recording", q.frame.payload);
    dev.send(reply);
    dev.send({.command = 10007, .payload = status_record(get32(q.frame.payload, 0))});
    return false;
  }));

  Rule status;
  status.respond = [&dev](const Request&, Frame& reply) {
    reply.payload = status_record(get32(dev.state("m34.recording"), 0));
    return true;
  };
  dev.on_command(8203, status);

  install_stored_data(dev, "m34", 0x3400, [](const Bytes& request, Bytes& object, Bytes& answer) {
    const uint32_t kind = get32(request, 0);
    if (kind >= 100) return false;
    object.resize(kObjectSize);
    for (uint32_t i = 0; i < kObjectSize; ++i) object[i] = static_cast<uint8_t>(i * 31 % 251);
    put32(answer, 4, kObjectSize);
    put32(answer, 8, kind);
    return true;
  });
}

PersonaRegistration m34("M34", install);

}  // namespace

}  // namespace fake
