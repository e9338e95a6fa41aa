// The transaction path against a hostile peer: replies sent twice, busy and then the reply
// twice, silence after no-wait commands, a false header claiming a long payload in front of
// the real reply, and frames that make the connection's own thread send while a caller waits.
// Also run under ThreadSanitizer (make test-tsan): a reply buffer written by the comm thread
// while its caller reads it is reported there even when the bytes happen to agree.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device_fixture.h"

using devtest::DeviceTest;

namespace {

int transact(int id, int command, int timeout, int wait, std::vector<uint8_t>* reply = nullptr,
             int* reply_length = nullptr) {
  return device_transact(id, command, 0, nullptr, 0, reply ? reply->data() : nullptr,
                         reply ? static_cast<int>(reply->size()) : 0, reply_length, nullptr, nullptr, timeout,
                         wait);
}

std::string reply_text(const std::vector<uint8_t>& reply, int length) {
  return length > 0 ? std::string(reply.begin(), reply.begin() + length) : std::string();
}

struct HostileCase {
  const char* name;
  fake::Rule rule;        // the peer's answer to 8001
  int retries;
  int expected_result;
  size_t expected_sends;
  bool reply_expected;    // the caller reads the rule's payload (else nothing)
  size_t payload_size = 0;  // 0: the payload is "answer"
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePeer : public DeviceTest, public ::testing::WithParamInterface<HostileCase> {};

// Several rounds, each followed by an exchange of another command, so that whatever the peer
// sends too much lands while the caller reads its reply or runs its next transaction.
TEST_P(HostilePeer, EveryTransactionReadsItsOwnReply) {
  const HostileCase& c = GetParam();
  ASSERT_GT(open_device(false), 0);
  fake::Rule rule = c.rule;
  if (c.payload_size == 0) {
    rule.payload = fake::bytes_of("answer");
  } else {
    rule.payload.resize(c.payload_size);
    for (size_t i = 0; i < c.payload_size; ++i) rule.payload[i] = static_cast<uint8_t>(i % 251);
  }
  const std::vector<uint8_t> expected = c.reply_expected ? rule.payload : std::vector<uint8_t>{};
  dev.on_command(8002, {.payload = fake::bytes_of("other")});
  device_set_retries(id, c.retries);
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    dev.on_command(8001, rule);  // restarts the peer's busy count
    std::vector<uint8_t> reply(rule.payload.size() + 16, 0);
    int length = 0;
    EXPECT_EQ(transact(id, 8001, 5000, 1, &reply, &length), c.expected_result) << "round " << round;
    reply.resize(static_cast<size_t>(length));
    EXPECT_TRUE(reply == expected) << "round " << round << ": the reply read is not the one sent";
    std::vector<uint8_t> other(16, 0);
    int other_length = 0;
    EXPECT_EQ(transact(id, 8002, 5000, 1, &other, &other_length), 0) << "round " << round;
    EXPECT_EQ(reply_text(other, other_length), "other") << "round " << round;
  }
  EXPECT_EQ(dev.count(8001), kRounds * c.expected_sends);
}

INSTANTIATE_TEST_SUITE_P(
    Transact, HostilePeer,
    ::testing::Values(
        HostileCase{"reply_sent_twice", {.duplicates = 1}, 1, 0, 1, true},
        // The comm thread is still taking in the later copies while the caller reads the first.
        HostileCase{"large_reply_sent_five_times", {.duplicates = 4}, 1, 0, 1, true, 60000},
        HostileCase{"busy_then_reply_twice", {.busy = 1, .duplicates = 1}, 3, 0, 2, true},
        HostileCase{"busy_until_the_retries_run_out_is_not_accepted", {.busy = 100}, 3, 1, 3, false},
        HostileCase{"false_long_header_in_front_of_the_reply", {.encoding = {.false_long_header = true}}, 1, 0, 1,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// No-wait frames the peer never answers (a key press, a restart, the message mask), each
// followed by a transaction: every one of them gets its reply.
TEST_F(DeviceTest, TransactionsAfterUnansweredNoWaitSends) {
  ASSERT_GT(open_device(false), 0);
  dev.on_command(8021, {.silent = true});
  dev.on_command(8001, {.payload = fake::bytes_of("answer")});
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(transact(id, 8021, 1000, 0), 0);
    std::vector<uint8_t> reply(16, 0);
    int length = 0;
    EXPECT_EQ(transact(id, 8001, 2000, 1, &reply, &length), 0);
    EXPECT_EQ(reply_text(reply, length), "answer");
  }
  EXPECT_EQ(dev.count(8021), 10u);
}

// A handler that sends a no-wait frame, on the connection's own thread.
int send_from_handler(int id, ProtocolContext*, const DeviceFrame*, void*) {
  return device_transact(id, 8050, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1000, 0);
}

// A frame that makes a handler send arrives while a caller waits for its reply: the handler's
// send must not wait for the caller, or the reply that follows is never read.
TEST_F(DeviceTest, HandlerSendingWhileACallerWaitsLetsTheReplyThrough) {
  ASSERT_GT(open_device(false), 0);
  ASSERT_EQ(device_add_handler(id, 9050, send_from_handler), 0);
  dev.on_command(8050, {.silent = true});
  dev.on_command(8001, {.payload = fake::bytes_of("mine"), .delay_ms = 100});
  dev.on_command(8002, {.payload = fake::bytes_of("next")});
  std::thread pusher([this] {
    if (dev.wait_command(8001, 5000)) dev.send({.command = 9050});
  });
  std::vector<uint8_t> reply(16, 0);
  int length = 0;
  const int result = transact(id, 8001, 3000, 1, &reply, &length);
  pusher.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reply_text(reply, length), "mine");
  EXPECT_TRUE(dev.wait_command(8050, 2000)) << "the handler's frame was not sent";
  // The next transaction gets its own reply, not one left over.
  length = 0;
  EXPECT_EQ(transact(id, 8002, 1000, 1, &reply, &length), 0);
  EXPECT_EQ(reply_text(reply, length), "next");
}

// A waiting transaction started from a handler cannot be answered (its own thread would have
// to read the reply): it says so at once instead of holding up the connection.
int transact_from_handler(int id, ProtocolContext*, const DeviceFrame*, void* owner) {
  auto* result = static_cast<std::atomic<int>*>(owner);
  result->store(device_transact(id, 8051, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 60000, 1));
  return 0;
}

TEST_F(DeviceTest, WaitingTransactionFromAHandlerGives255AtOnce) {
  std::atomic<int> handler_result{-100};
  int this_id = -1;
  ASSERT_EQ(device_open(connection_string().c_str(), &this_id, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &handler_result),
            0);
  id = this_id;
  ASSERT_EQ(device_wait_ready(id, 10000), 0);
  ASSERT_TRUE(dev.wait_connections(1, 10000));
  ASSERT_EQ(device_add_handler(id, 9050, transact_from_handler), 0);
  dev.send({.command = 9050});
  dev.on_command(8001, {.payload = fake::bytes_of("after")});
  // The caller's transaction runs after the handler's: it would wait a minute behind it.
  std::vector<uint8_t> reply(16, 0);
  int length = 0;
  for (int i = 0; i < 500 && handler_result.load() == -100; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(handler_result.load(), 255);
  EXPECT_EQ(transact(id, 8001, 2000, 1, &reply, &length), 0);
  EXPECT_EQ(reply_text(reply, length), "after");
  device_close(id);
  id = -1;
}

// Settings made between device_open and the start of the connection's thread are kept.
TEST_F(DeviceTest, SettingsMadeRightAfterOpenTakeEffect) {
  ASSERT_GT(open_device(false, /*wait_ready=*/false), 0);
  EXPECT_EQ(device_set_retries(id, 3), 0);
  EXPECT_EQ(device_add_handler(id, 9050, devtest::record_handler), 0);
  ASSERT_EQ(device_wait_ready(id, 10000), 0);
  ASSERT_TRUE(dev.wait_connections(1, 10000));
  EXPECT_EQ(device_get_retries(id), 3);
  dev.on_command(8001, {.busy = 2});
  EXPECT_EQ(transact(id, 8001, 1000, 1), 0);
  EXPECT_EQ(dev.count(8001), 3u);
  dev.send({.command = 9050, .payload = fake::bytes_of("seen")});
  ASSERT_TRUE(seen.wait([&] { return !seen.frames.empty(); })) << "the handler was dropped";
  EXPECT_EQ(seen.frames[0].payload, fake::bytes_of("seen"));
}

}  // namespace
