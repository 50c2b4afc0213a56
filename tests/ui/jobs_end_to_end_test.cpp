// Command-line jobs of the program, end to end against the simulated device: the program runs as its
// own process, exactly as a scheduler would start it, and is judged by its exit code and its files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/exit_codes.h"
#include "app/gvz880_doc.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"
#include "sim/fault_plan.h"
#include "sim/value_codec.h"
#include "ui/support/e2e_job.h"
#include "link/support/device_values.h"

extern char** environ;

namespace ui::testing {
namespace {

namespace fs = std::filesystem;

// An X display number from `from` to `to` that no server holds now; -1 when all are taken. The tests'
// own servers take :31 to :39.
int FreeDisplayNumber(int from = 31, int to = 39) {
  for (int n = from; n <= to; ++n) {
    const std::string number = std::to_string(n);
    if (!fs::exists("/tmp/.X" + number + "-lock") && !fs::exists("/tmp/.X11-unix/X" + number)) return n;
  }
  return -1;
}

// An X server of the test's own (Xvfb) on a free display; Stop() ends it as the end of a session
// does. Start() is false when Xvfb is not installed or no display could be had.
class XServer {
public:
  ~XServer() { Stop(); }
  bool Start() {
    for (int n = FreeDisplayNumber(); n > 0; n = FreeDisplayNumber(n + 1)) {
      if (TryDisplay(n)) return true;
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  const std::string& display() const { return display_; }

private:
  bool TryDisplay(int n) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    // The server writes its display number into descriptor 3 once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argText = {"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp", "-displayfd", "3"};
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(ready[0]);
      return false;
    }
    std::string answer;
    char c = 0;
    pollfd p{ready[0], POLLIN, 0};
    while (answer.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1) answer += c;
    ::close(ready[0]);
    if (answer.find('\n') == std::string::npos) {
      Stop();  // taken meanwhile, or the server did not come up
      return false;
    }
    display_ = ":" + std::to_string(n);
    return true;
  }

  pid_t pid_ = -1;
  std::string display_;
};

class JobTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests depend on the program (ui/CMakeLists.txt); a missing program is a broken build.
    ASSERT_FALSE(ProgramPath().empty()) << "the program gvz880 is not built";
  }

  // A document of the test's own process (no device) that opens a job's file.
  std::unique_ptr<app::CGVZ880Doc> OpenFile(const std::string& path) {
    model::AppState& state = model::theAppState();
    state.Reset();
    state.m_bRunWizard = false;
    state.m_dwModeFlags = model::kModeNoDevice;
    state.m_nAccessLevel = model::kAccessFull;
    platform::SetPrompt(std::make_shared<platform::ScriptedPrompt>());
    auto doc = std::make_unique<app::CGVZ880Doc>();
    EXPECT_TRUE(doc->OnOpenDocument(path));
    return doc;
  }
  void TearDown() override {
    platform::SetPrompt(nullptr);
    model::theAppState().Reset();
  }

  static std::optional<unsigned> DeviceInteger(JobHome& home, const char* name, int index) {
    const auto bytes = home.device().Value(name, index);
    return bytes ? sim::IntegerOf(*bytes) : std::nullopt;
  }

  // A configuration read from the demo device ("F.tim" 3 holds 77), made once for all the tests.
  static const std::string& GoodFile() {
    static const std::string bytes = [] {
      JobHome home;
      home.device().SetValueText("F.tim", 3, "77");
      const std::string file = home.Path("good.880");
      const JobResult r = home.Run({"-read/port:9/close", file});
      EXPECT_EQ(r.exitCode, 0) << r.output;
      return FileBytes(file);
    }();
    return bytes;
  }
  // A line of the program's own on stderr ("gvz880: ...") that holds the text.
  static bool HasProgramLine(const std::string& output, const std::string& text) {
    std::size_t start = 0;
    while (start < output.size()) {
      std::size_t end = output.find('\n', start);
      if (end == std::string::npos) end = output.size();
      const std::string_view line(output.data() + start, end - start);
      if (line.starts_with("gvz880: ") && line.find(text) != std::string_view::npos) return true;
      start = end + 1;
    }
    return false;
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A write job of the good file, with an error log, started and well past the identity check at
  // start-up, far from the end of the write.
  static ::testing::AssertionResult StartWriteUnderWay(JobHome& home, const std::string& file,
                                                       const std::string& log) {
    Put(file, GoodFile());
    if (!home.Start({"-write/port:9/close/elog:" + log, file})) return ::testing::AssertionFailure() << "not started";
    if (!home.device().WaitFor([](const sim::Statistics& s) { return s.framesReceived >= 300; },
                               std::chrono::seconds(60)))
      return ::testing::AssertionFailure() << "the write did not get under way";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(JobTest, AReadJobWritesTheDeviceIntoAFileThatOpensWithTheValuesRead) {
  JobHome home;
  home.device().SetValueText("F.tim", 3, "77");
  const std::string file = home.Path("read.880");
  const JobResult r = home.Run({"-read/port:9/close", file});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(fs::exists(file));
  ASSERT_GT(fs::file_size(file), 100u);
  auto doc = OpenFile(file);
  model::Parameter* filter = doc->m_Device.FindParameter("F.tim", 3);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Value(), "77");
}

TEST_F(JobTest, AWriteJobWritesTheFileIntoTheDevice) {
  JobHome home;
  home.device().SetValueText("F.tim", 3, "42");
  const std::string file = home.Path("config.880");
  ASSERT_EQ(home.Run({"-read/port:9/close", file}).exitCode, 0);
  home.device().SetValueText("F.tim", 3, "5");
  const JobResult r = home.Run({"-write/port:9/close", file});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(DeviceInteger(home, "F.tim", 3), 42u);
}

TEST_F(JobTest, FailuresEndInTheirExitCodes) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<sim::Fault> fault;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"a missing file", {"-write/port:9/close", "missing.880"}, std::nullopt, 200},
      {"a port that cannot be opened", {"-read/port:5/close", "out.880"}, std::nullopt, 201},
      {"no answer", {"-read/port:9/close", "out.880"}, sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent}, 202},
  };
  for (const Case& c : cases) {
    JobHome home;
    home.MapPort(5, home.Path("no-such-tty"));
    if (c.fault) home.device().InjectFault(*c.fault);
    const JobResult r = home.Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
  }
}

