/*
 * Turns command lines into Command values and keeps the plan that decides, request by request,
 * which fault to show. ParseCommand splits a line into words and hands those that start with
 * "fault" to ParseFault, which passes "rate" on to ParseRate; a line with words left over is
 * refused. FaultPlan holds either a single counted fault or a random rate, since setting one drops
 * the other. Take is meant to be called once per request, because a call moves the countdown or
 * the random sequence on.
 */
#include "sim/fault_plan.h"

#include <algorithm>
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
    {"corrupt", FaultKind::Corrupt, false},   {"cut", FaultKind::Cut, false},
    {"late", FaultKind::Late, false},         {"duplicate", FaultKind::Duplicate, false},
};

// The kinds a bad line brings at random, by the names of "fault rate".
struct RandomKindName {
  std::string_view word;
  FaultKind kind;
};
// Two words differ from kKinds: "drop" is Silence, and "delay" is Late rather than Delay, so no
// millisecond value is needed. Take puts a random number into the argument, which a Delay would
// read as its milliseconds.
constexpr RandomKindName kRandomKinds[] = {
    {"drop", FaultKind::Silence}, {"corrupt", FaultKind::Corrupt},     {"cut", FaultKind::Cut},
    {"delay", FaultKind::Late},   {"duplicate", FaultKind::Duplicate},
};

// The words are views into `line`, so its text must outlive them. "\r" counts as a blank, which
// lets lines ending in CR LF parse; a blank line gives an empty vector.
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

// from_chars skips no blanks, takes no plus sign and reports overflow in ec, and the end check
// refuses trailing text, so "+3" and "3x" give nullopt.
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

std::optional<double> Percent(std::string_view word) {
  double v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The range test is written as a negation because from_chars accepts "nan": comparisons with NaN
  // are false, so this form refuses it, where v < 0 || v > 100 would let it through.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || !(v >= 0 && v <= 100)) return std::nullopt;
  return v;
}

