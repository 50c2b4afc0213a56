// gvz880-sim: the device simulator as a program. Prints the slave path of its pseudo-terminal on the
// first line of standard output, then takes fault commands from standard input.

#include "sim/fault_plan.h"
#include "sim/simulator.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fault words repeat the tables in sim/fault_plan.cpp by hand, so a new kind has to be added
// in both places.
constexpr const char* kUsage =
    "usage: gvz880-sim --table FILE [--baud N] [--addr N] [--turnaround-ms N] [--link PATH]\n"
    "                  [--exit-on-eof] [--no-line-check]\n"
    "stdin commands: fault silence|lost-start|crc|hash|error-empty|overlong|corrupt|cut|late|duplicate\n"
    "                [N|always], fault error CODE [N|always], fault delay MS [N|always],\n"
    "                fault rate PERCENT [drop,corrupt,cut,delay,duplicate] [SEED], fault clear,\n"
    "                power off, power on, apply, stats, quit\n";

struct ProgramOptions {
  sim::Simulator::Options sim;
  std::string linkPath;
  bool exitOnEof = false;
};

// The whole text must be a decimal number within the range, so "19200x" and an empty argument give
// nullopt.
std::optional<int> Number(const char* text, int min, int max) {
  int v = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, v);
  if (ptr == text || ptr != end || ec != std::errc() || v < min || v > max) return std::nullopt;
  return v;
}

std::optional<ProgramOptions> ParseArguments(int argc, char** argv) {
  ProgramOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that stands last without its value matches none of the branches that need one and
    // is reported by the final branch as incomplete.
    const bool hasValue = i + 1 < argc;
    if (arg == "--exit-on-eof") {
      o.exitOnEof = true;
    } else if (arg == "--no-line-check") {
      o.sim.checkPeerLine = false;
    } else if (arg == "--table" && hasValue) {
      o.sim.tablePath = argv[++i];
    } else if (arg == "--link" && hasValue) {
      o.linkPath = argv[++i];
    } else if ((arg == "--baud" || arg == "--addr" || arg == "--turnaround-ms") && hasValue) {
      // One range serves all three options, so passing it does not mean that the device can take
      // the speed or address.
      const auto n = Number(argv[++i], 0, 1'000'000);
      if (!n) {
        std::cerr << "gvz880-sim: " << arg << " needs a number\n";
        return std::nullopt;
      }
      if (arg == "--baud") o.sim.baud = *n;
      if (arg == "--addr") o.sim.address = *n;
      if (arg == "--turnaround-ms") o.sim.turnaround = std::chrono::milliseconds(*n);
    } else {
      std::cerr << "gvz880-sim: unknown or incomplete argument \"" << arg << "\"\n" << kUsage;
      return std::nullopt;
    }
  }
  if (o.sim.tablePath.empty()) {
    std::cerr << "gvz880-sim: --table is required\n" << kUsage;
    return std::nullopt;
  }
  return o;
}

// Replaces a symbolic link of an earlier run, never a file that is not a link.
bool MakeLink(const std::string& path, const std::string& target) {
  struct stat st {};
  // lstat looks at the link itself, so a link whose target is gone is still found and replaced.
  // stat would report it as missing, and symlink would then fail because the name exists.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::cerr << "gvz880-sim: " << path << " exists and is no symbolic link\n";
      return false;
    }
    ::unlink(path.c_str());
  }
  if (::symlink(target.c_str(), path.c_str()) != 0) {
    std::cerr << "gvz880-sim: cannot create " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

// Removes the link only while it still points to this run's terminal, so one that another run has
// since put in its place stays.
void RemoveLink(const std::string& path, const std::string& target) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  // readlink writes no terminating zero, so the text must be built with the length it returns.
  if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == target) ::unlink(path.c_str());
}

