#include "sim/fault_plan.h"

#include <charconv>
#include <vector>

namespace sim {
namespace {

struct KindName {
  std::string_view word;
  FaultKind kind;
  bool needsArgument;
};

constexpr KindName kKinds[] = {
    {"silence", FaultKind::Silence, false},   {"lost-start", FaultKind::LostStart, false},
    {"crc", FaultKind::BadCrc, false},        {"hash", FaultKind::OtherHash, false},
    {"error", FaultKind::DeviceError, true},  {"error-empty", FaultKind::ErrorWithoutData, false},
    {"overlong", FaultKind::Overlong, false}, {"delay", FaultKind::Delay, true},
};

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = line.find_first_of(" \t\r", start);
    words.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    pos = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

std::optional<int> Count(std::string_view word, int min, int max) {
  int v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || v < min || v > max) return std::nullopt;
  return v;
}

std::optional<Command> Bad(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

std::optional<Command> ParseFault(const std::vector<std::string_view>& w, std::string* error) {
  if (w.size() < 2) return Bad(error, "fault needs a kind");
  if (w[1] == "clear" && w.size() == 2) return Command{Command::Kind::ClearFault, {}};
  const KindName* kind = nullptr;
  for (const KindName& k : kKinds) {
    if (k.word == w[1]) kind = &k;
  }
  if (!kind) return Bad(error, "unknown fault \"" + std::string(w[1]) + "\"");
  Command c{Command::Kind::SetFault, Fault{kind->kind, 0, 1}};
  std::size_t next = 2;
  if (kind->needsArgument) {
    const auto arg = next < w.size() ? Count(w[next], 0, kind->kind == FaultKind::DeviceError ? 255 : 600000)
                                     : std::nullopt;
    if (!arg) return Bad(error, "fault " + std::string(w[1]) + " needs a number");
    c.fault.argument = *arg;
    ++next;
  }
  if (next < w.size()) {
    if (w[next] == "always") {
      c.fault.frames = kPersistent;
    } else if (const auto n = Count(w[next], 1, 1000000)) {
      c.fault.frames = *n;
    } else {
      return Bad(error, "a frame count is a positive number or \"always\"");
    }
    ++next;
  }
  if (next != w.size()) return Bad(error, "too many words");
  return c;
}

}  // namespace

std::optional<Fault> FaultPlan::Take() {
  if (!fault_) return std::nullopt;
  const Fault f = *fault_;
  if (fault_->frames != kPersistent && --fault_->frames <= 0) fault_.reset();
  return f;
}

std::optional<Command> ParseCommand(std::string_view line, std::string* error) {
  const auto w = Words(line);
  if (w.empty()) return Bad(error, "empty command");
  if (w[0] == "fault") return ParseFault(w, error);
  if (w.size() == 1 && w[0] == "stats") return Command{Command::Kind::Stats, {}};
  if (w.size() == 1 && w[0] == "quit") return Command{Command::Kind::Quit, {}};
  return Bad(error, "unknown command \"" + std::string(w[0]) + "\"");
}

}  // namespace sim
