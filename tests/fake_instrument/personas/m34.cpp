// M34 persona: a spectrometer of the M34 family (identification text starting with 'E').
//
// Besides the common 80xx commands it answers the live side of install_spectrometer_live
// (message mask 8016, 4 bytes; recording 8311, 8 bytes; the status read 8203, 364 bytes) and
// the stored-data read of install_stored_data with one object of any kind below 100: 20000
// bytes of i * 31 % 251, three chunks of the largest size (the answer's values: size, kind,
// 0). Requests of another size than the family's are refused with status 2.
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

Bytes live_spectrum() {
  constexpr uint32_t n = 1024;
  Bytes p = coded_spectrum({.code = 1, .channels = n, .fwhm = 650, .sequence = 1, .clock_time = 1000,
                            .live_time = 990, .total = 4660,
                            .channel = [](uint32_t i) { return i + 1 == n ? 0xDEADBEEFu : i % 97; }});
  putf(p, 14, 1.5f);
  putf(p, 28, 2.5f);
  return p;
}

void install(FakeInstrument& dev) {
  dev.set_identity({.text = "E0034001"});
  install_m17_common(dev);
  install_spectrometer_live(dev, {.prefix = "m34",
                                  .mask_size = 4,
                                  .recording_size = 8,
                                  .status = status_record,
                                  .readings = [] {
                                    return std::vector<Frame>{
                                        {.command = 10005, .payload = counting_bytes(42, 1)},
                                        {.command = 10002, .payload = live_spectrum()}};
                                  }});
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
