// Device frames: building, the per-connection frame reader, the datagram reader and the
// message-handler registry.
#include "devlink/frame.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "devlink/comm.h"
#include "devlink/device_context.h"

namespace {

constexpr uint8_t kMagic[4] = {'K', 'T', 'V', 'L'};
constexpr int kCatchAllSlot = DEVICE_HANDLER_SLOTS - 1;

std::unordered_map<int, ProtocolContext*>& registry() {
  static std::unordered_map<int, ProtocolContext*> contexts;
  return contexts;
}

inline uint16_t read_u16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Handler entries are written on the caller's thread while the comm thread dispatches; the
// count (and the catch-all's command) is published after the entry is complete.
inline int load_acquire(const int32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
inline void store_release(int32_t* p, int v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }
inline int16_t load_command(const int16_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
inline void store_command(int16_t* p, int16_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }
inline FrameHandler load_handler(FrameHandler const* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
inline void store_handler(FrameHandler* p, FrameHandler v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

void register_context(int id, ProtocolContext* context) {
  std::lock_guard<std::mutex> guard(devlink::context_registry_lock());
  registry()[id] = context;
  __atomic_store_n(&context->registered, 1, __ATOMIC_RELEASE);
}

void unregister_context(int id, ProtocolContext* context) {
  std::lock_guard<std::mutex> guard(devlink::context_registry_lock());
  auto it = registry().find(id);
  if (it != registry().end() && it->second == context) registry().erase(it);
  __atomic_store_n(&context->registered, 0, __ATOMIC_RELEASE);
}

// Calls the handler registered for the frame's command (first match in registration order),
// else the catch-all. Ordinary entries are 0..count-1; the last place (index 254) is the
// catch-all's unless a 255th ordinary entry took it (count 255).
void call_handler(int id, ProtocolContext* c, const DeviceFrame* frame) {
  const int count = load_acquire(&c->handler_count);
  for (int i = 0; i < count && i < DEVICE_HANDLER_SLOTS; ++i) {
    const CommandHandlerEntry& entry = c->handlers[i];
    if ((uint16_t)load_command(&entry.command) != frame->command) continue;
    FrameHandler handler = load_handler(&entry.handler);
    if (!handler) continue;
    handler(id, c, frame, c->owner);
    return;
  }
  if (count >= DEVICE_HANDLER_SLOTS) return;
  const CommandHandlerEntry& last = c->handlers[kCatchAllSlot];
  if (load_command(&last.command) != DEVICE_HANDLER_CATCH_ALL) return;
  if (FrameHandler handler = load_handler(&last.handler)) handler(id, c, frame, c->owner);
}

struct DispatchTarget {
  int id;
  ProtocolContext* context;
};

void dispatch_connection_frame(void* user, const DeviceFrame* frame, int size) {
  auto* target = static_cast<DispatchTarget*>(user);
  const int id = target->id;
  ProtocolContext* c = target->context;
  if (frame->command == DEVICE_CMD_ANNOUNCE) {
    net_keep_announcement(device_frame_payload(frame), device_frame_payload_length(frame));
    return;
  }
  if (!c->identified && c->identify_hook) {
    int type = 0;
    if (c->identify_hook(id, frame, &type, c->probe_attempt) == 1) {
      c->identified = 1;
      c->device_type = type;
      if (c->on_connected) c->on_connected(id, c, type, c->owner);
      comm_signal_ready(id);
    }
  }
  call_handler(id, c, frame);
  comm_deliver(id, frame->command, reinterpret_cast<const char*>(frame), size);
}

void dispatch_datagram_frame(void*, const DeviceFrame* frame, int) {
  if (frame->command == DEVICE_CMD_ANNOUNCE)
    net_keep_announcement(device_frame_payload(frame), device_frame_payload_length(frame));
}

// Connection events 2 and 3: report, then free the context. After this nothing may touch it;
// it leaves the registry first so no other thread can reach it any more.
void end_connection(int id, ProtocolContext* c, DeviceEndCallback callback) {
  unregister_context(id, c);
  if (callback) callback(id, c, c->owner, 0);
  std::free(c);
}

}  // namespace

namespace devlink {

std::mutex& context_registry_lock() {
  static std::mutex lock;
  return lock;
}

void context_register_open(int id) {
  // The connection's slot runs this only while the connection has not started its last event,
  // whose handling unregisters and frees the context: it cannot be freed meanwhile. The slot's
  // lock is held here while the registry lock is taken; nothing takes them the other way round.
  comm_with_context(
      id,
      [](void* context, void* argument) {
        register_context(*static_cast<int*>(argument), static_cast<ProtocolContext*>(context));
        return 0;
      },
      &id);
}

ProtocolContext* context_lookup_locked(int id) {
  if (id <= 0) return nullptr;
  auto it = registry().find(id);
  return it == registry().end() ? nullptr : it->second;
}

void frame_scan(ProtocolContext* c, const uint8_t* data, int length, FrameSink on_frame,
                void* user) {
  uint8_t* buffer = c->frame_buffer;
  // After a frame fails its check, its bytes from the one after its first letter on are read
  // again: a false or damaged header may have swallowed the start of a real frame. When the
  // failed frame began in the bytes at hand this is a step back; when it began in an earlier
  // call, it is abandoned (its stored bytes are scanned again) before `data` goes on at i.
  int i = 0;
  int frame_start = -1;  // index in data of the current frame's first letter; -1: earlier
  auto resync = [&]() {
    if (frame_start >= 0) {
      i = frame_start + 1;
      c->frame_pos = 0;
    } else {
      frame_abandon(c, on_frame, user);
    }
    frame_start = -1;
  };
  while (i < length) {
    int pos = c->frame_pos;
    if (pos < 4) {
      const uint8_t b = data[i++];
      if (b == kMagic[pos]) {
        buffer[pos] = b;
        c->frame_pos = pos + 1;
        if (pos == 0) {
          c->payload_length = 0;
          frame_start = i - 1;
        }
      } else if (b == kMagic[0]) {
        // The byte that broke the magic may start the real frame (a doubled first letter, a
        // stray byte): test it again as a first letter instead of losing that frame.
        buffer[0] = b;
        c->frame_pos = 1;
        c->payload_length = 0;
        frame_start = i - 1;
      } else {
        c->frame_pos = 0;
      }
      continue;
    }
    if (pos < DEVICE_FRAME_HEADER_SIZE) {
      buffer[pos++] = data[i++];
      c->frame_pos = pos;
      if (pos < DEVICE_FRAME_HEADER_SIZE) continue;
      if (device_frame_xor(buffer, 11) != buffer[11]) {
        resync();
        continue;
      }
      c->payload_length = read_u16(buffer + 6);
      c->payload_count = 0;
      c->check_payload = (read_u16(buffer + 8) & DEVICE_FRAME_PARAM_NO_XOR) ? 0 : 1;
      if (c->payload_length != 0) continue;
    } else {
      // Payload and its XOR byte: take as much of the run as the frame still needs.
      int take = c->payload_length - c->payload_count;
      if (take > length - i) take = length - i;
      std::memcpy(buffer + pos, data + i, (size_t)take);
      i += take;
      c->payload_count += take;
      c->frame_pos = pos + take;
      if (c->payload_count < c->payload_length) continue;
      const int size = c->payload_length - 1;
      if (c->check_payload &&
          device_frame_xor(buffer + DEVICE_FRAME_HEADER_SIZE, size) != buffer[DEVICE_FRAME_HEADER_SIZE + size]) {
        resync();
        continue;
      }
    }
    // Complete frame.
    c->frame_pos = 0;
    frame_start = -1;
    on_frame(user, reinterpret_cast<const DeviceFrame*>(buffer),
             DEVICE_FRAME_HEADER_SIZE + c->payload_length);
  }
}

void frame_abandon(ProtocolContext* c, FrameSink on_frame, void* user) {
  if (c->frame_pos <= 1) {
    c->frame_pos = 0;
    return;
  }
  // The bytes after the abandoned frame's first letter, read again: a header that promised
  // more than ever came may stand in front of a real frame.
  std::vector<uint8_t> rest(c->frame_buffer + 1, c->frame_buffer + c->frame_pos);
  c->frame_pos = 0;
  frame_scan(c, rest.data(), static_cast<int>(rest.size()), on_frame, user);
}

}  // namespace devlink

extern "C" {

uint8_t device_frame_xor(const uint8_t* data, int length) {
  // Eight bytes at a time: a 64 KiB payload is checked on every reply and built into every
  // request, so the plain byte loop was a good part of a large transaction's time.
  uint64_t wide = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    wide ^= word;
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  uint8_t x = static_cast<uint8_t>(wide);
  for (; i < length; ++i) x ^= data[i];
  return x;
}

int device_frame_build(uint8_t* out, int capacity, int command, int parameter, int status,
                       const void* payload, int payload_length) {
  if (!out || payload_length < 0 || payload_length > DEVICE_FRAME_MAX_PAYLOAD) return -1;
  if (payload_length > 0 && !payload) return -1;
  const int size = payload_length + 13;
  if (capacity < size) return -1;
  std::memcpy(out, kMagic, 4);
  out[4] = (uint8_t)command;
  out[5] = (uint8_t)(command >> 8);
  const int length_field = payload_length + 1;
  out[6] = (uint8_t)length_field;
  out[7] = (uint8_t)(length_field >> 8);
  out[8] = (uint8_t)parameter;
  out[9] = (uint8_t)(parameter >> 8);
  out[10] = (uint8_t)status;
  out[11] = device_frame_xor(out, 11);
  if (payload_length > 0) std::memcpy(out + 12, payload, (size_t)payload_length);
  out[12 + payload_length] = device_frame_xor(out + 12, payload_length);
  return size;
}

// Dropped unless the network discovery module supplies its list keeper.
__attribute__((weak)) void net_keep_announcement(const uint8_t*, int) {}

int device_frame_reader(int id, int event, const char* data, int length, void* context) {
  auto* c = static_cast<ProtocolContext*>(context);
  if (!c) return 0;
  if (!__atomic_load_n(&c->registered, __ATOMIC_ACQUIRE)) register_context(id, c);
  switch (event & 0xFF) {
    case 1:  // connected
      if (c->probe_hook) {
        if (c->probe_hook(id, c->probe_attempt) != 0) return 1;
      } else {
        c->identified = 1;
        c->device_type = DEVICE_TYPE_UNIDENTIFIED;
        if (c->on_connected) c->on_connected(id, c, DEVICE_TYPE_UNIDENTIFIED, c->owner);
        comm_signal_ready(id);
      }
      return 0;
    case 2:
      end_connection(id, c, c->on_connect_failed);
      return 0;
    case 3:
      end_connection(id, c, c->on_finished);
      return 0;
    case 5: {
      if (!data || length <= 0) return 0;
      DispatchTarget target{id, c};
      devlink::frame_scan(c, reinterpret_cast<const uint8_t*>(data), length,
                          dispatch_connection_frame, &target);
      return 0;
    }
    case 6:
      if (c->identified) {
        // A frame that stopped half-way is abandoned; what it took is searched again.
        DispatchTarget target{id, c};
        devlink::frame_abandon(c, dispatch_connection_frame, &target);
        return 0;
      }
      // Identification: give up after the sixth probe round, else probe again.
      if (c->probe_attempt > 5) return 1;
      if (c->probe_hook && c->probe_hook(id, c->probe_attempt) != 0) return 1;
      c->probe_attempt += 1;
      return 0;
    default:
      return 0;
  }
}

int datagram_frame_reader(const char* data, int length) {
  if (!data || length <= 0) return 0;
  // A fresh reader per datagram: a frame split across datagrams is lost by design.
  std::unique_ptr<ProtocolContext, void (*)(void*)> c(
      static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext))), std::free);
  if (!c) return 0;
  devlink::frame_scan(c.get(), reinterpret_cast<const uint8_t*>(data), length,
                      dispatch_datagram_frame, nullptr);
  return 0;
}

int device_add_handler(int id, int command, FrameHandler handler) {
  int result = 0;
  devlink::with_context(id, [&](ProtocolContext* c) {
    const int count = c->handler_count;
    CommandHandlerEntry& last = c->handlers[kCatchAllSlot];
    if (command == DEVICE_HANDLER_CATCH_ALL) {
      // The catch-all's place; it replaces an earlier catch-all, or a 255th ordinary entry.
      // The handler is written before the command that makes it visible.
      store_handler(&last.handler, handler);
      store_command(&last.command, DEVICE_HANDLER_CATCH_ALL);
      if (count >= DEVICE_HANDLER_SLOTS) store_release(&c->handler_count, DEVICE_HANDLER_SLOTS - 1);
      return;
    }
    const int16_t cmd = (int16_t)(uint16_t)(command & 0xFFFF);
    for (int i = 0; i < count; ++i)
      if (c->handlers[i].command == cmd && c->handlers[i].handler == handler) return;
    if (count >= DEVICE_HANDLER_SLOTS ||
        (count == DEVICE_HANDLER_SLOTS - 1 && last.command == DEVICE_HANDLER_CATCH_ALL && last.handler)) {
      result = -1;
      return;
    }
    CommandHandlerEntry& entry = c->handlers[count];
    store_handler(&entry.handler, handler);
    store_command(&entry.command, cmd);
    store_release(&c->handler_count, count + 1);
  });
  return result;
}

}  // extern "C"
