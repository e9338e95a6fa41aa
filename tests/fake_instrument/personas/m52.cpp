// M52 persona: a spectrometer of the M52 family (identification text starting with 'L').
//
// Besides the common 80xx commands it answers the message mask (8016), key presses (8041),
// recording (8311), the status read (8203) and the stored-data read (8410 open, 8411 select,
// 8412 chunks) of three objects: the survey index list (kind 1), survey records (kind 3) and
// the screen image (kind 8, a real PNG of 96 x 64 pixels, about 18.5 KB, so it takes three
// chunks of the largest size).
//
// Pushes: setting a nonzero mask makes it send one status (10007), one totals record (10005)
// and one live spectrum (10002, 1024 channels) after the reply; switching recording sends a
// status with the new state. m52_push_live_round() sends that round again while the mask is
// set, for a caller that wants the stream a live instrument keeps up. The values it sends, for tests to compare with:
//   status  (372 B): error flags 0, recording as last set (0 at start), latitude 48.137f,
//                    longitude 11.575f, GPS valid 1
//   totals  (50 B):  cps 1234, nps 7, dose rate 85.5f, unit 1.0f (Sv)
//   spectrum:        code 1, 1024 channels of value i % 97, FWHM 650 (6.5), sequence 1,
//                    clock time 1000, live time 990, total count 4660
//   index list:      101, 102, 103 (the 8411 answer's first value is the count)
//   survey record i: time 1700000000 + i, 3 points (index 103: 200, more than the 60 the
//                    record holds), unit 1, point j: count rate 100 i + j, dose rate
//                    0.5 (j + 1), valid, latitude 48 + j / 100, longitude 11 + j / 100,
//                    altitude 500 + j
//
// State (set_state) the tests may change:
//   "m52.mask" (4 B)        the last mask          "m52.recording" (4 B) the last recording
//   "m52.keys"              every key request's 4 bytes, appended
//   "m52.chunk_size", "m52.fault": the stored-data read's (install_stored_data)
#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <string>

#include "fake_instrument/fake_instrument.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t off, uint32_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(Bytes& b, size_t off, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putf(Bytes& b, size_t off, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(b, off, v);
}
void putd(Bytes& b, size_t off, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  put64(b, off, v);
}
uint32_t get32(const Bytes& b, size_t off) {
  if (b.size() < off + 4) return 0;
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
Bytes le32(uint32_t v) {
  Bytes b(4);
  put32(b, 0, v);
  return b;
}

// --- a small real PNG: 8-bit RGB, zlib stream of stored blocks ---------------------------

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  const Bytes be = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
        static_cast<uint8_t>(n)};
  png.insert(png.end(), be.begin(), be.end());
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  const uint32_t c = crc32(body.data(), body.size());
  png.insert(png.end(), {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
                         static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
}

Bytes screen_png() {
  const uint32_t w = 96, h = 64;
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < w; ++x) {
      raw.push_back(static_cast<uint8_t>(x * 255 / (w - 1)));
      raw.push_back(static_cast<uint8_t>(y * 255 / (h - 1)));
      raw.push_back(static_cast<uint8_t>((x ^ y) * 4));
    }
  }
  Bytes z = {0x78, 0x01};
  for (size_t pos = 0; pos < raw.size();) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  z.insert(z.end(), {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                     static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)});

  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr(13, 0);
  ihdr[0] = 0; ihdr[1] = 0; ihdr[2] = 0; ihdr[3] = static_cast<uint8_t>(w);
  ihdr[4] = 0; ihdr[5] = 0; ihdr[6] = 0; ihdr[7] = static_cast<uint8_t>(h);
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // colour type RGB
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

// --- records the device pushes and stores ------------------------------------------------

Bytes status_record(uint32_t recording) {
  Bytes s(372, 0);
  put32(s, 48, recording);
  putf(s, 182, 48.137f);
  putf(s, 186, 11.575f);
  put32(s, 194, 1);
  return s;
}

Bytes total_record() {
  Bytes t(50, 0);
  put32(t, 2, 1234);
  put32(t, 14, 7);
  putf(t, 22, 85.5f);
  putf(t, 38, 1.0f);
  return t;
}

Bytes live_spectrum() {
  const uint32_t n = 1024;
  Bytes p(126 + 4 * n, 0);
  put16(p, 0, 1);
  put32(p, 2, n);
  put16(p, 6, 650);
  put16(p, 8, 1);
  put64(p, 108, 1000);
  put64(p, 116, 990);
  put16(p, 124, 4660);
  for (uint32_t i = 0; i < n; ++i) put32(p, 126 + 4 * i, i % 97);
  return p;
}

