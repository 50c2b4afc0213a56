/*
 * Builds a running exchange setup in one constructor: clean global state, a simulator behind a COM
 * alias, a Device with the same baud rate and address, and a registered host. The destructor takes
 * it down so that the device is gone before the simulator stops. The remaining methods gather the
 * device's own parameters into elements for a test to exchange.
 */
#include "link/support/exchange_sim.h"

#include <stdexcept>

#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "platform/text.h"

namespace linktest {

std::string FullDemoTablePath() { return std::string(GVZ_TEST_DATA_DIR) + "/parameters.tsv"; }
std::string DemoDataDirectory() { return std::string(GVZ_TEST_DATA_DIR) + "/"; }

namespace {

// These are globals that outlive one fixture, so values from an earlier test would otherwise carry
// over into the next.
void ResetEngineState() {
  model::theAppState().Reset();
  g_ExchangeTarget = nullptr;
  g_ProgressTotal = 0;
  model::g_ProgressDone = 0;
  g_ReadFailureCount = 0;
  ClearForcedRereadNames();
}

}  // namespace

ExchangeSim::ExchangeSim(int baud) {
  ResetEngineState();
  // Must be written before the Device is made, because the Device loads its table from this
  // directory.
  model::WriteRegistryString("datadirectory", DemoDataDirectory());
  sim::Simulator::Options options;
  options.tablePath = FullDemoTablePath();
  options.baud = baud;
  sim_ = std::make_unique<sim::Simulator>(options);
  if (!platform::SetComAlias(kComNumber, sim_->SlavePath())) throw std::runtime_error("cannot map the port");
  sim_->Start();

  prompt_ = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(prompt_);
  device_ = std::make_unique<Device>();
  if (device_->ParameterCount() == 0) throw std::runtime_error("no demo table: is the demo_data target built?");
  // The device keeps this address, so exitBits_ is declared before device_ and outlives it.
  device_->SetExitBits(&exitBits_);
  SerialPortSettings s;
  s.portName = platform::ComName(kComNumber);
  s.baudRate = static_cast<std::uint32_t>(baud);
  s.baseAddress = static_cast<std::uint32_t>(sim_->ActiveSettings().address);
  device_->Port().SetSettings(s);
  device_->Port().SetTransmitMode(SerialPort::kAutomatic);
  SetExchangeHost(&host_);
}

// The threads stop first, while the host and the simulator they may be using still exist.
ExchangeSim::~ExchangeSim() {
  device_->StopThreads();
  SetExchangeHost(nullptr);
  SetPolledValueHandler({});
  device_.reset();
  platform::SetPrompt(nullptr);
  sim_->Stop();
  ResetEngineState();
}

model::Parameter& ExchangeSim::Param(const std::string& name, int index) {
  model::Parameter* p = device_->FindParameter(name, index);
  if (!p) throw std::runtime_error("no parameter " + name + ":" + std::to_string(index));
  return *p;
}

std::unique_ptr<model::InvisibleElement> ExchangeSim::Element(
    const std::string& name, std::initializer_list<std::pair<const char*, int>> parameters) {
  auto e = std::make_unique<model::InvisibleElement>(name);
  // The parameters stay the device's; the element only points at them and must not delete them.
  e->SetOwnsParameters(false);
  for (const auto& [n, i] : parameters) e->AddParameter(&Param(n, i));
  return e;
}

std::unique_ptr<model::InvisibleElement> ExchangeSim::ElementOfNames(const std::string& name,
                                                                      const std::vector<std::string>& names) {
  auto e = std::make_unique<model::InvisibleElement>(name);
  e->SetOwnsParameters(false);
  // The outer loop runs over the table, so the element follows table order, not the order of
  // names. The break adds a parameter once even if names repeats an entry or differs only in case.
  for (model::Parameter& p : device_->Parameters()) {
    for (const std::string& n : names) {
      if (platform::text::EqualsNoCase(p.Name(), n)) {
        e->AddParameter(&p);
        break;
      }
    }
  }
  return e;
}

}  // namespace linktest