TEST_F(JobTest, AJobThatCannotDoItsWorkSaysWhyAndLeavesEveryFileAsItWas) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "{file}" stands for the job's file, which holds GoodFile()
    std::function<void(JobHome&)> setup;  // runs once the job's file is in place
    int exitCode;
    const char* stderrLine;
    const char* otherFile = nullptr;  // a file the setup made, which must stay as it is too
  };
  // A saved configuration cut just before one of its entries, so that every length in it is whole.
  const auto cutBetweenEntries = [](JobHome& h) {
    const std::string& good = GoodFile();
    const std::size_t entry = good.find(std::string("\x05") + "F.tim");  // the first "F.tim", after its 4-byte key
    ASSERT_NE(entry, std::string::npos);
    Put(h.Path("cut.880"), good.substr(0, entry - 4));
  };
  // The demo data directory with the modifications' parameter table missing, or with bytes of it
  // overwritten: trees of branches that hold no parameter.
  const auto dataWithTable = [](std::function<void(const std::string&)> spoil) {
    return [spoil](JobHome& h) {
      const std::string data = h.Path("data");
      fs::copy(GVZ_TEST_DATA_DIR, data, fs::copy_options::recursive);
      spoil(data + "/parameters_m.zip");
      model::WriteRegistryString("datadirectory", data + "/");
    };
  };
  const auto damage = [](const std::string& path) {
    std::string bytes = FileBytes(path);
    ASSERT_GT(bytes.size(), 200u);
    bytes.replace(bytes.size() / 2, 50, std::string(50, '\0'));
    Put(path, bytes);
  };
  const std::vector<Case> cases = {
      {"a write whose parameter table is missing",
       {"-write/port:9/close", "{file}"},
       dataWithTable([](const std::string& path) { ASSERT_TRUE(fs::remove(path)); }),
       200,
       "was not loaded: Файл конфигурации не открыт: таблица параметров прибора не загружена"},
      {"a write whose parameter table is damaged", {"-write/port:9/close", "{file}"}, dataWithTable(damage), 200,
       "was not loaded: Файл конфигурации не открыт: таблица параметров прибора не загружена"},
      {"a newnetparam whose parameter table is damaged", {"-newnetparam/bps:19200", "{file}"}, dataWithTable(damage),
       204, "the file did not load: Файл конфигурации не открыт: таблица параметров прибора не загружена"},
      {"a read without a port", {"-read/close", "{file}"}, {}, 201, "the read job needs the device, but no port was given"},
      {"a read with port 0", {"-read/port:0/close", "{file}"}, {}, 201, "the read job needs the device"},
      {"a write without a port", {"-write/close", "{file}"}, {}, 201, "the write job needs the device"},
      {"a calibration with port 0", {"-calibrate/port:0", "{file}"}, {}, 201, "the calibrate job needs the device"},
      {"a test run with port 0", {"-test/port:0"}, {}, 201, "the test job needs the device"},
      {"a missing file to write", {"-write/port:9/close", "missing.880"}, {}, 200, "the file to write \""},
      {"a missing file to write without a port", {"-write/close", "missing.880"}, {}, 200, "the file to write \""},
      {"a write that names no file", {"-write/port:9/close"}, {}, 200, "the write job names no file to write"},
      {"a port that does not open",
       {"-read/port:5/close", "{file}"},
       [](JobHome& h) { h.MapPort(5, h.Path("no-such-tty")); },
       201,
       "cannot open COM5 ("},
      // 272 in an 8-bit address field is 16, the simulator's own address.
      {"an address beyond the address length", {"-read/port:9/addr:272/close", "{file}"}, {}, 201,
       "the address 272 does not fit an address of 8 bits"},
      // The simulator answers at 16, the address of the settings: none of its frames may be read or written.
      {"an address that is no number", {"-read/port:9/addr:abc/close", "{file}"}, {}, 2,
       "the device address \"abc\" is not a number"},
      {"an address too long for its field", {"-write/port:9/addr:123456/close", "{file}"}, {}, 2,
       "the device address \"123456\" is not a number of at most 5 characters"},
      {"an address with more after its number", {"-newnetparam/addr:16x", "{file}"}, {}, 2,
       "the device address \"16x\" is not a number"},
      {"a data directory without trees",
       {"-read/port:9/close", "{file}"},
       [](JobHome& h) { model::WriteRegistryString("datadirectory", h.Path("empty")); },
       204,
       "the data directory gave no parameter tree"},
      // Without the parameter table there is no "dev" to ask: the run that only checks the device
      // checked nothing, and must not end as if the device were the right one.
      {"a test run whose data directory is not there",
       {"-test/port:9"},
       [](JobHome& h) { model::WriteRegistryString("datadirectory", h.Path("empty")); },
       204,
       "the identity check asked nothing"},
      {"a run that closes at once on an empty data directory",
       {"-close/port:9"},
       [](JobHome& h) {
         ASSERT_TRUE(fs::create_directory(h.Path("empty")));
         model::WriteRegistryString("datadirectory", h.Path("empty"));
       },
       204,
       "the identity check asked nothing"},
      {"an error log that is the job's file, written another way", {"-write/port:9/close/elog:./job.880", "{file}"}, {},
       2, "is the job's own file"},
      {"a read that names no file", {"-read/port:9/close"}, {}, 204, "the read job names no file to save into"},
      {"a read into a read-only file",
       {"-read/port:9/close", "{file}"},
       [](JobHome& h) { ASSERT_EQ(::chmod(h.Path("job.880").c_str(), 0444), 0); },
       204,
       "Не удалось записать \""},
      // The file holds about 300 kB; the settings and the program's other files stay far below.
      {"a read into a file beyond the file-size limit",
       {"-read/port:9/close", "{file}"},
       [](JobHome& h) { h.LimitFileSize(64 * 1024); },
       204,
       "Не удалось записать \""},
      {"a newnetparam beyond the file-size limit", {"-newnetparam/bps:19200", "{file}"},
       [](JobHome& h) { h.LimitFileSize(64 * 1024); }, 204, "Не удалось записать \""},
      {"a newnetparam of a missing file", {"-newnetparam/bps:19200", "missing.880"}, {}, 204,
       "the file to rewrite \""},
      {"a newnetparam that names no file", {"-newnetparam/bps:19200"}, {}, 204,
       "the newnetparam run names no file to rewrite"},
      {"a write of a FIFO",
       {"-write/port:9/close", "fifo.880"},
       [](JobHome& h) { ASSERT_EQ(::mkfifo(h.Path("fifo.880").c_str(), 0600), 0); },
       200,
       "это не обычный файл"},
      {"a write of a file cut between two entries", {"-write/port:9/close", "cut.880"}, cutBetweenEntries, 200,
       "was not loaded", "cut.880"},
      {"a newnetparam of a file cut between two entries", {"-newnetparam/bps:19200", "cut.880"}, cutBetweenEntries,
       204, "the file did not load", "cut.880"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    const std::string file = home.Path("job.880");
    Put(file, GoodFile());
    if (c.setup) c.setup(home);
    const std::string other = c.otherFile ? FileBytes(home.Path(c.otherFile)) : std::string();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{file}" ? file : a);
    const std::uint64_t frames = home.device().GetStatistics().framesReceived;
    const JobResult r = home.Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, c.stderrLine)) << r.output;
    EXPECT_TRUE(FileBytes(file) == GoodFile());
    if (c.otherFile) {
      EXPECT_TRUE(FileBytes(home.Path(c.otherFile)) == other) << c.otherFile << " was changed";
    }
    EXPECT_FALSE(fs::exists(home.Path("missing.880")));
    for (const auto& entry : fs::directory_iterator(home.dir())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path() << " was left";
    }
    if ((c.exitCode == 201 || c.exitCode == app::kExitCodeUsage) && c.setup == nullptr) {
      EXPECT_EQ(home.device().GetStatistics().framesReceived, frames);  // nothing went to the device
    }
  }
}

