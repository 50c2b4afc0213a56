#pragma once
// The identity check of the device at start-up, on a thread of its own, so that its four exchanges
// run while the main window is being built instead of before it. The check goes on as it would have
// run before the window existed: its exchanges see no exchange host (no main window, no dialog, no
// document to mark modified), whatever the window registers meanwhile, and it shows nothing.
//
// Nothing else may use the device's line or the parameters the check reads until Join() has
// returned; the destructor joins as well.

#include <cstdint>
#include <string>
#include <thread>

class Device;

class StartupDeviceCheck {
public:
  struct Result {
    std::uint8_t bits = 0;  // Device::kCheckAnswered, Device::kCheckThisModel
    std::string errors;     // what CheckDevice reports as failed reads
  };

  explicit StartupDeviceCheck(Device& device);
  ~StartupDeviceCheck();
  StartupDeviceCheck(const StartupDeviceCheck&) = delete;
  StartupDeviceCheck& operator=(const StartupDeviceCheck&) = delete;

  // Waits for the check to end; the same result on every call.
  const Result& Join();

private:
  Result m_Result;
  std::thread m_Thread;
};
