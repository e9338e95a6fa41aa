// Shared fixtures of the device tests: a device connection to a fake instrument over TCP
// loopback, and a frame reader driven directly with bytes.
#ifndef DEVLINK_DEVICE_TEST_FIXTURE_H
#define DEVLINK_DEVICE_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/device.h"
#include "devlink/frame.h"
#include "fake_instrument/fake_instrument.h"

namespace devtest {

// What the connection-state callbacks and a recording handler saw.
struct Observed {
  std::mutex mutex;
  std::condition_variable cv;
  int connected_calls = 0;
  int connected_type = -1;
  int failed_calls = 0;
  int finished_calls = 0;
  std::vector<fake::Frame> frames;  // frames seen by the recording handler

  bool wait(const std::function<bool()>& condition, int timeout_ms = 5000);
};

// Handler that records every frame into the Observed passed as the connection's owner.
int record_handler(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner);

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens a device connection to the fake instrument (identification on or off) and, unless
  // told otherwise, waits until it is ready. Returns the id (or -1).
  int open_device(bool identify, bool wait_ready = true);
  std::string connection_string() const;

  fake::FakeInstrument dev;
  int port = -1;
  int id = -1;
  Observed seen;
};

// A frame reader fed directly with bytes (no connection): identified, with a catch-all
// handler recording frames.
class DirectReader {
 public:
  DirectReader();
  ~DirectReader();
  void feed(const std::vector<uint8_t>& bytes);
  // The comm thread's time-out event: nothing arrived for a while.
  void quiet_spell();
  int id() const { return id_; }
  Observed seen;

 private:
  int id_;
  ProtocolContext* context_;
};

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace devtest

#endif