TEST_F(JobTest, APortFailureNamesThePortItsDeviceAndTheReason) {
  JobHome home;
  home.MapPort(5, home.Path("no-such-tty"));
  const JobResult r = home.Run({"-read/port:5/close", home.Path("out.880")});
  EXPECT_EQ(r.exitCode, 201);
  EXPECT_NE(r.output.find("gvz880: cannot open COM5 (" + home.Path("no-such-tty") + "): Нет такого файла или каталога (код 2)"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("the read did not complete: cannot open COM5"), std::string::npos) << r.output;
}

// A settings file the job cannot read runs it on the defaults (here: without the alias of COM9), one
// it cannot write loses what the run stores; either way the job's output says so, naming the file.
TEST_F(JobTest, ASettingsFileThatCannotBeReadOrWrittenIsTold) {
  struct Case {
    const char* what;
    std::function<void(JobHome&, const std::string& settings)> setup;
    int exitCode;
    std::string line;  // with "{settings}" for the file's path
  } cases[] = {
      {"a folder in place of the settings file",
       [](JobHome&, const std::string& settings) {
         ASSERT_EQ(::unlink(settings.c_str()), 0);
         ASSERT_EQ(::mkdir(settings.c_str(), 0700), 0);
       },
       201,
       "Не удалось прочитать \"{settings}\": Является каталогом (код 21). "
       "Программа работает с настройками по умолчанию и не сохранит их изменения."},
      // A first run stores the device's name under the maker's key; the comment keeps the settings
      // file larger than all the job says, so that only the file's rewrite meets the limit.
      {"a settings file that may not grow",
       [](JobHome& h, const std::string& settings) {
         std::ofstream(settings, std::ios::app) << "; " << std::string(4000, '-') << "\n";
         h.LimitFileSize(fs::file_size(settings));
       },
       0,
       "the settings were not saved: Не удалось записать \"{settings}\": Файл слишком велик (код 27)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    const std::string settings = home.Path("gvz880.conf");
    c.setup(home, settings);
    std::string line = c.line;
    line.replace(line.find("{settings}"), 10, settings);
    const std::string before = fs::is_regular_file(settings) ? FileBytes(settings) : std::string();
    const JobResult r = home.Run({"-test/port:9"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, line)) << r.output;
    if (!before.empty()) {
      EXPECT_EQ(FileBytes(settings), before);
    }
  }
}

// A scheduler that starts two jobs on one port at the same minute: the job that opened the port first
// keeps it to its end, however often it sets the port up anew at its start; the other one cannot open
// it and says so.
TEST_F(JobTest, TwoJobsStartedTogetherOnOnePortLeaveItToTheFirst) {
  JobHome first;
  JobHome second;
  second.MapPort(JobHome::kComNumber, first.device().SlavePath());
  const std::string firstFile = first.Path("first.880");
  const std::string secondFile = second.Path("second.880");
  ASSERT_TRUE(first.Start({"-read/port:9/close", firstFile}));
  ASSERT_TRUE(second.Start({"-read/port:9/close", secondFile}));
  const JobResult a = first.Wait();
  const JobResult b = second.Wait();
  const bool firstWon = a.exitCode == 0;
  const JobResult& won = firstWon ? a : b;
  const JobResult& lost = firstWon ? b : a;
  EXPECT_EQ(won.exitCode, 0) << a.output << "\n---\n" << b.output;
  EXPECT_EQ(lost.exitCode, 201) << lost.output;
  EXPECT_TRUE(HasProgramLine(lost.output, "cannot open COM9")) << lost.output;
  EXPECT_TRUE(HasProgramLine(lost.output, "Устройство или ресурс занято (код 16)")) << lost.output;
  EXPECT_GT(FileBytes(firstWon ? firstFile : secondFile).size(), 100u);
  EXPECT_FALSE(fs::exists(firstWon ? secondFile : firstFile));
}

// A scheduler may start a job with its standard streams closed, into a pipe whose reader has gone, or
// onto a full device. What the job writes there is lost; what it did is still told by its exit code
// and its file, and nothing it writes there may reach a file or an event of its own.
TEST_F(JobTest, AJobWhoseStandardStreamsAreClosedBrokenOrFullStillEndsWithItsOwnExitCode) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    JobHome::Streams streams;
    int port;  // 5 leads nowhere
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"closed, a read", JobHome::Streams::kClosed, 9, 0},
      {"closed, a port that does not open", JobHome::Streams::kClosed, 5, 201},
      {"a broken pipe, a read", JobHome::Streams::kBrokenPipe, 9, 0},
      {"a broken pipe, a port that does not open", JobHome::Streams::kBrokenPipe, 5, 201},
      {"a full device, a read", JobHome::Streams::kFullDevice, 9, 0},
      {"a full device, a port that does not open", JobHome::Streams::kFullDevice, 5, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    home.MapPort(5, home.Path("no-such-tty"));
    home.device().SetValueText("F.tim", 3, "63");
    const std::string file = home.Path("job.880");
    Put(file, GoodFile());
    home.SetStreams(c.streams);
    ASSERT_TRUE(home.Start({"-read/port:" + std::to_string(c.port) + "/close", file}));
    if (c.streams == JobHome::Streams::kClosed && c.exitCode == 0) {
      // Well into the read: the numbers of the closed streams lead nowhere, not to one of its own.
      ASSERT_TRUE(home.device().WaitFor([](const sim::Statistics& st) { return st.linesReceived >= 50; },
                                        std::chrono::seconds(60)));
      for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        const fs::path held = fs::read_symlink("/proc/" + std::to_string(home.Pid()) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(held, "/dev/null") << "descriptor " << fd;
      }
    }
    const JobResult r = home.Wait();
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.exitCode != 0) {
      EXPECT_TRUE(FileBytes(file) == GoodFile());
      continue;
    }
    auto doc = OpenFile(file);
    model::Parameter* filter = doc->m_Device.FindParameter("F.tim", 3);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Value(), "63");
  }
}

