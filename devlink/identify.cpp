// Device identification: the connect-time probes and the table of per-family checks.
#include "devlink/identify.h"

#include <cstring>

#include "devlink/device.h"
#include "devlink/families/m15.h"
#include "devlink/families/m16.h"
#include "devlink/families/m17.h"
#include "devlink/families/m50.h"

namespace {

enum class Test {
  Letter,           // command and first payload letter
  LetterNotPrefix,  // first letter, and the payload does not begin with the prefix
  Prefix,           // the payload begins with the prefix
  AnyPayload,       // the command alone (payload of any kind)
};

enum class Retries {
  Keep,     // unchanged
  Before,   // set whether or not the frame matches
  OnMatch,  // set only when it matches
};

struct IdentCheck {
  const char* family;
  int command;
  Test test;
  char letter;
  const char* prefix;
  int type;
  Retries retries_mode;
  int retries;
  bool in_chain;  // part of the chain device_identify runs, in table order
};

constexpr const char* kDaw = "DAW-760C";

// The chain, in the order it is tried. The M51 check comes before M55 and M50 and takes every
// 'K' reply; M58 excludes the M48 model prefix so such a device reaches the M48 check.
constexpr IdentCheck kChecks[] = {
    {"M51", 9007, Test::Letter, 'K', nullptr, DEVICE_TYPE_M51, Retries::Before, 1, true},
    {"M58", 9007, Test::LetterNotPrefix, 'G', kDaw, DEVICE_TYPE_M58, Retries::Before, 3, true},
    {"M56", 9007, Test::Letter, 'J', nullptr, DEVICE_TYPE_M56, Retries::Before, 3, true},
    {"M52", 9007, Test::Letter, 'L', nullptr, DEVICE_TYPE_M52, Retries::Before, 3, true},
    {"M55", 9007, Test::Letter, 'K', nullptr, DEVICE_TYPE_M55, Retries::Keep, 0, true},
    {"M50", 9007, Test::Letter, 'K', nullptr, DEVICE_TYPE_M50, Retries::Keep, 0, true},
    {"M48", 9007, Test::Prefix, 0, kDaw, DEVICE_TYPE_M48, Retries::Keep, 0, true},
    {"M41", 9007, Test::Letter, 'I', nullptr, DEVICE_TYPE_M41, Retries::Before, 3, true},
    {"M40", 9007, Test::Letter, 'H', nullptr, DEVICE_TYPE_M40, Retries::Before, 3, true},
    {"M38", 9007, Test::Letter, 'M', nullptr, DEVICE_TYPE_M38, Retries::Before, 3, true},
    {"M36", 9007, Test::Letter, 'F', nullptr, DEVICE_TYPE_M36, Retries::Before, 3, true},
    {"M34", 9007, Test::Letter, 'E', nullptr, DEVICE_TYPE_M34, Retries::Before, 3, true},
    {"M32", 9007, Test::Letter, 'D', nullptr, DEVICE_TYPE_M32, Retries::Before, 3, true},
    {"M30", 9007, Test::Letter, 'C', nullptr, DEVICE_TYPE_M30, Retries::Before, 3, true},
    {"M28", 9007, Test::Letter, 'B', nullptr, DEVICE_TYPE_M28, Retries::Before, 3, true},
    {"M26", 9007, Test::Letter, '8', nullptr, DEVICE_TYPE_M26, Retries::OnMatch, 6, true},
    {"M24", 9007, Test::Letter, '7', nullptr, DEVICE_TYPE_M24, Retries::Keep, 0, true},
    {"M22", 9007, Test::Letter, '6', nullptr, DEVICE_TYPE_M22, Retries::Keep, 0, true},
    {"M21", 9007, Test::Letter, 'A', nullptr, DEVICE_TYPE_M21, Retries::Before, 3, true},
    {"M20", 9007, Test::Letter, '5', nullptr, DEVICE_TYPE_M20, Retries::Keep, 0, true},
    {"M18", 9007, Test::Letter, '2', nullptr, DEVICE_TYPE_M18, Retries::Keep, 0, true},
    {"M17", 9007, Test::AnyPayload, 0, nullptr, DEVICE_TYPE_M17, Retries::Before, 3, true},
    {"M16", 2001, Test::AnyPayload, 0, nullptr, DEVICE_TYPE_M16, Retries::Keep, 0, true},
    {"M15", 2109, Test::AnyPayload, 0, nullptr, DEVICE_TYPE_M15, Retries::Keep, 0, true},
    // Checks of the family command sets that the chain does not run.
    {"M60", 9007, Test::Letter, 'O', nullptr, DEVICE_TYPE_M60, Retries::Before, 8, false},
    {"M70", 9007, Test::Letter, 'Z', nullptr, DEVICE_TYPE_M70, Retries::Keep, 0, false},
    {"M71", 9007, Test::Letter, 'W', nullptr, DEVICE_TYPE_M71, Retries::Before, 1, false},
    {"M72", 9007, Test::Letter, 'Z', nullptr, DEVICE_TYPE_M72, Retries::Keep, 0, false},
};

bool begins_with(const DeviceFrame* frame, const char* prefix) {
  const int n = (int)std::strlen(prefix);
  // Only bytes inside the received payload count: a short payload never matches on
  // whatever the frame buffer held before.
  return device_frame_payload_length(frame) >= n &&
         std::memcmp(device_frame_payload(frame), prefix, (size_t)n) == 0;
}

bool first_letter_is(const DeviceFrame* frame, char letter) {
  return device_frame_payload_length(frame) >= 1 && device_frame_payload(frame)[0] == (uint8_t)letter;
}

int run_check(const IdentCheck& check, int id, const DeviceFrame* frame, int* type) {
  if (type) *type = check.type;
  if (check.retries_mode == Retries::Before) device_set_retries(id, check.retries);
  if (!frame || frame->command != check.command) return 0;
  bool match = false;
  switch (check.test) {
    case Test::Letter: match = first_letter_is(frame, check.letter); break;
    case Test::LetterNotPrefix:
      match = first_letter_is(frame, check.letter) && !begins_with(frame, check.prefix);
      break;
    case Test::Prefix: match = begins_with(frame, check.prefix); break;
    case Test::AnyPayload: match = true; break;
  }
  if (match && check.retries_mode == Retries::OnMatch) device_set_retries(id, check.retries);
  return match ? 1 : 0;
}

}  // namespace

