#pragma once
// What the tests of the calibration dialogs share: a settings file of their own that points at the
// demo data directory, the simulated demo device behind a COM alias (its input types "in-t" and its
// calibration commands), the program's Device on the demo table aimed at it, a scripted prompt, and
// the hooks through which the dialogs show their follow-up dialogs and wait.

#include <gtest/gtest.h>

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/device.h"
#include "platform/bridge.h"
#include "sim/simulator.h"

namespace ui::testing {

// A settings file in a temporary folder (GVZ880_CONFIG) for the object's lifetime, with the demo
// data directory as the program's data directory.
class CalibConfig {
public:
  CalibConfig();
  ~CalibConfig();
  CalibConfig(const CalibConfig&) = delete;
  CalibConfig& operator=(const CalibConfig&) = delete;
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
  std::optional<std::string> old_;
};

// Sets the device's port up for the line of a device at `address` behind COM `com`.
void AimDevicePort(Device& device, int com, int address);

// The simulator with the demo table behind COM 11.
class DemoDevice {
public:
  static constexpr int kComNumber = 11;
  DemoDevice();
  ~DemoDevice();
  DemoDevice(const DemoDevice&) = delete;
  DemoDevice& operator=(const DemoDevice&) = delete;

  sim::Simulator& sim() { return *sim_; }
  int address() const;
  std::uint64_t Frames() const { return sim_->GetStatistics().framesReceived; }
  // The item number "in-t" of the input holds (-1 for none), and a new one for it.
  int Item(int input) const;
  void SetItem(int input, int item);
  // The calibration commands received: all of them, their names, or the data of one command's.
  std::vector<sim::CalibrationRequest> Requests() const { return sim_->CalibrationLog(); }
  std::vector<std::string> CommandNames() const;
  std::vector<std::vector<std::uint8_t>> DataOf(std::string_view command) const;

private:
  std::unique_ptr<sim::Simulator> sim_;
};

// The simulated device and the program's Device, with the demo table, aimed at it.
struct CalibBench {
  CalibBench() { AimDevicePort(device, DemoDevice::kComNumber, demo.address()); }
  DemoDevice demo;
  Device device;
};

// The text of item `item` of the program's "in-t" (with blanks), as the program shows it.
std::string InputTypeText(Device& device, int item);

// Installs a scripted prompt, a runner for the follow-up dialogs and a pause that takes no time, and
// puts the program's own back afterwards. The runner records the class of every dialog it is given
// and hands it to `onDialog` (which returns the dialog's result; by default the dialog is left as it
// is and rejected).
class CalibTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The prompts asked so far.
  std::vector<platform::PromptRequest> Asked() const { return prompt->asked(); }

  CalibConfig config;
  std::shared_ptr<platform::ScriptedPrompt> prompt;
  std::vector<std::string> shownDialogs;  // "CCalibrate" or "CCalibrate2"
  std::function<int(QDialog&)> onDialog;
  std::vector<int> pauses;
  std::function<void(int)> onPause;
};

}  // namespace ui::testing
