/*
 * Simulates an instrument on one background thread that polls a wake pipe, an optional loopback
 * listener and every open connection. Bytes read go through each connection's Decoder, are
 * recorded as Requests, and plan_reply turns them into timed Actions (writes, closes and resets)
 * following the command's Rule or the identity. The test thread's calls only change shared state
 * under mutex_ and write to the wake pipe, so the loop recomputes its poll timeout. Actions are
 * sorted by due time, then by sequence number, and performed once due. Periodic frames become
 * write actions on each pass. The persona state store has its own lock, so responders can use it
 * while mutex_ is released.
 */
#include "fake_instrument/fake_instrument.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fake {

// One served descriptor; fd becomes -1 once closed. Entries are never removed, so a connection's
// number stays its index in connections_.
struct FakeInstrument::Connection {
  int fd = -1;
  // Owned descriptors are closed; unowned ones are only shut down (sockets) or left open.
  bool owned = true;
  bool is_socket = false;
  Decoder decoder;
};

// One planned write, close or reset; connection -1 targets every connection, and sequence breaks
// ties between equal due times so planning order is kept.
struct FakeInstrument::Action {
  enum Kind { Write, Close, Reset };
  Clock::time_point due;
  uint64_t sequence = 0;
  int connection = -1;
  Kind kind = Write;
  std::vector<uint8_t> bytes;
};

// A frame repeated every interval_ms; next is the due time of the next copy and only moves
// forward.
struct FakeInstrument::Periodic {
  int handle = 0;
  Frame frame;
  int interval_ms = 0;
  int connection = -1;
  Clock::time_point next;
};

namespace {

bool is_socket_fd(int fd) {
  int type = 0;
  socklen_t len = sizeof(type);
  // SO_TYPE can be read only from a socket, so a pty or pipe end yields false and is written with
  // write().
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

// Writes everything; false when the peer is gone.
bool write_all(int fd, bool is_socket, const uint8_t* data, size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL makes a vanished socket peer return an error instead of raising SIGPIPE.
    ssize_t n = is_socket ? ::send(fd, data, length, MSG_NOSIGNAL) : ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full non-blocking descriptor: wait up to 100 ms for room, then retry until every byte is
      // written.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      // Any other error means the peer is gone; the caller closes the connection.
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

std::map<std::string, PersonaInstall>& persona_table() {
  // A function-local static is constructed on first use, so registrations from static initializers
  // in other files find it ready whatever the initialization order.
  static std::map<std::string, PersonaInstall> table;
  return table;
}

}  // namespace

PersonaRegistration::PersonaRegistration(const char* name, PersonaInstall install) {
  // Registering a name again replaces the earlier install function.
  persona_table()[name] = install;
}

PersonaInstall find_persona(const std::string& name) {
  auto it = persona_table().find(name);
  return it == persona_table().end() ? nullptr : it->second;
}

std::vector<std::string> persona_names() {
  std::vector<std::string> names;
  // The map keeps names sorted, so the list comes out in name order.
  for (auto& entry : persona_table()) names.push_back(entry.first);
  return names;
}

FakeInstrument::FakeInstrument() {
  // If the pipe cannot be made, both ends stay -1: wake() does nothing, poll ignores the negative
  // descriptor, and the loop reacts only at its 200 ms timeout.
  if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  start_thread();
}

FakeInstrument::~FakeInstrument() { stop(); }

// The thread starts in the constructor, before any listener or connection exists, and idles on the
// wake pipe.
void FakeInstrument::start_thread() { thread_ = std::thread([this] { run(); }); }

void FakeInstrument::wake() {
  if (wake_pipe_[1] >= 0) {
    const char byte = 1;
    // The pipe is non-blocking; when it is full the byte is dropped, and the bytes already queued
    // will wake the loop anyway.
    ssize_t ignored = ::write(wake_pipe_[1], &byte, 1);
    (void)ignored;
  }
}

void FakeInstrument::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag, set under the lock, makes a second stop (for example from the destructor) return
    // at once.
    if (stopping_) return;
    stopping_ = true;
  }
  wake();
  // Join before closing descriptors, because only the thread uses them while it runs.
  if (thread_.joinable()) thread_.join();
  for (size_t i = 0; i < connections_.size(); ++i) close_fd(static_cast<int>(i), false);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  for (int& fd : wake_pipe_)
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
}

