// A scriptable fake instrument for tests: speaks the device frame protocol with its own codec
// (fake_frame.h, no code shared with devlink) and misbehaves on demand.
//
// How to script it
// ----------------
//   fake::FakeInstrument dev;
//   int port = dev.listen();                   // 127.0.0.1, ephemeral port
//   dev.use_persona("M52");                    // identification + family commands (personas/)
//   dev.set_identity({.text = "L0001234"});     // or: answer the probes yourself
//   dev.on_command(8001, {.payload = fake::bytes_of("DEVINFO1")});
//   dev.on_command(8105, {.busy = 2});          // generic busy reply twice, then the reply
//   dev.on_command(8103, {.refuse = true});     // generic refusal 0x3002
//   dev.on_command(8008, {.silent = true});     // no answer at all
//   dev.on_command(8002, {.delay_ms = 300, .duplicates = 1});
//   dev.on_command(8101, {.split = {5, 13}, .split_gap_ms = 20});   // reply cut in 3 writes
//   dev.on_command(8104, {.encoding = {.bad_payload_xor = true}});
//   dev.on_command(8106, {.encoding = {.false_long_header = true}});  // a 65535-byte claim first
//   dev.on_command(8100, {.respond = [](const fake::Request& r, fake::Frame& reply) {
//                          reply.parameter = 4321; return true; }});
//   dev.send({.command = 9001, .payload = {...}});      // unsolicited frame, every connection
//   dev.send_raw(fake::bytes_of("garbage"));
//   dev.start_periodic({.command = 9001}, 50);
//   dev.wait_command(8105, 2000);                       // waits for the request to arrive
//   auto frames = dev.received();                       // every frame, with bytes and time
//
// A command without a rule gets the default rule (set_default_rule): by default the reply
// command + 1000 with status 0, the request's parameter and no payload. The identification
// probes (8007, 1109, 1001) are answered by the identity unless a rule names the command.
//
// Serving: listen() accepts any number of TCP connections; serve_fd() serves an
// already-open stream descriptor (a pty master, a socketpair end) the same way, which is how
// serial, Bluetooth, FTDI and USB test backends are bridged to it. Everything runs on the
// instrument's own thread; the test's thread only configures and waits.
#ifndef FAKE_INSTRUMENT_FAKE_INSTRUMENT_H
#define FAKE_INSTRUMENT_FAKE_INSTRUMENT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_instrument/fake_frame.h"

namespace fake {

using Clock = std::chrono::steady_clock;

// One frame the instrument received.
struct Request {
  int connection = -1;
  Clock::time_point time;
  std::vector<uint8_t> bytes;  // exactly as received
  Frame frame;
  bool payload_xor_ok = true;
};

// Computes a reply: `reply` comes pre-filled (command + 1000, the request's parameter, status
// 0, the rule's payload); return false to stay silent.
using Responder = std::function<bool(const Request& request, Frame& reply)>;

// What the instrument does with one command.
struct Rule {
  int status = 0;
  std::vector<uint8_t> payload;
  int reply_parameter = -1;      // -1: echo the request's parameter
  int reply_command = -1;        // -1: request command + 1000
  int busy = 0;                  // answer the generic busy reply this many times first
  int busy_status = 0;           // status byte of those busy replies
  bool refuse = false;           // answer the generic refusal (0x3002)
  bool silent = false;           // answer nothing
  int delay_ms = 0;              // answer this late
  int duplicates = 0;            // send the reply this many extra times
  Encoding encoding;             // byte faults of the reply
  std::vector<size_t> split;     // cut the reply at these byte offsets into separate writes
  int split_gap_ms = 0;          // pause between the pieces
  int close_after_bytes = -1;    // send only this many bytes of the reply, then close
  bool reset = false;            // reset the connection (RST) instead of answering
  Responder respond;             // computed reply (stateful personas)
};

// Identification answers: 8007 -> 9007 with `text`; 1109 -> 2109; 1001 -> 2001.
struct Identity {
  std::string text;              // 9007 payload: family letter first ("L0001234", "DAW-760C...")
  bool answer_m50_ping = true;   // 8007 with parameter 1
  bool answer_m17_ping = true;   // 8007 with any other parameter
  bool answer_1109 = false;      // the M15 probe
  bool answer_1001 = false;      // the M16 probe
  int delay_ms = 0;              // answer late
  bool silent = false;           // never answer a probe
};

class FakeInstrument {
 public:
  FakeInstrument();
  ~FakeInstrument();
  FakeInstrument(const FakeInstrument&) = delete;
  FakeInstrument& operator=(const FakeInstrument&) = delete;

