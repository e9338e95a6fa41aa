// Self-test of the fake instrument: its codec against bytes worked out by hand, its
// scripted answers over a plain socket (no devlink involved), and the fake-instrument tool.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "fake_instrument/fake_instrument.h"

namespace {

TEST(FakeFrame, EncodesTheWireFormat) {
  // KTVL, command 8001 (0x1F41), length 1, parameter 1000 (0x03E8), status 0, header XOR, 0.
  fake::Frame f;
  f.command = 8001;
  f.parameter = 1000;
  auto bytes = fake::encode(f);
  ASSERT_EQ(bytes.size(), 13u);
  // The expected header XOR is computed over the first 11 encoded bytes rather than written out.
  uint8_t x = 0;
  for (int i = 0; i < 11; ++i) x ^= bytes[i];
  EXPECT_EQ(fake::to_hex(bytes), "4b54564c411f0100e80300" + fake::to_hex({x}) + "00");
  f.payload = {1, 2, 4};
  bytes = fake::encode(f);
  // The last byte is the XOR of the payload (1 ^ 2 ^ 4 = 7), and byte 6 goes from 1 with an empty
  // payload to 4 with three payload bytes.
  EXPECT_EQ(bytes.back(), 7);
  EXPECT_EQ(bytes[6], 4);
}

TEST(FakeFrame, DecoderSkipsNoiseAndJoinsPieces) {
  fake::Frame f;
  f.command = 9001;
  f.payload = fake::bytes_of("hello");
  auto good = fake::encode(f);
  auto bad = fake::encode(f, {.bad_header_xor = true});
  // The stream holds noise with a partial magic ("KTxKK"), then a frame whose header XOR is wrong,
  // then a good frame. It is fed one byte at a time, so the decoder must resynchronise and join
  // pieces.
  std::vector<uint8_t> stream = fake::bytes_of("KTxKK");
  stream.insert(stream.end(), bad.begin(), bad.end());
  stream.insert(stream.end(), good.begin(), good.end());
  fake::Decoder d;
  std::vector<fake::Decoder::Item> items;
  for (uint8_t b : stream) {
    auto got = d.feed(&b, 1);
    items.insert(items.end(), got.begin(), got.end());
  }
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].frame.payload, f.payload);
  // The decoder hands back the exact bytes of the frame it accepted, not just the parsed fields.
  EXPECT_EQ(items[0].bytes, good);
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On failure the socket is closed and -1 returned, so callers only check for a negative result.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<fake::Frame> read_frames(int fd, size_t want, int timeout_ms) {
  fake::Decoder d;
  std::vector<fake::Frame> out;
  uint8_t buf[4096];
  const auto end = fake::Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The loop stops at `want` frames, at the deadline, or when the peer closes or a read fails. It
  // may return fewer frames than asked, so callers assert the count.
  while (out.size() < want && fake::Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Polling in 50 ms steps keeps the deadline checked even while no data arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    for (auto& item : d.feed(buf, static_cast<size_t>(n))) out.push_back(item.frame);
  }
  return out;
}

TEST(FakeInstrument, AnswersByScriptAndRecords) {
  fake::FakeInstrument dev;
  const int port = dev.listen();
  ASSERT_GT(port, 0);
  // With busy 2, the first two 8105 requests get kBusy and the third gets the real answer, whose
  // command is the request's plus 1000 (9105).
  dev.on_command(8105, {.busy = 2});
  // The 8001 answer is written in pieces with 5 ms gaps, yet read_frames must still assemble it
  // into one frame carrying the scripted payload.
  dev.on_command(8001, {.payload = fake::bytes_of("ABCDEFGH"), .split = {3, 15}, .split_gap_ms = 5});
  int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  fake::Frame q;
  q.command = 8105;
  for (int i = 0; i < 3; ++i) {
    auto b = fake::encode(q);
    ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }
  auto replies = read_frames(fd, 3, 5000);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].command, fake::kBusy);
  EXPECT_EQ(replies[1].command, fake::kBusy);
  EXPECT_EQ(replies[2].command, 9105);
  q.command = 8001;
  auto b = fake::encode(q);
  ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  replies = read_frames(fd, 1, 5000);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].payload, fake::bytes_of("ABCDEFGH"));
  EXPECT_TRUE(dev.wait_command(8001, 1000));
  EXPECT_EQ(dev.count(8105), 3u);
  // The recording keeps the raw bytes of each request as they arrived.
  EXPECT_EQ(dev.received().front().bytes, fake::encode(fake::Frame{.command = 8105}));
  ::close(fd);
}

