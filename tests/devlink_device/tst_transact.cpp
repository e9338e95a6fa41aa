// device_transact against the fake instrument over TCP loopback.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "device_fixture.h"
#include "devlink/comm.h"
#include "devlink/device_context.h"

using devtest::DeviceTest;
using Ms = std::chrono::milliseconds;

namespace {

// Wraps device_transact with test defaults. An empty payload is passed as a null pointer with
// length 0. The reply capacity is the vector's size, or 0 with a null buffer when no vector is
// given. The remaining out-pointers default to null, so callers name only what they check.
int transact(int id, int command, const std::vector<uint8_t>& payload = {}, int timeout = 1000,
             int wait = 1, int parameter = 0, std::vector<uint8_t>* reply = nullptr, int* reply_length = nullptr,
             int* reply_parameter = nullptr, int* reply_status = nullptr) {
  return device_transact(id, command, parameter, payload.empty() ? nullptr : payload.data(),
                         static_cast<int>(payload.size()), reply ? reply->data() : nullptr,
                         reply ? static_cast<int>(reply->size()) : 0, reply_length, reply_parameter, reply_status,
                         timeout, wait);
}

// Time since a point on the fake instrument's clock, in whole milliseconds, used to tell a
// waited-out time-out from an early wake-up.
long elapsed_ms(fake::Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<Ms>(fake::Clock::now() - since).count());
}

// --- the request on the wire ----------------------------------------------------------------

struct RequestCase {
  const char* name;
  int command;
  int parameter;
  std::vector<uint8_t> payload;
  int timeout;
  // The 16-bit value expected in the frame's parameter field, which is not always the parameter
  // passed in.
  uint16_t wire_parameter;
};

class RequestBytes : public DeviceTest, public ::testing::WithParamInterface<RequestCase> {};

// The frame seen on the wire must match, byte for byte, what the fake's encoder builds from the
// command, the expected parameter and the payload. Its size must be 13 header bytes plus the
// payload. The received list is looked up with the command's low 16 bits, since only those reach
// the wire.
TEST_P(RequestBytes, AreExactlyTheFrame) {
  const RequestCase& c = GetParam();
  ASSERT_GT(open_device(false), 0);
  dev.on_command(c.command, {});
  EXPECT_EQ(transact(id, c.command, c.payload, c.timeout, 1, c.parameter), 0);
  auto got = dev.received(c.command & 0xFFFF);
  ASSERT_EQ(got.size(), 1u);
  fake::Frame expected;
  expected.command = static_cast<uint16_t>(c.command);
  expected.parameter = c.wire_parameter;
  expected.payload = c.payload;
  EXPECT_EQ(fake::to_hex(got[0].bytes), fake::to_hex(fake::encode(expected)));
  EXPECT_EQ(got[0].bytes.size(), 13 + c.payload.size());
}