  // --- serving -------------------------------------------------------------------------
  // Listens on 127.0.0.1 at an ephemeral port (once); returns the port, -1 on failure.
  int listen();
  int port() const { return port_; }
  // Serves an open stream descriptor; the instrument closes it when done (unless
  // take_ownership is false). Returns the connection number.
  int serve_fd(int fd, bool take_ownership = true);
  // Connections accepted or served so far (closed ones included) / currently open.
  int connection_count() const;
  int open_connection_count() const;
  bool wait_connections(int count, int timeout_ms);
  // Stops serving everything (also done by the destructor).
  void stop();

  // --- script ---------------------------------------------------------------------------
  void on_command(int command, Rule rule);
  void clear_command(int command);
  void set_default_rule(Rule rule);
  void set_identity(Identity identity);
  // Installs a registered persona (personas/<family>.cpp); false when unknown.
  bool use_persona(const std::string& name);

  // --- unsolicited traffic and connection control ----------------------------------------
  // connection -1 = every open connection.
  void send(const Frame& frame, const Encoding& encoding = {}, int connection = -1);
  void send_raw(const std::vector<uint8_t>& bytes, int connection = -1,
                const std::vector<size_t>& split = {}, int gap_ms = 0);
  int start_periodic(const Frame& frame, int interval_ms, int connection = -1);
  void stop_periodic(int handle);
  void close_connection(int connection = -1);  // orderly close (FIN)
  void reset_connection(int connection = -1);  // abortive close (RST) on sockets
  // false: stop reading from the connections (requests pile up unread).
  void set_reading(bool reading);

  // --- records ---------------------------------------------------------------------------
  std::vector<Request> received() const;
  std::vector<Request> received(int command) const;
  size_t count(int command) const;
  void clear_received();
  // false: stop keeping received frames (long benchmark runs); waits see no new frames.
  void set_recording(bool on);
  bool wait_received(size_t total, int timeout_ms);
  bool wait_command(int command, int timeout_ms, size_t times = 1);

  // --- persona state (a small key/value store the personas keep their values in) ---------
  void set_state(const std::string& key, std::vector<uint8_t> value);
  std::vector<uint8_t> state(const std::string& key) const;

 private:
  struct Connection;
  struct Action;
  struct Periodic;

  void start_thread();
  void wake();
  void run();
  void handle_input(int index, const uint8_t* data, size_t length);
  void plan_reply(int index, const Request& request);
  void schedule_bytes(int connection, std::vector<uint8_t> bytes, Clock::time_point due,
                      const std::vector<size_t>& split, int gap_ms, int close_after = -1);
  void schedule(Action action);
  void perform(const Action& action);
  void close_fd(int index, bool reset);

  mutable std::mutex mutex_;
  std::condition_variable received_cv_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Action> actions_;     // pending writes and closes, any order
  std::vector<Periodic> periodic_;
  std::map<int, Rule> rules_;
  std::map<int, int> busy_sent_;
  Rule default_rule_;
  Identity identity_;
  std::vector<Request> received_;
  bool reading_ = true;
  bool recording_ = true;
  uint64_t passes_ = 0;  // loop passes of the instrument's thread
  uint64_t sequence_ = 0;
  int next_periodic_ = 1;

  mutable std::mutex state_mutex_;
  std::map<std::string, std::vector<uint8_t>> state_;