const uint32_t kIndices[] = {101, 102, 103};

Bytes index_list() {
  Bytes b;
  for (uint32_t i : kIndices) {
    const Bytes v = le32(i);
    b.insert(b.end(), v.begin(), v.end());
  }
  return b;
}

Bytes survey_record(uint32_t index) {
  Bytes r(5352, 0);
  const uint32_t points = index == 103 ? 200 : 3;
  put32(r, 4, 1700000000u + index);
  put32(r, 8, points);
  put32(r, 12, 1);
  for (uint32_t j = 0; j < points && j < 60; ++j) {
    put32(r, 556 + 4 * j, 100 * index + j);
    putf(r, 1516 + 4 * j, 0.5f * static_cast<float>(j + 1));
    const size_t p = 1760 + 60 * j;
    put32(r, p, 1);
    putd(r, p + 4, 48.0 + j / 100.0);
    putd(r, p + 12, 11.0 + j / 100.0);
    putd(r, p + 20, 500.0 + j);
  }
  return r;
}

void push(FakeInstrument& dev, uint16_t message, const Bytes& payload) {
  Frame f;
  f.command = message;
  f.payload = payload;
  dev.send(f);
}

void push_round(FakeInstrument& dev) {
  push(dev, 10007, status_record(get32(dev.state("m52.recording"), 0)));
  push(dev, 10005, total_record());
  push(dev, 10002, live_spectrum());
}

void install(FakeInstrument& dev) {
  dev.set_identity({.text = "L0052001"});
  install_m17_common(dev);
  dev.set_state("m52.recording", le32(0));

  // The mask of the messages the device sends on its own; a nonzero mask starts them.
  Rule mask;
  mask.respond = [&dev](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != 8) {
      reply.status = 2;
      return true;
    }
    dev.set_state("m52.mask", Bytes(q.frame.payload.begin(), q.frame.payload.begin() + 4));
    if (get32(q.frame.payload, 0) != 0) {
      // Pushed after the reply, the way the device answers first and then starts talking.
      Frame ack = reply;
      dev.send(ack);
      push_round(dev);
      return false;  // the reply went out already
    }
    return true;
  };
  dev.on_command(8016, mask);

  Rule key;
  key.respond = [&dev](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != 4) {
      reply.status = 2;
      return true;
    }
    Bytes keys = dev.state("m52.keys");
    keys.insert(keys.end(), q.frame.payload.begin(), q.frame.payload.end());
    dev.set_state("m52.keys", keys);
    return true;
  };
  dev.on_command(8041, key);

  Rule recording;
  recording.respond = [&dev](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != 4) {
      reply.status = 2;
      return true;
    }
    dev.set_state("m52.recording", q.frame.payload);
    dev.send(reply);
    push(dev, 10007, status_record(get32(q.frame.payload, 0)));
    return false;  // sent above, before the status it caused
  };
  dev.on_command(8311, recording);

  Rule status;
  status.respond = [&dev](const Request&, Frame& reply) {
    reply.payload = status_record(get32(dev.state("m52.recording"), 0));
    return true;
  };
  dev.on_command(8203, status);

  // Stored data: the index list, survey records and the screen image.
  install_stored_data(dev, "m52", 0x5200,
                      [](const Bytes& request, Bytes& object, Bytes& answer) {
                        const uint32_t kind = get32(request, 0);
                        if (kind == 1) {
                          object = index_list();
                          put32(answer, 4, static_cast<uint32_t>(std::size(kIndices)));
                          return true;
                        }
                        if (kind == 3) {
                          const uint32_t index = get32(request, 8);
                          if (std::find(std::begin(kIndices), std::end(kIndices), index) ==
                              std::end(kIndices))
                            return false;
                          object = survey_record(index);
                          put32(answer, 4, 1);
                          return true;
                        }
                        if (kind == 8) {
                          object = screen_png();
                          put32(answer, 4, static_cast<uint32_t>(object.size()));
                          return true;
                        }
                        return false;
                      });
}

PersonaRegistration m52("M52", install);

}  // namespace

bool m52_push_live_round(FakeInstrument& instrument) {
  if (get32(instrument.state("m52.mask"), 0) == 0) return false;
  push_round(instrument);
  return true;
}

}  // namespace fake
