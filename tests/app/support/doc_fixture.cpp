/*
 * Lets document tests run the program's exchange code without its dialog or transmit thread.
 * DocTest prepares the environment and makes documents; SimDevice puts a simulated device behind a
 * port and writes the matching port settings. InlineExchangeHost registers itself as the exchange
 * host while it lives, and carries out each requested mode before returning. HandBytes and
 * FileHead build expected file bytes to compare with what ReadBytes finds on disk.
 */
#include "app/support/doc_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/device.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "model/common_params.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "platform/text.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"

namespace app::testing {

HandBytes& HandBytes::U8(std::uint8_t v) {
  m_Bytes.push_back(v);
  return *this;
}

HandBytes& HandBytes::U32(std::uint32_t v) {
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

HandBytes& HandBytes::I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }

HandBytes& HandBytes::Text(std::string_view utf8) {
  const std::string bytes = platform::text::Utf8ToCp1251(utf8);
  // The length counts Windows-1251 bytes, not UTF-8 ones: "№" counts as one, though it takes three
  // in UTF-8.
  const std::size_t n = bytes.size();
  // The length takes the shortest of three forms. 5 bytes give 05, 300 give FF 2C 01, and 70000
  // give FF FF FF 70 11 01 00. A length of 65534 already takes the last form.
  if (n < 255) {
    U8(static_cast<std::uint8_t>(n));
  } else if (n < 65534) {
    U8(255).U8(static_cast<std::uint8_t>(n)).U8(static_cast<std::uint8_t>(n >> 8));
  } else {
    U8(255).U8(255).U8(255).U32(static_cast<std::uint32_t>(n));
  }
  m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

HandBytes& HandBytes::Raw(const std::vector<std::uint8_t>& bytes) {
  m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

HandBytes& HandBytes::ParameterLayout(const model::Parameter& p) {
  // The bytes carry no field names, so the order and width of these calls are the layout itself; a
  // swapped or widened field shifts everything after it.
  Text(p.Name()).Text(p.ItemIndexText()).Text(p.GetDescription());
  U8(p.m_bHasIndex).I32(p.m_nLinearIndex).I32(p.m_nAddressOffset);
  U8(p.m_bEditableTable).U8(p.m_bEditableTree).Text(p.Status());
  U8(p.ChangedByUser()).U8(p.AccessChanged()).U8(p.OwnerChanged()).U8(p.Access()).U8(p.Owner());
  I32(p.m_nPrivacy).U8(p.m_bSchemeLink ? 1 : 0);
  return *this;
}

HandBytes FileHead(std::string_view version, const std::vector<std::string>& names) {
  // A fresh CommonParams supplies the parameters, so the count and the layouts below follow the
  // model's own list. The object names after them get no count of their own.
  model::CommonParams common;
  common.CreateParameters();
  common.SetValue(model::CommonParams::VersionName(), version, false);
  HandBytes head;
  head.Text(common.GetName()).U32(static_cast<std::uint32_t>(common.ParameterCount()));
  for (const model::Parameter* p : common.Parameters()) head.ParameterLayout(*p);
  for (const std::string& name : names) head.Text(name);
  return head;
}

// --- exchange host ---

InlineExchangeHost::InlineExchangeHost() { SetExchangeHost(this); }

InlineExchangeHost::~InlineExchangeHost() { SetExchangeHost(nullptr); }

void InlineExchangeHost::RunExchangeDialog(ExchangeMode mode) {
  runs.push_back(mode);
  // A test must have set g_Device before an operation is asked for. The target may be null: the
  // modes that work on it then do nothing but are still noted in runs.
  Device& device = *g_Device;
  model::ObjectWithParameters* target = g_ExchangeTarget.load();
  DeviceExchange exchange(device);
  ExchangeOperationScope scope;
  // As the transmit thread and the dialog do around an operation: its summary is its own.
  ResetExchangeSummary();
  // Declared after the scope and so destroyed before it: a cancel is noted while the operation's
  // scope is still open, even when the operation leaves by an exception.
  struct NoteCancel {
    Device& device;
    ~NoteCancel() {
      if (device.m_hCancelEvent.IsSet()) NoteExchangeCancelled();
    }
  } noteCancel{device};
  switch (mode) {
    case ExchangeMode::kReadAll:
      if (target) target->ReadAll(exchange);
      break;
    case ExchangeMode::kWriteAll:
      // The second argument tells the three writing modes apart: 1 here, 0 for kWriteChanged and
      // -1 for kInitialize.
      if (target) target->WriteAll(exchange, 1);
      break;
    case ExchangeMode::kWriteChanged:
      if (target) target->WriteAll(exchange, 0);
      break;
    case ExchangeMode::kCompare:
      if (target) target->CompareAll(exchange);
      break;
    case ExchangeMode::kInitialize:
      if (target) target->WriteAll(exchange, -1);
      break;
    case ExchangeMode::kReadStructure:
      ReadStructureParameters(device);
      break;
    case ExchangeMode::kGroupWrite:
      for (model::Parameter* p : device.m_GroupParameters) WriteParameter(p, 1);
      break;
    default:
      break;
  }
}

// --- fixture ---

void DocTest::SetUp() {
  TempSettingsTest::SetUp();
  // The base class has to run first, because dir() is empty until it has made the folder.
  dataHome = dir() + "/data-home";
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  model::WriteRegistryString("datadirectory", std::string(GVZ_TEST_DATA_DIR) + "/");
  model::theAppState().Reset();
  model::theAppState().m_bRunWizard = false;
  // No port is opened unless a test brings its device.
  model::theAppState().m_dwModeFlags = model::kModeNoDevice;
  prompt = std::make_unique<ScriptedPromptScope>();
  ui.updateAllViews = [this] { ++viewUpdates; };
}

void DocTest::TearDown() {
  prompt.reset();
  model::theAppState().Reset();
  unsetenv("XDG_DATA_HOME");
  TempSettingsTest::TearDown();
}

std::unique_ptr<CGVZ880Doc> DocTest::MakeDoc(int level, int modification) {
  model::AppState& state = model::theAppState();
  state.m_nAccessLevel = level;
  // A document made before (its file's load) may have left the wizard on for the next switch.
  state.m_bRunWizard = false;
  auto doc = std::make_unique<CGVZ880Doc>(ui);
  // A new document that already has the wanted modification and a built structure is used as it
  // is. Otherwise the level is set once more after the switch, so that BuildStructure works at
  // `level` whatever SetModification left there.
  if (doc->m_nModification != modification || !doc->StructureBuilt()) {
    EXPECT_TRUE(doc->SetModification(modification));
    state.m_nAccessLevel = level;
    doc->BuildStructure();
  }
  return doc;
}

// --- simulator ---

SimDevice::SimDevice() {
  sim::Simulator::Options options;
  options.tablePath = std::string(GVZ_TEST_DATA_DIR) + "/parameters_m.tsv";
  options.baud = kBaud;
  m_Device = std::make_unique<sim::Simulator>(options);
  // Throws because a constructor cannot return a failure. The simulator has not been started at
  // that point, so the destructor's Stop, which then does not run, is not needed.
  if (!platform::SetComAlias(kComNumber, m_Device->SlavePath())) throw std::runtime_error("cannot map the port");
  m_Device->Start();
  model::WriteRegistryDword("port_number", kComNumber);
  model::WriteRegistryDword("baud_rate", kBaud);
  // The address is taken from the running simulator, so the program's requests go to the one it
  // answers to.
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(m_Device->ActiveSettings().address));
  model::WriteRegistryDword(kConverterSetting, 1);
}

SimDevice::~SimDevice() { m_Device->Stop(); }

std::optional<unsigned> SimDevice::Integer(std::string_view name, int index) const {
  const auto value = m_Device->Value(name, index);
  if (!value) return std::nullopt;
  return sim::IntegerOf(*value);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace app::testing
