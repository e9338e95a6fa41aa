// Library-internal: finding a connection's ProtocolContext safely, and the raw frame scanner.
// Not part of the public C interface.
#ifndef DEVLINK_DEVICE_CONTEXT_H
#define DEVLINK_DEVICE_CONTEXT_H

#include <cstdint>
#include <mutex>

#include "devlink/frame.h"

namespace devlink {

// Contexts reachable by connection id. The frame reader enters a context at the first event of
// its connection and removes it before it frees it, both under this lock; every lookup from
// another thread (handler registration, retries) works on the context only while holding the
// lock, so a disconnect racing a lookup can never hand out a freed context.
std::mutex& context_registry_lock();
// With the lock held: the live context of `id`, or null.
ProtocolContext* context_lookup_locked(int id);

// Makes the context of a connection device_open has just opened reachable by its id at once,
// not only from the connection's first event on, so that settings made right after device_open
// (handlers, retries) are not lost. Nothing when the connection has already ended (the comm
// thread may start and even end it before comm_open returns, and then its context is freed).
void context_register_open(int id);

template <class F>
bool with_context(int id, F&& fn) {
  std::lock_guard<std::mutex> guard(context_registry_lock());
  ProtocolContext* context = context_lookup_locked(id);
  if (!context) return false;
  fn(context);
  return true;
}

// Feeds bytes through the frame state machine of `context` (frame_pos, payload_length,
// payload_count, check_payload, frame_buffer). For every complete, checked frame calls
// on_frame(user, frame, size) with the frame in frame_buffer; frame_pos is 0 again afterwards.
using FrameSink = void (*)(void* user, const DeviceFrame* frame, int size);
// A frame that failed its header or payload check is dropped, and the hunt for the magic
// resumes at the byte after its first letter, so a real frame inside the dropped bytes is
// still found.
void frame_scan(ProtocolContext* context, const uint8_t* data, int length, FrameSink on_frame,
                void* user);
// Abandons a partly read frame (nothing more came for a while): frame_pos is 0 afterwards, and
// the bytes it had taken after its first letter are scanned again.
void frame_abandon(ProtocolContext* context, FrameSink on_frame, void* user);

}  // namespace devlink

#endif
