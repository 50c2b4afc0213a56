#pragma once
// The simulated device's input calibration: the commands "CLB.I" (start a measurement), "CLB.S"
// (its state), "CLB.T" (test of the coefficients found), "CLB.G" (get one), "CLB.P" (store them) and
// "CLB.A" (end). A measurement runs over a few state polls, with process flags that change from poll
// to poll, and finds coefficients that differ from one measurement to the next; what it finds for
// an input is kept once stored. No I/O and no threads: the DeviceStore hands the frames over.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sim/frame_line.h"

namespace sim {

// Device states of the calibration that a test (or a demo) may give the device.
struct CalibrationPlan {
  int pollsToFinish = 3;      // "CLB.S" polls until the measurement ends; 0: it never ends
  int measurementStatus = 0;  // the status code the measurement ends with (7: sensor break, ...)
  int wrongCoefficient = 0;   // the coefficient "CLB.T" names as erroneous; 0: none
  std::optional<std::array<float, 4>> coefficients;  // the values found; none: the device's own
  enum class CoefficientReply { Value, NoValue, Malformed };
  CoefficientReply coefficientReply = CoefficientReply::Value;  // five bytes, two, or three
  int storeFailures = 0;  // "CLB.P" requests answered with `storeStatus` before one stores
  int storeStatus = 15;   // "error writing the results into the EEPROM"
  // The device refuses the `request`-th request (counted from 1 since the plan was given) of a
  // command with a device error, as a busy device does.
  struct Refusal {
    std::string command;
    int request = 1;
    int code = 65;
  };
  std::vector<Refusal> refusals;
};

// One calibration command as the device received it.
struct CalibrationRequest {
  std::string command;  // "CLB.I" .. "CLB.A"
  bool read = false;
  std::vector<std::uint8_t> data;
};

class Calibration {
 public:
  static bool IsCommand(std::uint16_t hash);

  // A normal reply (`error` 0 and the data) or a device error code.
  struct Answer {
    int error = 0;
    std::vector<std::uint8_t> data;
  };
  // `inputType(n)`: the item "in-t" of input n holds, -1 for none; `regulating`: an object runs.
  Answer Handle(const Frame& request, const std::function<int(int)>& inputType, bool regulating);

  void SetPlan(const CalibrationPlan& plan);
  // The coefficients of the last measurement (empty before the first one ends).
  std::vector<float> Found() const { return found_; }
  // What "CLB.P" stored for a type and input (type 4: per valve position, 0 closed, 1 open).
  std::optional<std::vector<float>> Stored(int type, int input, int position = 0) const;
  // Every calibration command received, in order (refused ones too).
  const std::vector<CalibrationRequest>& Log() const { return log_; }

 private:
  enum class Phase { Idle, Measuring, Measured, Stored };

  Answer Start(const std::vector<std::uint8_t>& data, const std::function<int(int)>& inputType, bool regulating);
  Answer Poll();
  Answer Test() const;
  Answer Get(const std::vector<std::uint8_t>& data) const;
  Answer Store();
  Answer End();
  std::optional<int> Refused(std::uint16_t hash);
  std::vector<float> Measure();
  int CoefficientCount() const;
  std::uint8_t Flags() const;

  CalibrationPlan plan_;
  std::map<std::uint16_t, int> requests_;  // per command, since the plan was given
  Phase phase_ = Phase::Idle;
  int type_ = 0;
  int input_ = 0;
  int position_ = 0;
  int status_ = 0;  // of the running measurement
  int polls_ = 0;
  int storeAttempts_ = 0;
  std::uint32_t measurements_ = 0;
  std::vector<float> found_;
  std::map<std::tuple<int, int, int>, std::vector<float>> stored_;
  std::vector<CalibrationRequest> log_;
};

}  // namespace sim