TEST_F(JobTest, ADataDirectoryWithoutItsSeparatorStillReadsTheDevice) {
  JobHome home;
  home.device().SetValueText("F.tim", 3, "61");
  std::string data = GVZ_TEST_DATA_DIR;
  while (!data.empty() && data.back() == '/') data.pop_back();
  model::WriteRegistryString("datadirectory", data);
  const std::string file = home.Path("nosep.880");
  Put(file, GoodFile());
  const JobResult r = home.Run({"-read/port:9/close", file});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto doc = OpenFile(file);
  model::Parameter* filter = doc->m_Device.FindParameter("F.tim", 3);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Value(), "61");
}

TEST_F(JobTest, ACraftedEntryDoesNotChangeWhatAWriteSends) {
  // The entry of "F.tim" index 3 keeps its key but names "F.tix": the write job must skip it rather
  // than send a write for "F.tix" (or for anything else) in its place.
  std::string bytes = GoodFile();
  const std::uint32_t key = (3u << 16) | model::GetHashCode("F.tim");
  std::string entry;
  for (int i = 0; i < 4; ++i) entry += static_cast<char>((key >> (8 * i)) & 0xFF);
  entry += "\x05" "F.tim";
  const std::size_t at = bytes.find(entry);
  ASSERT_NE(at, std::string::npos);
  bytes[at + entry.size() - 1] = 'x';

  JobHome home;
  home.device().SetValueText("F.tim", 3, "5");
  const std::string file = home.Path("crafted.880");
  Put(file, bytes);
  const JobResult r = home.Run({"-write/port:9/close", file});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("не совпадают со своим ключом"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Не найден дескриптор"), std::string::npos) << r.output;
  EXPECT_EQ(DeviceInteger(home, "F.tim", 3), 5u);
  EXPECT_TRUE(FileBytes(file) == bytes);
}

TEST_F(JobTest, EveryJobKindEndsByItselfUnderAWatchdog) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"read", {"-read/port:9/close", "{out}"}, 0},
      {"write", {"-write/port:9/close", "{file}"}, 0},
      {"write with aply", {"-write/port:9/aply/close", "{file}"}, 0},
      {"newnetparam", {"-newnetparam/bps:19200", "{file}"}, 0},
      {"test with a file", {"-test/port:9", "{file}"}, 0},
      {"close alone", {"-port:9/close"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    const std::string file = home.Path("job.880");
    Put(file, GoodFile());
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{file}" ? file : a == "{out}" ? home.Path("out.880") : a);
    // Killed, and failed, when it has not ended by the watchdog.
    const JobResult r = home.Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  }
}

TEST_F(JobTest, AJobThatEndsByItselfRunsWithoutADisplay) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"read", {"-read/port:9/close", "{out}"}},
      {"newnetparam", {"-newnetparam/bps:19200", "{file}"}},
      {"test with a file", {"-test/port:9", "{file}"}},
  };
  // No display at all (cron), or one that is still named but has gone (a session that ended). Far
  // from the numbers the tests' own servers take, so that no test running beside this one serves it.
  const int goneDisplay = FreeDisplayNumber(900, 999);
  ASSERT_GT(goneDisplay, 0);
  for (const bool named : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (named ? ", its display gone" : ", no display"));
    JobHome home;
    if (named) home.UseXDisplay(":" + std::to_string(goneDisplay));
    else home.TakeAwayDisplay();
    const std::string file = home.Path("job.880");
    const std::string out = home.Path("out.880");
    Put(file, GoodFile());
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{file}" ? file : a == "{out}" ? out : a);
    const JobResult r = home.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (c.args.back() == "{out}") {
      EXPECT_GT(FileBytes(out).size(), 100u);
    }
  }
}

