// libFuzzer target for bt_mgmt_parse_device_found: the kernel relays what a nearby radio
// advertises (its name and class in the extended inquiry data), so the bytes are a stranger's.
//
// Checked, beyond "no crash":
// - the input as an event payload (in a buffer of exactly its length): shorter than the fixed
//   part or with inquiry data running past the end is refused; an accepted one gives the
//   address byte-reversed, a terminated name found in the inquiry data, a 24-bit class;
//   bytes after the declared inquiry data and the address type, signal strength and flags
//   do not change the result.
// - a payload built from the input (a name of any bytes, a class, a shortened name and the
//   complete name in either order, then a zero-length end mark and junk) reads back with
//   the complete name and the class.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devlink/platform/bt_backend.h"
#include "../common/fuzz_check.h"

namespace {

constexpr int kFixed = 14;  // address 6, address type 1, signal 1, flags 4, data length 2

int parse(const std::vector<uint8_t>& payload, BtInquiryResult* result) {
  std::memset(result, 0x5A, sizeof *result);
  // A copy of exactly the payload's size, so that any read past it is caught.
  std::vector<uint8_t> exact(payload);
  return bt_mgmt_parse_device_found(exact.empty() ? nullptr : exact.data(),
                                    static_cast<int>(exact.size()), result);
}

bool same(const BtInquiryResult& a, const BtInquiryResult& b) {
  return std::memcmp(&a.address, &b.address, sizeof a.address) == 0 &&
         a.device_class == b.device_class && std::strcmp(a.name, b.name) == 0;
}

void check_raw(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> payload(data, data + size);
  BtInquiryResult r;
  const int rc = parse(payload, &r);
  check(rc == 0 || rc == -1);
  if (size < static_cast<size_t>(kFixed)) {
    check(rc == -1);
    return;
  }
  const size_t eir_length = data[12] | (data[13] << 8);
  if (kFixed + eir_length > size) {
    check(rc == -1);
    return;
  }
  if (rc != 0) return;
  for (int i = 0; i < 6; ++i) check(r.address.b[i] == data[5 - i]);
  check(std::memchr(r.name, 0, sizeof r.name) != nullptr);
  check(r.device_class <= 0xFFFFFFu);
  const size_t name_length = std::strlen(r.name);
  if (name_length > 0) {
    const uint8_t* eir = data + kFixed;
    check(memmem(eir, eir_length, r.name, name_length) != nullptr);
  }

  // Only the declared inquiry data counts: junk after it and the fields between the address
  // and the data length leave the result alone.
  std::vector<uint8_t> changed(payload.begin(), payload.begin() + kFixed + eir_length);
  for (int i = 6; i < 12; ++i) changed[i] ^= 0xFF;
  changed.insert(changed.end(), {0x05, 0x09, 'j', 'u', 'n', 'k'});
  BtInquiryResult r2;
  check(parse(changed, &r2) == 0);
  check(same(r, r2));
}

void put_field(std::vector<uint8_t>& eir, uint8_t type, const uint8_t* data, size_t n) {
  eir.push_back(static_cast<uint8_t>(n + 1));
  eir.push_back(type);
  eir.insert(eir.end(), data, data + n);
}

void check_built(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const bool complete_first = data[0] & 1;
  const uint32_t device_class = data[1] | (data[2] << 8) | (data[3] << 16);
  // The rest is the name: any bytes, at most 254 (one length byte holds type and name).
  const uint8_t* name = data + 4;
  const size_t name_length = std::min<size_t>(size - 4, 254);
  static const uint8_t kShort[] = {'S', 'h', 'o', 'r', 't'};
  static const uint8_t kFlags[] = {0x06};
  const uint8_t klass[3] = {data[1], data[2], data[3]};

  std::vector<uint8_t> eir;
  put_field(eir, 0x01, kFlags, sizeof kFlags);
  if (complete_first) {
    put_field(eir, 0x09, name, name_length);
    put_field(eir, 0x08, kShort, sizeof kShort);
  } else {
    put_field(eir, 0x08, kShort, sizeof kShort);
    put_field(eir, 0x09, name, name_length);
  }
  put_field(eir, 0x0D, klass, sizeof klass);
  eir.push_back(0);  // end mark: what follows is not read
  eir.insert(eir.end(), {0xFF, 0x09, 'X'});

  std::vector<uint8_t> payload = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0xC4, 0x01, 0, 0, 0};
  payload.push_back(static_cast<uint8_t>(eir.size()));
  payload.push_back(static_cast<uint8_t>(eir.size() >> 8));
  payload.insert(payload.end(), eir.begin(), eir.end());

  BtInquiryResult r;
  check(parse(payload, &r) == 0);
  const uint8_t address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  check(std::memcmp(r.address.b, address, 6) == 0);
  check(r.device_class == device_class);
  if (name_length > 0) {
    check(std::memcmp(r.name, name, name_length) == 0);
    check(r.name[name_length] == 0);
  } else {
    // An empty complete name is no name: the shortened one stands.
    check(std::strcmp(r.name, "Short") == 0);
  }

  // The same data cut anywhere inside the inquiry data (length field kept) is refused.
  const size_t cut = kFixed + (data[0] >> 1) % eir.size();
  check(parse(std::vector<uint8_t>(payload.begin(), payload.begin() + cut), &r) == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  check_raw(data, size);
  check_built(data, size);
  return 0;
}