int FakeInstrument::listen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calling again returns the existing port without a second socket.
  if (listen_fd_ >= 0) return port_;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick an ephemeral port, which getsockname then reports.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  // Wake the loop so the listener joins its poll set now, not after a timeout.
  wake();
  return port_;
}

int FakeInstrument::serve_fd(int fd, bool take_ownership) {
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  c->owned = take_ownership;
  c->is_socket = is_socket_fd(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.push_back(std::move(c));
  received_cv_.notify_all();
  wake();
  // The index is taken under the lock, so a concurrent accept cannot shift it.
  return static_cast<int>(connections_.size()) - 1;
}

int FakeInstrument::connection_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(connections_.size());
}

int FakeInstrument::open_connection_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (auto& c : connections_) n += c->fd >= 0 ? 1 : 0;
  return n;
}

bool FakeInstrument::wait_connections(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts every connection ever added, closed ones included, so a closed connection still
  // satisfies the wait.
  return received_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return static_cast<int>(connections_.size()) >= count; });
}

void FakeInstrument::on_command(int command, Rule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_[command] = std::move(rule);
  // Replacing or clearing a rule restarts its busy count: a new busy = 2 answers busy twice again.
  busy_sent_.erase(command);
}

void FakeInstrument::clear_command(int command) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.erase(command);
  busy_sent_.erase(command);
}

void FakeInstrument::set_default_rule(Rule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_rule_ = std::move(rule);
}

void FakeInstrument::set_identity(Identity identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  identity_ = std::move(identity);
}

bool FakeInstrument::use_persona(const std::string& name) {
  PersonaInstall install = find_persona(name);
  if (!install) return false;
  install(*this);
  return true;
}

void FakeInstrument::send(const Frame& frame, const Encoding& encoding, int connection) {
  // The frame is encoded now, at call time, and queued for every targeted connection.
  send_raw(encode(frame, encoding), connection);
}

void FakeInstrument::send_raw(const std::vector<uint8_t>& bytes, int connection,
                              const std::vector<size_t>& split, int gap_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  schedule_bytes(connection, bytes, Clock::now(), split, gap_ms);
  wake();
}

int FakeInstrument::start_periodic(const Frame& frame, int interval_ms, int connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Periodic p;
  // Handles start at 1 and are never reused.
  p.handle = next_periodic_++;
  p.frame = frame;
  // At least 1 ms, so the catch-up loop in run() always advances past now.
  p.interval_ms = std::max(1, interval_ms);
  p.connection = connection;
  // The first copy goes out on the next loop pass.
  p.next = Clock::now();
  periodic_.push_back(std::move(p));
  wake();
  return periodic_.back().handle;
}

void FakeInstrument::stop_periodic(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  periodic_.erase(std::remove_if(periodic_.begin(), periodic_.end(),
                                 [handle](const Periodic& p) { return p.handle == handle; }),
                  periodic_.end());
}

void FakeInstrument::close_connection(int connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Action a;
  a.due = Clock::now();
  a.connection = connection;
  a.kind = Action::Close;
  // Scheduled rather than done here, so writes already planned with a due time up to now go out
  // before the close.
  schedule(std::move(a));
  wake();
}

void FakeInstrument::reset_connection(int connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Action a;
  a.due = Clock::now();
  a.connection = connection;
  a.kind = Action::Reset;
  schedule(std::move(a));
  wake();
}

void FakeInstrument::set_reading(bool reading) {
  std::unique_lock<std::mutex> lock(mutex_);
  reading_ = reading;
  // Return only once the instrument's thread polls with the new setting, so a request sent
  // right afterwards is certainly (not) read.
  const uint64_t pass = passes_;
  wake();
  // Gives up after 5 s; stopping also ends the wait.
  received_cv_.wait_for(lock, std::chrono::seconds(5), [&] { return passes_ > pass || stopping_; });
}