// The program's window, and a job that leaves it open, cannot run without a display: the run must end
// with a failure code and a line that names what works, not abort with Qt's core dump.
TEST_F(JobTest, ARunThatNeedsAWindowEndsWithoutADisplayAndSaysWhatWorks) {
  const std::vector<std::vector<std::string>> runs = {{}, {"-read/port:9", "{out}"}, {"-calibrate/port:9"}};
  const int goneDisplay = FreeDisplayNumber(900, 999);
  ASSERT_GT(goneDisplay, 0);
  for (const bool named : {false, true})
  for (const auto& run : runs) {
    SCOPED_TRACE((run.empty() ? std::string("no switches") : run.front()) + (named ? ", its display gone" : ", no display"));
    JobHome home;
    if (named) home.UseXDisplay(":" + std::to_string(goneDisplay));
    else home.TakeAwayDisplay();
    std::vector<std::string> args;
    for (const std::string& a : run) args.push_back(a == "{out}" ? home.Path("out.880") : a);
    const std::uint64_t frames = home.device().GetStatistics().framesReceived;
    const JobResult r = home.Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, "the program's window cannot be shown")) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, "-close")) << r.output;
    EXPECT_FALSE(fs::exists(home.Path("out.880")));
    EXPECT_EQ(home.device().GetStatistics().framesReceived, frames);
  }
}

TEST_F(JobTest, SigtermEndsEveryJobKindAtOnceWith205AndLeavesItsFile) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<sim::Fault> fault;  // keeps the job busy long enough to be signalled in the middle
    int signal;
  };
  const sim::Fault slow{sim::FaultKind::Delay, 20, sim::kPersistent};
  const std::vector<Case> cases = {
      {"read", {"-read/port:9/close", "{file}"}, slow, SIGTERM},
      {"write", {"-write/port:9/close", "{file}"}, slow, SIGTERM},
      {"write with aply", {"-write/port:9/aply/close", "{file}"}, slow, SIGTERM},
      {"calibration", {"-calibrate/port:9", "{file}"}, std::nullopt, SIGTERM},
      {"test at its start-up check", {"-test/port:9"}, sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent}, SIGTERM},
      {"a job without close, afterwards", {"-port:9", "{file}"}, std::nullopt, SIGTERM},
      {"read, by SIGINT", {"-read/port:9/close", "{file}"}, slow, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    if (c.fault) home.device().InjectFault(*c.fault);
    const std::string file = home.Path("job.880");
    Put(file, GoodFile());
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{file}" ? file : a);
    ASSERT_TRUE(home.Start(args));
    // Running and talking to the device (a silent one only hears it); a slowed exchange well under way.
    const std::uint64_t lines = c.fault && c.fault->kind == sim::FaultKind::Delay ? 20 : 2;
    ASSERT_TRUE(home.device().WaitFor([lines](const sim::Statistics& s) { return s.linesReceived >= lines; },
                                      std::chrono::seconds(30)));
    ASSERT_TRUE(home.Signal(c.signal));
    const auto signalled = std::chrono::steady_clock::now();
    const JobResult r = home.Wait(std::chrono::seconds(30));
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(r.exitCode, 205) << r.output;
    // It ends within a second; the bound leaves room for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(FileBytes(file) == GoodFile());
  }
}

TEST_F(JobTest, ADisplayThatGoesAwayEndsTheRunWith205AndLeavesItsFile) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::uint64_t lines;  // what the device has heard once the run is well under way
  };
  const std::vector<Case> cases = {
      {"a read job in the middle", {"-read/port:9/close", "{file}"}, 20},
      {"a write job in the middle", {"-write/port:9/close", "{file}"}, 20},
      // The identity check at start-up is over: the window is there, nobody has asked for anything.
      {"an interactive run after its job", {"-port:9", "{file}"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server (Xvfb) to run the program on";
    JobHome home;
    home.UseXDisplay(x.display());
    home.device().InjectFault({sim::FaultKind::Delay, 20, sim::kPersistent});
    const std::string file = home.Path("job.880");
    Put(file, GoodFile());
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{file}" ? file : a);
    ASSERT_TRUE(home.Start(args));
    const std::uint64_t lines = c.lines;
    ASSERT_TRUE(home.device().WaitFor([lines](const sim::Statistics& s) { return s.linesReceived >= lines; },
                                      std::chrono::seconds(30)));
    x.Stop();
    const JobResult r = home.Wait(std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 205) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, "the window system ended the program before its work was done")) << r.output;
    EXPECT_TRUE(FileBytes(file) == GoodFile());
  }
}

TEST_F(JobTest, ALostFrameStartDuringTheReadEndsWith203) {
  JobHome home;
  ASSERT_TRUE(home.Start({"-read/port:9/close", home.Path("lost.880")}));
  // Past the identity check at start-up (a device of the right model clears the line-error bit).
  ASSERT_TRUE(home.device().WaitFor([](const sim::Statistics& s) { return s.framesReceived >= 40; },
                                    std::chrono::seconds(30)));
  // More lost starts in a row than the link retries one request for.
  home.device().InjectFault({sim::FaultKind::LostStart, 0, 20});
  const JobResult r = home.Wait();
  EXPECT_EQ(r.exitCode, 203) << r.output;
  // The job says so besides its exit code: one parameter was lost.
  EXPECT_NE(r.output.find("gvz880: 1 of "), std::string::npos) << r.output;
}

