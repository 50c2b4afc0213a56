#pragma once
// What the tests of the service dialogs share: a settings file and data folder of their own, the
// demo data directory, the device simulator behind a COM alias answering from the full demo table,
// the configuration document built on it at the minimal level, and a scripted prompt that records
// every message box.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/gvz880_doc.h"
#include "platform/bridge.h"

namespace sim {
class Simulator;
}  // namespace sim

namespace svc22 {

// Items 0 and 1 of the demo's object state "r.St": the regulation stopped and running.
inline constexpr char kStopped[] = "Останов";
inline constexpr char kRunning[] = "Работа";

class ServiceTest : public ::testing::Test {
protected:
  static constexpr int kComNumber = 12;
  static constexpr int kBaud = 115200;

  void SetUp() override;
  void TearDown() override;

  app::CGVZ880Doc& doc() { return *m_Doc; }
  Device& device();
  sim::Simulator& sim() { return *m_Sim; }
  platform::ScriptedPrompt& prompt() { return *m_Prompt; }

  // Requests that reached the device so far (broadcasts included).
  std::uint64_t Frames() const;
  // The device's value as a whole number; nullopt when it holds none or another form.
  std::optional<unsigned> SimInteger(std::string_view name, int index = -1) const;
  bool SetSimValue(std::string_view name, const std::string& text, int index = -1);

private:
  std::string m_Dir;
  std::optional<std::string> m_OldConfig;
  std::unique_ptr<sim::Simulator> m_Sim;
  std::shared_ptr<platform::ScriptedPrompt> m_Prompt;
  std::unique_ptr<app::CGVZ880Doc> m_Doc;
};

}  // namespace svc22
