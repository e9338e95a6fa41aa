// The live side the spectrometer personas share: the message mask that starts the pushed
// readings, the recording switch and the status read (install_spectrometer_live in
// fake_instrument.h).
#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

// The state keys come from the prefix, so prefix "m52" gives "m52.mask" and "m52.recording". The
// tool's live loop clears "m52.mask" under that exact name.
void install_spectrometer_live(FakeInstrument& dev, SpectrometerLive live) {
  const std::string mask_key = live.prefix + ".mask", recording_key = live.prefix + ".recording";
  // The recording state starts as recording_size zero bytes, so the status read and the pushed
  // status frame see a recording value of 0 before any 8311 request arrives.
  dev.set_state(recording_key, std::vector<uint8_t>(live.recording_size, 0));
  auto status_frame = [live](uint32_t recording) {
    Frame f;
    f.command = 10007;
    f.payload = live.status(recording);
    return f;
  };

  Rule mask;
  // The rule holds dev by reference, so dev must outlive every rule installed here.
  mask.respond = [&dev, live, mask_key, recording_key, status_frame](const Request& q, Frame& reply) {
    // A payload of the wrong size gets status 2 and leaves the stored mask unchanged.
    if (q.frame.payload.size() != live.mask_size) {
      reply.status = 2;
      return true;
    }
    dev.set_state(mask_key, q.frame.payload);
    // If the mask's first u32 is 0, the mask is stored and the normal reply goes out, but nothing
    // is pushed.
    if (get32(q.frame.payload, 0) == 0) return true;
    dev.send(reply);  // the device answers first, then starts talking
    dev.send(status_frame(get32(dev.state(recording_key), 0)));
    for (const Frame& f : live.readings()) dev.send(f);
    // The reply was already sent by hand before the pushed frames, so returning false keeps it
    // from going out a second time.
    return false;
  };
  dev.on_command(8016, mask);

  Rule recording;
  recording.respond = [&dev, live, recording_key, status_frame](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != live.recording_size) {
      reply.status = 2;
      return true;
    }
    dev.set_state(recording_key, q.frame.payload);
    dev.send(reply);
    // The pushed status carries the value just received, read from the request rather than from
    // the state.
    dev.send(status_frame(get32(q.frame.payload, 0)));
    return false;
  };
  dev.on_command(8311, recording);

  Rule status;
  status.respond = [&dev, live, recording_key](const Request&, Frame& reply) {
    reply.payload = live.status(get32(dev.state(recording_key), 0));
    return true;
  };
  dev.on_command(8203, status);
}

std::vector<uint8_t> counting_bytes(size_t n, uint32_t start, uint32_t modulus) {
  std::vector<uint8_t> b(n);
  // The bytes count up from start and wrap at the modulus; n=3, start=254, modulus=256 gives 254,
  // 255, 0.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((start + i) % modulus);
  return b;
}

std::vector<uint8_t> coded_spectrum(const CodedSpectrum& s) {
  // The payload is a 126-byte header plus 4 bytes per channel, so 1024 channels give 126 + 4096 =
  // 4222 bytes. Bytes 10 to 107 stay zero.
  std::vector<uint8_t> p(126 + 4 * size_t(s.channels), 0);
  p[0] = static_cast<uint8_t>(s.code);
  p[1] = static_cast<uint8_t>(s.code >> 8);
  put32(p, 2, s.channels);
  p[6] = static_cast<uint8_t>(s.fwhm);
  p[7] = static_cast<uint8_t>(s.fwhm >> 8);
  p[8] = static_cast<uint8_t>(s.sequence);
  p[9] = static_cast<uint8_t>(s.sequence >> 8);
  // The 64-bit times are split into two u32 values, low half first (108 then 112, 116 then 120).
  put32(p, 108, static_cast<uint32_t>(s.clock_time));
  put32(p, 112, static_cast<uint32_t>(s.clock_time >> 32));
  put32(p, 116, static_cast<uint32_t>(s.live_time));
  put32(p, 120, static_cast<uint32_t>(s.live_time >> 32));
  p[124] = static_cast<uint8_t>(s.total);
  p[125] = static_cast<uint8_t>(s.total >> 8);
  // With no channel callback, every channel count is written as 0.
  for (uint32_t i = 0; i < s.channels; ++i) put32(p, 126 + 4 * size_t(i), s.channel ? s.channel(i) : 0);
  return p;
}

}  // namespace fake