// std::endl flushes the line, so a program reading through a pipe gets it at once.
void PrintStats(const sim::Statistics& s) {
  std::cout << "stats lines=" << s.linesReceived << " rejected=" << s.framesRejected
            << " mismatched=" << s.framesMismatched << " foreign=" << s.framesForeign
            << " received=" << s.framesReceived << " answered=" << s.framesAnswered
            << " errors=" << s.errorsAnswered << " faults=" << s.faultsInjected
            << " applied=" << s.settingsApplied << std::endl;
}

// Carries out one command line; false for "quit".
bool RunCommand(sim::Simulator& simulator, const std::string& line) {
  // A blank line gets no answer. Otherwise each command but "quit" is answered with one line,
  // starting with "ok", "error" or "stats", so a caller can pair answers with commands.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  std::string error;
  const auto command = sim::ParseCommand(line, &error);
  if (!command) {
    std::cout << "error " << error << std::endl;
    return true;
  }
  switch (command->kind) {
    case sim::Command::Kind::SetFault: simulator.InjectFault(command->fault); break;
    case sim::Command::Kind::SetRate: simulator.InjectFaultRate(command->rate); break;
    case sim::Command::Kind::ClearFault: simulator.ClearFault(); break;
    case sim::Command::Kind::Stats: PrintStats(simulator.GetStatistics()); return true;
    case sim::Command::Kind::Quit: return false;
    case sim::Command::Kind::PowerOff: simulator.PowerOff(); break;
    case sim::Command::Kind::PowerOn: simulator.PowerOn(); break;
    case sim::Command::Kind::Apply: simulator.ApplyStoredSettings(); break;
  }
  std::cout << "ok" << std::endl;
  return true;
}

// Serves commands until quit, a signal, or (with --exit-on-eof) the end of standard input.
void CommandLoop(sim::Simulator& simulator, int signals, bool exitOnEof) {
  std::string buffer;
  bool stdinOpen = true;
  while (true) {
    // poll skips an entry with a negative descriptor. Without that, a closed standard input would
    // be reported as ready on each pass and the loop would spin.
    pollfd fds[2] = {{signals, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the input, so a signal ends the loop even when commands are waiting. The
    // signal is not read from the descriptor, as the loop is not entered again.
    if (fds[0].revents != 0) return;
    if (fds[1].revents == 0) continue;
    char chunk[512];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // A read error is treated like the end of input. Text after the last newline is not carried
    // out.
    if (n <= 0) {
      if (exitOnEof) return;
      stdinOpen = false;  // keep serving in the background until a signal comes
      continue;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One read may bring several lines or part of one: after "stats\nqu", "stats" runs and "qu"
    // stays in the buffer until the rest arrives.
    for (std::size_t nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
      const std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (!RunCommand(simulator, line)) return;
    }
    // Complete lines are gone by now, so the limit applies to an unfinished line alone and the
    // buffer cannot grow without end.
    if (buffer.size() > 4096) buffer.clear();  // no command is that long
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseArguments(argc, argv);
  // Exit code 2 means bad arguments; failures after this point give 1.
  if (!options) return 2;

  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigprocmask(SIG_BLOCK, &mask, nullptr);  // before the thread starts, so that it inherits the mask
  // signalfd receives only signals that are blocked. Unblocked, SIGTERM and SIGINT would end the
  // process by default, before the link is removed.
  const int signals = signalfd(-1, &mask, SFD_CLOEXEC);
  // Writing to a pipe whose reader has gone then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    sim::Simulator simulator(options->sim);
    // The link is made before the path is printed, so whoever waits for that first line can
    // already use it.
    if (!options->linkPath.empty() && !MakeLink(options->linkPath, simulator.SlavePath())) return 1;
    simulator.Start();
    std::cout << simulator.SlavePath() << std::endl;
    CommandLoop(simulator, signals, options->exitOnEof);
    // Quit, a signal and the end of input all come through here, so the simulator is stopped and
    // the link removed in each case.
    simulator.Stop();
    if (!options->linkPath.empty()) RemoveLink(options->linkPath, simulator.SlavePath());
  } catch (const std::exception& e) {
    std::cerr << "gvz880-sim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
