// Device file store: answers the file-transfer control (8402) in both forms, chunk reads (8404)
// and chunk writes (8403), keeping files and objects in the state store. The families that keep
// their data as files (M24 by kind, M26 and M32 by path) install it over the common commands.
#include <algorithm>
#include <cstring>
#include <string>

#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

// A u32 setting of the store, or its default when unset.
uint32_t setting(FakeInstrument& dev, const std::string& key, uint32_t fallback) {
  auto v = dev.state(key);
  return v.size() >= 4 ? get32(v, 0) : fallback;
}

std::string field_text(const std::vector<uint8_t>& b, size_t at, size_t size) {
  std::string s;
  for (size_t i = at; i < at + size && i < b.size() && b[i]; ++i) s.push_back(static_cast<char>(b[i]));
  return s;
}

// Refuses a request with the store's "devfile.refuse" status when that is set.
bool refused(FakeInstrument& dev, Frame& reply) {
  const uint32_t status = setting(dev, "devfile.refuse", 0);
  if (!status) return false;
  reply.status = static_cast<uint8_t>(status);
  return true;
}

// Counts a chunk request; false once "devfile.stop_after" chunks have been answered (the
// device stops mid-way and answers nothing more).
bool chunk_allowed(FakeInstrument& dev) {
  const uint32_t served = setting(dev, "devfile.served", 0);
  dev.set_state("devfile.served", le32(served + 1));
  return served < setting(dev, "devfile.stop_after", 0xFFFFFFFFu);
}

void path_control(FakeInstrument& dev, const std::vector<uint8_t>& q, Frame& reply) {
  const uint32_t operation = get32(q, 0);
  const std::string name = field_text(q, 4, 21);
  std::vector<uint8_t> answer(28, 0);
  switch (operation) {
    case 1:
      dev.set_state("devfile.pending", {});
      put32(answer, 12, setting(dev, "devfile.chunk", 512));
      put32(answer, 20, setting(dev, "devfile.capacity", 65536));
      put32(answer, 24, 0x5A5A);
      break;
    case 2:
    case 3: {
      const std::string key = "file:" + name;
      auto content = dev.state(key);
      if (content.empty() && dev.state("exists:" + name).empty()) {
        reply.status = 2;  // no such file
        return;
      }
      put32(answer, 0, static_cast<uint32_t>(content.size()));
      if (operation == 3) {
        dev.set_state("devfile.open", content);
        dev.set_state("devfile.selectors", {q.begin() + 28, q.begin() + 36});
        put32(answer, 4, static_cast<uint32_t>(content.size()));
        put32(answer, 16, setting(dev, "devfile.chunk", 512));
      }
      break;
    }
    case 4: {
      auto data = dev.state("devfile.pending");
      dev.set_state("file:" + name, data);
      dev.set_state("exists:" + name, {1});
      dev.set_state("devfile.selectors", {q.begin() + 28, q.begin() + 36});
      put32(answer, 8, static_cast<uint32_t>(data.size()));
      break;
    }
    default:
      reply.status = 4;
      return;
  }
  reply.payload = answer;
}

void object_control(FakeInstrument& dev, const std::vector<uint8_t>& q, Frame& reply) {
  const bool all_zero = std::all_of(q.begin(), q.end(), [](uint8_t b) { return b == 0; });
  if (all_zero) {  // a write begins: the reply carries the free space
    dev.set_state("devfile.pending", {});
    dev.set_state("devfile.writing", {1});
    reply.parameter = static_cast<uint16_t>(setting(dev, "devfile.capacity", 40000));
    return;
  }
  const std::string key = "object:" + std::to_string(get32(q, 0));
  if (!dev.state("devfile.writing").empty()) {  // the commit of a write
    dev.set_state(key, dev.state("devfile.pending"));
    dev.set_state("devfile.writing", {});
    return;
  }
  auto content = dev.state(key);
  dev.set_state("devfile.open", content);
  reply.parameter = static_cast<uint16_t>(content.size());
}

}  // namespace

void install_devfile_store(FakeInstrument& dev) {
  Rule control;
  control.respond = [&dev](const Request& r, Frame& reply) {
    reply.parameter = 0;
    if (refused(dev, reply)) return true;
    if (r.frame.payload.size() == 44)
      path_control(dev, r.frame.payload, reply);
    else if (r.frame.payload.size() == 28)
      object_control(dev, r.frame.payload, reply);
    else
      reply.status = 4;
    return true;
  };
  dev.on_command(8402, control);

  Rule read;
  read.respond = [&dev](const Request& r, Frame& reply) {
    if (!chunk_allowed(dev)) return false;
    const auto& q = r.frame.payload;
    auto content = dev.state("devfile.open");
    const uint32_t offset = get32(q, 0), length = get32(q, 4);
    const uint32_t n = offset < content.size()
                           ? std::min<uint32_t>(length, static_cast<uint32_t>(content.size()) - offset)
                           : 0;
    reply.payload.assign(content.begin() + offset, content.begin() + offset + n);
    // "devfile.count_extra" makes the device claim more than it sent.
    reply.parameter = static_cast<uint16_t>(n + setting(dev, "devfile.count_extra", 0));
    return true;
  };
  dev.on_command(8404, read);

  Rule write;
  write.respond = [&dev](const Request& r, Frame& reply) {
    if (!chunk_allowed(dev)) return false;
    const auto& q = r.frame.payload;
    const uint32_t offset = get32(q, 0), length = get32(q, 4);
    if (q.size() != 8 + static_cast<size_t>(length)) {
      reply.status = 3;
      return true;
    }
    auto pending = dev.state("devfile.pending");
    if (pending.size() < offset + length) pending.resize(offset + length);
    std::copy(q.begin() + 8, q.end(), pending.begin() + offset);
    dev.set_state("devfile.pending", pending);
    reply.parameter = static_cast<uint16_t>(length);
    return true;
  };
  dev.on_command(8403, write);
  dev.on_command(8405, {.payload = {1, 2, 3, 4, 5, 6, 7, 8}});
}

namespace {
PersonaRegistration m24("M24", [](FakeInstrument& dev) {
  dev.set_identity({.text = "70240001"});
  install_m17_common(dev);
  install_devfile_store(dev);
});
PersonaRegistration m26("M26", [](FakeInstrument& dev) {
  dev.set_identity({.text = "80260001"});
  install_m17_common(dev);
  install_devfile_store(dev);
});
PersonaRegistration m32("M32", [](FakeInstrument& dev) {
  dev.set_identity({.text = "D0320001"});
  install_m17_common(dev);
  install_devfile_store(dev);
});
}  // namespace

}  // namespace fake
