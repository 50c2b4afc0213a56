#pragma once
// What the document tests share: a settings file and data folders of the test's own, the demo data
// directory, a scripted prompt, an application state back at its start, a hand-made encoder of the
// ".880" layout, an exchange host that runs an operation at once on the calling thread, and the
// device simulator behind a COM alias.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/gvz880_doc.h"
#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "link/exchange_launchers.h"
#include "platform/bridge.h"

namespace sim {
class Simulator;
}  // namespace sim

namespace app::testing {

// Little-endian integers and the class library's string form (Windows-1251), written byte by byte
// from the layout, so that the tests do not check the program's archive code against itself.
class HandBytes {
public:
  HandBytes& U8(std::uint8_t v);
  HandBytes& I32(std::int32_t v);
  HandBytes& U32(std::uint32_t v);
  HandBytes& Text(std::string_view utf8);
  HandBytes& Raw(const std::vector<std::uint8_t>& bytes);
  // One parameter's own layout: name, value in its archive form, then the fourteen fields.
  HandBytes& ParameterLayout(const model::Parameter& p);
  const std::vector<std::uint8_t>& bytes() const { return m_Bytes; }

private:
  std::vector<std::uint8_t> m_Bytes;
};

// The head of a ".880" file: the service-parameter element with `version` as the program version,
// then the object names.
HandBytes FileHead(std::string_view version, const std::vector<std::string>& names);

// Runs each operation the launchers ask for at once, on the calling thread, through the exchange
// engine's per-parameter steps: the transmit thread's part without the thread.
class InlineExchangeHost : public ExchangeHost {
public:
  InlineExchangeHost();
  ~InlineExchangeHost() override;
  platform::UiBridge& Bridge() override { return m_Bridge; }
  bool HasMainWindow() const override { return mainWindow; }
  void RunExchangeDialog(ExchangeMode mode) override;

  bool mainWindow = true;
  std::vector<ExchangeMode> runs;

private:
  platform::UiBridge m_Bridge;
};

// A test of the document: settings, data folders, prompt and application state of its own.
class DocTest : public TempSettingsTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The document at `level` and `modification` (no wizard), with the UI the test set up in `ui`.
  std::unique_ptr<CGVZ880Doc> MakeDoc(int level = 0, int modification = 0);

  DocumentUi ui;
  int viewUpdates = 0;
  std::unique_ptr<ScriptedPromptScope> prompt;
  std::string dataHome;
};

// The simulator behind COM7, answering with the demo table of the modifications.
class SimDevice {
public:
  static constexpr int kComNumber = 7;
  static constexpr int kBaud = 115200;
  // Also writes the program's port settings for it into the settings file.
  SimDevice();
  ~SimDevice();
  sim::Simulator& device() { return *m_Device; }
  // The device's value as a number, by the simulator's own codec; nullopt when it has none.
  std::optional<unsigned> Integer(std::string_view name, int index = -1) const;

private:
  std::unique_ptr<sim::Simulator> m_Device;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);

}  // namespace app::testing