// The write gives up after five requests in a row heard no answer of their own (none at all, or each
// one only after its time): the thousands of parameters after them are neither failed nor in the error
// log, so the job has to say that it stopped, or its count of failures passes for the whole write.
TEST_F(JobTest, AWriteThatLosesTheDeviceMidwaySaysItStoppedBesidesItsExitCode) {
  ASSERT_GT(GoodFile().size(), 100u);
  const std::vector<std::pair<const char*, sim::FaultKind>> cases = {
      {"the line goes silent", sim::FaultKind::Silence},
      {"every reply comes late, beside the next request", sim::FaultKind::Late},
  };
  for (const auto& [what, kind] : cases) {
    SCOPED_TRACE(what);
    JobHome home;
    const std::string file = home.Path("job.880");
    const std::string log = home.Path("errors.log");
    ASSERT_TRUE(StartWriteUnderWay(home, file, log));
    home.device().InjectFault({kind, 0, sim::kPersistent});
    const JobResult r = home.Wait();
    EXPECT_EQ(r.exitCode, 202) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, "the write did not complete: it stopped after ")) << r.output;
    EXPECT_TRUE(HasProgramLine(r.output, "the device stopped answering; the parameters after them were not written"))
        << r.output;
    EXPECT_EQ(linktest::ErrorLogLines(log).size(), 5u) << r.output;
    EXPECT_TRUE(FileBytes(file) == GoodFile());
  }
}

// The adapter pulled out in the middle of a write: the parameters after it fail one by one, and the job
// says that it was the port's line that failed, not the device that refused them.
TEST_F(JobTest, AWriteWhosePortHangsUpMidwayNamesThePortsLine) {
  ASSERT_GT(GoodFile().size(), 100u);
  JobHome home;
  const std::string file = home.Path("job.880");
  const std::string log = home.Path("errors.log");
  ASSERT_TRUE(StartWriteUnderWay(home, file, log));
  home.UnplugDevice();
  const JobResult r = home.Wait();
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_TRUE(HasProgramLine(r.output, "the line of COM9")) << r.output;
  EXPECT_FALSE(linktest::ErrorLogLines(log).empty()) << r.output;
  EXPECT_TRUE(FileBytes(file) == GoodFile());
}

// On a line that loses, damages, delays past their time or doubles some of the replies, every value of
// the file either reaches the device or is named in the error log, and the exit code is 0 only when
// none is named there but those the device refuses.
TEST_F(JobTest, AWriteOnABadLineLeavesNoValueUnwrittenUnsaid) {
  ASSERT_GT(GoodFile().size(), 100u);
  constexpr int kLimits = 1920;  // "Lim.I": 0.0 in the file, another value in the device before the write
  JobHome home;
  const auto fileValue = home.device().Value("Lim.I", 0);
  ASSERT_TRUE(fileValue.has_value());
  for (int i = 0; i < kLimits; ++i) ASSERT_TRUE(home.device().SetValueText("Lim.I", i, "7.5"));
  ASSERT_NE(home.device().Value("Lim.I", 0), fileValue);
  const std::string file = home.Path("job.880");
  const std::string log = home.Path("errors.log");
  Put(file, GoodFile());
  home.device().InjectFaultRate({3,
                                 {sim::FaultKind::Silence, sim::FaultKind::Corrupt, sim::FaultKind::Cut,
                                  sim::FaultKind::Late, sim::FaultKind::Duplicate},
                                 7});
  const JobResult r = home.Run({"-write/port:9/close/elog:" + log, file});
  home.device().ClearFault();
  const auto logged = linktest::ErrorLogLines(log);
  int unwritten = 0, named = 0;
  for (int i = 0; i < kLimits; ++i) {
    const bool isNamed = std::any_of(logged.begin(), logged.end(), [i](const std::string& line) {
      return line.starts_with("Lim.I:" + std::to_string(i) + " - ");
    });
    named += isNamed ? 1 : 0;
    if (!isNamed && home.device().Value("Lim.I", i) != fileValue) ++unwritten;
  }
  EXPECT_EQ(unwritten, 0) << r.output;
  // At this rate some requests fail all their attempts (seed 7 makes it so).
  EXPECT_GT(named, 0);
  EXPECT_TRUE(r.exitCode == 202 || r.exitCode == 203) << r.exitCode << "\n" << r.output;
  EXPECT_TRUE(HasProgramLine(r.output, " parameters failed")) << r.output;
}

TEST_F(JobTest, AReadWhosePortHangsUpMidwayLeavesItsFileAsItWas) {
  ASSERT_GT(GoodFile().size(), 100u);
  JobHome home;
  const std::string file = home.Path("unplugged.880");
  Put(file, GoodFile());
  ASSERT_TRUE(home.Start({"-read/port:9/close", file}));
  // Well past the identity check at start-up, far from the end of the read.
  ASSERT_TRUE(home.device().WaitFor([](const sim::Statistics& s) { return s.framesReceived >= 200; },
                                    std::chrono::seconds(30)));
  home.UnplugDevice();
  const JobResult r = home.Wait();
  EXPECT_EQ(r.exitCode, 203) << r.output;
  EXPECT_TRUE(HasProgramLine(r.output, "the read did not complete: the line of COM9")) << r.output;
  EXPECT_TRUE(FileBytes(file) == GoodFile());
}

