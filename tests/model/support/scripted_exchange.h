#pragma once
// An exchange engine for element tests: records every per-parameter call and every log line,
// answers with scripted results, and raises the cancel request at a chosen call.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/exchange_context.h"

namespace model::testing {

class ScriptedExchange : public ExchangeContext {
public:
  struct Call {
    char op;  // 'C' compare, 'R' read, 'W' write
    std::string name;
    int arg;  // read: group flag; write: mode; compare: 0
    bool operator==(const Call&) const = default;
  };
  struct Line {
    std::string text;
    bool bold;
    std::uint32_t colour;
    bool italic;
  };

  int CompareParameter(Parameter& parameter) override;
  int ReadParameter(Parameter& parameter, int groupFlag) override;
  int WriteParameter(Parameter& parameter, int mode) override;
  bool CancelRequested() const override { return cancel; }
  bool ForceWriteAll() const override { return forceWriteAll; }
  void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) override;

  // The result for a parameter by name (0 when not given).
  std::map<std::string, int> results;
  // Raise the cancel request during the call with this number (1 = first call; 0 = never).
  int cancelDuringCall = 0;
  // Like the real engine: a read with the group flag advances the progress counter itself.
  bool readAdvancesProgress = true;

  bool cancel = false;
  bool forceWriteAll = false;
  std::vector<Call> calls;
  std::vector<Line> lines;

  std::vector<std::string> Names() const;

private:
  int Answer(char op, Parameter& parameter, int arg);
};

}  // namespace model::testing
