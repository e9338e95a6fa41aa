// M30 persona: a spectrometer of the M30 family (identification text starting with 'C'),
// with the M52 message layouts and its own record sizes.
//
// Live side (install_spectrometer_live): mask 8 bytes, recording 4 bytes. A nonzero mask
// pushes the status, the totals and a live spectrum; the values:
//   status   (372 B): u32 recording at byte 0, then byte i holds i % 251 from byte 4
//   totals   (50 B):  byte i holds i + 1
//   spectrum (10002): code 1, 512 channels of 3 i, FWHM 720 (7.2), sequence 5, clock time
//                     2000, live time 1990, total count 1234
// Stored data (install_stored_data, prefix "m30"): kind 5 is an object of 12000 bytes of
// i % 253 (two chunks); the answer's values are size, 5, 0. Other kinds are refused.
#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kObjectSize = 12000;

Bytes status_record(uint32_t recording) {
  Bytes s = counting_bytes(372, 0, 251);
  put32(s, 0, recording);
  return s;
}

Bytes live_spectrum() {
  return coded_spectrum({.code = 1, .channels = 512, .fwhm = 720, .sequence = 5, .clock_time = 2000,
                         .live_time = 1990, .total = 1234, .channel = [](uint32_t i) { return 3 * i; }});
}

void install(FakeInstrument& dev) {
  dev.set_identity({.text = "C0030001"});
  install_m17_common(dev);
  install_spectrometer_live(dev, {.prefix = "m30",
                                  .mask_size = 8,
                                  .recording_size = 4,
                                  .status = status_record,
                                  .readings = [] {
                                    return std::vector<Frame>{
                                        {.command = 10005, .payload = counting_bytes(50, 1)},
                                        {.command = 10002, .payload = live_spectrum()}};
                                  }});
  install_stored_data(dev, "m30", 0x3000, [](const Bytes& request, Bytes& object, Bytes& answer) {
    if (get32(request, 0) != 5) return false;
    object.resize(kObjectSize);
    for (uint32_t i = 0; i < kObjectSize; ++i) object[i] = static_cast<uint8_t>(i % 253);
    put32(answer, 4, kObjectSize);
    put32(answer, 8, 5);
    return true;
  });
}

PersonaRegistration m30("M30", install);

}  // namespace

}  // namespace fake
