#pragma once
// What the tests of the calibration dialogs share: a settings file of their own, a Device whose port
// is set up for a device behind a COM alias, the simulator with the input-type parameters "in-t" of
// the eight inputs, a hand-driven device that answers the calibration commands from scripts (the
// simulator does not know them), a scripted prompt, and the hooks through which the dialogs show
// their follow-up dialogs and wait.

#include <gtest/gtest.h>

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/device.h"
#include "platform/bridge.h"
#include "sim/simulator.h"

namespace ui::testing {

// A settings file in a temporary folder (GVZ880_CONFIG) for the object's lifetime.
class CalibConfig {
public:
  CalibConfig();
  ~CalibConfig();
  CalibConfig(const CalibConfig&) = delete;
  CalibConfig& operator=(const CalibConfig&) = delete;

private:
  std::string dir_;
  std::optional<std::string> old_;
};

// The input type of the demo inputs: 29 items, so that every item the sensor lists name exists.
std::string InputTypeItems();
// The text of item `i` of that type.
std::string InputTypeItem(int i);

// Sets the device's port up for the line of a device at `address` behind COM `com`.
void AimDevicePort(Device& device, int com, int address);
// Adds "in-t" of inputs 0 to 7 to the device's parameter table, as the table describes them.
void AddInputTypeParameters(Device& device);

// The simulator with the demo table and "in-t" of the eight inputs holding `items` (item numbers),
// behind COM 11. `readOnlyInput`: the device refuses every write of that input's "in-t".
class InputTypeDevice {
public:
  static constexpr int kComNumber = 11;
  explicit InputTypeDevice(std::vector<int> items = std::vector<int>(8, 1), int readOnlyInput = -1);
  ~InputTypeDevice();
  sim::Simulator& sim() { return *sim_; }
  int address() const;
  // The item number the device holds for the input, -1 when it has none.
  int Item(int input) const;
  std::uint64_t Frames() const { return sim_->GetStatistics().framesReceived; }

private:
  std::unique_ptr<sim::Simulator> sim_;
};

// One request the calibration device received.
struct CalibRequest {
  std::uint16_t hash = 0;
  bool read = false;
  std::vector<std::uint8_t> data;
};

// A device that answers only the calibration commands, from scripts, over a pseudo-terminal behind
// COM 12. Each command has a queue of answers, used one per request, and a default once it is empty.
class CalibDevice {
public:
  static constexpr int kComNumber = 12;
  static constexpr int kAddress = 16;

  struct Answer {
    enum Kind { Data, DeviceError, Silence } kind = Data;
    std::vector<std::uint8_t> bytes;  // the reply's data, or the error code
  };
  static Answer Reply(std::vector<std::uint8_t> bytes) { return {Answer::Data, std::move(bytes)}; }
  static Answer Error(std::uint8_t code) { return {Answer::DeviceError, {code}}; }

  // Defaults: "CLB.I" and "CLB.A" flags 0 status 0; "CLB.S" measurement finished; "CLB.T" no wrong
  // coefficient; "CLB.G" the value 1.0; "CLB.P" stored.
  CalibDevice();
  ~CalibDevice();
  CalibDevice(const CalibDevice&) = delete;
  CalibDevice& operator=(const CalibDevice&) = delete;

  void Queue(std::string_view command, std::vector<Answer> answers);
  void SetDefault(std::string_view command, Answer answer);

  std::vector<CalibRequest> Requests() const;
  // The requests of one command, in order.
  std::vector<CalibRequest> RequestsOf(std::string_view command) const;
  // The names of the commands received, in order ("?" for an unknown hash).
  std::vector<std::string> CommandNames() const;

private:
  void Serve();
  std::optional<std::string> AnswerLine(const std::string& line);

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  mutable std::mutex mutex_;
  std::map<std::uint16_t, std::vector<Answer>> queues_;
  std::map<std::uint16_t, Answer> defaults_;
  std::vector<CalibRequest> requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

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