// With parameter 0 the time-out travels in the parameter field, and a nonzero parameter takes its
// place. A time-out of 180000 keeps only its low 16 bits: 180000 - 2 * 65536 = 48928. Command
// 65536 + 8002 goes out as 8002.
INSTANTIATE_TEST_SUITE_P(
    Transact, RequestBytes,
    ::testing::Values(RequestCase{"no_payload_timeout_in_parameter", 8001, 0, {}, 1000, 1000},
                      RequestCase{"explicit_parameter", 8001, 5, {}, 1000, 5},
                      RequestCase{"long_timeout_low_16_bits", 8100, 0, {}, 180000, 48928},
                      RequestCase{"payload", 8105, 0, {0xd4, 0xc3, 0xb2, 0xa1}, 1000, 1000},
                      RequestCase{"command_low_16_bits", 65536 + 8002, 0, {}, 1000, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// --- results ------------------------------------------------------------------------------

struct ResultCase {
  const char* name;
  fake::Rule rule;
  int retries;
  int expected_result;
  size_t expected_sends;
  int expected_status;  // -1: not checked
};

class TransactResult : public DeviceTest, public ::testing::WithParamInterface<ResultCase> {};

// The retry count is set before the rule, so each case controls how many sends a busy answer may
// cause. status starts at -1 so the value the call writes can be told apart.
TEST_P(TransactResult, FollowsTheReply) {
  const ResultCase& c = GetParam();
  ASSERT_GT(open_device(false), 0);
  device_set_retries(id, c.retries);
  dev.on_command(8001, c.rule);
  int status = -1;
  EXPECT_EQ(transact(id, 8001, {}, 1000, 1, 0, nullptr, nullptr, nullptr, &status), c.expected_result);
  EXPECT_EQ(dev.count(8001), c.expected_sends);
  if (c.expected_status >= 0) {
    EXPECT_EQ(status, c.expected_status);
  }
}

// Result 0 means accepted and 1 means refused. With busy 2 and 3 retries, the third send gets the
// reply. With busy 5, every one of the 3 sends is busy and the call ends at 1. A busy answer with
// status 4 ends at the first send with that status. A duplicated busy answer still costs only one
// extra send: 2 sends in all.
INSTANTIATE_TEST_SUITE_P(
    Transact, TransactResult,
    ::testing::Values(ResultCase{"accepted", {}, 1, 0, 1, 0},
                      ResultCase{"status_nonzero_refused", {.status = 2}, 1, 1, 1, 2},
                      ResultCase{"generic_refusal", {.refuse = true}, 3, 1, 1, 0},
                      ResultCase{"busy_twice_then_reply", {.busy = 2}, 3, 0, 3, 0},
                      // Busy to the last send: not accepted, and no reply to read.
                      ResultCase{"busy_until_retries_run_out_is_not_accepted", {.busy = 5}, 3, 1, 3, 0},
                      ResultCase{"busy_with_one_retry_sends_once", {.busy = 5}, 1, 1, 1, 0},
                      ResultCase{"busy_with_status_refused", {.busy = 1, .busy_status = 4}, 3, 1, 1, 4},
                      ResultCase{"reply_after_duplicate_busy", {.busy = 1, .duplicates = 1}, 3, 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The 10-byte reply is copied into a 16-byte buffer, and byte 10 keeps its 0xEE fill. With only 8
// bytes of room, the call still returns 0: it copies the first 8 bytes and reports a length of 8,
// not 10.
TEST_F(DeviceTest, ReplyPayloadIsCopiedAndOversizeIsCut) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8001, {.payload = fake::bytes_of("0123456789"), .reply_parameter = 77});
  std::vector<uint8_t> reply(16, 0xEE);
  int length = -1, parameter = -1;
  EXPECT_EQ(transact(id, 8001, {}, 1000, 1, 0, &reply, &length, &parameter), 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(parameter, 77);
  EXPECT_EQ(std::string(reply.begin(), reply.begin() + 10), "0123456789");
  EXPECT_EQ(reply[10], 0xEE);
  // A payload larger than the capacity: the prefix that fits, and its length.
  std::vector<uint8_t> small(8, 0);
  length = -1;
  EXPECT_EQ(transact(id, 8001, {}, 1000, 1, 0, &small, &length), 0);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(std::string(small.begin(), small.end()), "01234567");
}

// The lower bound of 280 ms, against a 300 ms time-out, leaves room for clock granularity while
// still proving the call waited.
TEST_F(DeviceTest, NoReplyGives255AfterTheTimeout) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8001, {.silent = true});
  const auto start = fake::Clock::now();
  EXPECT_EQ(transact(id, 8001, {}, 300), 255);
  EXPECT_GE(elapsed_ms(start), 280);  // it did wait for the time-out
  EXPECT_EQ(dev.count(8001), 1u);     // no re-send on a time-out
}

// The instrument closes the connection after 7 bytes, so the reply never completes. The call must
// return 255 well before its 30 s time-out.
TEST_F(DeviceTest, PeerClosingMidWaitGives255AtOnce) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8001, {.payload = fake::bytes_of("abcdef"), .close_after_bytes = 7});
  const auto start = fake::Clock::now();
  EXPECT_EQ(transact(id, 8001, {}, 30000), 255);
  EXPECT_LT(elapsed_ms(start), 15000);  // woken by the end of the connection, not the time-out
}

// With retries 0, calls with and without wait both return 0 and send nothing. After retries goes
// back to 1, the 8003 frame is the only one the instrument sees, which proves the two earlier
// calls never reached the wire.
TEST_F(DeviceTest, RetriesZeroSendsNothing) {
  ASSERT_GT(open_device(false), 0);
  device_set_retries(id, 0);
  EXPECT_EQ(transact(id, 8001, {}, 1000, 1), 0);
  EXPECT_EQ(transact(id, 8002, {}, 1000, 0), 0);
  device_set_retries(id, 1);
  EXPECT_EQ(transact(id, 8003), 0);  // a marker: the first frame the instrument sees
  ASSERT_TRUE(dev.wait_received(1, 2000));
  auto got = dev.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].frame.command, 8003);
}