TEST_F(JobTest, TheExitEventEndsALongReadWith205) {
  JobHome home;
  // Every reply comes late, so the read takes far longer than the test waits.
  home.device().InjectFault({sim::FaultKind::Delay, 150, sim::kPersistent});
  ASSERT_TRUE(home.Start({"-read/port:9/close/exitevent:gvz-e2e-exit", home.Path("long.880")}));
  // A slowed read well under way, past the identity check at start-up.
  ASSERT_TRUE(home.device().WaitFor([](const sim::Statistics& s) { return s.framesReceived >= 20; },
                                    std::chrono::seconds(60)));
  ASSERT_TRUE(home.SetExitEventOnceListened("gvz-e2e-exit", std::chrono::seconds(60)));
  const auto start = std::chrono::steady_clock::now();
  const JobResult r = home.Wait(std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 205) << r.output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A test run, and a run of switches that closes at once, do nothing but the check, so what their exit
// code says is told on stderr too.
TEST_F(JobTest, ATestRunChecksTheModelAndSaysWhatItFound) {
  struct Case {
    const char* what;
    const char* switches;
    bool anotherModel;
    std::optional<sim::Fault> fault;
    int exitCode;
    const char* stderrLine;  // nullptr: no line of the check
  };
  const sim::Fault silence{sim::FaultKind::Silence, 0, sim::kPersistent};
  const std::vector<Case> cases = {
      {"a device of this model", "-test/port:9", false, std::nullopt, 0, nullptr},
      {"a device of another model", "-test/port:9", true, std::nullopt, 206,
       "the identity check: a device of another model answered"},
      {"no answer", "-test/port:9", false, silence, 202, "the identity check: the device did not answer"},
      {"damaged replies", "-test/port:9", false, sim::Fault{sim::FaultKind::BadCrc, 0, sim::kPersistent}, 203,
       "the identity check: the line to the device failed"},
      {"close alone, no answer", "-port:9/close", false, silence, 202, "the identity check: the device did not answer"},
      {"close alone, a device of this model", "-port:9/close", false, std::nullopt, 0, nullptr},
      // A silent run opens no port of its own: the check's attempt is the only one, and says why.
      {"a port that does not open", "-test/port:5", false, std::nullopt, 201, "cannot open COM5 ("},
      {"a silent run, a port that does not open", "-test/port:5/silent", false, std::nullopt, 201,
       "cannot open COM5 ("},
      {"a silent run, close alone, a port that does not open", "-port:5/silent/close", false, std::nullopt, 201,
       "cannot open COM5 ("},
      {"a silent run, no answer", "-test/port:9/silent", false, silence, 202,
       "the identity check: the device did not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home(c.anotherModel ? TableOfAnotherModel() : std::vector<sim::TableRecord>{});
    home.MapPort(5, home.Path("no-such-tty"));
    if (c.fault) home.device().InjectFault(*c.fault);
    const JobResult r = home.Run({c.switches});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    if (c.stderrLine) {
      EXPECT_TRUE(HasProgramLine(r.output, c.stderrLine)) << r.output;
    } else {
      EXPECT_FALSE(HasProgramLine(r.output, "the identity check")) << r.output;
    }
  }
}

TEST_F(JobTest, AReadFromADeviceOfAnotherModelLeavesItsFileAsItWas) {
  ASSERT_GT(GoodFile().size(), 100u);
  JobHome home(TableOfAnotherModel());
  const std::string file = home.Path("job.880");
  Put(file, GoodFile());
  const JobResult r = home.Run({"-read/port:9/close", file});
  EXPECT_EQ(r.exitCode, 206) << r.output;
  EXPECT_NE(r.output.find("gvz880: a device of another model answered; \"" + file + "\" was not written"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(FileBytes(file) == GoodFile());
}

TEST_F(JobTest, AReadIntoASymbolicLinkReplacesTheFileItLeadsTo) {
  ASSERT_GT(GoodFile().size(), 100u);
  struct Case {
    const char* what;
    const char* leadsTo;  // relative to the job's folder
    bool fileThere;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"a file", "kept.880", true, 0},
      {"a file still to be made", "first.880", false, 0},
      {"a file through a second link", "second-link.880", true, 0},
      {"a file in a folder that is not there", "unmounted/plant.880", false, 204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    home.device().SetValueText("F.tim", 3, "58");
    const std::string link = home.Path("current.880");
    std::string target = home.Path(c.leadsTo);
    if (std::string(c.leadsTo) == "second-link.880") {
      ASSERT_EQ(::symlink("kept.880", target.c_str()), 0);
      target = home.Path("kept.880");
    }
    if (c.fileThere) Put(target, GoodFile());
    ASSERT_EQ(::symlink(c.leadsTo, link.c_str()), 0);
    const JobResult r = home.Run({"-read/port:9/close", link});
    ASSERT_EQ(r.exitCode, c.exitCode) << r.output;
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.leadsTo);
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(target));
      EXPECT_TRUE(HasProgramLine(r.output, "was not saved to")) << r.output;
      continue;
    }
    auto doc = OpenFile(target);
    model::Parameter* filter = doc->m_Device.FindParameter("F.tim", 3);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Value(), "58");
  }
}

TEST_F(JobTest, NewNetParamRewritesTheNetworkSettingsOfAFile) {
  JobHome home;
  const std::string file = home.Path("net.880");
  ASSERT_EQ(home.Run({"-read/port:9/close", file}).exitCode, 0);
  const std::uint64_t framesBefore = home.device().GetStatistics().framesReceived;
  const JobResult r = home.Run({"-newnetparam/bps:19200/addr:24", file});
  EXPECT_EQ(home.device().GetStatistics().framesReceived, framesBefore);  // no device is used
  auto doc = OpenFile(file);
  ASSERT_NE(doc->m_Device.m_pNetBranch, nullptr) << r.output;
  EXPECT_EQ(doc->m_Device.m_pNetBranch->GetValue("bPS"), "19200");
  EXPECT_EQ(doc->m_Device.m_pNetBranch->GetValue("Addr"), "24");
}

// Without a switch that makes the run a job of its own, and with "port" after "newnetparam" (which
// ignores it), the rewrite still uses no port: the device on the settings' port, here of another
// model, is neither asked nor allowed to decide the exit code.
TEST_F(JobTest, NewNetParamUsesNoPortWhateverSwitchesCameWithIt) {
  ASSERT_GT(GoodFile().size(), 100u);
  const std::vector<std::string> runs[] = {{"-newnetparam/port:9"}, {"-newnetparam"}};
  for (const std::vector<std::string>& switches : runs) {
    SCOPED_TRACE(switches.front());
    JobHome home(TableOfAnotherModel());
    const std::string file = home.Path("net.880");
    Put(file, GoodFile());
    std::vector<std::string> args = switches;
    args.push_back(file);
    const std::uint64_t framesBefore = home.device().GetStatistics().framesReceived;
    const JobResult r = home.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(home.device().GetStatistics().framesReceived, framesBefore);
    EXPECT_NE(OpenFile(file)->m_Device.m_pNetBranch, nullptr) << r.output;  // saved whole
  }
}

