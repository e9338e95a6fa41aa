// Device connections (open/close/state/ready) and the device transaction.
#include "devlink/device.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devlink/comm.h"
#include "devlink/device_context.h"

namespace {

std::atomic<int> g_buffer_size{8192};
std::atomic<int> g_wait_timeout_ms{200};

std::atomic<DeviceTransactHook> g_hook{nullptr};
std::atomic<void*> g_hook_user{nullptr};

constexpr int kGenericReplyCapacity = 1024;

// Per-thread buffers: a request frame and a whole-frame reply expectation are up to 64 KiB
// each; transactions on one thread never overlap, and the comm thread writes into the reply
// buffer only while the expectation is armed and the wait has not handed it to us.
uint8_t* request_buffer() {
  thread_local std::vector<uint8_t> buffer(DEVICE_FRAME_MAX_SIZE + 1);
  return buffer.data();
}
uint8_t* reply_frame_buffer() {
  thread_local std::vector<uint8_t> buffer(DEVICE_FRAME_MAX_SIZE + 1);
  return buffer.data();
}

inline int frame_parameter(const uint8_t* frame) { return frame[8] | (frame[9] << 8); }

void report(const uint8_t* frame, int* reply_parameter, int* reply_status) {
  if (reply_parameter) *reply_parameter = frame_parameter(frame);
  if (reply_status) *reply_status = frame[10];
}

}  // namespace

extern "C" {

int device_open(const char* connection, int* id, DeviceConnectedCallback on_connected,
                DeviceEndCallback on_connect_failed, DeviceEndCallback on_finished,
                ProbeHook probe, IdentifyHook identify, void* owner) {
  if (!connection || !*connection || !id) return -1;
  auto* context = static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext)));
  if (!context) return -1;
  context->owner = owner;
  context->on_connected = on_connected;
  context->on_connect_failed = on_connect_failed;
  context->on_finished = on_finished;
  context->probe_hook = probe;
  context->identify_hook = identify;
  context->retries = 1;
  int new_id = 0;
  if (comm_open(&new_id, connection, device_frame_reader, g_buffer_size.load(),
                g_wait_timeout_ms.load(), context) != 0) {
    std::free(context);  // no event was raised: the context is still ours
    return -1;
  }
  // From here on the context belongs to the connection (the frame reader frees it). It is
  // reachable by id at once, not only from the connection's first event on.
  devlink::context_register_open(new_id);
  *id = new_id;
  return 0;
}

int device_close(int id) { return comm_close(id); }

int device_state(int id) { return comm_state(id); }

int device_wait_ready(int id, int timeout_ms) { return comm_wait_ready(id, timeout_ms); }

int device_set_retries(int id, int count) {
  devlink::with_context(id, [count](ProtocolContext* c) { c->retries = count; });
  return 0;
}

int device_get_retries(int id) {
  int retries = 1;
  devlink::with_context(id, [&retries](ProtocolContext* c) { retries = c->retries; });
  return retries;
}

int device_set_buffer_size(int bytes) {
  g_buffer_size = bytes;
  return 0;
}

int device_set_timeout(int ms) {
  g_wait_timeout_ms = ms;
  return 0;
}

void device_set_transact_hook(DeviceTransactHook hook, void* user) {
  g_hook_user = user;
  g_hook = hook;
}

