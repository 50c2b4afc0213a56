/*
 * Builds and dismantles the surroundings of a service dialog test. SetUp goes from a private
 * settings file through a reset application state to a running simulator, and constructs the
 * document last, when the port, address and data directory settings are in place. TearDown stops
 * the document's threads before the simulator they talk to. The value helpers go to the simulator
 * directly, so a test can compare the device's own state with what a dialog did.
 */
#include "ui/support/svc22_service_fixture.h"

#include <stdlib.h>

#include <QApplication>

#include <filesystem>
#include <stdexcept>

#include "link/device.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "sim/parameter_table.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"

namespace svc22 {

namespace {

std::vector<sim::TableRecord> Records() {
  sim::TableLoad demo = sim::LoadParameterTable(std::string(GVZ_TEST_DATA_DIR) + "/parameters.tsv");
  // Thrown rather than asserted, because a fatal gtest assertion needs a function returning void.
  if (!demo.error.empty()) throw std::runtime_error(demo.error);
  return demo.records;
}

}  // namespace

void ServiceTest::SetUp() {
  char dir[] = "/tmp/gvz-svc22-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  m_Dir = dir;
  if (const char* old = getenv("GVZ880_CONFIG")) m_OldConfig = old;
  // Set ahead of the registry writes below, so that they go to the private file.
  setenv("GVZ880_CONFIG", (m_Dir + "/gvz880.conf").c_str(), 1);
  model::theAppState().Reset();
  model::theAppState().m_bRunWizard = false;
  model::theAppState().m_bAutoRead = false;
  model::WriteRegistryString("datadirectory", std::string(GVZ_TEST_DATA_DIR) + "/");

  sim::Simulator::Options options;
  options.baud = kBaud;
  m_Sim = std::make_unique<sim::Simulator>(Records(), options);
  ASSERT_TRUE(platform::SetComAlias(kComNumber, m_Sim->SlavePath()));
  m_Sim->Start();
  model::WriteRegistryDword("port_number", kComNumber);
  model::WriteRegistryDword("baud_rate", kBaud);
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(m_Sim->ActiveSettings().address));
  model::WriteRegistryDword(app::kConverterSetting, 1);

  m_Prompt = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(m_Prompt);
  model::theAppState().m_nAccessLevel = 0;
  m_Doc = std::make_unique<app::CGVZ880Doc>();
  ASSERT_GT(device().ParameterCount(), 0) << "no demo table: is the demo_data target built?";
  // What the document's start-up asked is not the tests' business.
  m_Prompt = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(m_Prompt);
}

void ServiceTest::TearDown() {
  // gtest runs TearDown even after a fatal failure in SetUp, so the document and the simulator may
  // still be null here.
  if (m_Doc) m_Doc->StopWorkerThreads();
  m_Doc.reset();
  // Runs what is left in Qt's queue while the prompt and the simulator still exist.
  QApplication::processEvents();
  platform::SetPrompt(nullptr);
  if (m_Sim) m_Sim->Stop();
  m_Sim.reset();
  model::theAppState().Reset();
  if (m_OldConfig) {
    setenv("GVZ880_CONFIG", m_OldConfig->c_str(), 1);
  } else {
    unsetenv("GVZ880_CONFIG");
  }
  std::error_code ec;
  std::filesystem::remove_all(m_Dir, ec);
}

Device& ServiceTest::device() { return m_Doc->m_Device; }

std::uint64_t ServiceTest::Frames() const { return m_Sim->GetStatistics().framesReceived; }

std::optional<unsigned> ServiceTest::SimInteger(std::string_view name, int index) const {
  const auto value = m_Sim->Value(name, index);
  if (!value) return std::nullopt;
  return sim::IntegerOf(*value);
}

bool ServiceTest::SetSimValue(std::string_view name, const std::string& text, int index) {
  std::string error;
  const bool ok = m_Sim->SetValueText(name, index, text, &error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

}  // namespace svc22
