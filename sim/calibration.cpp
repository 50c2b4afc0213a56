/*
 * Answers the calibration commands as a small state machine. Handle logs the request, checks its
 * read bit, lets the plan refuse it and then dispatches on the name hash. Start enters the
 * measuring phase, Poll counts state requests until the plan lets the measurement end and Measure
 * fills found_, and Store keeps found_ under the type, input and position of the last start.
 * Coefficients can be read or stored only after a poll ended the measurement with status 0.
 * Protocol faults become a device error, while trouble with the calibration itself is a normal
 * reply with a status byte.
 */
#include "sim/calibration.h"

#include <algorithm>
#include <bit>

#include "sim/name_hash.h"

namespace sim {
namespace {

// Hashed once at start-up so that Handle compares numbers. kCommandNames repeats the names for the
// log, so a new command has to be entered in both places and in IsCommand.
const std::uint16_t kStart = NameHash("CLB.I");
const std::uint16_t kState = NameHash("CLB.S");
const std::uint16_t kTest = NameHash("CLB.T");
const std::uint16_t kGet = NameHash("CLB.G");
const std::uint16_t kStore = NameHash("CLB.P");
const std::uint16_t kEnd = NameHash("CLB.A");

// Device error codes of the calibration commands.
constexpr int kErrDataSize = 49;
constexpr int kErrRequestBit = 50;
constexpr int kErrBusy = 65;     // another task runs (the regulation)
constexpr int kErrNotStarted = 66;

// Status codes of the replies.
constexpr int kStatusTypeAndSensor = 10;
constexpr int kStatusChannel = 12;
constexpr int kStatusType = 13;
constexpr int kStatusTooLarge = 4;
constexpr int kStatusNotReady = 32;

// Process flags.
constexpr std::uint8_t kFlagFirstMeasurements = 0x01;
constexpr std::uint8_t kFlagSecondMeasurements = 0x02;
constexpr std::uint8_t kFlagStopAdc = 0x10;
constexpr std::uint8_t kFlagStored = 0x40;
constexpr std::uint8_t kFlagFinished = 0x80;

constexpr int kInputs = 8;
// Items of "in-t": 1 to 25 are the sensors with a conversion characteristic, 26 to 28 position
// sensors; the thermocouples are those a cold-junction calibration can work with.
constexpr int kFirstSensor = 1;
constexpr int kLastSensor = 25;
constexpr int kFirstPositionSensor = 26;
constexpr int kLastPositionSensor = 28;
constexpr std::array<int, 11> kThermocouples{5, 6, 17, 18, 19, 20, 21, 22, 23, 24, 25};

// Type 3 never gets here, since Start skips the check for it. An input without an item (-1) fails
// types 1, 2 and 4.
bool SensorFitsType(int type, int item) {
  switch (type) {
    case 1: return item >= kFirstSensor && item <= kLastSensor;
    case 2: return std::find(kThermocouples.begin(), kThermocouples.end(), item) != kThermocouples.end();
    case 4: return item >= kFirstPositionSensor && item <= kLastPositionSensor;
    default: return true;
  }
}

// A number from -1 to 1 that differs from one draw to the next, the same for the same draws.
float Spread(std::uint32_t seed, int draw) {
  std::uint32_t x = seed * 2654435761u + static_cast<std::uint32_t>(draw) * 40503u + 12345u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  // The remainder runs from 0 to 20000, which maps to -1 to 1: 15000 gives 1.5 - 1 = 0.5.
  return static_cast<float>(x % 20001u) / 10000.0f - 1.0f;
}

// Most significant byte first: 1.0f has the bits 0x3F800000 and gives 3F 80 00 00.
std::vector<std::uint8_t> FloatBytes(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

}  // namespace

constexpr std::array<const char*, 6> kCommandNames{"CLB.I", "CLB.S", "CLB.T", "CLB.G", "CLB.P", "CLB.A"};

bool Calibration::IsCommand(std::uint16_t hash) {
  return hash == kStart || hash == kState || hash == kTest || hash == kGet || hash == kStore || hash == kEnd;
}

// Only the request counts restart; a running measurement keeps its phase and poll count and
// follows the new plan from the next request on.
void Calibration::SetPlan(const CalibrationPlan& plan) {
  plan_ = plan;
  requests_.clear();
}

std::optional<std::vector<float>> Calibration::Stored(int type, int input, int position) const {
  const auto it = stored_.find({type, input, position});
  if (it == stored_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> Calibration::Refused(std::uint16_t hash) {
  // Counted before the lookup, so refused requests count as well. Requests with a wrong read bit
  // are turned away earlier and do not count.
  const int count = ++requests_[hash];
  for (const CalibrationPlan::Refusal& r : plan_.refusals) {
    if (NameHash(r.command) == hash && r.request == count) return r.code;
  }
  return std::nullopt;
}

Calibration::Answer Calibration::Handle(const Frame& request, const std::function<int(int)>& inputType,
                                        bool regulating) {
  const std::uint16_t h = request.hash;
  for (const char* name : kCommandNames) {
    if (NameHash(name) == h) log_.push_back({name, request.read, request.data});
  }
  const bool isRead = h == kState || h == kTest || h == kGet;
  if (request.read != isRead) return {kErrRequestBit, {}};
  if (const auto code = Refused(h)) return {*code, {}};
  if (h == kStart) return Start(request.data, inputType, regulating);
  // End is taken in the idle phase too, so it may be sent twice.
  if (h == kEnd) return request.data.empty() ? End() : Answer{kErrDataSize, {}};
  if (phase_ == Phase::Idle) return {kErrNotStarted, {}};
  if (h == kGet) return Get(request.data);
  if (!request.data.empty()) return {kErrDataSize, {}};
  if (h == kState) return Poll();
  if (h == kTest) return Test();
  return Store();
}

Calibration::Answer Calibration::Start(const std::vector<std::uint8_t>& data, const std::function<int(int)>& inputType,
                                       bool regulating) {
  if (data.empty() || data.size() > 2) return {kErrDataSize, {}};
  if (regulating) return {kErrBusy, {}};
  // The type is the last byte. With two bytes, the first holds the input in its low 7 bits and the
  // valve position in bit 7: 83 04 is type 4, input 3, position 1.
  type_ = data.back();
  input_ = data.size() == 2 ? data[0] & 0x7F : 0;
  position_ = data.size() == 2 ? data[0] >> 7 : 0;
  status_ = 0;
  // A wrong type, input or sensor does not refuse the start: its status goes into the reply and
  // Poll repeats it. The input's range is checked before inputType is asked about it.
  if (type_ < 1 || type_ > 4) {
    status_ = kStatusType;
  } else if ((type_ == 4) != (data.size() == 2) || input_ >= kInputs) {
    status_ = kStatusChannel;
  } else if (type_ != 3 && !SensorFitsType(type_, inputType(input_))) {
    status_ = kStatusTypeAndSensor;
  }
  phase_ = Phase::Measuring;
  polls_ = 0;
  storeAttempts_ = 0;
  found_.clear();
  return {0, {kFlagFirstMeasurements, static_cast<std::uint8_t>(status_)}};
}

Calibration::Answer Calibration::Poll() {
  if (phase_ != Phase::Measuring) return {0, {Flags(), 0}};
  ++polls_;
  if (status_ != 0) return {0, {kFlagFinished, static_cast<std::uint8_t>(status_)}};  // refused at the start
  // With pollsToFinish 3, polls 1 and 2 report progress and poll 3 ends the measurement.
  if (plan_.pollsToFinish <= 0 || polls_ < plan_.pollsToFinish) {
    static constexpr std::array<std::uint8_t, 3> kProgress{kFlagFirstMeasurements, kFlagSecondMeasurements, kFlagStopAdc};
    return {0, {kProgress[static_cast<std::size_t>(polls_ - 1) % kProgress.size()], 0}};
  }
  // A non-zero end status leaves the phase at Measuring, so later polls repeat it, and Test and
  // Store go on answering "not ready" until another start.
  status_ = plan_.measurementStatus;
  if (status_ == 0) {
    found_ = Measure();
    phase_ = Phase::Measured;
  }
  return {0, {kFlagFinished, static_cast<std::uint8_t>(status_)}};
}

std::uint8_t Calibration::Flags() const {
  switch (phase_) {
    case Phase::Measured: return kFlagFinished;
    case Phase::Stored: return kFlagFinished | kFlagStored;
    default: return 0;
  }
}

Calibration::Answer Calibration::Test() const {
  if (phase_ == Phase::Measuring) return {0, {0, Flags(), kStatusNotReady}};
  const int wrong = plan_.wrongCoefficient;
  return {0, {static_cast<std::uint8_t>(wrong), Flags(), static_cast<std::uint8_t>(wrong ? kStatusTooLarge : 0)}};
}

int Calibration::CoefficientCount() const { return type_ == 2 ? 2 : type_ == 3 ? 4 : 1; }

Calibration::Answer Calibration::Get(const std::vector<std::uint8_t>& data) const {
  if (data.size() != 1) return {kErrDataSize, {}};
  const int k = data[0];
  const int count = CoefficientCount();
  // "No more than 1, 2 or 4 coefficients are computed" when asked beyond them; not ready before.
  const int refusal = phase_ == Phase::Measuring ? kStatusNotReady : count == 1 ? 33 : count == 2 ? 34 : 36;
  const bool available = phase_ != Phase::Measuring && k >= 1 && k <= count;
  // Flags and status alone mean that there is no value: type 2 has two coefficients, so asking for
  // the third gives status 34.
  if (!available || plan_.coefficientReply == CalibrationPlan::CoefficientReply::NoValue) {
    return {0, {Flags(), static_cast<std::uint8_t>(available ? kStatusNotReady : refusal)}};
  }
  if (plan_.coefficientReply == CalibrationPlan::CoefficientReply::Malformed) return {0, {Flags(), 0, 0}};
  std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(k)};
  // k - 1 is in range because Measure sized found_ by the same type_; Start, which alone changes
  // type_, also clears found_ and goes back to Measuring.
  const std::vector<std::uint8_t> value = FloatBytes(found_[static_cast<std::size_t>(k - 1)]);
  reply.insert(reply.end(), value.begin(), value.end());
  return {0, reply};
}

Calibration::Answer Calibration::Store() {
  if (phase_ == Phase::Measuring) return {0, {Flags(), kStatusNotReady}};
  // With storeFailures 2, the first two attempts since the start fail and the third one stores.
  if (storeAttempts_++ < plan_.storeFailures) return {0, {Flags(), static_cast<std::uint8_t>(plan_.storeStatus)}};
  // Types 1 to 3 are kept under input 0 and position 0, because a two-byte start is good for type
  // 4 only.
  stored_[{type_, input_, position_}] = found_;
  phase_ = Phase::Stored;
  return {0, {Flags(), 0}};
}

Calibration::Answer Calibration::End() {
  phase_ = Phase::Idle;
  return {0, {0, 0}};
}

std::vector<float> Calibration::Measure() {
  // Never reset, so successive measurements draw from different seeds, while a new object repeats
  // the same series.
  const std::uint32_t seed = ++measurements_;
  std::vector<float> k(static_cast<std::size_t>(CoefficientCount()));
  if (plan_.coefficients) {
    std::copy_n(plan_.coefficients->begin(), k.size(), k.begin());
    return k;
  }
  // Gains close to one, offsets close to zero; a valve's position sensor gives a small share of its
  // range when closed and nearly all of it when open.
  switch (type_) {
    case 1:
      k[0] = 1.0f + 0.0015f * Spread(seed, 0);
      break;
    case 2:
      k[0] = 0.35f * Spread(seed, 0);
      k[1] = 1.0f + 0.002f * Spread(seed, 1);
      break;
    case 3:
      k[0] = 1.0f + 0.001f * Spread(seed, 0);
      k[1] = 0.02f * Spread(seed, 1);
      k[2] = 1.0f + 0.001f * Spread(seed, 2);
      k[3] = 0.02f * Spread(seed, 3);
      break;
    default:
      // A closed valve gives 0.03 to 0.05, an open one 0.95 to 0.97.
      k[0] = (position_ ? 0.96f : 0.04f) + 0.01f * Spread(seed, 0);
      break;
  }
  return k;
}

}  // namespace sim
