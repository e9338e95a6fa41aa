// Transaction round trips per second over TCP loopback against the fake instrument, beside a
// raw TCP ping-pong of the same frame sizes measured in the same run (what this machine can do
// at best), and the frame reader's throughput on a stream of frames.
//
//   transact_per_s   device_transact round trips per second
//   raw_per_s        plain socket ping-pong of the same request/reply sizes
//   ratio            transact_per_s / raw_per_s
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "devlink/comm.h"
#include "devlink/device.h"
#include "devlink/device_context.h"
#include "fake_instrument/fake_instrument.h"

namespace {

using Clock = std::chrono::steady_clock;

bool read_exact(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool write_exact(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Raw ping-pong: `rounds` exchanges of `frame_size` bytes each way; returns exchanges per second.
double raw_pingpong_rate(size_t frame_size, int rounds) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread server([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::vector<uint8_t> buf(frame_size);
    while (read_exact(fd, buf.data(), frame_size) && write_exact(fd, buf.data(), frame_size)) {
    }
    ::close(fd);
  });
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  std::vector<uint8_t> out(frame_size, 0x55), in(frame_size);
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    write_exact(fd, out.data(), frame_size);
    read_exact(fd, in.data(), frame_size);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(fd);
  server.join();
  ::close(listener);
  return rounds / seconds;
}

int on_connected(int, ProtocolContext*, int, void*) { return 0; }

void BM_TransactionRoundTrip(benchmark::State& state) {
  const size_t payload = static_cast<size_t>(state.range(0));
  comm_init();
  fake::FakeInstrument dev;
  const int port = dev.listen();
  dev.on_command(8001, {.payload = std::vector<uint8_t>(payload, 0xA5)});
  dev.set_recording(false);  // keeping every request would measure the record, not the link
  int id = -1;
  const std::string conn = "NETW/127.0.0.1/" + std::to_string(port) + "/1000";
  if (device_open(conn.c_str(), &id, on_connected, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
      device_wait_ready(id, 5000) != 0) {
    state.SkipWithError("cannot connect to the fake instrument");
    return;
  }
  const double raw = raw_pingpong_rate(payload + 13, 2000);
  std::vector<uint8_t> request(payload, 0x5A), reply(payload);
  int64_t done = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    int length = 0;
    const int r = device_transact(id, 8001, 0, request.empty() ? nullptr : request.data(),
                                  static_cast<int>(payload), reply.data(), static_cast<int>(reply.size()),
                                  &length, nullptr, nullptr, 2000, 1);
    if (r != 0) {
      state.SkipWithError("transaction failed");
      break;
    }
    ++done;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double rate = seconds > 0 ? done / seconds : 0;
  state.counters["transact_per_s"] = rate;
  state.counters["raw_per_s"] = raw;
  state.counters["ratio"] = raw > 0 ? rate / raw : 0;
  device_close(id);
  dev.stop();
}
BENCHMARK(BM_TransactionRoundTrip)->Arg(0)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();

void BM_FrameReaderThroughput(benchmark::State& state) {
  const size_t payload = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> stream;
  fake::Frame f;
  f.command = 9001;
  f.payload.assign(payload, 0x3C);
  const auto one = fake::encode(f);
  while (stream.size() < (1u << 20)) stream.insert(stream.end(), one.begin(), one.end());
  auto* context = static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext)));
  int64_t frames = 0;
  auto count = [](void* user, const DeviceFrame*, int) { ++*static_cast<int64_t*>(user); };
  for (auto _ : state) {
    devlink::frame_scan(context, stream.data(), static_cast<int>(stream.size()), count, &frames);
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  std::free(context);
}
BENCHMARK(BM_FrameReaderThroughput)->Arg(0)->Arg(64)->Arg(1024)->Arg(65534);

}  // namespace

BENCHMARK_MAIN();