std::vector<Request> FakeInstrument::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<Request> FakeInstrument::received(int command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Request> out;
  for (auto& r : received_)
    if (r.frame.command == command) out.push_back(r);
  return out;
}

size_t FakeInstrument::count(int command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                           [command](const Request& r) { return r.frame.command == command; }));
}

void FakeInstrument::clear_received() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later waits count from zero again, since they compare against received_.size().
  received_.clear();
}

void FakeInstrument::set_recording(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  recording_ = on;
}

bool FakeInstrument::wait_received(size_t total, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return received_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return received_.size() >= total; });
}

bool FakeInstrument::wait_command(int command, int timeout_ms, size_t times) {
  std::unique_lock<std::mutex> lock(mutex_);
  return received_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    size_t n = 0;
    for (auto& r : received_) n += r.frame.command == command ? 1 : 0;
    return n >= times;
  });
}

void FakeInstrument::set_state(const std::string& key, std::vector<uint8_t> value) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  // Uses state_mutex_, not mutex_, so responders running with mutex_ released can call it.
  state_[key] = std::move(value);
}

std::vector<uint8_t> FakeInstrument::state(const std::string& key) const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  auto it = state_.find(key);
  // A missing key yields an empty vector.
  return it == state_.end() ? std::vector<uint8_t>{} : it->second;
}

// --- the instrument's thread ---------------------------------------------------------------

void FakeInstrument::schedule(Action action) {
  // A strictly increasing number keeps equal-time actions in the order they were planned.
  action.sequence = sequence_++;
  actions_.push_back(std::move(action));
}

void FakeInstrument::schedule_bytes(int connection, std::vector<uint8_t> bytes, Clock::time_point due,
                                    const std::vector<size_t>& split, int gap_ms, int close_after) {
  // Truncation wins over splitting. A 10-byte reply with close_after 3 becomes one 3-byte write
  // plus a close at the same due time. A close_after not below the size sends the whole reply and
  // no close.
  if (close_after >= 0 && static_cast<size_t>(close_after) < bytes.size()) {
    bytes.resize(static_cast<size_t>(close_after));
    Action w;
    w.due = due;
    w.connection = connection;
    w.bytes = std::move(bytes);
    schedule(std::move(w));
    Action c;
    c.due = due;
    c.connection = connection;
    c.kind = Action::Close;
    schedule(std::move(c));
    return;
  }
  size_t from = 0;
  // Offsets are sorted, the end is appended, and offsets out of range clamp. For 20 bytes, split
  // {13, 5} and gap 20 the pieces are 0–5 at due, 5–13 at due+20 and 13–20 at due+40.
  std::vector<size_t> cuts = split;
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(bytes.size());
  for (size_t cut : cuts) {
    cut = std::min(cut, bytes.size());
    // Repeated offsets, offset 0 and offsets past the end produce no empty piece.
    if (cut <= from) continue;
    Action w;
    w.due = due;
    w.connection = connection;
    w.bytes.assign(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(cut));
    schedule(std::move(w));
    from = cut;
    due += std::chrono::milliseconds(gap_ms);
  }
}

