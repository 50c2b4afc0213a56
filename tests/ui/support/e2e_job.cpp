/*
 * Runs the program as a child process against a simulator in the test's own process and collects
 * its exit code and output. The JobHome constructor prepares the folder, the device and the
 * settings file that the child finds through its environment. Streams, display and file size limit
 * are merely stored, and take effect at the next Start(). Start() and Wait() share child_, so a
 * second job is refused until the first has been collected. Captured output travels through
 * output.txt in the job's folder.
 */
#include "ui/support/e2e_job.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "platform/sync.h"

extern char** environ;

namespace ui::testing {

namespace {

std::string DemoTable() { return std::string(GVZ_TEST_DATA_DIR) + "/parameters.tsv"; }

// Without `display` the program finds neither a display nor a platform chosen for it, as under cron;
// with an `xDisplay` it finds that X display and no platform chosen for it, as in a desktop session.
std::vector<std::string> ChildEnvironment(const std::string& dir, bool display, const std::string& xDisplay) {
  std::vector<std::pair<std::string, std::string>> own = {
      {"GVZ880_CONFIG", dir + "/gvz880.conf"},  {"XDG_DATA_HOME", dir + "/data"},
      {"XDG_CONFIG_HOME", dir + "/config"},     {"XDG_RUNTIME_DIR", dir + "/run"},
  };
  // An X display wins over the `display` flag, so a job whose display was taken away still gets
  // the X display named for it.
  if (!xDisplay.empty()) {
    own.emplace_back("DISPLAY", xDisplay);
  } else if (display) {
    own.emplace_back("QT_QPA_PLATFORM", "offscreen");
  }
  std::vector<std::string> dropped;
  // Inherited entries with these names are left out before the new ones are added; with a name
  // present twice it would be open which value the child sees.
  for (const auto& [name, value] : own) dropped.push_back(name);
  if (!display || !xDisplay.empty()) dropped.insert(dropped.end(), {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The "=" belongs to the comparison, so dropping DISPLAY does not also drop a variable whose
    // name merely begins with it.
    const bool drop = std::any_of(dropped.begin(), dropped.end(),
                                  [&entry](const std::string& name) { return entry.rfind(name + "=", 0) == 0; });
    if (!drop) env.push_back(entry);
  }
  for (const auto& [name, value] : own) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn call is over. The closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

std::string ProgramPath() {
  for (const char* relative : {"/ui/gvz880", "/app/gvz880", "/gvz880"}) {
    const std::string path = std::string(GVZ_BINARY_DIR) + relative;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

JobHome::JobHome(std::vector<sim::TableRecord> records) {
  char pattern[] = "/tmp/gvz_job_test_XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
  dir_ = pattern;
  for (const char* sub : {"/data", "/config", "/run"}) ::mkdir((dir_ + sub).c_str(), 0700);
  sim::Simulator::Options options;
  options.tablePath = DemoTable();
  options.baud = kBaud;
  options.turnaround = std::chrono::microseconds(300);  // a quick device keeps whole-table reads short
  sim_ = records.empty() ? std::make_unique<sim::Simulator>(options)
                         : std::make_unique<sim::Simulator>(records, options);
  sim_->Start();

  // The job's settings file, written through the program's own settings code.
  if (const char* old = std::getenv("GVZ880_CONFIG")) oldConfig_ = old;
  // This changes the test process's own environment, so that the settings calls below write into
  // the job's file; the destructor puts the old value back.
  setenv("GVZ880_CONFIG", (dir_ + "/gvz880.conf").c_str(), 1);
  model::WriteRegistryString("datadirectory", std::string(GVZ_TEST_DATA_DIR) + "/");
  model::WriteRegistryDword("port_number", kComNumber);
  model::WriteRegistryDword("baud_rate", kBaud);
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(sim_->ActiveSettings().address));
  model::WriteRegistryDword("RS485type", 1);
  MapPort(kComNumber, sim_->SlavePath());
}

JobHome::~JobHome() {
  // A job still running is killed and reaped first, so that it does not outlive the simulator and
  // the folder it works in.
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  // Empty after UnplugDevice().
  if (sim_) sim_->Stop();
  if (oldConfig_) setenv("GVZ880_CONFIG", oldConfig_->c_str(), 1);
  else unsetenv("GVZ880_CONFIG");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void JobHome::MapPort(int number, const std::string& device) {
  if (!platform::SetComAlias(number, device)) throw std::runtime_error("cannot map the port");
}

bool JobHome::Start(const std::vector<std::string>& args) {
  const std::string program = ProgramPath();
  if (program.empty() || child_ > 0) return false;
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<std::string> envText = ChildEnvironment(dir_, display_, xDisplay_);
  std::vector<char*> argv = Pointers(argvText);
  std::vector<char*> envp = Pointers(envText);
  const std::string outputPath = dir_ + "/output.txt";

  ::unlink(outputPath.c_str());
  int brokenPipe[2] = {-1, -1};
  if (streams_ == Streams::kBrokenPipe) {
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies that dup2 makes
    // on 1 and 2 do not carry the flag and stay open there.
    if (::pipe2(brokenPipe, O_CLOEXEC) != 0) return false;
    ::close(brokenPipe[0]);  // nobody reads: the first write of the program meets a broken pipe
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (streams_) {
    case Streams::kCaptured:
      posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // The actions run in the order they are added, so descriptor 1 must be open before it is
      // copied. Sharing one open file also gives both streams one write position, and neither
      // overwrites the other.
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    case Streams::kClosed:
      for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
      break;
    case Streams::kBrokenPipe:
      posix_spawn_file_actions_adddup2(&actions, brokenPipe[1], 1);
      posix_spawn_file_actions_adddup2(&actions, brokenPipe[1], 2);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    case Streams::kFullDevice:
      // Opening /dev/full succeeds, but each write to it fails as on a disk without space.
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
  }
  // Relative file names among the job's arguments therefore resolve inside the test's folder.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  // As a shell starts it: with the default action of every signal, SIGPIPE included.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  // Ignored signals stay ignored across exec, so a test process that ignores SIGPIPE would pass
  // that on. The set has an effect only together with the flag set below.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // A child inherits the limits; this process writes no file while the lowered one holds.
  struct rlimit ownLimit {};
  bool limited = fileSizeLimit_ && ::getrlimit(RLIMIT_FSIZE, &ownLimit) == 0;
  if (limited) {
    struct rlimit lowered = ownLimit;
    // Only the soft limit goes down. An ordinary process may raise it again up to the hard limit,
    // which makes the restore after the spawn possible.
    lowered.rlim_cur = static_cast<rlim_t>(*fileSizeLimit_);
    limited = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;  // unlimited, the job's result tells
  }
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  if (limited) ::setrlimit(RLIMIT_FSIZE, &ownLimit);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end is no longer needed once the child has its own.
  if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);
  if (rc != 0) return false;
  child_ = pid;
  return true;
}

JobResult JobHome::Wait(std::chrono::seconds timeout) {
  JobResult result;
  if (child_ <= 0) return result;
  const auto until = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    // With WNOHANG the call gives 0 while the job still runs. It comes before the deadline check,
    // so a job that has already ended is collected normally even when the time is up.
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) break;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
      // Marks the time-out for the code below, which must not read an exit code or a signal out of
      // this status.
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  child_ = -1;
  // A job ended by a signal keeps exitCode at -1 as well; the line appended to the output tells it
  // from a time-out.
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // Start() removed any older file, so without captured streams there is nothing to open and the
  // text read is empty.
  std::ifstream in(dir_ + "/output.txt");
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A failure then names what ended the program: the time-out, or a signal such as a crash.
  if (status == -1) result.output += "\n[killed after the time-out]\n";
  else if (WIFSIGNALED(status)) result.output += "\n[ended by signal " + std::to_string(WTERMSIG(status)) + "]\n";
  return result;
}

JobResult JobHome::Run(const std::vector<std::string>& args, std::chrono::seconds timeout) {
  if (!Start(args)) return {};
  return Wait(timeout);
}

bool JobHome::SetExitEvent(const std::string& name) const {
  // The job's runtime folder, where the program made the FIFO.
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv() below may invalidate the pointer that getenv() returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
  const std::string path = platform::ExitEvent::PathFor(name);
  if (saved) setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  // Opening a FIFO for writing with O_NONBLOCK fails at once when nobody has it open for reading.
  // SetExitEventOnceListened() relies on this to find out whether the program listens yet.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const char byte = 1;
  const bool ok = ::write(fd, &byte, 1) == 1;
  ::close(fd);
  return ok;
}

bool JobHome::SetExitEventOnceListened(const std::string& name, std::chrono::seconds limit) const {
  for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (SetExitEvent(name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The check on child_ matters: kill() with -1 would signal every process this user may signal, not
// none.
bool JobHome::Signal(int signal) const { return child_ > 0 && ::kill(child_, signal) == 0; }

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<sim::TableRecord> TableOfAnotherModel() {
  sim::TableLoad table = sim::LoadParameterTable(DemoTable());
  for (sim::TableRecord& r : table.records)
    if (r.name == "dev") r.deviceValue = "gvz770";
  return table.records;
}

}  // namespace ui::testing
