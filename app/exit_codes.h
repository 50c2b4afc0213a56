#pragma once
// How the failure bits a run recorded become the process exit code, and the codes of the failures
// that only the application itself detects (a refused command line, a job file that was not saved).
// Plain C++: the command-line jobs use it without the user interface.

#include <cstdint>
#include <functional>
#include <string_view>

namespace model {
struct AppState;
}

namespace app {

// The command-line job did not do its work: its file could not be saved, a read job read no value,
// the data directory gave no parameter tree to read or write, or the file named at the start did not
// load (a write job's file gives 200). The bit is used by nothing else, so its code (204) tells a
// caller exactly that the job's work was not done.
inline constexpr std::uint32_t kExitSaveFailed = 0x10;
// The bits that become an exit code (200 + the position of the lowest).
inline constexpr std::uint32_t kExitCodeBits = 0x7F;

// The command line was refused before anything ran (contradictory job switches, two file names).
inline constexpr int kExitCodeUsage = 2;

// The code of the lowest recorded bit among 0x01..0x40 (200 + its position); 0 for a test run with no
// such bit; otherwise `normalExit()`, the ordinary shutdown work, which runs only in that case.
int ExitCodeFor(std::uint32_t exitBits, bool testRun, const std::function<int()>& normalExit);

// The exit code of the run from its state (test run = mode flag 0x10).
int ExitCodeFor(const model::AppState& state, const std::function<int()>& normalExit);

// Records that the job's file could not be saved: the exit bits become exactly kExitSaveFailed (the
// file the job was run for does not exist, whatever else happened before) and a line saying so,
// with the path and the reason, goes to stderr.
void RecordSaveFailure(model::AppState& state, std::string_view path, std::string_view reason);

}  // namespace app