// Ids 0, -1 and an id never opened give -1, with or without wait. Once a device is open, a
// 65535-byte payload is rejected before sending, while 65534 bytes, the largest allowed, goes out
// and is the first frame the instrument receives.
TEST_F(DeviceTest, BadIdAndOversizePayloadGiveMinusOne) {
  EXPECT_EQ(transact(0, 8001), -1);
  EXPECT_EQ(transact(-1, 8001, {}, 1000, 0), -1);
  EXPECT_EQ(transact(987654, 8001), -1);
  ASSERT_GT(open_device(false), 0);
  std::vector<uint8_t> huge(65535, 1);
  EXPECT_EQ(transact(id, 8001, huge), -1);
  EXPECT_EQ(transact(id, 8001, huge, 1000, 0), -1);
  EXPECT_EQ(transact(id, 8002, std::vector<uint8_t>(65534, 2)), 0);  // the largest one goes
  ASSERT_TRUE(dev.wait_received(1, 2000));
  EXPECT_EQ(dev.received()[0].frame.command, 8002);
}

// Without wait, the call returns 0 once the frame is sent, even though the instrument never
// answers. The frame is then confirmed to have arrived.
TEST_F(DeviceTest, WithoutWaitReturnsOnceSent) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8021, {.silent = true});
  EXPECT_EQ(transact(id, 8021, {}, 1000, 0), 0);
  EXPECT_TRUE(dev.wait_command(8021, 2000));
}

// The reply to 8001 comes after 400 ms, past the 100 ms time-out. The call gives 255, and the late
// frame is delivered to the handler registered with 9001. The next transaction must get its own
// reply, "own", and not the stale one.
TEST_F(DeviceTest, LateReplyReachesOnlyTheHandlers) {
  ASSERT_GT(open_device(false), 0);
  ASSERT_EQ(device_add_handler(id, 9001, devtest::record_handler), 0);
  dev.on_command(8001, {.payload = fake::bytes_of("late"), .delay_ms = 400});
  dev.on_command(8002, {.payload = fake::bytes_of("own")});
  EXPECT_EQ(transact(id, 8001, {}, 100), 255);
  ASSERT_TRUE(seen.wait([&] { return !seen.frames.empty(); }));
  EXPECT_EQ(seen.frames[0].payload, fake::bytes_of("late"));
  std::vector<uint8_t> reply(8, 0);
  int length = 0;
  EXPECT_EQ(transact(id, 8002, {}, 1000, 1, 0, &reply, &length), 0);
  EXPECT_EQ(std::string(reply.begin(), reply.begin() + length), "own");
}

// A reply taken by device_transact is also passed to the handler registered with 9001.
TEST_F(DeviceTest, ReplyIsAlsoSeenByItsHandler) {
  ASSERT_GT(open_device(false), 0);
  ASSERT_EQ(device_add_handler(id, 9001, devtest::record_handler), 0);
  dev.on_command(8001, {.payload = fake::bytes_of("both")});
  EXPECT_EQ(transact(id, 8001), 0);
  ASSERT_TRUE(seen.wait([&] { return !seen.frames.empty(); }));
  EXPECT_EQ(seen.frames[0].payload, fake::bytes_of("both"));
}

