#pragma once
// The regulation of the simulated device's two control objects. The run command "r-s" (1 start,
// 0 stop) starts and stops an object unless "STR.S" keeps the network from doing so; a running
// object ("r.St" item 1) counts the time of its step down in "r.tim", moves on to the next step of
// its program ("r.PrG", "r.StP", step times from "t.PS") when the time is up, and stops after the
// last one; meanwhile the measured values of its channels ("rEAd", channels owned through "S.SAU")
// move towards their set points ("Set.P"). Program and step cannot be changed while it runs.

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string_view>

namespace sim {

class DeviceStore;

class Regulation {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kObjects = 2;

  // 0 when a write of the parameter may be carried out now, else the device error code.
  int CheckWrite(const DeviceStore& store, std::string_view name, int index) const;
  // What follows a write that was carried out.
  void Written(DeviceStore& store, std::string_view name, int index, TimePoint now);
  // Brings the running objects up to `now`.
  void Advance(DeviceStore& store, TimePoint now);

 private:
  struct Object {
    std::optional<TimePoint> last;  // of the last advance while running
    double carry = 0.0;             // seconds not yet counted off the step time
    std::map<int, double> approach; // channel -> its measured value without the ripple
  };

  void Start(DeviceStore& store, int object);
  void Stop(DeviceStore& store, int object);
  void AdvanceObject(DeviceStore& store, int object, TimePoint now);
  void MoveMeasuredValues(DeviceStore& store, int object, double seconds, TimePoint now);
  bool NextStep(DeviceStore& store, int object);

  std::array<Object, kObjects> objects_;
  std::optional<TimePoint> epoch_;  // the ripple's phase
};

}  // namespace sim
