// libFuzzer target for the discovery announcement path. Any host on the network can send a
// datagram to the discovery port, so both the datagram frame reader and the list keeper
// (net_keep_announcement) read a stranger's bytes.
//
// One input is a series of steps (the kind of each step from the back of the input, its
// bytes from the front), run against a model of the discovered-device list:
// - an announcement payload kept directly, or framed as command 8600 in a datagram (alone,
//   twice, or with another frame and noise around it): the list gains the entry the
//   documented layout gives (three texts from bytes 0-9, 10-25, 26-65, zero-filled), unless
//   an equal text is listed already or the list holds 20;
// - a complete frame of another command: no change;
// - raw bytes or a damaged announcement: listed entries stay as they were, the count only
//   grows and stays at most 20;
// - a clear: the list empties.
// After every step the library's list equals the model and entries past the count are zero.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/frame.h"
#include "devlink/transport/netdiscovery.h"
#include "../common/fuzz_check.h"

namespace {

constexpr int kText = 66;

struct Model {
  DiscoveredNetList list{};

  static size_t text(const uint8_t* p, size_t limit) {
    size_t n = 0;
    while (n < limit && p[n] != 0) ++n;
    return n;
  }
  static void field(char* out, int size, const std::string& payload, int from) {
    std::memset(out, 0, size_t(size));
    for (int i = 0; i < size && size_t(from + i) < payload.size() && payload[size_t(from + i)]; ++i)
      out[i] = payload[size_t(from + i)];
  }
  void keep(const std::string& payload) {
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    const size_t n = text(p, std::min<size_t>(payload.size(), kText));
    for (int i = 0; i < list.count; ++i) {
      const auto* e = reinterpret_cast<const uint8_t*>(&list.devices[i]);
      if (text(e, kText) == n && std::memcmp(e, p, n) == 0) return;
    }
    if (list.count >= NET_DISCOVERED_MAX) return;
    DiscoveredNetDevice& d = list.devices[list.count++];
    field(d.id, sizeof d.id, payload, 0);
    field(d.text16, sizeof d.text16, payload, 10);
    field(d.text40, sizeof d.text40, payload, 26);
  }
};

DiscoveredNetList current() {
  DiscoveredNetList l;
  std::memset(&l, 0x5A, sizeof l);
  check(net_discovered_list(&l) == 0);
  check(l.count >= 0 && l.count <= NET_DISCOVERED_MAX);
  static const DiscoveredNetDevice kZero{};
  for (int i = l.count; i < NET_DISCOVERED_MAX; ++i)
    check(std::memcmp(&l.devices[i], &kZero, sizeof kZero) == 0);
  return l;
}

std::string frame(int command, int parameter, const std::string& payload) {
  std::string out(payload.size() + 13, '\0');
  const int n = device_frame_build(reinterpret_cast<uint8_t*>(out.data()), int(out.size()), command,
                                   parameter, 0, payload.data(), int(payload.size()));
  check(n == int(payload.size()) + 13);
  return out;
}

void datagram(const std::string& bytes) {
  // Exactly the datagram's bytes, so that a read past its end is caught.
  std::vector<char> exact(bytes.begin(), bytes.end());
  check(datagram_frame_reader(exact.empty() ? nullptr : exact.data(), int(exact.size())) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  FuzzedDataProvider in(data, size);
  check(net_discovered_list(nullptr) == -1);
  net_clear_discovered();
  Model model;

  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    const uint16_t parameter = kind & 0x80 ? DEVICE_FRAME_PARAM_NO_XOR : 3000;
    const std::string payload = in.ConsumeRandomLengthString(200);
    switch (kind % 8) {
      case 0: {  // kept directly, from a buffer of exactly its length
        std::vector<uint8_t> exact(payload.begin(), payload.end());
        net_keep_announcement(exact.empty() ? nullptr : exact.data(), int(exact.size()));
        model.keep(payload);
        break;
      }
      case 1:  // one announcement in a datagram
        datagram(frame(DEVICE_CMD_ANNOUNCE, parameter, payload));
        model.keep(payload);
        break;
      case 2: {  // noise, an announcement, another frame, the payload's half announced
        const std::string half = payload.substr(0, payload.size() / 2);
        datagram("KTV" + frame(DEVICE_CMD_ANNOUNCE, parameter, payload) +
                 frame(DEVICE_CMD_DISCOVER, parameter, payload) +
                 frame(DEVICE_CMD_ANNOUNCE, parameter, half));
        model.keep(payload);
        model.keep(half);
        break;
      }
      case 3:  // a frame of another command, or a reply to the announcement's number
        datagram(frame(kind & 1 ? DEVICE_CMD_ANNOUNCE + DEVICE_REPLY_OFFSET : DEVICE_CMD_DISCOVER,
                       parameter, payload));
        break;
      case 4:  // empty and null payloads: an entry with empty texts
        net_keep_announcement(nullptr, int(payload.size()));
        net_keep_announcement(reinterpret_cast<const uint8_t*>(payload.data()), -1);
        model.keep(std::string());
        break;
      case 5:
        net_clear_discovered();
        model = Model();
        break;
      default: {  // raw bytes, or an announcement cut short or with a damaged check byte
        std::string bytes = payload;
        if (kind % 8 == 6) {
          bytes = frame(DEVICE_CMD_ANNOUNCE, parameter, payload);
          if (kind & 0x40) bytes.resize(bytes.size() - 1 - (kind >> 3) % bytes.size() / 2);
          else bytes[(kind >> 3) % bytes.size()] ^= 0x5A;
        }
        const DiscoveredNetList before = current();
        datagram(bytes);
        const DiscoveredNetList after = current();
        check(after.count >= before.count);
        check(std::memcmp(after.devices, before.devices, sizeof(DiscoveredNetDevice) * size_t(before.count)) == 0);
        model.list = after;
        break;
      }
    }
    const DiscoveredNetList now = current();
    check(std::memcmp(&now, &model.list, sizeof now) == 0);
  }
  return 0;
}
