#pragma once
// The program's command line: switches that run a job without a user (read the device into a file,
// write a file into the device, calibrate, rewrite the network settings of a file, check the device)
// and the settings they override for one run. The parser fills the command-line job block of the
// application state.
//
// Grammar. A switch argument starts with '-' or '/' and holds one or more switches, each after a
// slash: "-write/port:2/close". A switch is a key, optionally followed by ':' and a value. Keys are
// compared without regard to case, and values are taken in lower case, except the values of "elog"
// and "exitevent": they run to the end of the argument (a path may hold slashes) and keep their case.
// Because paths start with '/', an argument that starts with '/' is a switch group only when its first
// key is a known switch; otherwise it is a file name. A file name keeps its case; it and the "elog"
// path are resolved against the current directory of the caller.
//
// Plain C++: no user interface is needed to parse or to run a job.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace model {
struct AppState;
}
namespace platform {
class ExitEvent;
}

namespace app {

class CGVZ880CommandLineInfo {
public:
  enum class ShellCommand { FileNew, FileOpen };

  // `currentDir` resolves relative paths; empty: the process's current directory.
  explicit CGVZ880CommandLineInfo(model::AppState& state, std::string currentDir = {});
  ~CGVZ880CommandLineInfo();
  CGVZ880CommandLineInfo(const CGVZ880CommandLineInfo&) = delete;
  CGVZ880CommandLineInfo& operator=(const CGVZ880CommandLineInfo&) = delete;

  // The arguments after the program name, one by one, as the shell split them.
  void ParseArguments(const std::vector<std::string>& args);

  // One argument: `isSwitch` with its leading '-' or '/' already removed.
  void ParseParam(std::string_view param, bool isSwitch, bool isLast);

  // Whether an argument that starts with '/' is a switch group (its first key is a known switch).
  static bool IsSwitchGroup(std::string_view argument);

  // Whether the arguments ask for a run that ends by itself, with nobody at the screen: one that closes
  // when its job is done, a test run, a "newnetparam" run; not a calibration, whose dialogs are the
  // user's. Looks at the switches alone: nothing is parsed into a state, created or resolved.
  static bool EndsWithoutUser(const std::vector<std::string>& args);

  // After parsing: empty when the command line can run; otherwise why it cannot (two jobs that
  // exclude each other, a device address that is not one, two file names, an error log that is the
  // job's file).
  std::string Refusal() const;

  // Notes about switches that were ignored because their value could not be used.
  const std::vector<std::string>& Diagnostics() const { return m_Diagnostics; }

  // The exit event of the "exitevent" switch. The parser creates it; whoever runs the job takes it
  // over and keeps it while the state's m_hExitEvent points to it.
  std::unique_ptr<platform::ExitEvent> TakeExitEvent();

  // What the shell part of the command line asks for: a new document, or to open m_strFileName.
  ShellCommand m_nShellCommand = ShellCommand::FileNew;
  std::string m_strFileName;  // absolute

private:
  void ParseSwitchGroup(std::string_view text);
  void ParseFileName(std::string_view text);
  void ApplySwitch(const std::string& key, const std::string& value);
  void ApplyElog(std::string value);
  bool ErrorLogIsTheFile() const;
  void CreateErrorLog();
  void ApplyExitEvent(std::string value);
  std::string Resolve(std::string_view path) const;

  model::AppState& m_State;
  std::string m_strCurrentDir;
  std::unique_ptr<platform::ExitEvent> m_ExitEvent;
  int m_nFileArguments = 0;
  std::vector<std::string> m_Diagnostics;
  std::string m_strAddressRefusal;
};

// The program's start: zeroes the job block, parses argv[1..], and writes the diagnostics to stderr.
// Returns 0 when the job may run, or the exit code to end with (kExitCodeUsage) after the reason was
// written to stderr.
int ParseProgramCommandLine(CGVZ880CommandLineInfo& info, model::AppState& state, int argc,
                            const char* const* argv);

}  // namespace app
