// libFuzzer target for connection strings. They come from stored settings, device names and
// what a user types, so every entry that reads or builds one must stay inside its 128-byte
// buffer, and what a builder writes must read back the same through the parser.
//
// One input gives a string to parse (from the front) and builder arguments (from the back).
// Checked, beyond "no crash":
// - comm_parse: a refusal leaves kind INVALID; a success names a terminated name and PIN
//   within the field limits, of the kind the tag says; characters past 127 change nothing.
// - comm_display_name: a terminated text taken from the string, in the output it returns;
//   null (output cleared) exactly when the string has no "/".
// - settings_mask_pin: a Bluetooth string's PIN field comes out as "****" (or not at all);
//   other strings come out unchanged.
// - Builders: exactly the documented text when it fits in 128 bytes, else -1 with the
//   buffer untouched; a string built from parseable fields parses back to them.
// - comm_format_bt_auth: refused strings stay unchanged; a rewritten one carries the new
//   port, PIN and time-out and keeps its display name.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/connstr.h"
#include "devlink/settings.h"

namespace {

constexpr int kSize = COMM_STRING_SIZE;
constexpr unsigned char kSentinel = 0xA5;

// Names the broken invariant's line before aborting, so a finding reads without a debugger.
#define check(ok)                                                      \
  do {                                                                 \
    if (!(ok)) {                                                       \
      std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #ok); \
      std::abort();                                                    \
    }                                                                  \
  } while (0)

// A 128-byte heap buffer filled with a sentinel, so that AddressSanitizer catches any write
// past its end and a refused build can be seen to have left it alone.
struct Buffer {
  char* p = static_cast<char*>(std::malloc(kSize));
  Buffer() { std::memset(p, kSentinel, kSize); }
  ~Buffer() { std::free(p); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  bool untouched() const {
    for (int i = 0; i < kSize; ++i)
      if (static_cast<unsigned char>(p[i]) != kSentinel) return false;
    return true;
  }
  bool terminated() const { return std::memchr(p, 0, kSize) != nullptr; }
};

// Fields as the connection-string parser counts them: runs of "/" are one separator.
std::vector<std::string> fields_of(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == '/') ++i;
    if (i == s.size()) break;
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char big[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(big, sizeof big, fmt, ap);
  va_end(ap);
  return big;
}

// A builder's result against the text the builder is documented to write.
void check_built(int rc, const Buffer& b, const std::string& expected) {
  if (expected.size() < static_cast<size_t>(kSize)) {
    check(rc == 0);
    check(b.terminated());
    check(expected == b.p);
  } else {
    check(rc == -1);
    check(b.untouched());
  }
}

// A field the parser can carry through unchanged.
bool plain_field(const std::string& s, size_t max) {
  return !s.empty() && s.size() <= max && s.find('/') == std::string::npos;
}

CommStringInfo parse_ok(const char* text, CommStringKind kind) {
  CommStringInfo info;
  check(comm_parse(text, &info) == 0);
  check(info.kind == kind);
  return info;
}

void check_parse(const std::string& s) {
  CommStringInfo info;
  std::memset(&info, 0x5A, sizeof info);
  const int rc = comm_parse(s.c_str(), &info);
  check(rc == 0 || rc == -1);
  if (rc != 0) {
    check(info.kind == COMM_KIND_INVALID);
  } else {
    check(std::memchr(info.name, 0, sizeof info.name) != nullptr);
    check(std::memchr(info.pin, 0, sizeof info.pin) != nullptr);
    const size_t name = std::strlen(info.name);
    static const struct {
      const char* tag;
      CommStringKind kind;
      size_t name_max;
    } kTags[] = {{COMM_TAG_USB, COMM_KIND_USB, COMM_NAME_MAX},
                 {COMM_TAG_FTDI, COMM_KIND_FTDI, COMM_NAME_MAX},
                 {COMM_TAG_FTDI_LINE, COMM_KIND_FTDI_LINE, COMM_NAME_MAX},
                 {COMM_TAG_SERIAL, COMM_KIND_SERIAL, COMM_STRING_SIZE - 1},
                 {COMM_TAG_BT, COMM_KIND_BT, COMM_BT_ADDRESS_MAX},
                 {COMM_TAG_NET, COMM_KIND_NET, COMM_HOST_MAX}};
    bool known = false;
    for (const auto& t : kTags) {
      if (s.compare(0, 4, t.tag) != 0) continue;
      known = true;
      check(info.kind == t.kind);
      check(name <= t.name_max);
    }
    check(known);
    if (info.kind == COMM_KIND_USB) check(info.vendor_id > 0 && info.product_id > 0);
    if (info.kind != COMM_KIND_SERIAL) check(name > 0);
    // A port no TCP connection can have is refused, never wrapped.
    if (info.kind == COMM_KIND_NET) check(info.port >= 1 && info.port <= 0xFFFF);
  }
  // Only the first 127 characters are a connection string.
  if (s.size() > static_cast<size_t>(kSize - 1)) {
    CommStringInfo cut;
    std::memset(&cut, 0x5A, sizeof cut);
    check(comm_parse(s.substr(0, kSize - 1).c_str(), &cut) == rc);
    check(std::memcmp(&cut, &info, sizeof info) == 0);
  }
}

void check_display_and_mask(const std::string& s) {
  Buffer out;
  const char* shown = comm_display_name(s.c_str(), out.p);
  check(shown == (std::strchr(s.c_str(), '/') ? out.p : nullptr));
  if (!shown) check(out.p[0] == '\0');
  check(out.terminated());
  check(std::strstr(s.c_str(), out.p) != nullptr);

  Buffer masked;
  check(settings_mask_pin(s.c_str(), masked.p, kSize) == 0);
  check(masked.terminated());
  const std::string m = masked.p;
  if (s.compare(0, 4, COMM_TAG_BT) != 0) {
    check(m == s.substr(0, kSize - 1));
  } else {
    // The PIN (fourth field) never reaches a log in clear.
    const std::vector<std::string> f = fields_of(m);
    if (f.size() >= 4) check(f[3] == "****");
    CommStringInfo info;
    if (comm_parse(m.c_str(), &info) == 0) check(std::strcmp(info.pin, "****") == 0);
  }
}

// Rewrites `text` (at most 127 characters) with comm_format_bt_auth and checks the result.
void check_bt_auth(const std::string& text, int port, const std::string& pin, int timeout) {
  Buffer b;
  std::memcpy(b.p, text.c_str(), text.size() + 1);
  Buffer before_name;
  comm_display_name(b.p, before_name.p);
  const int rc = comm_format_bt_auth(b.p, port, pin.c_str(), timeout);
  if (rc != 0) {
    check(rc == -1);
    check(text == b.p);
    return;
  }
  check(b.terminated());
  const std::string pin4 = pin.substr(0, 4);
  // Seven fields again, unless a PIN that is empty or holds "/" folded into its neighbours.
  if (plain_field(pin4, 4)) check(fields_of(b.p).size() >= 7);
  // A Bluetooth string whose first six fields stand one "/" apart keeps its display name (a
  // rewrite also folds runs of "/", which may move where the display name is taken from; an
  // address in parentheses is read up to the ")" and so may take in the rewritten fields).
  const std::vector<std::string> g = fields_of(text);
  std::string head;
  for (size_t i = 0; i < 6 && i < g.size(); ++i) head += g[i] + "/";
  if (g.size() >= 7 && text.compare(0, 4, COMM_TAG_BT) == 0 && g[1][0] != '(' &&
      text.compare(0, head.size(), head) == 0 && text[head.size()] != '/') {
    Buffer after_name;
    comm_display_name(b.p, after_name.p);
    check(std::strcmp(before_name.p, after_name.p) == 0);
  }
  CommStringInfo info;
  if (port >= 0 && timeout >= 0 && plain_field(pin4, 4) && comm_parse(b.p, &info) == 0 &&
      info.kind == COMM_KIND_BT) {
    check(info.port == port);
    check(info.timeout_ms == timeout);
    check(pin4 == info.pin);
  }
}

void check_builders(FuzzedDataProvider& in, const std::string& name, const std::string& pin) {
  const int a = in.ConsumeIntegral<int>(), b = in.ConsumeIntegral<int>();
  const int baud = in.ConsumeIntegral<int>(), data_bits = in.ConsumeIntegral<int>();
  const int stop_bits = in.ConsumeIntegral<int>(), parity = in.ConsumeIntegral<int>();
  const int flow = in.ConsumeIntegral<int>();
  const bool line_ok = baud >= 0 && data_bits >= 0 && stop_bits >= 0 && parity >= 0 && flow >= 0;
  auto check_line = [&](const CommStringInfo& info) {
    check(info.baud == baud && info.data_bits == data_bits && info.stop_bits == stop_bits &&
          info.parity == parity && info.flow == flow);
  };

  // USBU / USBF with any ids.
  for (const char* tag : {COMM_TAG_USB, COMM_TAG_FTDI}) {
    Buffer buf;
    const int rc = comm_format_usb(buf.p, tag, name.c_str(), a, b);
    check_built(rc, buf, format("%s/%s/%.4x/%.4x", tag, name.c_str(), unsigned(a), unsigned(b)));
    if (rc == 0 && plain_field(name, COMM_NAME_MAX)) {
      if (tag == std::string(COMM_TAG_FTDI)) {
        check(name == parse_ok(buf.p, COMM_KIND_FTDI).name);
      } else if (a > 0 && b > 0) {
        const CommStringInfo info = parse_ok(buf.p, COMM_KIND_USB);
        check(name == info.name && info.vendor_id == a && info.product_id == b);
      }
    }
  }
  {
    Buffer buf;
    check(comm_format_usb(buf.p, COMM_TAG_FTDI_LINE, name.c_str(), a, b) == -1 && buf.untouched());
  }

  // USBS.
  {
    Buffer buf;
    const int rc = comm_format_usbs(buf.p, name.c_str(), baud, data_bits, stop_bits, parity, flow);
    check_built(rc, buf, format("USBS/%s/%d/%d/%d/%d/%d", name.c_str(), baud, data_bits, stop_bits,
                                parity, flow));
    if (rc == 0 && plain_field(name, COMM_NAME_MAX) && line_ok) {
      const CommStringInfo info = parse_ok(buf.p, COMM_KIND_FTDI_LINE);
      check(name == info.name);
      check_line(info);
    }
  }

  // USRT/COMn: the port number is kept as 16 bits and mapped to a device path.
  {
    Buffer buf;
    const int rc = comm_format_serial(buf.p, a, baud, data_bits, stop_bits, parity, flow);
    const unsigned number = unsigned(a) & 0xFFFFu;
    check_built(rc, buf, format("USRT/COM%u/%d/%d/%d/%d/%d", number, baud, data_bits, stop_bits,
                                parity, flow));
    char path[kSize];
    if (rc == 0 && line_ok && settings_serial_device_path(number, path, sizeof path) == 0) {
      const CommStringInfo info = parse_ok(buf.p, COMM_KIND_SERIAL);
      check(std::strcmp(info.name, path) == 0);
      check_line(info);
    }
  }

  // USRT/(name): the name may hold "/" but not ")"; the parser takes at most 63 characters.
  {
    Buffer buf;
    const int rc =
        comm_format_serial_named(buf.p, name.c_str(), baud, data_bits, stop_bits, parity, flow);
    if (name.size() > COMM_NAME_MAX)
      check(rc == -1 && buf.untouched());
    else
      check_built(rc, buf, format("USRT/(%s)/%d/%d/%d/%d/%d", name.c_str(), baud, data_bits,
                                  stop_bits, parity, flow));
    if (rc == 0 && line_ok && !name.empty() && name.size() <= COMM_PORT_NAME_MAX &&
        name.find(')') == std::string::npos) {
      const CommStringInfo info = parse_ok(buf.p, COMM_KIND_SERIAL);
      check(name == info.name);
      check_line(info);
    }
    Buffer same;
    check(serial_connection_string_named(same.p, name.c_str(), baud) ==
          comm_format_serial_named(buf.p, name.c_str(), baud, 8, 1, 0, 0));
  }

  // NETW.
  {
    Buffer buf;
    const int rc = comm_format_net(buf.p, name.c_str(), a, b);
    const int port = int(unsigned(a) & 0xFFFFu);
    if (name.size() > COMM_HOST_MAX)
      check(rc == -1 && buf.untouched());
    else
      check_built(rc, buf, format("NETW/%s/%d/%d", name.c_str(), port, b));
    if (rc == 0 && plain_field(name, COMM_HOST_MAX) && b >= 0) {
      if (port == 0) {
        CommStringInfo info;
        check(comm_parse(buf.p, &info) == -1);  // port 0 names no TCP port
      } else {
        const CommStringInfo info = parse_ok(buf.p, COMM_KIND_NET);
        check(name == info.name && info.port == port && info.timeout_ms == b);
      }
    }
  }

  // BLTH: the address comes from the name text cut to 20, the device name is the PIN text
  // reversed, so both over-long and odd fields occur.
  {
    const std::string address = name.substr(0, COMM_BT_ADDRESS_MAX + 2);
    const std::string device(pin.rbegin(), pin.rend());
    Buffer buf;
    const int rc = comm_format_bt(buf.p, address.c_str(), device.c_str(), flow, a, pin.c_str(), b);
    // An empty address or PIN, or one holding "/", would shift the fields after it.
    const auto shifts = [](const std::string& f) { return f.empty() || f.find('/') != std::string::npos; };
    if (shifts(address) || shifts(pin))
      check(rc == -1 && buf.untouched());
    else
      check_built(rc, buf, format("BLTH/%s/%d/%.4s/%d/%d/%s", address.c_str(), a, pin.c_str(), b,
                                  flow, device.empty() ? COMM_UNKNOWN_NAME : device.c_str()));
    const std::string pin4 = pin.substr(0, 4);
    if (rc == 0 && plain_field(address, COMM_BT_ADDRESS_MAX) && plain_field(pin4, 4) && a >= 0 &&
        b >= 0) {
      const CommStringInfo info = parse_ok(buf.p, COMM_KIND_BT);
      check(address == info.name && pin4 == info.pin && info.port == a && info.timeout_ms == b);
    }
    if (rc == 0) check_bt_auth(buf.p, baud, name, data_bits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  FuzzedDataProvider in(data, size);
  // The string to parse is the front of the input up to its first zero byte.
  const std::string s = in.ConsumeRandomLengthString(400).c_str();
  const std::string name = in.ConsumeRandomLengthString(160).c_str();
  const std::string pin = in.ConsumeRandomLengthString(40).c_str();

  check_parse(s);
  check_display_and_mask(s);
  if (s.size() < static_cast<size_t>(kSize))
    check_bt_auth(s, in.ConsumeIntegral<int>(), pin, in.ConsumeIntegral<int>());
  check_builders(in, name, pin);

  // The version text, into a buffer of any small size.
  const int vsize = in.ConsumeIntegralInRange<int>(0, 8);
  std::vector<char> v(static_cast<size_t>(vsize) + 1, 'x');
  const int vrc = comm_version(vsize ? v.data() : nullptr, vsize);
  if (vsize > 0) {
    check(vrc == 0 && std::memchr(v.data(), 0, size_t(vsize)) != nullptr && v[size_t(vsize)] == 'x');
    check(std::strncmp(COMM_VERSION_TEXT, v.data(), std::strlen(v.data())) == 0);
  } else {
    check(vrc == -1);
  }
  return 0;
}
