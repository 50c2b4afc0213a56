#include "sim/regulation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "sim/device_store.h"
#include "sim/value_codec.h"

namespace sim {
namespace {

using platform::text::EqualsNoCase;

constexpr int kErrInvalidCombination = 71;

// Items of "r.St" the regulation moves between.
constexpr unsigned kStopped = 0;
constexpr unsigned kRunning = 1;
constexpr unsigned kProgramDone = 7;

constexpr int kChannels = 8;
constexpr int kPrograms = 12;
constexpr int kRowsPerObject = 120;
constexpr int kStepsPerProgram = 10;
// A measured value closes in on its set point with this time constant and ripples a little.
constexpr double kApproachSeconds = 30.0;
constexpr double kRippleAmplitude = 0.15;
constexpr double kRippleSeconds = 13.0;

std::optional<unsigned> Integer(const DeviceStore& store, std::string_view name, int index) {
  const auto value = store.Value(name, index);
  if (!value) return std::nullopt;
  return IntegerOf(*value);
}

void SetInteger(DeviceStore& store, std::string_view name, int index, unsigned v) {
  std::vector<std::uint8_t> bytes;
  if (v > 0xFF) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes.push_back(static_cast<std::uint8_t>(v));
  store.SetValue(name, index, std::move(bytes));
}

std::optional<double> Measured(const DeviceStore& store, std::string_view name, int index) {
  const auto value = store.Value(name, index);
  if (!value || value->size() != 4) return std::nullopt;
  const std::uint32_t bits = std::uint32_t{(*value)[0]} << 24 | std::uint32_t{(*value)[1]} << 16 |
                             std::uint32_t{(*value)[2]} << 8 | (*value)[3];
  const double v = std::bit_cast<float>(bits);
  // An exception code in place of the value (sensor break and the like) is left as it is.
  if (!std::isfinite(v) || std::fabs(v) > 1e6) return std::nullopt;
  return v;
}

void SetMeasured(DeviceStore& store, std::string_view name, int index, double v) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  store.SetValue(name, index,
                 {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                  static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
}

int StepsOf(int program) { return program == kPrograms ? kStepsPerProgram - 2 : kStepsPerProgram; }

unsigned State(const DeviceStore& store, int object) { return Integer(store, "r.St", object).value_or(kStopped); }

int Program(const DeviceStore& store, int object) {
  return static_cast<int>(Integer(store, "r.PrG", object).value_or(0)) + 1;  // item 0 is program 1
}

int Step(const DeviceStore& store, int object) {
  return static_cast<int>(Integer(store, "r.StP", object).value_or(1));
}

// The time of the object's current step, from its program table.
unsigned StepTime(const DeviceStore& store, int object) {
  const int row = object * kRowsPerObject + (Program(store, object) - 1) * kStepsPerProgram + Step(store, object) - 1;
  return Integer(store, "t.PS", row).value_or(0);
}

bool NetworkMayRun(const DeviceStore& store) { return Integer(store, "STR.S", -1).value_or(0) == 0; }

}  // namespace

int Regulation::CheckWrite(const DeviceStore& store, std::string_view name, int index) const {
  const bool programOrStep = EqualsNoCase(name, "r.PrG") || EqualsNoCase(name, "r.StP");
  if (programOrStep && index >= 0 && index < kObjects && State(store, index) == kRunning) {
    return kErrInvalidCombination;
  }
  return 0;
}

void Regulation::Written(DeviceStore& store, std::string_view name, int index, TimePoint now) {
  if (index < 0 || index >= kObjects) return;
  if (EqualsNoCase(name, "r-s")) {
    Advance(store, now);
    if (!NetworkMayRun(store)) return;  // taken, but not followed
    if (Integer(store, "r-s", index).value_or(0) != 0) {
      Start(store, index);
      objects_[static_cast<std::size_t>(index)].last = now;
    } else {
      Stop(store, index);
    }
  } else if (EqualsNoCase(name, "r.PrG") || EqualsNoCase(name, "r.StP")) {
    SetInteger(store, "r.tim", index, StepTime(store, index));  // the new step starts afresh
  }
}

void Regulation::Start(DeviceStore& store, int object) {
  const unsigned state = State(store, object);
  if (state == kRunning) return;
  if (state == kProgramDone) SetInteger(store, "r.StP", object, 1);
  if (state == kProgramDone || Integer(store, "r.tim", object).value_or(0) == 0) {
    SetInteger(store, "r.tim", object, StepTime(store, object));
  }
  SetInteger(store, "r.St", object, kRunning);
  Object& o = objects_[static_cast<std::size_t>(object)];
  o.carry = 0.0;
  o.approach.clear();  // the values may have been changed while it stood
}

void Regulation::Stop(DeviceStore& store, int object) {
  SetInteger(store, "r.St", object, kStopped);
  objects_[static_cast<std::size_t>(object)].last.reset();
}

void Regulation::Advance(DeviceStore& store, TimePoint now) {
  if (!epoch_) epoch_ = now;
  for (int o = 0; o < kObjects; ++o) AdvanceObject(store, o, now);
}

void Regulation::AdvanceObject(DeviceStore& store, int object, TimePoint now) {
  Object& o = objects_[static_cast<std::size_t>(object)];
  if (State(store, object) != kRunning) {  // stopped here or by a value set from outside
    o.last.reset();
    return;
  }
  if (!o.last) {  // found running (started at the device itself, say): its step has its time
    o.last = now;
    if (Integer(store, "r.tim", object).value_or(1) == 0) SetInteger(store, "r.tim", object, StepTime(store, object));
  }
  const double seconds = std::chrono::duration<double>(now - *o.last).count();
  if (seconds <= 0) return;
  o.last = now;
  MoveMeasuredValues(store, object, seconds, now);
  o.carry += seconds;
  // Each pass takes at least one second off: a step lasts one at least.
  while (o.carry >= 1.0) {
    const auto left = Integer(store, "r.tim", object);
    if (!left) {  // a device without the step time counts nothing down
      o.carry = 0.0;
      return;
    }
    const double whole = std::floor(o.carry);
    if (*left > whole) {
      SetInteger(store, "r.tim", object, *left - static_cast<unsigned>(whole));
      o.carry -= whole;
      return;
    }
    o.carry -= *left;
    SetInteger(store, "r.tim", object, 0);
    if (!NextStep(store, object)) {
      o.carry = 0.0;
      o.last.reset();
      return;
    }
  }
}

// Moves on to the next step, or ends the program after its last one (false then).
bool Regulation::NextStep(DeviceStore& store, int object) {
  const int step = Step(store, object);
  if (step >= StepsOf(Program(store, object))) {
    SetInteger(store, "r.St", object, kProgramDone);
    return false;
  }
  SetInteger(store, "r.StP", object, static_cast<unsigned>(step + 1));
  const unsigned time = StepTime(store, object);
  SetInteger(store, "r.tim", object, time == 0 ? 1 : time);  // a step without a time still takes a tick
  return true;
}

void Regulation::MoveMeasuredValues(DeviceStore& store, int object, double seconds, TimePoint now) {
  Object& o = objects_[static_cast<std::size_t>(object)];
  const double elapsed = std::chrono::duration<double>(now - *epoch_).count();
  for (int c = 0; c < kChannels; ++c) {
    if (Integer(store, "S.SAU", c).value_or(0) != static_cast<unsigned>(object + 1)) continue;
    const auto shown = Measured(store, "rEAd", c);
    const auto target = Measured(store, "Set.P", c);
    if (!shown || !target) continue;
    const auto it = o.approach.find(c);
    double& v = it == o.approach.end() ? o.approach[c] = *shown : it->second;
    v += (*target - v) * (1.0 - std::exp(-seconds / kApproachSeconds));
    const double ripple = kRippleAmplitude * std::sin(6.283185307179586 * (elapsed + c) / kRippleSeconds);
    SetMeasured(store, "rEAd", c, v + ripple);
  }
}

}  // namespace sim
