/*
 * Turns recorded failure bits into a process exit code; the state overload only extracts its
 * inputs for the bit scan.
 */
#include "app/exit_codes.h"

#include <cstdio>
#include <string>

#include "model/app_state.h"

namespace app {

int ExitCodeFor(std::uint32_t exitBits, bool testRun, const std::function<int()>& normalExit) {
  // The lowest bit wins: 0x14 has bits 2 and 4 set, so the result is 202, not 204.
  for (int position = 0; position <= 6; ++position) {
    if (exitBits & (std::uint32_t{1} << position)) return 200 + position;
  }
  if (testRun) return 0;
  return normalExit ? normalExit() : 0;
}

int ExitCodeFor(const model::AppState& state, const std::function<int()>& normalExit) {
  return ExitCodeFor(state.m_dwExitBits.load(), (state.m_dwModeFlags.load() & model::kModeTest) != 0,
                     normalExit);
}

void RecordSaveFailure(model::AppState& state, std::string_view path, std::string_view reason) {
  // Assigned rather than OR-ed: a lower bit left in place would win the scan and hide 204.
  state.m_dwExitBits = kExitSaveFailed;
  std::string line = "gvz880: the configuration was not saved to \"";
  line.append(path);
  line += "\"";
  if (!reason.empty()) {
    line += ": ";
    line.append(reason);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace app
