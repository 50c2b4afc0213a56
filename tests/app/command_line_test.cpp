#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>

#include "app/exit_codes.h"
#include "model/app_state.h"
#include "platform/sync.h"
#include "app/support/temp_settings.h"
#include "platform/error_text.h"
#include "platform/support/failing_call.h"

namespace app {
namespace {

using namespace model;

constexpr const char* kCwd = "/home/user/work";

struct Expected {
  std::uint32_t job = 0;
  std::uint32_t mode = 0;
  int port = 0;
  std::uint32_t baud = 0;
  int parity = 0;
  std::string addr{};
  int dataBits = 0;
  std::string stopBits{};
  int addrLen = 0;
  int rs485 = 0;
  int placement = 0;
  std::string file{};
};

struct GrammarCase {
  std::vector<std::string> args;
  Expected expected;
};

void ExpectState(const AppState& s, const CGVZ880CommandLineInfo& info, const Expected& e) {
  EXPECT_EQ(s.m_dwJobFlags.load(), e.job);
  EXPECT_EQ(s.m_dwModeFlags.load(), e.mode);
  EXPECT_EQ(s.m_nComPort, e.port);
  EXPECT_EQ(s.m_nBaud, e.baud);
  EXPECT_EQ(s.m_nParity, e.parity);
  EXPECT_EQ(s.m_szAddr, e.addr);
  EXPECT_EQ(s.m_nDataBits, e.dataBits);
  EXPECT_EQ(s.m_szStopBits, e.stopBits);
  EXPECT_EQ(s.m_nAddrLen, e.addrLen);
  EXPECT_EQ(s.m_nRs485Mode, e.rs485);
  EXPECT_EQ(s.m_nPlacementGiven, e.placement);
  EXPECT_EQ(s.m_strFileArg, e.file);
  EXPECT_EQ(info.m_strFileName, e.file);
  EXPECT_EQ(info.m_nShellCommand, e.file.empty() ? CGVZ880CommandLineInfo::ShellCommand::FileNew
                                                 : CGVZ880CommandLineInfo::ShellCommand::FileOpen);
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

constexpr std::uint32_t J = kJobCommandLine;
constexpr std::uint32_t N = kJobNetSettings | kJobCommandLine;

TEST(CommandLine, SwitchGrammarFillsTheJobBlock) {
  const GrammarCase cases[] = {
      {{}, {}},
      // several switches in one argument, either prefix, a file name after them
      {{"-write/port:2/close"}, {.job = kJobWrite | N | kJobClose, .port = 2}},
      {{"/read/port:3/close", "out.880"},
       {.job = kJobRead | N | kJobClose, .port = 3, .file = "/home/user/work/out.880"}},
      {{"-write//close/"}, {.job = kJobWrite | kJobClose | J}},
      // a path starting with '/' is a file unless its first key is a switch; the name keeps its case
      {{"/tmp/Conf.880"}, {.file = "/tmp/Conf.880"}},
      {{"/test.880"}, {.file = "/test.880"}},
      {{"/CLOSE"}, {.job = kJobClose | J}},
      {{"sub/My File.880"}, {.file = "/home/user/work/sub/My File.880"}},
      // keys and values in any case
      {{"-READ/Prty:EVEN"}, {.job = kJobRead | N, .parity = 1}},
      // numbers read like %i; an 8-bit field keeps the low 8 bits; a bad number changes nothing
      {{"-port:0x0A"}, {.job = N, .port = 10}},
      {{"-port:010"}, {.job = N, .port = 8}},
      {{"-port:259"}, {.job = N, .port = 3}},
      {{"-port:abc"}, {}},
      {{"-port:"}, {}},
      {{"-bps:19200/len:7/alen:11"}, {.job = N, .baud = 19200, .dataBits = 7, .addrLen = 11}},
      // parity: an unknown value leaves it, still counts as a job, and keeps settings given earlier
      {{"-prty:odd"}, {.job = N, .parity = 2}},
      {{"-prty:no"}, {.job = N, .parity = 3}},
      {{"-prty:mark"}, {.job = J}},
      {{"-bps:9600/prty:mark"}, {.job = N, .baud = 9600}},
      // texts: given when not empty; stop bits too long for their field: ignored
      {{"-addr:12345/sbit:1.5"}, {.job = N, .addr = "12345", .stopBits = "1.5"}},
      {{"-addr:0x1F"}, {.job = N, .addr = "0x1f"}},
      {{"-addr:-1"}, {.job = N, .addr = "-1"}},
      {{"-sbit:1.555"}, {}},
      {{"-addr:"}, {}},
      {{"-rs485:auto"}, {.job = J, .rs485 = 1}},
      {{"-rs485:off"}, {.job = J, .rs485 = 2}},
      {{"-rs485:on"}, {.job = J, .rs485 = 3}},
      {{"-rs485:half"}, {.job = J}},
      {{"-aply"}, {.job = kJobAply | J}},
      {{"-x:10/y:-20/w:300/h:0x20"}, {.job = J, .placement = 15}},
      {{"-w:wide"}, {}},
      {{"-autoread:on", "-autoread:off"}, {.job = J, .mode = kModeAutoReadOn | kModeAutoReadOff}},
      {{"-autowrite:on"}, {.job = J, .mode = kModeImmediateWriteOn}},
      {{"-autoread:maybe"}, {.job = J}},
      {{"-silent"}, {.job = J, .mode = kModeSilent | kModeAutoReadOff | kModeImmediateWriteOff}},
      {{"-calibrate"}, {.job = kJobCalibrate | J}},
      {{"-test"}, {.mode = kModeTest}},
      // newnetparam: a later port is ignored, an earlier one cleared with the settings flag
      {{"-newnetparam", "-port:3"}, {.mode = kModeNewNetParam}},
      {{"-port:3/newnetparam"}, {.job = J, .mode = kModeNewNetParam}},
      {{"-newnetparam/bps:9600"}, {.job = N, .mode = kModeNewNetParam, .baud = 9600}},
      // unknown keys are ignored
      {{"-verbose:5/close"}, {.job = kJobClose | J}},
      {{"-", "--read"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    AppState state;
    CGVZ880CommandLineInfo info(state, kCwd);
    info.ParseArguments(c.args);
    ExpectState(state, info, c.expected);
    EXPECT_EQ(info.Refusal(), "");
  }
}

// A switch whose value cannot be used changes nothing, and the run says so: a caller who mistyped
// it learns why the run went on without it.
TEST(CommandLine, ValuesThatCannotBeUsedAreReported) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> notes;  // each the beginning of a note, in order
  };
  const Case cases[] = {
      {{"-sbit:12345"}, {"the switch \"sbit:12345\" was ignored: the stop bits hold at most 4"}},
      {{"-read/port:O9/bps:fast", "f.880"},
       {"the switch \"port:o9\"", "the switch \"bps:fast\" was ignored: its value is not a number"}},
      {{"-port:abc"}, {"the switch \"port:abc\" was ignored: its value is not a number"}},
      {{"-port"}, {"the switch \"port:\" was ignored"}},
      {{"-len:seven/alen:/x:left/h:tall"},
       {"the switch \"len:seven\"", "the switch \"alen:\"", "the switch \"x:left\"", "the switch \"h:tall\""}},
      {{"-prty:mark"}, {"the switch \"prty:mark\" was ignored: the parity is \"even\", \"odd\" or \"no\""}},
      {{"-rs485:half/autoread:yes/autowrite:"},
       {"the switch \"rs485:half\"", "the switch \"autoread:yes\"", "the switch \"autowrite:\""}},
      // usable values, and a port after "newnetparam", which is left out on purpose
      {{"-port:0x0A/bps:19200/len:7/alen:11/prty:even/rs485:on/autoread:off/autowrite:on"}, {}},
      {{"-x:10/y:-20/w:300/h:0x20/sbit:1.5/addr:16"}, {}},
      {{"-newnetparam/port:3", "f.880"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    AppState state;
    CGVZ880CommandLineInfo info(state, kCwd);
    info.ParseArguments(c.args);
    ASSERT_EQ(info.Diagnostics().size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_EQ(info.Diagnostics()[i].rfind(c.notes[i], 0), 0u) << info.Diagnostics()[i];
  }
}

// Left out, an address would leave the port on the stored one: the job would read or write whichever
// device answers there.
TEST(CommandLine, AnAddressThatIsNotOneRefusesTheRun) {
  const std::vector<std::vector<std::string>> refused = {
      {"-read/port:9/addr:abc", "f.880"}, {"-write/port:9/addr:123456", "f.880"},
      {"-test/port:9/addr:5x"},           {"-write/addr:1:2/port:9", "f.880"},
      {"-read/addr:0x/port:9", "f.880"},  {"-newnetparam/addr:1 6", "f.880"},
      {"-addr:16", "-addr:l6"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(Joined(args));
    AppState state;
    CGVZ880CommandLineInfo info(state, kCwd);
    info.ParseArguments(args);
    EXPECT_NE(info.Refusal().find("the device address"), std::string::npos) << info.Refusal();
  }
  AppState state;
  CGVZ880CommandLineInfo info(state, kCwd);
  const char* argv[] = {"gvz880", "-write/port:9/addr:l6", "f.880"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseProgramCommandLine(info, state, 3, argv), kExitCodeUsage);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gvz880: the device address \"l6\" is not a number"), std::string::npos) << err;
  EXPECT_NE(err.find("nothing was run"), std::string::npos) << err;
}

TEST(CommandLine, ContradictoryJobsAndSecondFileNameAreRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {"-write/read", "f.880"},          {"-calibrate", "-write", "f.880"},
      {"-read/calibrate", "f.880"},      {"-newnetparam/write", "f.880"},
      {"-test/read", "f.880"},           {"-read", "a.880", "b.880"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(Joined(args));
    AppState state;
    CGVZ880CommandLineInfo info(state, kCwd);
    info.ParseArguments(args);
    EXPECT_NE(info.Refusal(), "");
  }
  const std::vector<std::vector<std::string>> accepted = {
      {"-write/aply/port:2/close", "f.880"}, {"-read/silent", "f.880"}, {"-calibrate/close"},
      {"-newnetparam/bps:9600", "f.880"},   {"-test/port:1"},
  };
  for (const auto& args : accepted) {
    SCOPED_TRACE(Joined(args));
    AppState state;
    CGVZ880CommandLineInfo info(state, kCwd);
    info.ParseArguments(args);
    EXPECT_EQ(info.Refusal(), "");
  }
}

TEST(CommandLine, ProgramStartRefusesWithExitCodeTwoAndClearsTheJobBlockFirst) {
  AppState state;
  state.m_dwJobFlags = kJobWrite;  // left over: must not count
  state.m_nBaud = 1200;
  {
    CGVZ880CommandLineInfo info(state, kCwd);
    const char* argv[] = {"gvz880", "-read", "f.880"};
    EXPECT_EQ(ParseProgramCommandLine(info, state, 3, argv), 0);
    EXPECT_EQ(state.m_dwJobFlags.load(), kJobRead | J);
    EXPECT_EQ(state.m_nBaud, 0u);
  }
  CGVZ880CommandLineInfo info(state, kCwd);
  const char* argv[] = {"gvz880", "-write/read", "f.880"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseProgramCommandLine(info, state, 3, argv), kExitCodeUsage);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"write\" and \"read\""), std::string::npos) << err;
}

TEST(CommandLine, OnlyARunThatEndsByItselfCountsAsOneWithoutUser) {
  struct Case {
    std::vector<std::string> args;
    bool endsWithoutUser;
  };
  const std::vector<Case> cases = {
      {{"-read/port:9/close", "out.880"}, true},
      {{"-read/port:9", "out.880"}, false},  // the window stays for the user
      {{"-test/port:9", "t.880"}, true},
      {{"-newnetparam/bps:19200", "f.880"}, true},
      {{"/CLOSE"}, true},
      {{"-port:9", "-close"}, true},
      {{"-calibrate/port:9/close"}, false},  // its dialogs are the user's
      {{"-read/elog:/tmp/close"}, false},    // a path, not a switch
      {{"/tmp/close"}, false},               // a file name
      {{}, false},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += a + " ";
    SCOPED_TRACE(text);
    EXPECT_EQ(CGVZ880CommandLineInfo::EndsWithoutUser(c.args), c.endsWithoutUser);
  }
}

class CommandLineFiles : public testing::TempSettingsTest {};

TEST_F(CommandLineFiles, ErrorLogValueRunsToTheEndKeepsItsCaseAndIsEmptiedAtOnce) {
  std::filesystem::create_directories(dir() + "/Logs/Sub");
  const std::string log = dir() + "/Logs/Sub/Err.LOG";
  testing::WriteFile(log, "a failure of the last run\n");

  AppState state;
  CGVZ880CommandLineInfo info(state, dir());
  // The slashes of the path are no switch separators: "close" belongs to the path here.
  info.ParseArguments({"-write/elog:\"Logs/Sub/Err.LOG\""});
  EXPECT_EQ(state.m_strErrorLogPath, log);
  EXPECT_EQ(state.m_dwJobFlags.load(), kJobWrite | J);
  EXPECT_EQ(testing::ReadFile(log), "");

  AppState other;
  CGVZ880CommandLineInfo second(other, dir());
  second.ParseArguments({"-ELOG:" + dir() + "/New.log/close"});
  EXPECT_EQ(other.m_strErrorLogPath, dir() + "/New.log/close");
  EXPECT_EQ(other.m_dwJobFlags.load(), 0u);
}

TEST_F(CommandLineFiles, AnErrorLogFifoNobodyReadsDoesNotHoldTheStart) {
  const std::string fifo = dir() + "/log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  AppState state;
  CGVZ880CommandLineInfo info(state, dir());
  info.ParseArguments({"-read/elog:log.fifo", "out.880"});  // returns instead of waiting for a reader
  EXPECT_EQ(state.m_strErrorLogPath, fifo);
  EXPECT_EQ(info.Refusal(), "");
}

TEST_F(CommandLineFiles, UncreatableErrorLogIsNotReported) {
  AppState state;
  CGVZ880CommandLineInfo info(state, dir());
  info.ParseArguments({"-elog:/nonexistent-folder/x.log"});
  EXPECT_EQ(state.m_strErrorLogPath, "/nonexistent-folder/x.log");
  EXPECT_TRUE(info.Diagnostics().empty());
}

// A log of an earlier run that cannot be emptied (the open fails: a share gone, a dying stick) still
// holds that run's failures, which a script reading it would take for this run's: stderr says so. Of a
// log that is not there nothing stale is left, and the appends tell their own failure.
TEST_F(CommandLineFiles, AnEarlierRunsErrorLogThatCannotBeEmptiedIsReported) {
  const std::string log = dir() + "/job.log";
  testing::WriteFile(log, "a failure of the last run\r\n");
  constexpr int kToldWithReason = 0, kNotTold = 1, kToldOtherwise = 2;
  const int end = platform::testing::RunWithFailingCall(SYS_openat, EIO, [&] {
    AppState state;
    CGVZ880CommandLineInfo info(state, dir());
    info.ParseArguments({"-read/port:9/close/elog:job.log", "out.880"});
    if (info.Diagnostics().empty()) return kNotTold;
    const std::string& note = info.Diagnostics().front();
    const bool told = note.find(log) != std::string::npos &&
                      note.find(platform::SystemErrorText(EIO)) != std::string::npos;
    return told ? kToldWithReason : kToldOtherwise;
  });
  ASSERT_NE(end, platform::testing::kFailingCallNotStarted);
  EXPECT_EQ(end, kToldWithReason);
  EXPECT_EQ(testing::ReadFile(log), "a failure of the last run\r\n");

  // Once the open works again the log is emptied, without a note.
  AppState state;
  CGVZ880CommandLineInfo info(state, dir());
  info.ParseArguments({"-read/port:9/close/elog:job.log", "out.880"});
  EXPECT_TRUE(info.Diagnostics().empty());
  EXPECT_EQ(testing::ReadFile(log), "");
}

TEST_F(CommandLineFiles, ExitEventKeepsTheCaseOfItsNameAndIsHandedOver) {
  AppState state;
  std::unique_ptr<platform::ExitEvent> event;
  {
    CGVZ880CommandLineInfo info(state, dir());
    info.ParseArguments({"-close/exitevent:\"JobEnd_A\""});
    ASSERT_NE(state.m_hExitEvent, nullptr);
    EXPECT_EQ(state.m_hExitEvent->path(), dir() + "/JobEnd_A");
    EXPECT_FALSE(state.m_hExitEvent->IsSet());
    event = info.TakeExitEvent();
  }
  // Taken over: the event outlives the parser, and the state still points to it.
  ASSERT_TRUE(event);
  EXPECT_EQ(state.m_hExitEvent, event.get());
  struct stat st {};
  ASSERT_EQ(::stat((dir() + "/JobEnd_A").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(state.m_dwJobFlags.load(), kJobClose | J);
}

TEST_F(CommandLineFiles, ExitEventNotTakenOverIsForgottenByTheState) {
  AppState state;
  {
    CGVZ880CommandLineInfo info(state, dir());
    info.ParseArguments({"-exitevent:done"});
    ASSERT_NE(state.m_hExitEvent, nullptr);
  }
  EXPECT_EQ(state.m_hExitEvent, nullptr);
}

TEST_F(CommandLineFiles, ExitEventNameThatLeavesTheFolderIsRefused) {
  AppState state;
  CGVZ880CommandLineInfo info(state, dir());
  info.ParseArguments({"-exitevent:../escape"});
  EXPECT_EQ(state.m_hExitEvent, nullptr);
  EXPECT_EQ(info.Diagnostics().size(), 1u);
}

}  // namespace
}  // namespace app
