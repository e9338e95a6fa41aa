// M28 persona: a spectrometer of the M28 family (identification text starting with 'B'),
// with the family's own spectrum layout (no code, count at 0, channels from 228) and its
// accumulated spectrum (10008).
//
// Live side (install_spectrometer_live): mask 4 bytes, recording 8 bytes. A nonzero mask
// pushes the status, the totals, a live and an accumulated spectrum; the values:
//   status   (356 B): u32 recording at byte 0, then byte i holds i % 249 from byte 4
//   totals   (42 B):  byte i holds 100 + i
//   spectra:          256 channels of i + 7, FWHM 6150 (61.5), sequence 3, device value
//                     0x2828 at byte 8 (the accumulated one's), clock time 3000, live time
//                     2990, total count 70000; 10002 and 10008 carry the same payload
// Stored data (install_stored_data, prefix "m28"): kind 2 is an object of 9000 bytes of
// i % 241 (two chunks); the answer's values are size, 2, 0, with reply parameter 0 (state
// "m28.select_parameter"). Other kinds are refused.
#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kObjectSize = 9000;

Bytes status_record(uint32_t recording) {
  Bytes s = counting_bytes(356, 0, 249);
  put32(s, 0, recording);
  return s;
}

Bytes spectrum() {
  const uint32_t n = 256;
  Bytes p(228 + 4 * n, 0);
  put32(p, 0, n);
  p[4] = 6150 & 0xFF;
  p[5] = 6150 >> 8;
  p[6] = 3;
  put32(p, 8, 0x2828);
  put32(p, 110, 3000);
  put32(p, 114, 2990);
  put32(p, 164, 70000);
  for (uint32_t i = 0; i < n; ++i) put32(p, 228 + 4 * i, i + 7);
  return p;
}

void install(FakeInstrument& dev) {
  dev.set_identity({.text = "B0028001"});
  install_m17_common(dev);
  install_spectrometer_live(dev, {.prefix = "m28",
                                  .mask_size = 4,
                                  .recording_size = 8,
                                  .status = status_record,
                                  .readings = [] {
                                    return std::vector<Frame>{
                                        {.command = 10005, .payload = counting_bytes(42, 100)},
                                        {.command = 10002, .payload = spectrum()},
                                        {.command = 10008, .payload = spectrum()}};
                                  }});
  install_stored_data(dev, "m28", 0x2800, [](const Bytes& request, Bytes& object, Bytes& answer) {
    if (get32(request, 0) != 2) return false;
    object.resize(kObjectSize);
    for (uint32_t i = 0; i < kObjectSize; ++i) object[i] = static_cast<uint8_t>(i % 241);
    put32(answer, 4, kObjectSize);
    put32(answer, 8, 2);
    return true;
  });
  dev.set_state("m28.select_parameter", le32(0));
}

PersonaRegistration m28("M28", install);

}  // namespace

}  // namespace fake
