/*
 * Runs a protocol object against an in-process simulator. TempConfig redirects the settings file
 * first, PlugIn then starts a simulator and maps the COM alias to its terminal, and the protocol
 * is set up last, from the running device's address. The demo table feeds both the simulator and
 * MakeParameter, so the two sides agree on every row.
 */
#include "link/support/sim_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "model/app_state.h"
#include "platform/com_ports.h"
#include "platform/text.h"

namespace linktest {

TempConfig::TempConfig() {
  // A writable array, because mkdtemp replaces the X's in place.
  char dir[] = "/tmp/gvz-sim-link-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  dir_ = dir;
  path_ = dir_ + "/gvz880.conf";
  // Copied before setenv, which may invalidate the pointer from getenv.
  if (const char* old = getenv("GVZ880_CONFIG")) old_ = old;
  setenv("GVZ880_CONFIG", path_.c_str(), 1);
}

TempConfig::~TempConfig() {
  if (old_) {
    setenv("GVZ880_CONFIG", old_->c_str(), 1);
  } else {
    unsetenv("GVZ880_CONFIG");
  }
  // The error_code overload reports failure without throwing, as a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string DemoTablePath() { return std::string(GVZ_SOURCE_DIR) + "/data/parameters.tsv"; }

const std::vector<sim::TableRecord>& DemoTable() {
  // Loaded once, on first use; if loading throws, the static stays uninitialised and the next call
  // tries again.
  static const std::vector<sim::TableRecord> records = [] {
    sim::TableLoad load = sim::LoadParameterTable(DemoTablePath());
    if (!load.error.empty()) throw std::runtime_error(load.error);
    return std::move(load.records);
  }();
  return records;
}

std::unique_ptr<model::Parameter> MakeParameter(std::string_view name, int index) {
  for (const sim::TableRecord& r : DemoTable()) {
    // The name matches in any case but the index exactly, and the first matching row wins.
    if (!platform::text::EqualsNoCase(r.name, name) || r.index != index) continue;
    auto p = std::make_unique<model::Parameter>(r.name);
    p->SetDescription(r.description);
    p->SetType(r.type);
    p->SetDecimals(r.decimals);
    p->SetRange(r.lower, r.upper);
    p->m_bHasIndex = r.index >= 0;
    // A row without an index also gets 0 here, so m_bHasIndex is what tells it from a real index
    // 0.
    p->m_nLinearIndex = r.index >= 0 ? r.index : 0;
    p->m_nAddressOffset = r.indexInAddress ? r.index : 0;
    p->m_nAttrPeriod = r.attributePeriod;
    p->SetAccess(r.access);
    p->SetOwner(r.owner);
    return p;
  }
  throw std::runtime_error("no table row " + std::string(name) + " " + std::to_string(index));
}

SimLink::SimLink(int baud) : baud_(baud) {
  // Must come first: the base address below is read from device_.
  PlugIn();

  protocol_ = std::make_unique<NetProtocol>();
  protocol_->SetExitBits(&exitBits_);
  SerialPortSettings s;
  s.portName = portName();
  s.baudRate = static_cast<std::uint32_t>(baud);
  s.baseAddress = static_cast<std::uint32_t>(device_->ActiveSettings().address);
  protocol_->Port().SetSettings(s);
  protocol_->Port().SetTransmitMode(SerialPort::kAutomatic);
}

void SimLink::Unplug() { device_.reset(); }

void SimLink::PlugIn() {
  sim::Simulator::Options options;
  options.tablePath = DemoTablePath();
  options.baud = baud_;
  // A new simulator brings a new terminal path, so the alias is mapped again on each call.
  device_ = std::make_unique<sim::Simulator>(options);
  if (!platform::SetComAlias(kComNumber, device_->SlavePath())) throw std::runtime_error("cannot map the port");
  device_->Start();
}

SimLink::~SimLink() {
  // The protocol goes while the device and the settings file still exist.
  protocol_.reset();
  if (device_) device_->Stop();
}

std::string SimLink::portName() const { return platform::ComName(kComNumber); }

std::uint64_t SimLink::FramesReceived() const { return device_ ? device_->GetStatistics().framesReceived : 0; }

bool SimLink::WaitAnswered(std::uint64_t count, std::chrono::milliseconds timeout) const {
  // Needs a plugged-in device; unlike FramesReceived it does not check for one.
  return device_->WaitFor([count](const sim::Statistics& s) { return s.framesAnswered >= count; }, timeout);
}

}  // namespace linktest