extern "C" {

int device_check_family(const char* family, int id, const DeviceFrame* frame, int* type) {
  if (!family) return -1;
  for (const IdentCheck& check : kChecks)
    if (std::strcmp(check.family, family) == 0) return run_check(check, id, frame, type);
  return -1;
}

int device_identify(int id, const DeviceFrame* frame, int* type, int attempt) {
  (void)attempt;
  for (const IdentCheck& check : kChecks) {
    if (!check.in_chain) continue;
    int found = 0;
    if (run_check(check, id, frame, &found) == 1) {
      if (type) *type = found;
      return 1;
    }
  }
  if (type) *type = DEVICE_TYPE_NONE;
  return 0;
}

int device_probe(int id, int attempt) {
  const int kind = attempt < 0 ? 0 : attempt % 6;
  switch (kind) {
    case 0:
      return m50_ping(id);
    case 1:
      return m17_ping(id);
    case 2:
      return m15_ping(id);
    case 3:
      return m16_ping(id);
    default:
      return 0;
  }
}

int device_exec_47788(int id) {
  return device_transact(id, 47788, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1000, 0);
}

int device_check_48788(int id, const DeviceFrame* frame, int* type) {
  (void)id;
  if (type) *type = DEVICE_TYPE_X255;
  return frame && frame->command == 48788 && frame->length == 5 && first_letter_is(frame, 1) ? 1 : 0;
}

}  // extern "C"
