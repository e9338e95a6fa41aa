// libFuzzer target for usb_uevent_is_arrival. The netlink socket delivers whatever the kernel
// (or, without a sender check, another process) puts there: zero-separated fields with no
// promise of a final zero.
//
// Checked, beyond "no crash":
// - the input as a message in a buffer of exactly its length: the answer is 0 or 1; a yes
//   needs the fields "SUBSYSTEM=usb" and "DEVTYPE=usb_device"; a further unrelated field
//   changes nothing, and neither does a summary line put in front of a message that has none.
// - a message built from the input (action, subsystem and device type picked from real
//   values, fields in any order, junk fields, with or without the summary line) gets yes
//   exactly for an added or removed USB device.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/platform/usb_backend.h"
#include "../common/fuzz_check.h"

namespace {

int ask(const std::string& message) {
  // Exactly the message's bytes, so that a read past its end is caught.
  std::vector<char> exact(message.begin(), message.end());
  const int r = usb_uevent_is_arrival(exact.empty() ? nullptr : exact.data(),
                                      static_cast<int>(exact.size()));
  check(r == 0 || r == 1);
  return r;
}

bool has_field(const std::string& message, const std::string& field) {
  size_t pos = 0;
  while (pos <= message.size()) {
    size_t end = message.find('\0', pos);
    if (end == std::string::npos) end = message.size();
    if (message.compare(pos, end - pos, field) == 0) return true;
    pos = end + 1;
  }
  return false;
}

void check_raw(const std::string& m) {
  const int r = ask(m);
  if (r == 1) {
    check(has_field(m, "SUBSYSTEM=usb"));
    check(has_field(m, "DEVTYPE=usb_device"));
  }
  check(ask(m + std::string("\0SEQNUM=4711\0", 13)) == r);
  const size_t first = m.find('\0');
  if (m.substr(0, first).find('@') == std::string::npos)
    check(ask(std::string("add@/devices/pci0000:00/0000:00:14.0/usb1/1-2\0", 46) + m) == r);
}

void check_built(const uint8_t* data, size_t size) {
  if (size < 2) return;
  static const char* const kActions[] = {"add", "remove", "bind", "unbind", "change", "", "addx", "ad"};
  static const char* const kSubsystems[] = {"usb", "tty", "usbmisc", "", "usb ", "USB", "usbx", "us"};
  static const char* const kTypes[] = {"usb_device", "usb_interface", "", "usb_devic", "usb_device_x",
                                       "partition", "disk", nullptr};
  const char* action = kActions[data[0] & 7];
  const char* subsystem = kSubsystems[(data[0] >> 3) & 7];
  const char* type = kTypes[data[1] & 7];
  const bool summary = data[1] & 0x08;
  const int order = (data[1] >> 4) % 6;
  const bool final_zero = data[1] & 0x80;

  std::vector<std::string> fields = {std::string("ACTION=") + action,
                                     std::string("SUBSYSTEM=") + subsystem};
  if (type) fields.push_back(std::string("DEVTYPE=") + type);
  // The rest of the input as junk fields, kept clear of the three keys by a prefix.
  std::string junk(reinterpret_cast<const char*>(data + 2), size - 2);
  for (size_t pos = 0; pos < junk.size();) {
    size_t end = junk.find('\0', pos);
    if (end == std::string::npos) end = junk.size();
    fields.push_back("X" + junk.substr(pos, end - pos));
    pos = end + 1;
  }
  // Move one of the first three fields to the end or rotate them, as the kernel's order may vary.
  if (order == 1) std::swap(fields[0], fields[fields.size() - 1]);
  if (order == 2) std::swap(fields[1], fields[fields.size() - 1]);
  if (order == 3 && type) std::swap(fields[0], fields[2]);
  if (order == 4 && type) std::swap(fields[1], fields[2]);
  if (order == 5) std::swap(fields[0], fields[1]);

  std::string m;
  if (summary) m += std::string(*action ? action : "x") + "@/devices/pci0000:00/usb1/1-1" + '\0';
  for (const std::string& f : fields) m += f + '\0';
  if (!final_zero) m.pop_back();

  const bool expected = std::strcmp(subsystem, "usb") == 0 && type &&
                        std::strcmp(type, "usb_device") == 0 &&
                        (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
  check(ask(m) == (expected ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  check_raw(std::string(reinterpret_cast<const char*>(data), size));
  check_built(data, size);
  return 0;
}