TEST_F(JobTest, AplyAfterNewNetworkSettingsSwitchesTheDevice) {
  JobHome home;
  const std::string file = home.Path("aply.880");
  ASSERT_EQ(home.Run({"-read/port:9/close", file}).exitCode, 0);
  // The file gets the device's new speed; writing it with "aply" makes the device take it at once.
  ASSERT_EQ(home.Run({"-newnetparam/bps:57600", file}).exitCode, 0);
  ASSERT_EQ(home.device().ActiveSettings().format.baud, JobHome::kBaud);
  const JobResult r = home.Run({"-write/port:9/aply/close", file});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(home.device().ActiveSettings().format.baud, 57600) << r.output;
  EXPECT_EQ(home.device().StoredSettings().format.baud, 57600);
}

// A write with "aply" that is asked to stop on its way, after the new network settings went to the
// device, ends there: it does not switch the device to them, and says so. The device keeps talking
// on its line, where the next job finds it.
TEST_F(JobTest, AWriteWithAplyStoppedOnItsWayLeavesTheDeviceOnItsLine) {
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    int signal;  // 0: the exit event
  };
  const Case cases[] = {
      {"SIGTERM", {"-write/port:9/aply/close"}, SIGTERM},
      {"SIGINT", {"-write/port:9/aply/close"}, SIGINT},
      {"the exit event", {"-write/port:9/aply/close/exitevent:gvz-e2e-aply"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobHome home;
    const std::string file = home.Path("aply.880");
    ASSERT_EQ(home.Run({"-read/port:9/close", file}).exitCode, 0);
    ASSERT_EQ(home.Run({"-newnetparam/bps:57600", file}).exitCode, 0);
    home.device().InjectFault({sim::FaultKind::Delay, 20, sim::kPersistent});
    std::vector<std::string> args = c.switches;
    args.push_back(file);
    ASSERT_TRUE(home.Start(args));
    // Signalled once the device has stored the new speed, well before the write's end.
    bool stored = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !stored && std::chrono::steady_clock::now() < until;) {
      stored = home.device().StoredSettings().format.baud == 57600;
      if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(stored);
    if (c.signal != 0) {
      ASSERT_TRUE(home.Signal(c.signal));
    } else {
      ASSERT_TRUE(home.SetExitEventOnceListened("gvz-e2e-aply", std::chrono::seconds(60)));
    }
    const JobResult r = home.Wait(std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 205) << r.output;
    EXPECT_EQ(home.device().GetStatistics().settingsApplied, 0u) << r.output;
    EXPECT_EQ(home.device().ActiveSettings().format.baud, JobHome::kBaud);
    EXPECT_TRUE(HasProgramLine(r.output, "\"APLY\" was not sent")) << r.output;

    // The next job reaches the device where it was.
    home.device().ClearFault();
    const JobResult again = home.Run({"-test/port:9"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
  }
}

}  // namespace
// Figures of a whole-table read job on a bad line, for the record rather than for CI (it runs for
// minutes at high rates): tools/fault-line-figures.sh runs it with GVZ_FAULT_PERCENT (default 10),
// GVZ_FAULT_KINDS (default all five) and GVZ_FAULT_SEED (default 1), and it prints one line.
TEST_F(JobTest, DISABLED_FiguresOfAWholeTableReadJobOnABadLine) {
  const char* percent = std::getenv("GVZ_FAULT_PERCENT");
  const char* kinds = std::getenv("GVZ_FAULT_KINDS");
  const char* seed = std::getenv("GVZ_FAULT_SEED");
  std::string command = std::string("fault rate ") + (percent ? percent : "10");
  if (kinds) command += std::string(" ") + kinds;
  if (seed) command += std::string(" ") + seed;
  std::string error;
  const auto parsed = sim::ParseCommand(command, &error);
  ASSERT_TRUE(parsed && parsed->kind == sim::Command::Kind::SetRate) << error;

  JobHome home;
  const std::string file = home.Path("bad-line.880");
  const std::string log = home.Path("errors.log");
  home.device().InjectFaultRate(parsed->rate);
  const auto start = std::chrono::steady_clock::now();
  // A clean read takes half a minute; each percent of faults adds about ten seconds.
  const auto limit = std::chrono::seconds(120 + static_cast<int>(20 * parsed->rate.percent));
  const JobResult r = home.Run({"-read/port:9/close", "-elog:" + log, file}, limit);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  home.device().ClearFault();
  ASSERT_TRUE(fs::exists(file)) << r.output;

  auto doc = OpenFile(file);
  const auto logged = linktest::ErrorLogLines(log);
  int read = 0, wrong = 0, lost = 0, silent = 0;
  ASSERT_NE(doc->m_pMainTree, nullptr);
  for (model::Parameter& p : doc->m_Device.Parameters()) {
    if (!doc->m_pMainTree->FindBranchOf(&p)) continue;  // the job reads the main tree
    const std::string value = p.Value();
    const bool hasValue = value != model::texts::kNoData && !value.empty();
    if (hasValue && !linktest::ChangesWhileRead(p) && value != linktest::DeviceValueText(home.device(), p)) ++wrong;
    if (!p.Status().empty()) {
      ++lost;
    } else if (hasValue) {
      ++read;
    } else if (!linktest::IsGraphNode(p)) {
      ++silent;
    }
  }
  std::string summary;
  if (const auto at = r.output.find("gvz880: "); at != std::string::npos && r.output.find(" parameters failed", at) != std::string::npos)
    summary = r.output.substr(at, r.output.find('\n', at) - at);
  std::cout << command << ": " << read << " read, " << lost << " lost with a status, " << wrong << " wrong, " << silent
            << " lost silently, " << logged.size() << " error-log lines, exit code " << r.exitCode << ", " << took.count()
            << " s; " << summary << "\n";
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(silent, 0);
}

}  // namespace ui::testing
