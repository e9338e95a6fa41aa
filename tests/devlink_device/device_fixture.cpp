/*
 * Implements the device-test helpers. The three connection-state callbacks and record_handler each
 * write into the Observed passed to them as owner, under its mutex, and then notify its condition
 * variable; Observed::wait blocks on that variable until a condition holds. DeviceTest starts comm
 * and the fake instrument's listener, opens one connection with those callbacks and, on teardown,
 * closes it and waits for a finished or failed callback before the instrument stops. DirectReader
 * drives device_frame_reader directly with event codes and a context it allocates itself, with no
 * connection behind it.
 */
#include "device_fixture.h"

#include <atomic>
#include <cstdlib>

#include "devlink/comm.h"
#include "devlink/identify.h"

namespace devtest {

namespace {

int on_connected(int, ProtocolContext*, int type, void* owner) {
  auto* s = static_cast<Observed*>(owner);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->connected_calls++;
  s->connected_type = type;
  s->cv.notify_all();
  return 0;
}

int on_failed(int, ProtocolContext*, void* owner, int) {
  auto* s = static_cast<Observed*>(owner);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->failed_calls++;
  s->cv.notify_all();
  return 0;
}

int on_finished(int, ProtocolContext*, void* owner, int) {
  auto* s = static_cast<Observed*>(owner);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->finished_calls++;
  s->cv.notify_all();
  return 0;
}

}  // namespace

// wait_for with a predicate checks the condition under the mutex before and after each wake-up. It
// returns false only if the time runs out with the condition still false.
bool Observed::wait(const std::function<bool()>& condition, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex);
  return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), condition);
}

int record_handler(int, ProtocolContext*, const DeviceFrame* frame, void* owner) {
  auto* s = static_cast<Observed*>(owner);
  fake::Frame f;
  // The frame is copied, payload bytes included, before the lock is taken, so the record stays
  // valid after the handler returns.
  f.command = frame->command;
  f.parameter = frame->parameter;
  f.status = frame->status;
  const uint8_t* p = device_frame_payload(frame);
  f.payload.assign(p, p + device_frame_payload_length(frame));
  std::lock_guard<std::mutex> lock(s->mutex);
  s->frames.push_back(std::move(f));
  s->cv.notify_all();
  return 0;
}

void DeviceTest::SetUp() {
  ASSERT_EQ(comm_init(), 0);
  port = dev.listen();
  // listen reports the loopback port the fake accepts on. 0 or less means the instrument did not
  // start.
  ASSERT_GT(port, 0);
}

void DeviceTest::TearDown() {
  // Only an id that open_device set is closed, and TearDown waits only in that case, since
  // otherwise no callback will come.
  if (id > 0) device_close(id);
  // The finished callback writes into `seen`: wait for it before the fixture goes away.
  if (id > 0) seen.wait([&] { return seen.finished_calls + seen.failed_calls > 0; }, 10000);
  dev.stop();
}

std::string DeviceTest::connection_string() const {
  // The last field, 1000, is passed through to device_open unchanged in every test.
  return "NETW/127.0.0.1/" + std::to_string(port) + "/1000";
}

int DeviceTest::open_device(bool identify, bool wait_ready) {
  id = -1;
  // The connection count is taken before opening, so wait_connections below looks for exactly one
  // more accepted connection.
  const int accepted = dev.connection_count();
  if (device_open(connection_string().c_str(), &id, on_connected, on_failed, on_finished,
                  identify ? device_probe : nullptr, identify ? device_identify : nullptr, &seen) != 0)
    return -1;
  if (wait_ready && device_wait_ready(id, 10000) != 0) return -1;
  // Our side may be connected before the instrument's thread has accepted: wait for it, so
  // that unsolicited frames sent to every connection reach this one.
  if (wait_ready && !dev.wait_connections(accepted + 1, 10000)) return -1;
  return id;
}

DirectReader::DirectReader() {
  // Reader ids start at 900000 and increase atomically, so readers created by different tests or
  // threads get distinct ids.
  static std::atomic<int> next{900000};
  id_ = next++;
  // calloc zero-fills the context; only identified, owner and retries are set afterwards. The
  // owner is this reader's seen, the Observed that record_handler writes into.
  context_ = static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext)));
  context_->identified = 1;
  context_->owner = &seen;
  context_->retries = 1;
  device_frame_reader(id_, 6, nullptr, 0, context_);  // any event makes it reachable by id
  // Command -1 registers record_handler for this id as a catch-all.
  device_add_handler(id_, -1, record_handler);
}

// Event 3 is sent with the same context as every other call; the context pointer is not released
// here.
DirectReader::~DirectReader() { device_frame_reader(id_, 3, nullptr, 0, context_); }

void DirectReader::feed(const std::vector<uint8_t>& bytes) {
  // An empty vector is skipped, so no data event is sent with zero length.
  if (!bytes.empty())
    device_frame_reader(id_, 5, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), context_);
}

void DirectReader::quiet_spell() { device_frame_reader(id_, 6, nullptr, 0, context_); }

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  // The parts are appended in the order given.
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace devtest
