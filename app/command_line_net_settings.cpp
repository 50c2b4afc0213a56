/*
 * Turns the job block's network settings into texts, with kNoData marking one that was not given,
 * and lets one loop decide from the mode and job flags where each text goes. The port is handled
 * after the loop, and reopenPort runs last, so that it finds the new settings in place.
 */
#include "app/command_line_net_settings.h"

#include <array>
#include <string>
#include <utility>

#include "link/device.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/net_rs485.h"
#include "platform/com_ports.h"
#include "platform/text.h"

namespace app {
namespace {

using model::texts::kNoData;

// Zero counts as not given: 9600 becomes "9600", 0 becomes kNoData.
std::string NumberText(std::uint32_t value) {
  return value == 0 ? std::string(kNoData) : platform::text::Format("%u", value);
}

std::string Text(const std::string& value) { return value.empty() ? std::string(kNoData) : value; }

std::string ParityText(std::uint8_t parity) {
  switch (parity) {
    case 1: return model::texts::kParityEven;
    case 2: return model::texts::kParityOdd;
    case 3: return model::texts::kParityNone;
    default: return kNoData;
  }
}

// The six settings in the order they are applied, with their texts from the job block.
std::array<std::pair<const char*, std::string>, 6> GivenSettings(const model::AppState& s) {
  return {{{model::texts::kCmdAddr, Text(s.m_szAddr)},
           {model::texts::kCmdAddrLen, NumberText(s.m_nAddrLen)},
           {model::texts::kCmdBps, NumberText(s.m_nBaud)},
           {model::texts::kCmdLen, NumberText(s.m_nDataBits)},
           {model::texts::kCmdStopBits, Text(s.m_szStopBits)},
           {model::texts::kCmdParity, ParityText(s.m_nParity)}}};
}

}  // namespace

void ApplyCommandLineNetSettings(const model::AppState& state, model::NetRS485prg& programSettings,
                                 model::ObjectWithParameters* deviceNetBranch,
                                 const std::function<void()>& reopenPort) {
  const std::uint32_t job = state.m_dwJobFlags;
  const bool rewriteFile = (state.m_dwModeFlags & model::kModeNewNetParam) != 0;
  const bool given = (job & model::kJobNetSettings) != 0;
  bool changed = false;
  for (const auto& [name, value] : GivenSettings(state)) {
    if (rewriteFile) {
      if (deviceNetBranch) deviceNetBranch->SetValue(name, value, false);
    } else if (given && value != kNoData) {
      // Settings that were not given are skipped, so the program keeps its own values for them.
      programSettings.SetValueForRun(name, value, true);
      changed = true;
      if ((job & model::kJobAply) && deviceNetBranch) deviceNetBranch->SetValue(name, value, false);
    }
  }
  // The program's settings were not touched in this mode, so there is no reason to reopen the
  // port.
  if (rewriteFile) return;
  // With "port:2" alone the loop above changes nothing, and this step is what sets `changed`.
  if (given && state.m_nComPort != 0) {
    programSettings.SetValueForRun("Port", platform::ComName(state.m_nComPort), true);
    changed = true;
  }
  if (changed && reopenPort) reopenPort();
}

void ApplyCommandLineNetSettings(const model::AppState& state, Device& device) {
  // The branch pointer may be null; the program's settings are then still applied.
  ApplyCommandLineNetSettings(state, device.m_ProgramSettings, device.m_pNetBranch,
                              [&device] { device.OpenPort(); });
}

}  // namespace app