int device_transact(int id, int command, int parameter, const void* payload, int payload_length,
                    void* reply, int reply_capacity, int* reply_length, int* reply_parameter,
                    int* reply_status, int timeout_ms, int wait) {
  if (DeviceTransactHook hook = g_hook.load())
    return hook(g_hook_user.load(), id, command, parameter, payload, payload_length, reply,
                reply_capacity, reply_length, reply_parameter, reply_status, timeout_ms, wait);

  // A payload the length field cannot describe is refused before anything goes out.
  if (payload_length < 0 || payload_length > DEVICE_FRAME_MAX_PAYLOAD) return -1;
  if (payload_length > 0 && !payload) return -1;

  const int retries = device_get_retries(id);
  const int cmd = command & 0xFFFF;
  const int param = (parameter != 0 ? parameter : timeout_ms) & 0xFFFF;
  // Small requests (pings and probes on comm threads among them) are built on the stack.
  uint8_t small_frame[256];
  const bool small = payload_length + 13 <= (int)sizeof(small_frame);
  uint8_t* frame = small ? small_frame : request_buffer();
  const int size = device_frame_build(frame, small ? (int)sizeof(small_frame) : DEVICE_FRAME_MAX_SIZE + 1,
                                      cmd, param, 0, payload, payload_length);
  if (size < 0) return -1;

  // On the connection's own thread (a frame handler) no reply can be read while it waits: a
  // waiting command goes out like a no-wait one and reports at once that no reply came,
  // instead of holding up every frame of the connection for its time-out.
  const bool own_thread = wait && comm_on_own_thread(id);
  if (!wait || own_thread) {
    if (retries <= 0) return DEVICE_RESULT_DONE;
    int sent = 0;
    const int r = comm_send(id, frame, size, &sent, timeout_ms);
    if (r != 0) return r;
    // A connection that is not (or no longer) connected takes nothing: that is no success.
    return sent == size && !own_thread ? DEVICE_RESULT_DONE : DEVICE_RESULT_NO_REPLY;
  }

  uint8_t* answer = reply_frame_buffer();
  uint8_t refused[kGenericReplyCapacity];
  uint8_t busy[kGenericReplyCapacity];
  comm_expect(id, cmd + DEVICE_REPLY_OFFSET, answer, DEVICE_FRAME_MAX_SIZE, DEVICE_CMD_REFUSED,
              refused, kGenericReplyCapacity, DEVICE_CMD_BUSY, busy, kGenericReplyCapacity);
  if (retries <= 0) {
    comm_unexpect(id);
    return DEVICE_RESULT_DONE;
  }

  int result = DEVICE_RESULT_NO_REPLY;
  for (int sends = 1;; ++sends) {
    int sent = 0;
    const int r = comm_send(id, frame, size, &sent, timeout_ms);
    if (r != 0) {
      result = r;
      break;
    }
    if (sent != size) {  // not connected: no reply can come
      result = DEVICE_RESULT_NO_REPLY;
      break;
    }
    int got_reply = 0, got_refused = 0, got_busy = 0;
    comm_wait_reply(id, &got_reply, &got_refused, &got_busy, timeout_ms);
    if (got_reply > 0) {
      report(answer, reply_parameter, reply_status);
      if (answer[10] != 0) {
        result = DEVICE_RESULT_REFUSED;
        break;
      }
      const int n = got_reply - 13;
      if (n >= 1 && reply && reply_capacity > 0) {
        // A payload larger than the caller's buffer is cut to it, and the length says so.
        const int copied = n < reply_capacity ? n : reply_capacity;
        std::memcpy(reply, answer + DEVICE_FRAME_HEADER_SIZE, (size_t)copied);
        if (reply_length) *reply_length = copied;
      }
      result = DEVICE_RESULT_DONE;
      break;
    }
    if (got_refused > 0) {
      report(refused, reply_parameter, reply_status);
      result = DEVICE_RESULT_REFUSED;
      break;
    }
    if (got_busy > 0) {
      report(busy, reply_parameter, reply_status);
      if (busy[10] != 0) {
        result = DEVICE_RESULT_REFUSED;
        break;
      }
      if (sends < retries) continue;
      // Busy to the last send: the command was not carried out and no reply was copied, so
      // it is not reported as done.
      result = DEVICE_RESULT_REFUSED;
      break;
    }
    result = DEVICE_RESULT_NO_REPLY;
    break;
  }
  comm_unexpect(id);
  return result;
}

}  // extern "C"
