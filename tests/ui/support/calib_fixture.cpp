#include "ui/support/calib_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "model/name_hash.h"
#include "platform/com_ports.h"
#include "sim/device_store.h"
#include "sim/frame_line.h"
#include "sim/parameter_table.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_step_dialog.h"

namespace ui::testing {

namespace {

constexpr int kInputs = 8;
constexpr int kItems = 29;
constexpr int kBaud = 115200;
constexpr int kMaxPrompts = 60;

// Answers like the scripted prompt, but a test that keeps being asked (a repeat loop nobody ends)
// fails instead of hanging: from the sixtieth question on every answer is No or Cancel.
class BoundedPrompt : public platform::ScriptedPrompt {
public:
  int Show(const platform::PromptRequest& request) override {
    const int answer = ScriptedPrompt::Show(request);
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
  char dir[] = "/tmp/gvz-calib-test-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  dir_ = dir;
  if (const char* old = getenv("GVZ880_CONFIG")) old_ = old;
  setenv("GVZ880_CONFIG", (dir_ + "/gvz880.conf").c_str(), 1);
}

CalibConfig::~CalibConfig() {
  if (old_) {
    setenv("GVZ880_CONFIG", old_->c_str(), 1);
  } else {
    unsetenv("GVZ880_CONFIG");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// --- the input type ------------------------------------------------------------------------------

std::string InputTypeItem(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "Тип %02d", i);
  return text;
}

std::string InputTypeItems() {
  std::string type;
  for (int i = 0; i < kItems; ++i) {
    if (i) type += ':';
    char item[16];
    std::snprintf(item, sizeof item, "Тип_%02d", i);
    type += item;
  }
  return type;
}

void AimDevicePort(Device& device, int com, int address) {
  SerialPortSettings s;
  s.portName = platform::ComName(com);
  s.baudRate = kBaud;
  s.baseAddress = static_cast<std::uint32_t>(address);
  device.Port().SetSettings(s);
  device.Port().SetTransmitMode(SerialPort::kAutomatic);
}

void AddInputTypeParameters(Device& device) {
  for (int i = 0; i < kInputs; ++i) {
    model::Parameter& p = device.Parameters().emplace_back("in-t");
    p.SetType(InputTypeItems());
    p.SetDescription("Тип входа");
    p.m_bHasIndex = true;
    p.m_nLinearIndex = i;
  }
}

InputTypeDevice::InputTypeDevice(std::vector<int> items, int readOnlyInput) {
  sim::TableLoad load = sim::LoadParameterTable(std::string(GVZ_SOURCE_DIR) + "/data/parameters.tsv");
  if (!load.error.empty()) throw std::runtime_error(load.error);
  for (int i = 0; i < kInputs; ++i) {
    sim::TableRecord r;
    r.name = "in-t";
    r.index = i;
    r.type = InputTypeItems();
    r.description = "Тип входа";
    const int item = i < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(i)] : 1;
    r.deviceValue = InputTypeItem(item);
    r.deviceReadOnly = i == readOnlyInput;
    load.records.push_back(r);
  }
  sim::Simulator::Options options;
  options.baud = kBaud;
  sim_ = std::make_unique<sim::Simulator>(load.records, options);
  if (!platform::SetComAlias(kComNumber, sim_->SlavePath())) throw std::runtime_error("cannot map the port");
  sim_->Start();
}

InputTypeDevice::~InputTypeDevice() { sim_->Stop(); }

int InputTypeDevice::address() const { return sim_->ActiveSettings().address; }

int InputTypeDevice::Item(int input) const {
  const auto value = sim_->Value("in-t", input);
  if (!value || value->empty()) return -1;
  return value->front();
}

// --- the calibration device ----------------------------------------------------------------------

CalibDevice::CalibDevice() {
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  slavePath_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (!platform::SetComAlias(kComNumber, slavePath_)) throw std::runtime_error("cannot map the port");

  SetDefault("CLB.I", Reply({0x00, 0}));
  SetDefault("CLB.S", Reply({0x80, 0}));
  SetDefault("CLB.T", Reply({0, 0x80, 0}));
  SetDefault("CLB.G", Reply({0, 0x3F, 0x80, 0x00, 0x00}));
  SetDefault("CLB.P", Reply({0x40, 0}));
  SetDefault("CLB.A", Reply({0x00, 0}));
  thread_ = std::thread([this] { Serve(); });
}

CalibDevice::~CalibDevice() {
  stop_ = true;
  thread_.join();
  close(master_);
  close(slave_);
}

void CalibDevice::Queue(std::string_view command, std::vector<Answer> answers) {
  std::lock_guard hold(mutex_);
  auto& queue = queues_[model::NameHash(command)];
  queue.insert(queue.end(), answers.begin(), answers.end());
}

void CalibDevice::SetDefault(std::string_view command, Answer answer) {
  std::lock_guard hold(mutex_);
  defaults_[model::NameHash(command)] = std::move(answer);
}

std::vector<CalibRequest> CalibDevice::Requests() const {
  std::lock_guard hold(mutex_);
  return requests_;
}

std::vector<CalibRequest> CalibDevice::RequestsOf(std::string_view command) const {
  const std::uint16_t hash = model::NameHash(command);
  std::vector<CalibRequest> out;
  for (const CalibRequest& r : Requests())
    if (r.hash == hash) out.push_back(r);
  return out;
}

std::vector<std::string> CalibDevice::CommandNames() const {
  std::vector<std::string> names;
  for (const CalibRequest& r : Requests()) {
    std::string name = "?";
    for (const char* known : {"CLB.I", "CLB.S", "CLB.T", "CLB.G", "CLB.P", "CLB.A"})
      if (model::NameHash(known) == r.hash) name = known;
    names.push_back(name);
  }
  return names;
}

void CalibDevice::Serve() {
  std::string pending;
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) usleep(1000);
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
      const std::string line = pending.substr(0, cr);
      pending.erase(0, cr + 1);
      const std::size_t start = line.rfind('#');
      if (start == std::string::npos) continue;
      if (const auto answer = AnswerLine(line.substr(start))) {
        std::size_t done = 0;
        while (done < answer->size() && !stop_) {
          const ssize_t w = write(master_, answer->data() + done, answer->size() - done);
          if (w > 0) done += static_cast<std::size_t>(w);
          else if (w < 0 && errno != EAGAIN && errno != EINTR) break;
        }
      }
    }
  }
}