// Byte-level damage on the reply path: the reply still arrives when the damage is only in
// front of it; a damaged reply is lost and the next exchange works.
struct DamageCase {
  const char* name;
  fake::Rule rule;
  int expected_result;
};

class ReplyDamage : public DeviceTest, public ::testing::WithParamInterface<DamageCase> {};

// Each case damages the reply to 8001 and then checks that an undamaged exchange on 8002 still
// returns "fine". This shows the damage leaves no state behind in the reader.
TEST_P(ReplyDamage, IsSurvived) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8001, GetParam().rule);
  dev.on_command(8002, {.payload = fake::bytes_of("fine")});
  EXPECT_EQ(transact(id, 8001, {}, 300), GetParam().expected_result);
  std::vector<uint8_t> reply(8, 0);
  int length = 0;
  EXPECT_EQ(transact(id, 8002, {}, 2000, 1, 0, &reply, &length), 0);
  EXPECT_EQ(std::string(reply.begin(), reply.begin() + length), "fine");
}

// A doubled magic and a reply split with short gaps still give 0. With no_xor_flag set, a wrong
// payload XOR is accepted. A wrong header or payload XOR gives 255. A reply cut after 9 bytes,
// with a 600 ms gap against a 300 ms time-out, also gives 255.
INSTANTIATE_TEST_SUITE_P(
    Transact, ReplyDamage,
    ::testing::Values(DamageCase{"doubled_magic", {.encoding = {.doubled_magic = true}}, 0},
                      DamageCase{"split_with_gaps", {.payload = fake::bytes_of("abcdefgh"), .split = {1, 4, 12, 14}, .split_gap_ms = 20}, 0},
                      DamageCase{"bit15_bad_payload_xor", {.payload = {1}, .encoding = {.bad_payload_xor = true, .no_xor_flag = true}}, 0},
                      DamageCase{"bad_header_xor", {.encoding = {.bad_header_xor = true}}, 255},
                      DamageCase{"bad_payload_xor", {.payload = {1, 2}, .encoding = {.bad_payload_xor = true}}, 255},
                      DamageCase{"cut_reply", {.payload = fake::bytes_of("abcdef"), .split = {9}, .split_gap_ms = 600}, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// Garbage bytes, a frame with a bad header XOR, a frame with a doubled magic, and a frame split at
// bytes 2, 5 and 13 are sent in turn. At least two frames must reach the handler registered with
// -1, and every frame it sees carries the sent payload. A periodic send every 20 ms then raises
// the count to five.
TEST_F(DeviceTest, UnsolicitedFramesThroughGarbageReachTheHandler) {
  ASSERT_GT(open_device(false), 0);
  ASSERT_EQ(device_add_handler(id, -1, devtest::record_handler), 0);
  fake::Frame f;
  f.command = 9050;
  f.payload = fake::bytes_of("unsolicited");
  dev.send_raw(fake::bytes_of("\x00\x13garbage"));
  dev.send(f, {.bad_header_xor = true});
  dev.send(f, {.doubled_magic = true});
  dev.send_raw(fake::encode(f), -1, {2, 5, 13}, 10);
  ASSERT_TRUE(seen.wait([&] { return seen.frames.size() >= 2; }));
  for (auto& got : seen.frames) EXPECT_EQ(got.payload, f.payload);
  const int periodic = dev.start_periodic(f, 20);
  ASSERT_TRUE(seen.wait([&] { return seen.frames.size() >= 5; }));
  dev.stop_periodic(periodic);
}

// 8001 is delayed by 20 ms, so the two threads' requests overlap. Each of the 40 transactions must
// get its own command's reply, and any mismatch or failure counts against the atomic.
TEST_F(DeviceTest, TransactionsFromTwoThreadsEachGetTheirReply) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8001, {.payload = fake::bytes_of("one"), .delay_ms = 20});
  dev.on_command(8002, {.payload = fake::bytes_of("two")});
  std::atomic<int> failures{0};
  auto worker = [&](int command, const char* expected) {
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> reply(8, 0);
      int length = 0;
      if (transact(id, command, {}, 2000, 1, 0, &reply, &length) != 0 ||
          std::string(reply.begin(), reply.begin() + length) != expected)
        failures++;
    }
  };
  std::thread a(worker, 8001, "one"), b(worker, 8002, "two");
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DeviceTest, HandlerRegistrationRacingADisconnect) {
  // Registration from another thread while the connection ends must never touch the freed
  // context (ASan run). Repeated to give the race a chance.
  for (int round = 0; round < 20; ++round) {
    // Each round opens a fresh connection. The id is copied into this_id so the registrar thread
    // does not read the fixture's id while the loop changes it.
    ASSERT_GT(open_device(false), 0) << round;
    std::atomic<bool> go{true};
    const int this_id = id;
    std::thread registrar([&] {
      int command = 1;
      while (go) device_add_handler(this_id, command++ % 200, devtest::record_handler);
    });
    dev.reset_connection();
    // finished_calls must rise exactly once per round; a second call for one connection would make
    // it exceed round + 1.
    seen.wait([&] { return seen.finished_calls > round; });
    go = false;
    registrar.join();
    EXPECT_EQ(seen.finished_calls, round + 1);
    device_close(id);
  }
  // Every round's connection is already closed, so the id is cleared here as in
  // DeviceStateAndClose.
  id = -1;
}

