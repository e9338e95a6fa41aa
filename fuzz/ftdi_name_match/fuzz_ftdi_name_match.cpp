// libFuzzer target for ftdi_name_match. Its text is what an attached adapter reports as its
// description or serial number (any bytes its EEPROM holds); its pattern comes from callers.
//
// The input is the pattern, a zero byte, then the text (each read up to its zero byte and
// handed over in a buffer of exactly its length plus terminator). Checked, beyond "no crash":
// the answer is 0 or 1 and agrees with the documented rule ("?" any one character, others
// equal, the text at least as long as the pattern, agreeing at its beginning); a null or
// empty pattern matches everything; a null text reads as empty; a pattern matches itself,
// its all-"?" form matches every text at least as long; text after the pattern's length
// never changes the answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/transport/ftdi.h"
#include "../common/fuzz_check.h"

namespace {

int match(const std::string* pattern, const std::string* text) {
  std::vector<char> p, t;
  if (pattern) p.assign(pattern->c_str(), pattern->c_str() + pattern->size() + 1);
  if (text) t.assign(text->c_str(), text->c_str() + text->size() + 1);
  const int r = ftdi_name_match(pattern ? p.data() : nullptr, text ? t.data() : nullptr);
  check(r == 0 || r == 1);
  return r;
}

bool documented(const std::string& pattern, const std::string& text) {
  if (text.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != text[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t split = strnlen(bytes, size);
  const std::string pattern(bytes, split);
  const std::string rest = split < size ? std::string(bytes + split + 1, size - split - 1) : "";
  const std::string text = rest.c_str();
  const std::string empty;

  const int r = match(&pattern, &text);
  check(r == (documented(pattern, text) ? 1 : 0));
  check(match(nullptr, &text) == 1);
  check(match(&empty, &text) == 1);
  check(match(&empty, nullptr) == 1);
  check(match(&pattern, nullptr) == match(&pattern, &empty));
  check(match(&pattern, &pattern) == 1);
  const std::string any(pattern.size(), '?');
  check(match(&any, &text) == (text.size() >= pattern.size() ? 1 : 0));
  if (text.size() >= pattern.size()) {
    const std::string head = text.substr(0, pattern.size());
    check(match(&pattern, &head) == r);
    const std::string longer = text + "-" + text;
    check(match(&pattern, &longer) == r);
  }
  return 0;
}
