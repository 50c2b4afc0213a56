/*
 * Lets the calibration dialogs run without a person: a simulated device sits behind a COM alias,
 * and prompts, follow-up dialogs and pauses are answered by hooks. The settings variable is
 * redirected before any setting is written, and the simulator has to exist before its port can be
 * mapped. SetUp() installs hooks that refer to the fixture, so TearDown() has to take them out
 * again.
 */
#include "ui/support/calib_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "model/my_converter.h"
#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_step_dialog.h"

namespace ui::testing {

namespace {

constexpr int kBaud = 115200;
constexpr int kMaxPrompts = 60;

// Answers like the scripted prompt, but a test that keeps being asked (a repeat loop nobody ends)
// fails instead of hanging: from the sixtieth question on every answer is No or Cancel.
class BoundedPrompt : public platform::ScriptedPrompt {
public:
  int Show(const platform::PromptRequest& request) override {
    const int answer = ScriptedPrompt::Show(request);
    // The counter goes up before the comparison: questions 1 to 59 get the scripted answer and the
    // 60th is the first to be refused. The equality below holds just once, so a long loop reports
    // one failure and not hundreds.
    if (++shown_ < kMaxPrompts) return answer;
    if (shown_ == kMaxPrompts) ADD_FAILURE() << "too many prompts; the last: " << request.text;
    return request.buttons == platform::PromptButtons::YesNo ? platform::IDNO : platform::IDCANCEL;
  }

private:
  int shown_ = 0;
};

}  // namespace

// --- settings ------------------------------------------------------------------------------------

CalibConfig::CalibConfig() {
  // mkdtemp() writes the final name over the X's, so this has to be a writable array.
  char dir[] = "/tmp/gvz-calib-test-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  dir_ = dir;
  // old_ stays without a value when the variable was not set, which tells the destructor to unset
  // it and not to leave it empty.
  if (const char* old = getenv("GVZ880_CONFIG")) old_ = old;
  setenv("GVZ880_CONFIG", (dir_ + "/gvz880.conf").c_str(), 1);
  model::WriteRegistryString("datadirectory", std::string(GVZ_TEST_DATA_DIR) + "/");
}

CalibConfig::~CalibConfig() {
  if (old_) {
    setenv("GVZ880_CONFIG", old_->c_str(), 1);
  } else {
    unsetenv("GVZ880_CONFIG");
  }
  // With an error code remove_all() reports a failed deletion there and does not throw it out of
  // the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void AimDevicePort(Device& device, int com, int address) {
  SerialPortSettings s;
  s.portName = platform::ComName(com);
  s.baudRate = kBaud;
  s.baseAddress = static_cast<std::uint32_t>(address);
  device.Port().SetSettings(s);
  device.Port().SetTransmitMode(SerialPort::kAutomatic);
}

// --- the simulated device ------------------------------------------------------------------------

DemoDevice::DemoDevice() {
  sim::Simulator::Options options;
  options.tablePath = std::string(GVZ_TEST_DATA_DIR) + "/parameters.tsv";
  options.baud = kBaud;
  sim_ = std::make_unique<sim::Simulator>(options);
  // Mapped before Start(): a throwing constructor skips the destructor and its Stop(), and at this
  // point nothing has been started.
  if (!platform::SetComAlias(kComNumber, sim_->SlavePath())) throw std::runtime_error("cannot map the port");
  sim_->Start();
}

DemoDevice::~DemoDevice() { sim_->Stop(); }

int DemoDevice::address() const { return sim_->ActiveSettings().address; }

int DemoDevice::Item(int input) const {
  const auto value = sim_->Value("in-t", input);
  if (!value || value->size() != 1) return -1;
  return value->front();
}

void DemoDevice::SetItem(int input, int item) {
  char hex[16];
  // Item 10 becomes "hex:0A", one byte, which is the size Item() expects when it reads the value
  // back.
  std::snprintf(hex, sizeof hex, "hex:%02X", item);
  std::string error;
  EXPECT_TRUE(sim_->SetValueText("in-t", input, hex, &error)) << error;
}

std::vector<std::string> DemoDevice::CommandNames() const {
  std::vector<std::string> names;
  for (const sim::CalibrationRequest& r : Requests()) names.push_back(r.command);
  return names;
}

std::vector<std::vector<std::uint8_t>> DemoDevice::DataOf(std::string_view command) const {
  std::vector<std::vector<std::uint8_t>> out;
  for (const sim::CalibrationRequest& r : Requests())
    if (r.command == command) out.push_back(r.data);
  return out;
}

std::string InputTypeText(Device& device, int item) {
  const model::Parameter* p = device.FindParameter("in-t", 0);
  if (!p) return {};
  const std::vector<std::string> items = model::EnumerationItems(p->Type());
  return item >= 0 && item < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(item)] : std::string();
}

// --- the test ------------------------------------------------------------------------------------

void CalibTest::SetUp() {
  prompt = std::make_shared<BoundedPrompt>();
  platform::SetPrompt(prompt);
  SetCalibrationDialogRunner([this](QDialog& dialog) {
    // A dialog that is not a CCalibrate2 is recorded as "CCalibrate", whatever its class.
    shownDialogs.push_back(dynamic_cast<CCalibrate2*>(&dialog) ? "CCalibrate2" : "CCalibrate");
    return onDialog ? onDialog(dialog) : static_cast<int>(QDialog::Rejected);
  });
  SetCalibrationPause([this](int ms) {
    pauses.push_back(ms);
    if (onPause) onPause(ms);
  });
}

void CalibTest::TearDown() {
  SetCalibrationPause(nullptr);
  SetCalibrationDialogRunner(nullptr);
  platform::SetPrompt(nullptr);
}

}  // namespace ui::testing