TEST(FakeInstrument, ServesAnOpenDescriptor) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  fake::FakeInstrument dev;
  ASSERT_TRUE(dev.use_persona("M17"));
  dev.serve_fd(sv[0]);
  auto b = fake::encode(fake::Frame{.command = 8007, .parameter = 100});
  ASSERT_EQ(::write(sv[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
  auto replies = read_frames(sv[1], 1, 5000);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].command, 9007);
  // The M17 persona answers command 8007 with command 9007 and its identity text.
  EXPECT_EQ(replies[0].payload, fake::bytes_of("Q17A1234"));
  ::close(sv[1]);
}

// Runs the tool with `args`; returns its pid and the port it printed (-1 when it printed none).
pid_t start_tool(std::vector<std::string> args, int& port) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t pid = ::fork();
  // In the child, standard output becomes the pipe, and exit code 127 marks an execv that failed.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    // execv needs mutable char pointers, which the static string's data() supplies.
    static std::string tool = FAKE_INSTRUMENT_TOOL;
    argv.push_back(tool.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  // The parent reads one byte at a time up to the first newline, waiting at most 10 s per byte. If
  // nothing arrives, line stays empty and the port is -1.
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0 || ::read(out[0], &c, 1) != 1) break;
    line += c;
  }
  ::close(out[0]);
  port = line.empty() ? -1 : std::atoi(line.c_str());
  return pid;
}

void send_mask(int fd, uint32_t mask) {
  fake::Frame f{.command = 8016};
  // The 8-byte mask payload holds the mask low byte first in the first u32, followed by four zero
  // bytes.
  f.payload = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask >> 16),
               static_cast<uint8_t>(mask >> 24), 0, 0, 0, 0};
  auto b = fake::encode(f);
  ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
}

size_t count_of(const std::vector<fake::Frame>& frames, uint16_t command) {
  size_t n = 0;
  for (auto& f : frames) n += f.command == command;
  return n;
}

// --live: quiet until the mask is set, then the M52 round again and again, quiet after mask 0.
TEST(FakeInstrumentTool, LiveRepeatsTheM52RoundWhileTheMaskIsSet) {
  int port = -1;
  const pid_t pid = start_tool({"--persona", "M52", "--live", "50"}, port);
  ASSERT_GT(pid, 0);
  ASSERT_GT(port, 0);
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  // Within 300 ms of connecting, nothing may arrive before a mask is set.
  EXPECT_TRUE(read_frames(fd, 1, 300).empty()) << "pushed before the mask was set";

  send_mask(fd, 0x7);
  // This asks for 13 frames: the reply 9016 plus four rounds of three pushed frames (10002, 10005,
  // 10007). The first round comes from the mask rule and the rest from --live every 50 ms.
  auto frames = read_frames(fd, 1 + 3 * 4, 10000);
  ASSERT_GE(frames.size(), 13u);
  EXPECT_EQ(frames[0].command, 9016);
  EXPECT_GE(count_of(frames, 10002), 4u);
  EXPECT_GE(count_of(frames, 10005), 4u);
  EXPECT_GE(count_of(frames, 10007), 4u);
  for (auto& f : frames)
    if (f.command == 10002) EXPECT_EQ(f.payload.size(), 126u + 4 * 1024);

  // After the reply to mask 0 at most the round already under way may follow.
  send_mask(fd, 0);
  // Asking for 1000 frames is never met, so this reads for the whole second and gathers everything
  // sent after mask 0.
  frames = read_frames(fd, 1000, 1000);
  size_t after_reply = 0;
  bool replied = false;
  for (auto& f : frames) {
    if (f.command == 9016) replied = true;
    else if (replied && f.command == 10002) ++after_reply;
  }
  EXPECT_TRUE(replied);
  EXPECT_LE(after_reply, 1u);
  ::close(fd);

  ::kill(pid, SIGTERM);
  int status = 0;
  // SIGTERM sets the tool's stop flag, so it must leave its loop, join the live thread and exit
  // with 0.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FakeInstrumentTool, LiveNeedsTheM52Persona) {
  int port = 0;
  const pid_t pid = start_tool({"--persona", "M17", "--live", "50"}, port);
  ASSERT_GT(pid, 0);
  // --live without the M52 persona makes the tool exit with 2 before listening, so it prints no
  // port line.
  EXPECT_EQ(port, -1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
