#pragma once
// The exchange engine against the device simulator: a Device on the generated demo table of the
// build, the simulator answering from the same table over a pseudo-terminal, and the headless
// exchange dialog host on a bridge whose user-interface thread is the test's thread. Prompts are
// scripted and recorded; the application state is reset before and after.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/device.h"
#include "link/exchange_headless_dialog.h"
#include "link/support/sim_fixture.h"
#include "model/invisible_element.h"
#include "platform/bridge.h"
#include "sim/simulator.h"

namespace linktest {

// The generated full demo table (demo_data target) and its parameter-table archive's folder.
std::string FullDemoTablePath();
std::string DemoDataDirectory();  // with a trailing '/'

class ExchangeSim {
public:
  static constexpr int kComNumber = 9;

  explicit ExchangeSim(int baud = 115200);
  ~ExchangeSim();
  ExchangeSim(const ExchangeSim&) = delete;
  ExchangeSim& operator=(const ExchangeSim&) = delete;

  Device& device() { return *device_; }
  sim::Simulator& simulator() { return *sim_; }
  HeadlessExchangeHost& host() { return host_; }
  platform::UiBridge& bridge() { return bridge_; }
  platform::ScriptedPrompt& prompt() { return *prompt_; }
  std::atomic<std::uint32_t>& exitBits() { return exitBits_; }

  // The device's parameter of that name and index (-1: any); throws when the table lacks it.
  model::Parameter& Param(const std::string& name, int index = -1);
  // An element that refers to the named device parameters (as a tree branch does), in that order.
  std::unique_ptr<model::InvisibleElement> Element(const std::string& name,
                                                   std::initializer_list<std::pair<const char*, int>> parameters);
  // An element of every parameter of the table whose name is one of `names` (all indices).
  std::unique_ptr<model::InvisibleElement> ElementOfNames(const std::string& name, const std::vector<std::string>& names);

  std::uint64_t FramesReceived() const { return sim_->GetStatistics().framesReceived; }

private:
  TempConfig config_;
  std::unique_ptr<sim::Simulator> sim_;
  platform::UiBridge bridge_;
  HeadlessExchangeHost host_{bridge_};
  std::shared_ptr<platform::ScriptedPrompt> prompt_;
  std::atomic<std::uint32_t> exitBits_{0};
  std::unique_ptr<Device> device_;
};

}  // namespace linktest
