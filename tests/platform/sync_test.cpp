/*
 * Checks events, the periodic timer, the FIFO-backed exit event and WaitAny from a single thread,
 * with short timeouts in place of a second one. A 0 ms wait serves as a probe: it tells whether an
 * object is ready and, for an auto-reset event or a timer, takes that readiness, so the order of
 * the calls matters. The exit-event tests point XDG_RUNTIME_DIR at a fresh folder, and some of
 * them start a shell to write from another process.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The list borrows the events, so the vector that owns them must outlive it.
std::vector<Waitable*> Pointers(std::vector<std::unique_ptr<Event>>& events) {
  std::vector<Waitable*> out;
  for (auto& e : events) out.push_back(e.get());
  return out;
}

std::vector<std::unique_ptr<Event>> MakeEvents(std::size_t n, Event::Reset reset) {
  std::vector<std::unique_ptr<Event>> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::make_unique<Event>(reset));
  return out;
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
  Event e(Event::Reset::Manual);
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Wait(0ms));
  e.Set();
  e.Set();  // setting twice is still one "set", cleared by one reset
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_TRUE(e.IsSet());
  e.ResetEvent();
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Wait(0ms));
}

TEST(EventTest, AutoResetIsTakenByOneWait) {
  Event e(Event::Reset::Auto, true);
  EXPECT_TRUE(e.IsSet());  // looking does not take it
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Wait(0ms));
  e.Set();
  e.Set();
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_FALSE(e.Wait(0ms)) << "two sets before a wait wake it once, like a flag";
}

TEST(EventTest, WaitTimesOutNoEarlierThanAsked) {
  Event e;
  auto start = Clock::now();
  EXPECT_FALSE(e.Wait(30ms));
  EXPECT_GE(Clock::now() - start, 30ms);
}

TEST(EventTest, ACounterWrittenIntoTheSharedDescriptorSetsIt) {
  // As the exit-signal handler and the start-up guard do it: a raw write, no call of Set().
  for (Event::Reset reset : {Event::Reset::Manual, Event::Reset::Auto}) {
    Event e(reset);
    // Duplicating the descriptor lets the test close its copy while the event's own stays open.
    const int fd = ::fcntl(e.ShareFd(), F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    ::close(fd);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Ready());
    e.ResetEvent();
    EXPECT_FALSE(e.IsSet());
  }
}

TEST(WaitAnyTest, LowestReadyIndexWins) {
  auto events = MakeEvents(8, Event::Reset::Auto);
  auto list = Pointers(events);
  // Set out of order on purpose: the answers come back as 2, 5, 7, and each call takes just the
  // event it reports, leaving the others set.
  events[5]->Set();
  events[2]->Set();
  events[7]->Set();
  EXPECT_EQ(WaitAny(list, 0ms), 2);
  EXPECT_EQ(WaitAny(list, 0ms), 5);
  EXPECT_EQ(WaitAny(list, 0ms), 7);
  EXPECT_EQ(WaitAny(list, 0ms), kWaitTimeout);
}

TEST(WaitAnyTest, ManualEventKeepsWinningUntilReset) {
  Event abort(Event::Reset::Manual);
  Event work(Event::Reset::Auto);
  std::array<Waitable*, 2> list{&abort, &work};
  work.Set();
  abort.Set();
  EXPECT_EQ(WaitAny(list, 0ms), 0);
  EXPECT_EQ(WaitAny(list, 0ms), 0);
  abort.ResetEvent();
  EXPECT_EQ(WaitAny(list, 0ms), 1) << "the auto event was not taken while the manual one won";
}

TEST(WaitAnyTest, SixtyFourObjectsAreTheLimit) {
  // One more than the limit: index 63 is the last of an allowed list of 64, while the full list of
  // 65 is refused instead of being cut short.
  auto events = MakeEvents(kMaxWaitObjects + 1, Event::Reset::Auto);
  auto list = Pointers(events);
  events[63]->Set();
  std::span<Waitable* const> all(list);
  EXPECT_EQ(WaitAny(all.first(64), 0ms), 63);
  EXPECT_EQ(WaitAny(all, 0ms), kWaitFailed);
}

TEST(WaitAnyTest, BadListsFailAndEmptyListTimesOut) {
  Event e(Event::Reset::Manual, true);
  // The set event at index 0 does not hide the null behind it: the call fails instead of returning
  // 0.
  std::array<Waitable*, 2> withNull{&e, nullptr};
  EXPECT_EQ(WaitAny(withNull, 0ms), kWaitFailed);
  EXPECT_EQ(WaitAny({}, 10ms), kWaitTimeout);
}

TEST(PeriodicTimerTest, FiresEveryPeriodAndStops) {
  PeriodicTimer t;
  EXPECT_FALSE(t.running());
  std::array<Waitable*, 1> list{&t};
  EXPECT_EQ(WaitAny(list, 30ms), kWaitTimeout) << "an unstarted timer never fires";

  // Taken before Start(), so the measured time cannot be shorter than the first period.
  auto start = Clock::now();
  t.Start(20ms);
  EXPECT_TRUE(t.running());
  EXPECT_EQ(t.period(), 20ms);
  EXPECT_EQ(WaitAny(list, 1000ms), 0);
  EXPECT_GE(Clock::now() - start, 20ms);
  EXPECT_EQ(WaitAny(list, 0ms), kWaitTimeout) << "the expiration was taken";
  EXPECT_EQ(WaitAny(list, 1000ms), 0) << "and it fires again";

  t.Stop();
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.period(), 0ms);
  // 60 ms would cover three periods of a timer still running.
  EXPECT_EQ(WaitAny(list, 60ms), kWaitTimeout);
}

TEST(PeriodicTimerTest, NonPositivePeriodLeavesTimerStopped) {
  for (auto period : {0ms, -5ms}) {
    PeriodicTimer t;
    t.Start(period);
    EXPECT_FALSE(t.running());
    std::array<Waitable*, 1> list{&t};
    EXPECT_EQ(WaitAny(list, 30ms), kWaitTimeout);
  }
}

// Runs the exit events in a private runtime folder.
class ExitEventTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/gvz-exit-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Tells unset apart from empty, so that TearDown() can restore either one. The value is copied
    // because setenv may invalidate the pointer from getenv.
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) {
      ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(dir_);
  }

  // Sets the event the way an outside process does: a shell writes one byte into the FIFO.
  static int WriteFromOtherProcess(const std::string& path) {
    std::string script = "printf x > \"$1\"";
    // The second "sh" becomes $0 and the path $1, so a path with spaces or quotes reaches the
    // script unchanged. The shell's open for writing blocks until the FIFO has a reader, so an
    // ExitEvent must hold it by then.
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), const_cast<char*>("sh"),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(ExitEventTest, NamesThatCouldLeaveTheFolderAreRefused) {
  // The explicit length 3 keeps the NUL inside the name, and 300 characters exceed the 255 that
  // Linux file systems commonly allow. Even x..y is refused, while the single dot and the
  // backslash of the accepted name below are not.
  const std::vector<std::string> names{"", "a/b", "/etc/passwd", "..", ".", "x..y", "../x",
                                       std::string("a\0b", 3), std::string(300, 'n')};
  for (const std::string& bad : names) {
    EXPECT_EQ(ExitEvent::PathFor(bad), "") << bad;
    ExitEvent e(bad);
    EXPECT_FALSE(e.ok()) << bad;
    EXPECT_FALSE(e.IsSet());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_EQ(ExitEvent::PathFor("Global\\GVZ.stop-1"), dir_ + "/Global\\GVZ.stop-1");
}

TEST_F(ExitEventTest, FallsBackToTmpWithoutARuntimeFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ExitEvent::PathFor("job"), "/tmp/job");
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  // A relative folder would depend on the working directory, so it counts as none; TearDown() puts
  // the variable back.
  EXPECT_EQ(ExitEvent::PathFor("job"), "/tmp/job");
}

TEST_F(ExitEventTest, OutsideWriterSetsItAndItStaysSet) {
  // Declared outside the block, because the last check needs the path after the object is
  // destroyed.
  std::string path;
  {
    ExitEvent e("gvz-job");
    ASSERT_TRUE(e.ok());
    path = e.path();
    EXPECT_EQ(path, dir_ + "/gvz-job");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(e.IsSet());

    // With an unset event at index 0, the answer 1 can come from the exit event alone.
    Event other(Event::Reset::Auto);
    std::array<Waitable*, 2> list{&other, &e};
    EXPECT_EQ(WaitAny(list, 20ms), kWaitTimeout);
    ASSERT_EQ(WriteFromOtherProcess(path), 0);
    EXPECT_TRUE(e.IsSet());
    EXPECT_EQ(WaitAny(list, 1000ms), 1);
    EXPECT_EQ(WaitAny(list, 0ms), 1) << "manual reset: a wait does not clear it";
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the FIFO this object made is removed";
}

TEST_F(ExitEventTest, SetFromInsideAndSharedByTwoObjects) {
  ExitEvent first("shared");
  ExitEvent second("shared");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.IsSet());
  // Both objects meet in the same FIFO, so a set through one shows in the other. Looking takes
  // nothing away: the first still reports set after the second was asked.
  first.Set();
  EXPECT_TRUE(second.IsSet());
  EXPECT_TRUE(first.IsSet());
}

TEST_F(ExitEventTest, ExistingFifoIsUsedAndKept) {
  std::string path = dir_ + "/premade";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  {
    ExitEvent e("premade");
    ASSERT_TRUE(e.ok());
    ASSERT_EQ(WriteFromOtherProcess(path), 0);
    EXPECT_TRUE(e.IsSet());
  }
  EXPECT_TRUE(std::filesystem::exists(path)) << "a FIFO someone else made is theirs to remove";
}

TEST_F(ExitEventTest, PathThatIsNotAFifoIsRefused) {
  std::string file = dir_ + "/plain";
  { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  std::string target = dir_ + "/target";
  // The link leads to a real FIFO, so its refusal comes from being a link and not from what it
  // points to.
  ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
  std::filesystem::create_symlink(target, dir_ + "/link");

  for (const char* name : {"plain", "link"}) {
    ExitEvent e(name);
    EXPECT_FALSE(e.ok()) << name;
  }
  // Refusing a path must also leave it in place.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/link"));
}

}  // namespace
}  // namespace platform
