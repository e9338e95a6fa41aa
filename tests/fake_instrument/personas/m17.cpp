// M17 persona: a device of the common command family, answering the 80xx commands with
// values a test can predict and keeping what it is told in the state store.
#include <cstring>
#include <string>

#include "fake_instrument/fake_instrument.h"

namespace fake {

namespace {

std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Stores the request payload under `key` when it has `size` bytes; refuses it otherwise.
Rule store_rule(FakeInstrument& dev, const std::string& key, size_t size) {
  Rule r;
  r.respond = [&dev, key, size](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != size) {
      reply.status = 2;
      return true;
    }
    dev.set_state(key, q.frame.payload);
    return true;
  };
  return r;
}

}  // namespace

void install_m17_common(FakeInstrument& dev) {
  std::vector<uint8_t> date;
  for (uint32_t v : {2026u, 12u, 17u, 3u, 4u, 5u}) {
    auto b = le32(v);
    date.insert(date.end(), b.begin(), b.end());
  }
  dev.set_state("m17.date_time", date);

  dev.on_command(8001, {.payload = bytes_of("DEVINFO1")});
  Rule get_date;
  get_date.respond = [&dev](const Request&, Frame& reply) {
    reply.payload = dev.state("m17.date_time");
    return true;
  };
  dev.on_command(8002, get_date);
  dev.on_command(8003, store_rule(dev, "m17.date_time", 24));
  dev.on_command(8008, {.payload = le32(0x11223344u)});
  dev.on_command(8021, {});
  // 8100 answers with its value in the parameter field and no payload.
  dev.on_command(8100, {.reply_parameter = 4321});
  Rule block;
  block.respond = [](const Request& q, Frame& reply) {
    if (q.frame.payload.size() != 2) {
      reply.status = 2;
      return true;
    }
    const unsigned index = q.frame.payload[0] | (q.frame.payload[1] << 8);
    reply.payload.resize(64);
    for (size_t i = 0; i < 64; ++i) reply.payload[i] = static_cast<uint8_t>(index + i);
    return true;
  };
  dev.on_command(8101, block);
  Rule write_block;
  write_block.respond = [&dev](const Request& q, Frame& reply) {
    if (q.frame.payload.size() < 2) {
      reply.status = 2;
      return true;
    }
    const unsigned index = q.frame.payload[0] | (q.frame.payload[1] << 8);
    dev.set_state("m17.8102." + std::to_string(index),
                  std::vector<uint8_t>(q.frame.payload.begin() + 2, q.frame.payload.end()));
    return true;
  };
  dev.on_command(8102, write_block);
  dev.on_command(8103, store_rule(dev, "m17.8103", 8));
  dev.on_command(8104, store_rule(dev, "m17.8104", 8));
  dev.on_command(8105, store_rule(dev, "m17.8105", 4));
}

namespace {
// 'Q' is a letter no family uses: identification falls through to the M17 check.
PersonaRegistration m17("M17", [](FakeInstrument& dev) {
  dev.set_identity({.text = "Q17A1234"});
  install_m17_common(dev);
});
}  // namespace

}  // namespace fake