// State 2 is the connected state, and device_wait_ready returns at once with 0. After close, the
// state is 0 and a transaction gives -1. The finished callback runs exactly once. Opening an empty
// string or the unknown "XXXX" form fails with -1.
TEST_F(DeviceTest, DeviceStateAndClose) {
  ASSERT_GT(open_device(false), 0);
  EXPECT_EQ(seen.connected_type, DEVICE_TYPE_UNIDENTIFIED);
  EXPECT_EQ(device_state(id), 2);
  EXPECT_EQ(device_wait_ready(id, 0), 0);
  EXPECT_EQ(device_close(id), 0);
  EXPECT_EQ(device_state(id), 0);
  EXPECT_EQ(transact(id, 8001), -1);
  EXPECT_TRUE(seen.wait([&] { return seen.finished_calls == 1; }));
  id = -1;
  int bad = -1;
  EXPECT_EQ(device_open("", &bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(device_open("XXXX/1/2", &bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// The port is taken and then released, so a connection attempt there is refused. device_open
// itself returns 0, and the failure arrives through the callback, which must run exactly once. The
// handle never becomes ready within 100 ms.
TEST_F(DeviceTest, RefusedPortReportsConnectFailureOnce) {
  fake::FakeInstrument other;
  const int closed_port = other.listen();
  other.stop();  // nothing listens there any more
  int bad = -1;
  ASSERT_EQ(device_open(("NETW/127.0.0.1/" + std::to_string(closed_port) + "/1000").c_str(), &bad, nullptr,
                        [](int, ProtocolContext*, void* owner, int) {
                          auto* s = static_cast<devtest::Observed*>(owner);
                          std::lock_guard<std::mutex> lock(s->mutex);
                          s->failed_calls++;
                          s->cv.notify_all();
                          return 0;
                        },
                        nullptr, nullptr, nullptr, &seen),
            0);
  EXPECT_TRUE(seen.wait([&] { return seen.failed_calls == 1; }));
  EXPECT_EQ(device_wait_ready(bad, 100) == 0, false);
}

// --- a connection that is open but not connected ------------------------------------------

struct GateTransport {
  // The static state is shared by every instance. open blocks until close sets release, then
  // fails, so a connection using these operations stays in the opening state until it is closed.
  static std::mutex mutex;
  static std::condition_variable cv;
  static bool release;
  // A one-byte allocation gives the transport a non-null object, which destroy frees and clears.
  static int create(void** object) {
    *object = std::malloc(1);
    return 0;
  }
  static int destroy(void** object) {
    std::free(*object);
    *object = nullptr;
    return 0;
  }
  static int open(void*) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [] { return release; });
    return -1;  // never connects
  }
  static int close(void*) {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    cv.notify_all();
    return 0;
  }
  // read and write always fail, and read reports 0 bytes.
  static int read(void*, char*, int* size) {
    *size = 0;
    return -1;
  }
  static int write(void*, const char*, int, int*, int) { return -1; }
  static int poll(void*, int, int* aux) {
    *aux = 0;
    return 32;
  }
  static int set_mode(void*, int) { return 0; }
  static int wait_many(void**, int, int) { return -1; }
};
std::mutex GateTransport::mutex;
std::condition_variable GateTransport::cv;
bool GateTransport::release = false;

// The context is zeroed with calloc and given one retry. It is handed to comm_open_transport along
// with the gated operations. State 1 shows that open is still blocked at the gate.
TEST(DeviceNotConnected, CommandsGive255WithAndWithoutWait) {
  ASSERT_EQ(comm_init(), 0);
  static const TransportOps ops = {GateTransport::create, GateTransport::destroy, GateTransport::open,
                                   GateTransport::close,  GateTransport::read,    GateTransport::write,
                                   GateTransport::poll,   GateTransport::set_mode, GateTransport::wait_many};
  auto* context = static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext)));
  context->retries = 1;
  int id = 0;
  ASSERT_EQ(comm_open_transport(&id, &ops, nullptr, nullptr, device_frame_reader, 8192, 200, context), 0);
  ASSERT_EQ(device_state(id), 1);  // opening: the open operation is held at the gate
  // Commands sent with and without wait to a connection that never connected both give 255 after
  // the 100 ms time-out.
  EXPECT_EQ(transact(id, 8021, {}, 100, 0), 255);
  EXPECT_EQ(transact(id, 8001, {}, 100, 1), 255);
  device_close(id);  // releases the gate; the reader frees the context on the failure event
}

}  // namespace