std::optional<std::string> CalibDevice::AnswerLine(const std::string& line) {
  const sim::DecodedLine decoded = sim::DecodeLine(line, 8);
  if (decoded.error != sim::LineError::None) return std::nullopt;
  const sim::Frame& request = decoded.frame;
  Answer answer{Answer::Silence, {}};
  {
    std::lock_guard hold(mutex_);
    requests_.push_back({request.hash, request.read, request.data});
    auto queue = queues_.find(request.hash);
    if (queue != queues_.end() && !queue->second.empty()) {
      answer = queue->second.front();
      queue->second.erase(queue->second.begin());
    } else if (auto d = defaults_.find(request.hash); d != defaults_.end()) {
      answer = d->second;
    }
  }
  if (answer.kind == Answer::Silence) return std::nullopt;
  sim::Frame reply{request.address, request.read, request.hash, answer.bytes};
  if (answer.kind == Answer::DeviceError) reply.hash = sim::kErrorHash;
  return sim::EncodeLine(sim::FrameBytes(reply, 8));
}

// --- the test ------------------------------------------------------------------------------------

void CalibTest::SetUp() {
  prompt = std::make_shared<BoundedPrompt>();
  platform::SetPrompt(prompt);
  SetCalibrationDialogRunner([this](QDialog& dialog) {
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
