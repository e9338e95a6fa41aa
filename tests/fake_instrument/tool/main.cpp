// fake-instrument: the test instrument as a program, for manual runs and for bridging test
// backends (serial ptys, Bluetooth, FTDI, USB) that want a separate process.
//
//   fake-instrument [--persona NAME] [--ident TEXT] [--fd N] [--no-listen]
//                   [--reply CMD=STATUS[:HEX]] [--busy CMD=K] [--refuse CMD] [--silent CMD]
//                   [--delay CMD=MS] [--periodic CMD=MS[:HEX]] [--live MS] [--log]
//                   [--exit-on-eof] [--help]
//
// Prints the TCP port it listens on (127.0.0.1) as one line on standard output, then serves
// until SIGINT/SIGTERM (or, with --exit-on-eof, until standard input closes).
//
// --live MS (M52 persona): once a client sets the message mask, the instrument repeats the
// round of readings it pushes then (status, totals, spectrum) every MS milliseconds, the way a
// measuring instrument keeps streaming; a client that connects after all others have left
// starts quiet again until it sets the mask.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "fake_instrument/fake_instrument.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

bool split_pair(const std::string& arg, int& command, std::string& rest) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) return false;
  command = std::atoi(arg.substr(0, eq).c_str());
  rest = arg.substr(eq + 1);
  return command > 0;
}

const char kUsage[] =
    "usage: fake-instrument [--persona NAME] [--ident TEXT] [--fd N] [--no-listen]\n"
    "  [--reply CMD=STATUS[:HEX]] [--busy CMD=K] [--refuse CMD] [--silent CMD]\n"
    "  [--delay CMD=MS] [--periodic CMD=MS[:HEX]] [--live MS] [--log] [--exit-on-eof]\n";

void list_personas(std::FILE* out) {
  std::fprintf(out, "personas:");
  for (auto& name : fake::persona_names()) std::fprintf(out, " %s", name.c_str());
  std::fprintf(out, "\n");
}

int usage() {
  std::fputs(kUsage, stderr);
  list_personas(stderr);
  return 2;
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "A fake instrument on 127.0.0.1: prints the TCP port it listens on, then serves until\n"
      "Ctrl-C (SIGINT) or SIGTERM.\n"
      "\n"
      "  --persona NAME            act as a device family (identity and its commands)\n"
      "  --ident TEXT              answer the identification probe with TEXT\n"
      "  --fd N                    also serve the open stream descriptor N\n"
      "  --no-listen               do not listen on TCP (with --fd)\n"
      "  --reply CMD=STATUS[:HEX]  answer CMD with this status and hex payload\n"
      "  --busy CMD=K              answer CMD K times with the busy reply first\n"
      "  --refuse CMD              refuse CMD\n"
      "  --silent CMD              never answer CMD\n"
      "  --delay CMD=MS            answer CMD MS milliseconds late\n"
      "  --periodic CMD=MS[:HEX]   send frame CMD with the hex payload every MS milliseconds\n"
      "  --live MS                 with --persona M52: once the client sets the message mask,\n"
      "                            send status, totals and a 1024-channel spectrum every MS\n"
      "                            milliseconds, like a measuring instrument\n"
      "  --log                     print every received frame on standard error\n"
      "  --exit-on-eof             stop when standard input closes\n"
      "  --help                    show this help\n",
      stdout);
  list_personas(stdout);
  return 0;
}

// Repeats the M52 round of readings every `interval_ms` while the mask is set. When the last
// client has gone the mask is forgotten, so the next client starts quiet like a fresh device.
void run_live(fake::FakeInstrument& dev, int interval_ms) {
  auto next = std::chrono::steady_clock::now();
  while (!g_stop) {
    next += std::chrono::milliseconds(interval_ms);
    while (!g_stop && std::chrono::steady_clock::now() < next)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          next - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    if (g_stop) break;
    if (dev.open_connection_count() == 0)
      dev.set_state("m52.mask", {});
    else
      fake::m52_push_live_round(dev);
  }
}

}  // namespace

int main(int argc, char** argv) {
  fake::FakeInstrument dev;
  bool listen = true, log = false, exit_on_eof = false;
  std::string persona;
  int live_ms = 0;
  std::map<int, fake::Rule> rules;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    int command = 0;
    std::string rest;
    if (opt == "--help" || opt == "-h") {
      return help();
    } else if (opt == "--persona") {
      persona = value();
      if (!dev.use_persona(persona)) return usage();
    } else if (opt == "--live") {
      live_ms = std::atoi(value().c_str());
      if (live_ms <= 0) return usage();
    } else if (opt == "--ident") {
      dev.set_identity({.text = value()});
    } else if (opt == "--fd") {
      dev.serve_fd(std::atoi(value().c_str()));
    } else if (opt == "--no-listen") {
      listen = false;
    } else if (opt == "--log") {
      log = true;
    } else if (opt == "--exit-on-eof") {
      exit_on_eof = true;
    } else if (opt == "--reply" && split_pair(value(), command, rest)) {
      fake::Rule& r = rules[command];
      const auto colon = rest.find(':');
      r.status = std::atoi(rest.substr(0, colon).c_str());
      if (colon != std::string::npos && !fake::from_hex(rest.substr(colon + 1), r.payload)) return usage();
    } else if (opt == "--busy" && split_pair(value(), command, rest)) {
      rules[command].busy = std::atoi(rest.c_str());
    } else if (opt == "--delay" && split_pair(value(), command, rest)) {
      rules[command].delay_ms = std::atoi(rest.c_str());
    } else if (opt == "--refuse") {
      rules[std::atoi(value().c_str())].refuse = true;
    } else if (opt == "--silent") {
      rules[std::atoi(value().c_str())].silent = true;
    } else if (opt == "--periodic" && split_pair(value(), command, rest)) {
      fake::Frame f;
      f.command = static_cast<uint16_t>(command);
      const auto colon = rest.find(':');
      if (colon != std::string::npos && !fake::from_hex(rest.substr(colon + 1), f.payload)) return usage();
      dev.start_periodic(f, std::atoi(rest.substr(0, colon).c_str()));
    } else {
      return usage();
    }
  }
  if (live_ms > 0 && persona != "M52") {
    std::fprintf(stderr, "fake-instrument: --live needs --persona M52\n");
    return 2;
  }
  for (auto& [command, rule] : rules) dev.on_command(command, rule);
  if (listen) {
    const int port = dev.listen();
    if (port < 0) {
      std::perror("fake-instrument: listen");
      return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::thread eof_watch;
  if (exit_on_eof) {
    eof_watch = std::thread([] {
      char buf[256];
      while (::read(0, buf, sizeof(buf)) > 0) {
      }
      g_stop = 1;
    });
    eof_watch.detach();
  }
  std::thread live;
  if (live_ms > 0) live = std::thread(run_live, std::ref(dev), live_ms);
  size_t logged = 0;
  while (!g_stop) {
    dev.wait_received(logged + 1, 100);
    if (log) {
      auto frames = dev.received();
      for (; logged < frames.size(); ++logged)
        std::fprintf(stderr, "conn %d cmd %u param %u status %u payload %s\n", frames[logged].connection,
                     frames[logged].frame.command, frames[logged].frame.parameter, frames[logged].frame.status,
                     fake::to_hex(frames[logged].frame.payload).c_str());
    } else {
      logged = dev.received().size();
    }
  }
  if (live.joinable()) live.join();
  dev.stop();
  return 0;
}
