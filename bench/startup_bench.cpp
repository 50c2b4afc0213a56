// Start-up of the configurator with the full demo data, from exec to a shown main window, against two
// floors measured in the same run: a minimal Qt program showing an empty QMainWindow (built with this
// benchmark), and inflating the archives the start reads with zlib alone.
//
// Both programs run as they are, as child processes on the offscreen platform, with a probe preloaded
// that reports the first expose of a main window (after its first paint) and ends the process. The
// configurator starts as a read job (no wizard, the full access level, the modification the program
// starts with) against the simulated device of the demo on a pseudo-terminal, so that its start-up
// check of the device is part of the start, with settings and data folders of the benchmark's own.
//   startup_bench [runs]      (default 7)
//
// It needs the user interface: a build without it (GVZ_WITH_GUI=OFF) makes a program that says so.

#ifndef GVZ_STARTUP_BENCH_GUI
#include <cstdio>
int main() {
  std::puts("startup_bench: this build has no user interface (GVZ_WITH_GUI=OFF); nothing to measure");
  return 0;
}
#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "sim/simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string DataDirectory() { return std::string(GVZ_BINARY_DIR) + "/data/demo/"; }

// The archives a read job reads at start: the full level of the modification it starts with.
const std::vector<std::string> kArchives = {"parameters_m.zip", "gvz880_m_max.tree.zip", "gvz880_m_max.tree.op.zip",
                                            "gvz880_m_max.tree.h.zip"};

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from the exec of `program` to the first shown main window it reports; nothing when it
// ends, fails or takes longer than 60 s without showing one.
std::optional<double> TimeToShown(const std::vector<std::string>& program) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("GVZ_STARTUP_PROBE_FD=" + std::to_string(pipeFds[1]));
  env.push_back(std::string("LD_PRELOAD=") + GVZ_STARTUP_PROBE);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = program;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // The offscreen platform's notes are no figures; a failing run is reported below.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const std::int64_t start = NowNs();
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  std::string reply;
  pollfd p{pipeFds[0], POLLIN, 0};
  char buffer[64];
  while (::poll(&p, 1, 60000) > 0) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  ::kill(child, SIGKILL);  // gone already when it reported
  int status = 0;
  ::waitpid(child, &status, 0);
  if (reply.empty() || reply.back() != '\n') return std::nullopt;
  return static_cast<double>(std::atoll(reply.c_str()) - start) / 1e6;
}

// Inflates the archives completely with zlib's own gzip reader; the number of bytes they hold, -1 on
// failure.
long InflateArchives() {
  long total = 0;
  std::vector<char> out(1 << 20);
  for (const std::string& name : kArchives) {
    gzFile f = gzopen((DataDirectory() + name).c_str(), "rb");
    if (!f) return -1;
    gzbuffer(f, 1 << 16);
    int n = 0;
    while ((n = gzread(f, out.data(), static_cast<unsigned>(out.size()))) > 0) total += n;
    gzclose(f);
    if (n < 0) return -1;
  }
  return total;
}

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
};

void Print(const char* what, const Figures& f, const char* unit) {
  std::printf("  %-46s min %8.2f  median %8.2f  max %8.2f %s\n", what, f.Min(), f.Median(), f.Max(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char pattern[] = "/tmp/gvz_startup_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  setenv("GVZ880_CONFIG", (home + "/gvz880.conf").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  model::WriteRegistryString("datadirectory", DataDirectory());

  // A job without a port is refused; the device answers at the line rate the program starts with.
  constexpr int kComNumber = 9;
  constexpr int kBaud = 115200;
  sim::Simulator::Options device;
  device.tablePath = DataDirectory() + "parameters.tsv";
  device.baud = kBaud;
  device.turnaround = std::chrono::microseconds(300);
  std::optional<sim::Simulator> simulator;
  try {
    simulator.emplace(device);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_bench: no simulated device: %s\n", e.what());
    return 1;
  }
  simulator->Start();
  model::WriteRegistryDword("baud_rate", kBaud);
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(simulator->ActiveSettings().address));
  model::WriteRegistryDword("RS485type", 1);
  if (!platform::SetComAlias(kComNumber, simulator->SlavePath())) {
    std::fprintf(stderr, "startup_bench: cannot map COM%d to the simulated device\n", kComNumber);
    return 1;
  }

  const std::vector<std::string> program = {GVZ_PROGRAM, "-read/close/port:" + std::to_string(kComNumber),
                                            home + "/out.880"};
  const std::vector<std::string> window = {GVZ_MINIMAL_WINDOW};
  Figures start, minimal, inflate, toMinimal, toInflate;
  long bytes = InflateArchives();  // also brings the archives into the page cache
  if (bytes < 0) {
    std::fprintf(stderr, "startup_bench: cannot inflate the archives in %s (build the demo data first)\n",
                 DataDirectory().c_str());
    return 1;
  }
  TimeToShown(window);  // the libraries into the page cache
  TimeToShown(program);
  for (int i = 0; i < runs; ++i) {
    const auto w = TimeToShown(window);
    const auto p = TimeToShown(program);
    const auto t = Clock::now();
    bytes = InflateArchives();
    const double z = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    if (!w || !p || bytes < 0) {
      std::fprintf(stderr, "startup_bench: run %d: %s did not show its main window\n", i + 1,
                   !w ? "the minimal window" : "the configurator");
      return 1;
    }
    minimal.Add(*w);
    start.Add(*p);
    inflate.Add(z);
    toMinimal.Add(*p / *w);
    toInflate.Add(*p / z);
  }

  std::printf("startup_bench: %d runs; %ld bytes inflated from %zu archives\n", runs, bytes, kArchives.size());
  Print("exec to shown main window, configurator:", start, "ms");
  Print("exec to shown main window, empty QMainWindow:", minimal, "ms");
  Print("inflating the same archives with zlib alone:", inflate, "ms");
  Print("ratio to the empty QMainWindow (per run):", toMinimal, "");
  Print("ratio to zlib alone (per run):", toInflate, "");
  const double floor = std::max(minimal.Median(), inflate.Median());
  std::printf("  median start / larger median floor: %.2f (aim: at most 2)\n", start.Median() / floor);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}

#endif  // GVZ_STARTUP_BENCH_GUI
