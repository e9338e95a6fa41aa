// fake-instrument: the test instrument as a program, for manual runs and for bridging test
// backends (serial ptys, Bluetooth, FTDI, USB) that want a separate process.
//
//   fake-instrument [--persona NAME] [--ident TEXT] [--fd N] [--no-listen]
//                   [--reply CMD=STATUS[:HEX]] [--busy CMD=K] [--refuse CMD] [--silent CMD]
//                   [--delay CMD=MS] [--periodic CMD=MS[:HEX]] [--log] [--exit-on-eof]
//
// Prints the TCP port it listens on (127.0.0.1) as one line on standard output, then serves
// until SIGINT/SIGTERM (or, with --exit-on-eof, until standard input closes).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int usage() {
  std::fprintf(stderr,
               "usage: fake-instrument [--persona NAME] [--ident TEXT] [--fd N] [--no-listen]\n"
               "  [--reply CMD=STATUS[:HEX]] [--busy CMD=K] [--refuse CMD] [--silent CMD]\n"
               "  [--delay CMD=MS] [--periodic CMD=MS[:HEX]] [--log] [--exit-on-eof]\n"
               "personas:");
  for (auto& name : fake::persona_names()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fake::FakeInstrument dev;
  bool listen = true, log = false, exit_on_eof = false;
  std::map<int, fake::Rule> rules;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    int command = 0;
    std::string rest;
    if (opt == "--persona") {
      if (!dev.use_persona(value())) return usage();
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
  dev.stop();
  return 0;
}