namespace {

// While the instrument is not reading, the request sits unread and the 200 ms transaction gives
// 255. Once reading resumes, the instrument answers it, and that late reply goes to the handler
// registered with 9001. The next transaction then works normally.
TEST_F(DeviceTest, InstrumentThatStopsReadingAnswersLate) {
  ASSERT_GT(open_device(false), 0);
  ASSERT_EQ(device_add_handler(id, 9001, devtest::record_handler), 0);
  dev.set_reading(false);
  EXPECT_EQ(transact(id, 8001, {}, 200), 255);  // the request lies unread
  dev.set_reading(true);
  ASSERT_TRUE(seen.wait([&] { return seen.frames.size() == 1; }));  // its late reply
  EXPECT_EQ(transact(id, 8001), 0);
}

// The second connection has its own Observed record. Both connections must be ready and seen by
// the instrument before the rule is set. The rule puts the connection number in each reply, so
// different payloads show that each reply came back on the connection that asked.
TEST_F(DeviceTest, TwoConnectionsToOneInstrument) {
  ASSERT_GT(open_device(false), 0);
  const int first = id;
  devtest::Observed second_seen;
  int second = -1;
  ASSERT_EQ(device_open(connection_string().c_str(), &second, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &second_seen),
            0);
  ASSERT_EQ(device_wait_ready(second, 5000), 0);
  ASSERT_TRUE(dev.wait_connections(2, 5000));
  dev.on_command(8001, {.respond = [](const fake::Request& r, fake::Frame& reply) {
                          reply.payload = fake::bytes_of("conn" + std::to_string(r.connection));
                          return true;
                        }});
  std::vector<uint8_t> a(8, 0), b(8, 0);
  int la = 0, lb = 0;
  EXPECT_EQ(transact(first, 8001, {}, 1000, 1, 0, &a, &la), 0);
  EXPECT_EQ(transact(second, 8001, {}, 1000, 1, 0, &b, &lb), 0);
  EXPECT_NE(std::string(a.begin(), a.begin() + la), std::string(b.begin(), b.begin() + lb));
  device_close(second);
}

}  // namespace