// Tells a seed from a list of kinds in ParseRate. The size of the number is not looked at, so one
// too big for 32 bits passes here and is refused when the seed is read.
bool AllDigits(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::vector<FaultKind>> RandomKinds(std::string_view list) {
  std::vector<FaultKind> kinds;
  std::size_t pos = 0;
  // The <= gives an empty list or a trailing comma one more pass with an empty word, which matches
  // no kind, so "drop," is refused. For "drop,cut" the passes start at 0 and 5, and pos ends at 9,
  // beyond the size of 8.
  while (pos <= list.size()) {
    const std::size_t comma = std::min(list.find(',', pos), list.size());
    const std::string_view word = list.substr(pos, comma - pos);
    const auto* it = std::find_if(std::begin(kRandomKinds), std::end(kRandomKinds),
                                  [&](const RandomKindName& k) { return k.word == word; });
    if (it == std::end(kRandomKinds)) return std::nullopt;
    // A kind named twice is kept once, so repeating it does not raise its share of the even draw
    // in Take.
    if (std::find(kinds.begin(), kinds.end(), it->kind) == kinds.end()) kinds.push_back(it->kind);
    pos = comma + 1;
  }
  return kinds;
}

// "fault rate P [kinds] [seed]": P percent of the requests, kinds a comma-separated list (all five
// when left out), seed a number (1 when left out).
std::optional<Command> ParseRate(const std::vector<std::string_view>& w, std::string* error) {
  const auto percent = w.size() > 2 ? Percent(w[2]) : std::nullopt;
  if (!percent) return Bad(error, "fault rate needs a percentage from 0 to 100");
  Command c{Command::Kind::SetRate, {}, FaultRate{*percent, {}, 1}};
  std::size_t next = 3;
  // Kinds and seed can each be left out: in "fault rate 10 7" the 7 is all digits and goes
  // straight to the seed.
  if (next < w.size() && !AllDigits(w[next])) {
    const auto kinds = RandomKinds(w[next]);
    if (!kinds) return Bad(error, "fault rate takes the kinds drop, corrupt, cut, delay and duplicate");
    c.rate.kinds = *kinds;
    ++next;
  }
  // The default has to be filled in here, because SetRate takes an empty list as no plan at all.
  if (c.rate.kinds.empty()) {
    for (const RandomKindName& k : kRandomKinds) c.rate.kinds.push_back(k.kind);
  }
  if (next < w.size()) {
    std::uint32_t seed = 0;
    const auto [end, ec] = std::from_chars(w[next].data(), w[next].data() + w[next].size(), seed);
    if (ec != std::errc() || end != w[next].data() + w[next].size()) return Bad(error, "a seed is a number");
    c.rate.seed = seed;
    ++next;
  }
  if (next != w.size()) return Bad(error, "too many words");
  return c;
}

std::optional<Command> ParseFault(const std::vector<std::string_view>& w, std::string* error) {
  if (w.size() < 2) return Bad(error, "fault needs a kind");
  if (w[1] == "clear" && w.size() == 2) return Command{Command::Kind::ClearFault, {}, {}};
  if (w[1] == "rate") return ParseRate(w, error);
  const KindName* kind = nullptr;
  for (const KindName& k : kKinds) {
    if (k.word == w[1]) kind = &k;
  }
  if (!kind) return Bad(error, "unknown fault \"" + std::string(w[1]) + "\"");
  Command c{Command::Kind::SetFault, Fault{kind->kind, 0, 1}, {}};
  // `next` is the first word not yet read. "fault error 51 2" gives argument 51 and frames 2,
  // while "fault silence 2" has no argument and gives frames 2; without a count, frames stays 1.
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

void FaultPlan::Set(const Fault& fault) {
  // Take looks at the rate first, so a rate left in place would keep the new fault from being
  // served.
  rate_.reset();
  fault_ = fault;
}

void FaultPlan::SetRate(const FaultRate& rate) {
  fault_.reset();
  rate_.reset();
  // Tested after the resets, so a rate of 0 ends whatever was active. Refusing an empty list also
  // keeps size() - 1 in Take from wrapping around.
  if (rate.percent <= 0 || rate.kinds.empty()) return;
  rate_ = rate;
  // Seeding restarts the sequence, so setting the same rate and seed again repeats the same
  // faults.
  random_.seed(rate.seed);
}

void FaultPlan::Clear() {
  fault_.reset();
  rate_.reset();
}

std::optional<Fault> FaultPlan::Take() {
  if (rate_) {
    // Three draws for every request, hit or not, so that the faults follow from the seed and the count
    // of requests alone.
    const double draw = std::uniform_real_distribution<double>(0, 100)(random_);
    const std::size_t which = std::uniform_int_distribution<std::size_t>(0, rate_->kinds.size() - 1)(random_);
    const int where = static_cast<int>(random_() & 0x7FFFFFFF);
    // The draw lies in [0, 100), so 100 percent hits each request and 10 percent those that draw
    // below 10.
    if (draw >= rate_->percent) return std::nullopt;
    return Fault{rate_->kinds[which], where, 1};
  }
  if (!fault_) return std::nullopt;
  // The requests let through first do not use up frames: with after 2 and frames 1, two are
  // answered normally and the third is hit.
  if (fault_->after > 0) {
    --fault_->after;
    return std::nullopt;
  }
  // Copied before the countdown, since the last use resets fault_. A fault for 3 frames is handed
  // out with frames 3, 2 and 1. kPersistent must be tested before the decrement, because it is
  // negative and would end the fault at once.
  const Fault f = *fault_;
  if (fault_->frames != kPersistent && --fault_->frames <= 0) fault_.reset();
  return f;
}

std::optional<Command> ParseCommand(std::string_view line, std::string* error) {
  const auto w = Words(line);
  if (w.empty()) return Bad(error, "empty command");
  if (w[0] == "fault") return ParseFault(w, error);
  // The word count is part of each match, so "stats now" ends up as an unknown command.
  if (w.size() == 1 && w[0] == "stats") return Command{Command::Kind::Stats, {}, {}};
  if (w.size() == 1 && w[0] == "quit") return Command{Command::Kind::Quit, {}, {}};
  if (w.size() == 1 && w[0] == "apply") return Command{Command::Kind::Apply, {}, {}};
  if (w.size() == 2 && w[0] == "power" && w[1] == "off") return Command{Command::Kind::PowerOff, {}, {}};
  if (w.size() == 2 && w[0] == "power" && w[1] == "on") return Command{Command::Kind::PowerOn, {}, {}};
  return Bad(error, "unknown command \"" + std::string(w[0]) + "\"");
}

}  // namespace sim
