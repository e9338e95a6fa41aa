// M36 and M56 personas: spectrometers of the two families that share one command set
// (identification text starting with 'F' for M36, 'J' for M56).
//
// Besides the common 80xx commands they answer the live side of install_spectrometer_live
// (message mask 8016, 8 bytes; recording 8311, 4 bytes; the status read 8203; a request of
// another size is refused with status 2) and the stored-data read (install_stored_data) of
// one object, kind 2: 20000 bytes of value i % 251, so it takes three chunks of the largest
// size; the selection answers 20000, 2, 3. Other kinds are refused.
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
//   "m36.recording" (4 B) the last recording     "m36.mask" (8 B) the last mask
//   "m36.chunk_size", "m36.fault": the stored-data read's (install_stored_data)
#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes status_record(uint32_t recording) {
  Bytes s(200, 0);
  put32(s, 0, recording);
  s[199] = 0x5A;
  return s;
}

Bytes total_record() {
  Bytes t(62, 0);
  put32(t, 0, 1234);
  t[61] = 0x3E;
  return t;
}

Bytes spectrum(uint16_t code) {
  Bytes p = coded_spectrum({.code = code, .channels = 1024, .fwhm = 650, .sequence = 1, .clock_time = 1000,
                            .live_time = 990, .total = 4660, .channel = [](uint32_t i) { return i % 97; }});
  putf(p, 14, 1.5f);
  putf(p, 28, 2.5f);
  putf(p, 32, 0.25f);
  putf(p, 36, 0.5f);
  putf(p, 40, 0.75f);
  return p;
}

Bytes stored_object() {
  Bytes b(20000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

void install_family(FakeInstrument& dev, const char* identity, bool onfly) {
  dev.set_identity({.text = identity});
  install_m17_common(dev);
  install_spectrometer_live(dev, {.prefix = "m36",
                                  .mask_size = 8,
                                  .recording_size = 4,
                                  .status = status_record,
                                  .readings = [onfly] {
                                    std::vector<Frame> frames{{.command = 10005, .payload = total_record()},
                                                              {.command = 10002, .payload = spectrum(1)}};
                                    if (onfly) frames.push_back({.command = 10017, .payload = spectrum(7)});
                                    return frames;
                                  }});

  // Stored data: one object, kind 2; any other kind is refused.
  install_stored_data(dev, "m36", 0x3600, [](const Bytes& request, Bytes& object, Bytes& answer) {
    if (get32(request, 0) != 2) return false;
    object = stored_object();
    put32(answer, 4, 20000);
    put32(answer, 8, 2);
    put32(answer, 12, 3);
    return true;
  });
}

PersonaRegistration m36("M36", [](FakeInstrument& dev) { install_family(dev, "F0036001", false); });
PersonaRegistration m56("M56", [](FakeInstrument& dev) { install_family(dev, "J0056001", true); });

}  // namespace

}  // namespace fake