void FakeInstrument::close_fd(int index, bool reset) {
  Connection& c = *connections_[static_cast<size_t>(index)];
  // Closing twice is harmless: a closed entry already holds -1.
  if (c.fd < 0) return;
  if (reset && c.is_socket) {
    // Linger on with zero timeout makes the following close send RST instead of FIN.
    linger lg{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
  }
  if (c.owned) {
    ::close(c.fd);
  } else if (c.is_socket) {
    ::shutdown(c.fd, SHUT_RDWR);
  }
  c.fd = -1;
}

void FakeInstrument::perform(const Action& action) {
  // Runs on the instrument's thread with mutex_ held only for the descriptor list; the
  // descriptors themselves are touched by this thread alone.
  std::vector<int> targets;
  if (action.connection >= 0) {
    // A connection number out of range is ignored.
    if (static_cast<size_t>(action.connection) < connections_.size()) targets.push_back(action.connection);
  } else {
    for (size_t i = 0; i < connections_.size(); ++i) targets.push_back(static_cast<int>(i));
  }
  for (int index : targets) {
    Connection& c = *connections_[static_cast<size_t>(index)];
    if (c.fd < 0) continue;
    if (action.kind == Action::Write) {
      // A failed write closes the connection in an orderly way.
      if (!write_all(c.fd, c.is_socket, action.bytes.data(), action.bytes.size())) close_fd(index, false);
    } else {
      close_fd(index, action.kind == Action::Reset);
    }
  }
}

void FakeInstrument::plan_reply(int index, const Request& request) {
  // mutex_ held.
  const int command = request.frame.command;
  const auto now = Clock::now();
  Rule local;  // identification answers, and a copy when a responder runs unlocked
  const Rule* found = &default_rule_;
  // Precedence: an explicit rule, then the identity for the three probes, then the default rule.
  auto it = rules_.find(command);
  if (it != rules_.end()) {
    found = &it->second;
  } else if (command == 8007 || command == 1109 || command == 1001) {
    const Identity& id = identity_;
    bool answer = !id.silent;
    // Parameter 1 is the M50 ping; any other parameter is the M17 ping.
    if (command == 8007) answer = answer && (request.frame.parameter == 1 ? id.answer_m50_ping : id.answer_m17_ping);
    if (command == 1109) answer = answer && id.answer_1109;
    if (command == 1001) answer = answer && id.answer_1001;
    if (!answer) return;
    local.delay_ms = id.delay_ms;
    // Only 8007 carries the text; the default reply command turns the probes into 9007, 2109 and
    // 2001.
    if (command == 8007) local.payload = bytes_of(id.text);
    found = &local;
  }
  if (found->respond && found != &local) {
    local = *found;  // the responder runs with mutex_ released; the rule may change meanwhile
    found = &local;
  }
  const Rule& rule = *found;
  const auto due = now + std::chrono::milliseconds(rule.delay_ms);
  // Reset takes precedence over silence, busy and refusal.
  if (rule.reset) {
    Action a;
    a.due = due;
    a.connection = index;
    a.kind = Action::Reset;
    schedule(std::move(a));
    return;
  }
  if (rule.silent) return;
  if (rule.busy > 0) {
    // Counts busy replies per command. With busy = 2 the answers go busy, busy, reply, reply and
    // so on until the rule is replaced.
    int& sent = busy_sent_[command];
    if (sent < rule.busy) {
      ++sent;
      Frame busy;
      busy.command = kBusy;
      busy.parameter = request.frame.parameter;
      busy.status = static_cast<uint8_t>(rule.busy_status);
      // Busy and refusal frames ignore the rule's encoding, split, duplicates and truncation.
      schedule_bytes(index, encode(busy), due, {}, 0);
      return;
    }
  }
  if (rule.refuse) {
    Frame refused;
    refused.command = kRefused;
    refused.parameter = request.frame.parameter;
    schedule_bytes(index, encode(refused), due, {}, 0);
    return;
  }
  Frame reply;
  // Request 8001 with parameter 7 and no overrides gives reply 9001 with parameter 7.
  reply.command = static_cast<uint16_t>(rule.reply_command >= 0 ? rule.reply_command : command + 1000);
  reply.parameter = static_cast<uint16_t>(rule.reply_parameter >= 0 ? rule.reply_parameter : request.frame.parameter);
  reply.status = static_cast<uint8_t>(rule.status);
  reply.payload = rule.payload;
  if (rule.respond) {
    // The responder may use the state store (its own lock), never mutex_.
    mutex_.unlock();
    bool answer = false;
    try {
      answer = rule.respond(request, reply);
    } catch (...) {
      // A responder that throws is treated as one that chose silence.
      answer = false;
    }
    mutex_.lock();
    if (!answer) return;
  }
  const std::vector<uint8_t> bytes = encode(reply, rule.encoding);
  // duplicates = 1 gives two copies with the same due time, sent back to back in order.
  for (int copy = 0; copy <= rule.duplicates; ++copy)
    schedule_bytes(index, bytes, due, rule.split, rule.split_gap_ms, rule.close_after_bytes);
}

void FakeInstrument::handle_input(int index, const uint8_t* data, size_t length) {
  // mutex_ held.
  Connection& c = *connections_[static_cast<size_t>(index)];
  // The decoder keeps partial frames between reads, so a frame split across reads is still decoded
  // once complete.
  auto items = c.decoder.feed(data, length);
  for (auto& item : items) {
    Request r;
    r.connection = index;
    r.time = Clock::now();
    r.bytes = std::move(item.bytes);
    r.frame = std::move(item.frame);
    r.payload_xor_ok = item.payload_xor_ok;
    // With recording off, frames are still answered but not stored.
    if (recording_) {
      received_.push_back(r);
      received_cv_.notify_all();
    }
    // A real device drops a frame whose payload check fails; so does the fake.
    if (r.payload_xor_ok) plan_reply(index, r);
  }
}

void FakeInstrument::run() {
  // At most 64 KiB are read from one connection per ready event.
  std::vector<uint8_t> buffer(1 << 16);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    // Periodic frames become ordinary writes when due.
    for (auto& p : periodic_) {
      // Catches up missed intervals. A pass that is three intervals late schedules three copies at
      // their original times, all due at once.
      while (p.next <= now) {
        schedule_bytes(p.connection, encode(p.frame), p.next, {}, 0);
        p.next += std::chrono::milliseconds(p.interval_ms);
      }
    }
    // Perform everything due, in the order it was planned.
    std::stable_sort(actions_.begin(), actions_.end(), [](const Action& a, const Action& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    size_t done = 0;
    while (done < actions_.size() && actions_[done].due <= now) {
      perform(actions_[done]);
      ++done;
    }
    actions_.erase(actions_.begin(), actions_.begin() + static_cast<long>(done));

    int timeout_ms = 200;
    auto next = Clock::time_point::max();
    if (!actions_.empty()) next = actions_.front().due;
    for (auto& p : periodic_) next = std::min(next, p.next);
    if (next != Clock::time_point::max()) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      // The +1 makes poll return after the due time rather than just before it: 12.4 ms to go
      // truncates to 12 and waits 13. A negative value clamps to 0.
      timeout_ms = static_cast<int>(std::clamp<long long>(ms + 1, 0, 200));
    }

    std::vector<pollfd> fds;
    std::vector<int> owners;  // connection index per pollfd; -1 wake pipe, -2 listener
    fds.push_back({wake_pipe_[0], POLLIN, 0});
    owners.push_back(-1);
    if (listen_fd_ >= 0) {
      fds.push_back({listen_fd_, POLLIN, 0});
      owners.push_back(-2);
    }
    // With reading off, connection descriptors are left out of poll, so requests stay in kernel
    // buffers.
    if (reading_) {
      for (size_t i = 0; i < connections_.size(); ++i)
        if (connections_[i]->fd >= 0) {
          fds.push_back({connections_[i]->fd, POLLIN, 0});
          owners.push_back(static_cast<int>(i));
        }
    }
    // The pass count and notification let set_reading return once a pass has started with its new
    // setting.
    ++passes_;
    received_cv_.notify_all();
    // The lock is released during poll so the test thread can configure and schedule meanwhile.
    lock.unlock();
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    lock.lock();
    if (n <= 0) continue;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      if (owners[k] == -1) {
        char drain[64];
        // Drains every queued wake byte; the pipe is non-blocking, so the read stops when it is
        // empty.
        while (::read(wake_pipe_[0], drain, sizeof(drain)) > 0) {
        }
      } else if (owners[k] == -2) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          int one = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
          auto c = std::make_unique<Connection>();
          c->fd = fd;
          c->is_socket = true;
          connections_.push_back(std::move(c));
          received_cv_.notify_all();
        }
      } else {
        const int index = owners[k];
        Connection& c = *connections_[static_cast<size_t>(index)];
        // Skip if the connection was closed, or its descriptor changed, while the lock was
        // released.
        if (c.fd < 0 || c.fd != fds[k].fd) continue;
        ssize_t got = ::read(c.fd, buffer.data(), buffer.size());
        if (got > 0) {
          handle_input(index, buffer.data(), static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          close_fd(index, false);  // peer closed (or the pty's other side went away)
          received_cv_.notify_all();
        }
      }
    }
  }
}

}  // namespace fake
