/*
 * Answers parameter operations from a table of results by name, without a device. Compare, read
 * and write go through one function that logs the call, may raise the cancel flag and looks up the
 * result.
 */
#include "model/support/scripted_exchange.h"

#include "model/parameter.h"

namespace model::testing {

int ScriptedExchange::Answer(char op, Parameter& parameter, int arg) {
  calls.push_back({op, parameter.Name(), arg});
  // The current call is already logged, so a value of 2 cancels during the second call; 0 turns
  // this off.
  if (cancelDuringCall != 0 && static_cast<int>(calls.size()) == cancelDuringCall) cancel = true;
  const auto found = results.find(parameter.Name());
  // A name without a scripted result answers 0.
  return found == results.end() ? 0 : found->second;
}

int ScriptedExchange::CompareParameter(Parameter& parameter) { return Answer('C', parameter, 0); }

int ScriptedExchange::ReadParameter(Parameter& parameter, int groupFlag) {
  // Only group reads advance the counter, whatever result is scripted.
  if (groupFlag && readAdvancesProgress) ++g_ProgressDone;
  return Answer('R', parameter, groupFlag);
}

int ScriptedExchange::WriteParameter(Parameter& parameter, int mode) {
  return Answer('W', parameter, mode);
}

void ScriptedExchange::ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour,
                                        bool italic) {
  lines.push_back({text, bold, colour, italic});
}

std::vector<std::string> ScriptedExchange::Names() const {
  std::vector<std::string> names;
  for (const Call& c : calls) names.push_back(c.name);
  return names;
}

}  // namespace model::testing
