// libFuzzer target for the device frame reader: arbitrary bytes, fed whole and in two pieces
// at a position the input chooses. Every frame handed out must be well formed, and cutting the
// stream must not change what comes out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devlink/device_context.h"
#include "devlink/frame.h"

namespace {

struct Collected {
  std::vector<std::vector<uint8_t>> frames;
};

void collect(void* user, const DeviceFrame* frame, int size) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
  if (size < DEVICE_FRAME_HEADER_SIZE || size > DEVICE_FRAME_MAX_SIZE) std::abort();
  if (std::memcmp(bytes, "KTVL", 4) != 0) std::abort();
  if (device_frame_xor(bytes, 11) != bytes[11]) std::abort();
  if (size != DEVICE_FRAME_HEADER_SIZE + frame->length) std::abort();
  if (frame->length > 0 && !(frame->parameter & DEVICE_FRAME_PARAM_NO_XOR) &&
      device_frame_xor(bytes + 12, frame->length - 1) != bytes[size - 1])
    std::abort();
  static_cast<Collected*>(user)->frames.emplace_back(bytes, bytes + size);
}

ProtocolContext* fresh() { return static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static ProtocolContext* whole_ctx = fresh();
  static ProtocolContext* split_ctx = fresh();
  // A fresh reader state (the scanner uses only these fields and the frame buffer).
  for (ProtocolContext* c : {whole_ctx, split_ctx}) c->frame_pos = c->payload_length = c->payload_count = c->check_payload = 0;

  Collected whole, split;
  devlink::frame_scan(whole_ctx, data, static_cast<int>(size), collect, &whole);
  const size_t cut = size ? data[0] % (size + 1) : 0;
  devlink::frame_scan(split_ctx, data, static_cast<int>(cut), collect, &split);
  devlink::frame_scan(split_ctx, data + cut, static_cast<int>(size - cut), collect, &split);
  if (whole.frames != split.frames) std::abort();
  if (whole_ctx->frame_pos != split_ctx->frame_pos) std::abort();

  // The datagram reader path, including announcements.
  datagram_frame_reader(reinterpret_cast<const char*>(data), static_cast<int>(size));
  return 0;
}
