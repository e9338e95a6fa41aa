// Transaction round trips over TCP loopback beside a raw TCP ping-pong of the same frames,
// measured in the same run against the same plain peer, and the frame reader's throughput on
// a stream of frames.
//
// The peer is a bare thread that reads whole frames and answers each request with one
// prepared reply frame: the same for both sides, so the comparison shows what the link library
// adds (the fake instrument's scheduling would be measured otherwise). The two sides take
// turns exchange by exchange, so a machine busy with other work slows both alike.
//
//   transact_per_s / raw_per_s   round trips per second over the whole run
//   ratio                        transact_per_s / raw_per_s
//   ratio_median                 raw_median_us / t_median_us
//   t_median_us, t_p99_us        latency of one transaction (median, 99th percentile)
//   raw_median_us, raw_p99_us    latency of one raw exchange
//
// The "after a no-wait send" case (second argument 1) sends, before every request, a frame the
// peer does not answer (a key press, a restart): without TCP_NODELAY each following request
// would wait for the peer's delayed acknowledgement (some 40 ms on loopback).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devlink/comm.h"
#include "devlink/device.h"
#include "devlink/device_context.h"
#include "fake_instrument/fake_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kRequest = 8001;
constexpr uint16_t kNoWait = 8021;  // never answered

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

void no_delay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// A listening peer on 127.0.0.1: every connection is served on its own thread, which reads
// whole frames and answers each one but kNoWait with `reply`.
class PlainPeer {
 public:
  explicit PlainPeer(std::vector<uint8_t> reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        no_delay(fd);
        servers_.emplace_back([this, fd] { serve(fd); });
      }
    });
  }
  ~PlainPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (auto& t : servers_) t.join();
  }
  int port() const { return port_; }

 private:
  void serve(int fd) {
    std::vector<uint8_t> frame(12 + 65536);
    while (read_exact(fd, frame.data(), 12)) {
      const size_t length = frame[6] | (frame[7] << 8);
      if (!read_exact(fd, frame.data() + 12, length)) break;
      const uint16_t command = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
      if (command != kNoWait && !write_exact(fd, reply_.data(), reply_.size())) break;
    }
    ::close(fd);
  }

  std::vector<uint8_t> reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> servers_;
};

int raw_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  no_delay(fd);
  return fd;
}

double percentile_us(std::vector<double>& ns, double p) {
  if (ns.empty()) return 0;
  const size_t k = std::min(ns.size() - 1, static_cast<size_t>(p * static_cast<double>(ns.size())));
  std::nth_element(ns.begin(), ns.begin() + static_cast<long>(k), ns.end());
  return ns[k] / 1000.0;
}

int on_connected(int, ProtocolContext*, int, void*) { return 0; }

void BM_TransactionRoundTrip(benchmark::State& state) {
  const size_t payload = static_cast<size_t>(state.range(0));
  const bool after_no_wait = state.range(1) != 0;
  fake::Frame answer;
  answer.command = kRequest + 1000;
  answer.payload.assign(payload, 0xA5);
  PlainPeer peer(fake::encode(answer));

  comm_init();
  int id = -1;
  const std::string conn = "NETW/127.0.0.1/" + std::to_string(peer.port()) + "/1000";
  if (device_open(conn.c_str(), &id, on_connected, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
      device_wait_ready(id, 5000) != 0) {
    state.SkipWithError("cannot connect to the peer");
    return;
  }
  const int raw = raw_connect(peer.port());
  if (raw < 0) {
    device_close(id);
    state.SkipWithError("cannot connect the raw ping-pong");
    return;
  }

  // The raw side sends exactly the bytes device_transact sends.
  fake::Frame request_frame;
  request_frame.command = kRequest;
  request_frame.parameter = 2000;  // the time-out travels in the parameter
  request_frame.payload.assign(payload, 0x5A);
  const auto raw_request = fake::encode(request_frame);
  fake::Frame no_wait_frame;
  no_wait_frame.command = kNoWait;
  no_wait_frame.parameter = 1000;
  const auto raw_no_wait = fake::encode(no_wait_frame);
  std::vector<uint8_t> raw_reply(13 + payload);

  std::vector<uint8_t> request(payload, 0x5A), reply(payload);
  const int rounds = payload >= 16384 ? 5000 : 20000;
  std::vector<double> t_ns, raw_ns;
  t_ns.reserve(static_cast<size_t>(rounds));
  raw_ns.reserve(static_cast<size_t>(rounds));
  double t_total = 0, raw_total = 0;
  bool failed = false;
  auto raw_exchange = [&] {
    if (after_no_wait && !write_exact(raw, raw_no_wait.data(), raw_no_wait.size())) failed = true;
    if (!write_exact(raw, raw_request.data(), raw_request.size()) ||
        !read_exact(raw, raw_reply.data(), raw_reply.size()))
      failed = true;
  };
  auto transaction = [&] {
    if (after_no_wait &&
        device_transact(id, kNoWait, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1000, 0) != 0)
      failed = true;
    int length = 0;
    if (device_transact(id, kRequest, 0, request.empty() ? nullptr : request.data(), static_cast<int>(payload),
                        reply.data(), static_cast<int>(reply.size()), &length, nullptr, nullptr, 2000, 1) != 0)
      failed = true;
  };
  auto timed = [](auto&& exchange, std::vector<double>& samples, double& total) {
    const auto start = Clock::now();
    exchange();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    samples.push_back(ns);
    total += ns;
  };

  // Warm-up (connections, caches, the peer's threads), not counted.
  for (int k = 0; k < 500; ++k) {
    raw_exchange();
    transaction();
  }
  for (auto _ : state) {
    // One of each in turn: both see the same moments of a busy machine.
    for (int k = 0; k < rounds && !failed; ++k) {
      timed(raw_exchange, raw_ns, raw_total);
      timed(transaction, t_ns, t_total);
    }
  }
  ::close(raw);
  device_close(id);
  if (failed) {
    state.SkipWithError("an exchange failed");
    return;
  }
  const double t_rate = t_total > 0 ? static_cast<double>(t_ns.size()) / (t_total / 1e9) : 0;
  const double raw_rate = raw_total > 0 ? static_cast<double>(raw_ns.size()) / (raw_total / 1e9) : 0;
  state.counters["transact_per_s"] = t_rate;
  state.counters["raw_per_s"] = raw_rate;
  state.counters["ratio"] = raw_rate > 0 ? t_rate / raw_rate : 0;
  state.counters["t_median_us"] = percentile_us(t_ns, 0.5);
  state.counters["t_p99_us"] = percentile_us(t_ns, 0.99);
  state.counters["raw_median_us"] = percentile_us(raw_ns, 0.5);
  state.counters["raw_p99_us"] = percentile_us(raw_ns, 0.99);
  state.counters["ratio_median"] = state.counters["t_median_us"] > 0
                                       ? state.counters["raw_median_us"] / state.counters["t_median_us"]
                                       : 0;
}
BENCHMARK(BM_TransactionRoundTrip)
    ->ArgNames({"payload", "after_no_wait"})
    ->Args({0, 0})
    ->Args({64, 0})
    ->Args({1024, 0})
    ->Args({16384, 0})
    ->Args({0, 1})
    ->Args({16384, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