  int listen_fd_ = -1;
  int port_ = -1;
  int wake_pipe_[2] = {-1, -1};
  bool stopping_ = false;
  std::thread thread_;
};

// --- personas -----------------------------------------------------------------------------
// A persona configures an instrument as one device family: its identity and its commands.
// Each lives in personas/<family>.cpp and registers itself:
//   static fake::PersonaRegistration reg("M52", [](fake::FakeInstrument& dev) { ... });
using PersonaInstall = void (*)(FakeInstrument& instrument);
struct PersonaRegistration {
  PersonaRegistration(const char* name, PersonaInstall install);
};
PersonaInstall find_persona(const std::string& name);
std::vector<std::string> persona_names();

// The common 80xx commands every 9007 family answers (personas/m17.cpp); family personas
// install them first and override what differs. State keys: "m17.date_time" (24 bytes),
// "m17.8102.<index>" (block), "m17.8103" (8 bytes), "m17.8104" (8 bytes), "m17.8105" (4 bytes).
void install_m17_common(FakeInstrument& instrument);

// The stored-data read of the spectrometer personas (personas/stored_data.cpp): 8410 opens a
// transfer (id transfer_base + n at reply byte 4), 8411 selects an object through `source`,
// 8412 serves it in chunks {u32 length, 4 bytes, data} until one of length 0. The source gets
// the 68-byte request, fills the object and the 68-byte answer and returns false to refuse
// (status 3). A family whose read differs in its commands or chunk replies gives its
// `StoredDataLayout`. State under `prefix`: "<prefix>.chunk_size" (4 B, default the layout's
// largest chunk), "<prefix>.fault": "stop_after:N" (silent from chunk N + 1 of a transfer
// on), "length_over_payload" (a chunk's length field claims more than its reply carries),
// "oversize_chunk" (a chunk reply of 9000 data bytes); "<prefix>.select_parameter" (4 B, when
// set) the parameter field of the 8411 reply instead of the request's.
using StoredObjectSource = std::function<bool(const std::vector<uint8_t>& request,
                                              std::vector<uint8_t>& object,
                                              std::vector<uint8_t>& answer)>;
struct StoredDataLayout {
  int open_command = 8410;    // open_command + 1 selects, open_command + 2 reads a chunk
  size_t chunk_header = 8;    // where a chunk's data start: 8, or 4 right after the length
  uint32_t chunk_size = 8170; // the largest chunk's data bytes
};
void install_stored_data(FakeInstrument& instrument, const std::string& prefix,
                         uint32_t transfer_base, StoredObjectSource source,
                         StoredDataLayout layout = {});

// Device file store (personas/devfile.cpp): answers the file-transfer control 8402 in both
// forms (44-byte path control with its 28-byte answer; 28-byte kind control answered in the
// reply's parameter field), chunk reads 8404 and chunk writes 8403 (the chunk count in the
// reply's parameter field), and 8405. The M24, M26 and M32 personas install it. State keys:
//   "file:<name>"         a path-form file's bytes ("exists:<name>" = {1} marks an empty one)
//   "object:<kind>"       a kind-form object's bytes
//   "devfile.chunk"       u32, the largest chunk announced in the answers (default 512)
//   "devfile.capacity"    u32, the free capacity (path form, default 65536) or free space
//                         (kind form, default 40000)
//   "devfile.stop_after"  u32, chunk requests answered before the device goes silent
//   "devfile.count_extra" u32 added to every read chunk's count (a device that over-claims)
//   "devfile.refuse"      u32, nonzero: every control answered with this status byte
//   "devfile.selectors"   written: the 8 selector bytes of the last open or commit
// Little-endian u32 values: le32 of support/le_bytes.h.
void install_devfile_store(FakeInstrument& instrument);

// The live side of a spectrometer persona (personas/spectrometer.cpp): 8016 takes the mask
// (a request of mask_size bytes, another size is refused with status 2) and, when it is
// nonzero, answers and then pushes the status (10007) and the readings; 8311 takes the
// recording state (recording_size bytes), answers and pushes the status; 8203 answers the
// status. State: "<prefix>.mask", "<prefix>.recording" (as last sent).
struct SpectrometerLive {
  std::string prefix;
  size_t mask_size = 8;
  size_t recording_size = 4;
  std::function<std::vector<uint8_t>(uint32_t recording)> status;
  std::function<std::vector<Frame>()> readings;
};
void install_spectrometer_live(FakeInstrument& instrument, SpectrometerLive live);
// n bytes, byte i holding (start + i) % modulus: records whose every byte is recognisable.
std::vector<uint8_t> counting_bytes(size_t n, uint32_t start, uint32_t modulus = 256);
// The spectrum message of the coded families (M52 layout): code at 0, u32 count at 2, FWHM
// x 100 at 6, sequence at 8, u64 clock and live time at 108 and 116, u16 total at 124, u32
// channels from 126.
struct CodedSpectrum {
  uint16_t code = 1;
  uint32_t channels = 0;
  uint16_t fwhm = 0;
  uint16_t sequence = 0;
  uint64_t clock_time = 0;
  uint64_t live_time = 0;
  uint16_t total = 0;
  std::function<uint32_t(uint32_t)> channel;
};
std::vector<uint8_t> coded_spectrum(const CodedSpectrum& spectrum);

// M52 persona (personas/m52.cpp): sends the round of readings the instrument pushes when its
// message mask is set (status 10007, totals 10005, 1024-channel spectrum 10002) to every open
// connection. Sends nothing and returns false while the mask is 0 (or was never set).
bool m52_push_live_round(FakeInstrument& instrument);

}  // namespace fake

#endif
