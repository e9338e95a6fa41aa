// M58 persona: a spectrometer of the M58 family (identification text starting with 'G').
//
// Besides the common 80xx commands it answers the stored-data read of install_stored_data
// under the family's own commands and chunk layout: 8210 opens, 8211 selects, 8212 serves
// chunks of {u32 length, data}, at most 8174 data bytes each. Kind 4 is an object of 17000
// bytes of i % 239 (two full chunks and a short one); the answer's values are size, 4, 0.
// Other kinds are refused. State: "m58.chunk_size" and "m58.fault" (see install_stored_data).
#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kObjectSize = 17000;

void install(FakeInstrument& dev) {
  dev.set_identity({.text = "G0058001"});
  install_m17_common(dev);
  install_stored_data(
      dev, "m58", 0x5800,
      [](const Bytes& request, Bytes& object, Bytes& answer) {
        if (get32(request, 0) != 4) return false;
        object.resize(kObjectSize);
        for (uint32_t i = 0; i < kObjectSize; ++i) object[i] = static_cast<uint8_t>(i % 239);
        put32(answer, 4, kObjectSize);
        put32(answer, 8, 4);
        return true;
      },
      {.open_command = 8210, .chunk_header = 4, .chunk_size = 8174});
}

PersonaRegistration m58("M58", install);

}  // namespace

}  // namespace fake
