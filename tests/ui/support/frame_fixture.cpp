/*
 * Puts the real main frame on screen with a document, a host that passes commands on to it and, if
 * wanted, a simulated device. SetUp() redirects the settings before anything writes to them.
 * Open() then makes device, document and frame in this order, because each step uses what the one
 * before left behind. Close() takes down frame, host and document in that order, since the frame
 * points to the host and the host refers to the document.
 */
#include "ui/support/frame_fixture.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/document_framework.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "platform/com_ports.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"
#include "link/qt/exchange_dialog.h"
#include "ui/param_tree_ctrl.h"
#include "ui/tree_list_view.h"

namespace ui::testing {

namespace {

std::optional<std::string> Getenv(const char* name) {
  // The text is copied, as a later setenv() may invalidate the pointer. No value means the
  // variable was not set, which Restore() answers by unsetting it.
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

}  // namespace

std::string DemoDataDirectory() { return std::string(GVZ_TEST_DATA_DIR) + "/"; }
std::string FullDemoTable() { return DemoDataDirectory() + "parameters.tsv"; }

TempHome::TempHome() {
  char pattern[] = "/tmp/gvz_frame_test_XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
  dir_ = pattern;
  oldConfig_ = Getenv("GVZ880_CONFIG");
  oldData_ = Getenv("XDG_DATA_HOME");
  setenv("GVZ880_CONFIG", ConfigPath().c_str(), 1);
  setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
}

TempHome::~TempHome() {
  Restore("GVZ880_CONFIG", oldConfig_);
  Restore("XDG_DATA_HOME", oldData_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

SimulatedDevice::SimulatedDevice(const std::vector<sim::TableRecord>& records) {
  sim::Simulator::Options options;
  options.tablePath = FullDemoTable();
  options.baud = kBaud;
  options.turnaround = std::chrono::microseconds(300);  // a quick device keeps whole-table reads short
  sim_ = records.empty() ? std::make_unique<sim::Simulator>(options) : std::make_unique<sim::Simulator>(records, options);
  // The alias comes before Start(), so a throw here leaves no started simulator behind without its
  // Stop().
  if (!platform::SetComAlias(kComNumber, sim_->SlavePath())) throw std::runtime_error("cannot map COM9");
  sim_->Start();
  model::WriteRegistryDword("port_number", kComNumber);
  model::WriteRegistryDword("baud_rate", kBaud);
  // The address is taken from the simulator, so the program's settings agree with whatever table
  // it was given.
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(sim_->ActiveSettings().address));
  model::WriteRegistryDword(app::kConverterSetting, 1);
}

SimulatedDevice::~SimulatedDevice() { sim_->Stop(); }

std::string SimulatedDevice::Value(std::string_view name, int index) const {
  // An unknown name and a value that is not an integer both give an empty string.
  const auto bytes = sim_->Value(name, index);
  if (!bytes) return {};
  const auto n = sim::IntegerOf(*bytes);
  return n ? std::to_string(*n) : std::string();
}

TestDocumentHost::TestDocumentHost(app::CGVZ880Doc& doc) : m_Doc(doc) { SetTitle(doc.GetTitle()); }

bool TestDocumentHost::OnCommand(int commandId) {
  namespace c = app::cmd;
  using Handler = void (app::CGVZ880Doc::*)();
  static const std::map<int, Handler> table = {
      {c::kCheckLink, &app::CGVZ880Doc::OnCheckDevice},   {c::kReadAll, &app::CGVZ880Doc::OnReadAll},
      {c::kWriteAll, &app::CGVZ880Doc::OnWriteAll},         {c::kShowLinearIndex, &app::CGVZ880Doc::OnShowLinearIndex},
      {c::kWriteFailed, &app::CGVZ880Doc::OnWriteFailed},   {c::kReadBranchDoc, &app::CGVZ880Doc::OnReadBranch},
      {c::kWriteBranchDoc, &app::CGVZ880Doc::OnWriteBranch},   {c::kWriteChangedBranchDoc, &app::CGVZ880Doc::OnWriteChangedBranch},
      {c::kCompareBranchDoc, &app::CGVZ880Doc::OnCompareBranch}, {c::kWriteChanged, &app::CGVZ880Doc::OnWriteChanged},
      {c::kCompare, &app::CGVZ880Doc::OnCompare},           {c::kSendAply, &app::CGVZ880Doc::OnSendAply},
      {c::kImmediateWrite, &app::CGVZ880Doc::OnImmediateWrite}, {c::kReadStructure, &app::CGVZ880Doc::OnReadStructure},
      {c::kNoAttributes, &app::CGVZ880Doc::OnNoAttributes},
  };
  // Kept out of the table because it has to return false after the document's handler has run,
  // while the commands in the table end with true.
  if (commandId == c::kNewLevel) {
    m_Doc.OnNewLevel();
    return false;  // the frame's own handler follows
  }
  const auto it = table.find(commandId);
  if (it == table.end()) return app::CDocument::OnCommand(commandId);
  (m_Doc.*(it->second))();
  return true;
}

std::tm TestClock::Date(int year, int month, int day, int hour) {
  // Years count from 1900 and months from 0: Date(2026, 3, 7) stores 126 and 2.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  // A negative value lets mktime() decide whether summer time applies on that date.
  t.tm_isdst = -1;
  std::mktime(&t);  // fills the day of the year
  return t;
}

void FrameTest::SetUp() {
  home = std::make_unique<TempHome>();
  model::WriteRegistryString("datadirectory", DemoDataDirectory());
  // The reset comes before the two switches, so that it cannot undo them.
  model::theAppState().Reset();
  model::theAppState().m_bRunWizard = false;
  model::theAppState().m_bAutoRead = false;
  prompt = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(prompt);
  clock.now = TestClock::Date(2026, 3, 7);
}

void FrameTest::TearDown() {
  // Frame and document go while the device still answers, and the home goes last, because it
  // deletes the folder and restores the environment the others worked with.
  Close();
  device.reset();
  platform::SetPrompt(nullptr);
  model::theAppState().Reset();
  home.reset();
}

std::unique_ptr<app::CGVZ880Doc> FrameTest::MakeDoc(int level, int modification) {
  model::AppState& state = model::theAppState();
  // The access level is set before the document is constructed, so its constructor already runs
  // under it. If the modification differs or no structure came up, the structure is built anew
  // below.
  state.m_nAccessLevel = level;
  auto d = std::make_unique<app::CGVZ880Doc>();
  if (d->m_nModification != modification || !d->StructureBuilt()) {
    EXPECT_TRUE(d->SetModification(modification));
    // Set once more so that the new structure is built at the level asked for, whatever
    // SetModification() left there.
    state.m_nAccessLevel = level;
    // The worker threads stop before the structure is destroyed, so that none of them is still
    // using it.
    d->StopWorkerThreads();
    if (d->StructureBuilt()) d->DestroyStructure();
    d->BuildStructure();
  }
  return d;
}

FrameTest::SeenAtClose FrameTest::CloseAsTheUser(std::string_view name, int index) {
  SeenAtClose seen;
  // Runs inside frame->close(), when the frame asks to be closed, and so catches the state at that
  // moment. It refers to the local `seen`, hence the reset before returning. It needs a device, so
  // Open() must have been told to make one.
  onRequestClose = [&] {
    seen.device = device->Value(name, index);
    seen.modified = doc->IsModified();
  };
  frame->close();
  onRequestClose = nullptr;
  return seen;
}

FrameTest::SeenInExchange FrameTest::RouteWatchingTheExchange(int command, std::string_view name, int index,
                                                              const std::function<bool()>& editorOpen) {
  SeenInExchange seen;
  QTimer watch;
  watch.setInterval(1);
  // RouteCommand() blocks while the exchange dialog is open, but the dialog's event loop keeps
  // this timer going. The first tick that finds the dialog notes the device value and the editor's
  // state; each later one replaces the log, so the last text seen remains.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CExchangeDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (!seen.deviceWhenShown) {
      seen.deviceWhenShown = device->Value(name, index);
      seen.editorOpenWhenShown = editorOpen();
    }
    seen.log = dialog->log()->toPlainText().toStdString();
  });
  watch.start();
  seen.routed = frame->RouteCommand(command);
  watch.stop();
  return seen;
}

std::unique_ptr<CMainFrame> FrameTest::MakeFrame(app::CGVZ880Doc& document) {
  host = std::make_unique<TestDocumentHost>(document);
  app::FrameContext context;
  context.document = host.get();
  // The callback is looked up at the time of the call, so a test can set or clear it after the
  // frame has been made.
  context.requestClose = [this] {
    if (onRequestClose) onRequestClose();
  };
  FrameServices services;
  // The clock is read anew at each call, so a test moves the frame's time by assigning clock.now.
  if (!systemClock) services.clock = [this] { return clock.now; };
  services.configuration = [&document](app::CDocument*) { return &document; };
  auto f = std::make_unique<CMainFrame>(context, services);
  f->resize(1200, 800);
  f->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  f->InitialUpdateFrame(*host);
  return f;
}

void FrameTest::Open(int level, int modification, bool withDevice) {
  if (withDevice) device = std::make_unique<SimulatedDevice>(deviceRecords);
  else model::theAppState().m_dwModeFlags = model::kModeNoDevice;
  doc = MakeDoc(level, modification);
  frame = MakeFrame(*doc);
}

void FrameTest::Close() {
  frame.reset();
  host.reset();
  doc.reset();
  // Handles what the teardown left in the event queue before the device or the settings go.
  QApplication::processEvents();
}

bool FrameTest::WaitFor(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the deadline, so it is checked at least once even with 0 ms.
  // qWait() keeps the event loop running, without which timers and queued signals could not make
  // it true.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QTest::qWait(20);
  }
  return true;
}

void FrameTest::ReadAll() { ASSERT_TRUE(frame->RouteCommand(cmd::kReadAll)); }

void FrameTest::ClickCheckBox(model::TreeItem item) {
  CParamTreeCtrl& tree = frame->TreeView()->Tree();
  // Scrolled into view first, because the click goes to a position in the viewport and an item
  // outside it could not be hit.
  tree.scrollToItem(tree.ItemFromHandle(item));
  const QRect box = tree.StateIconRect(item);
  ASSERT_FALSE(box.isEmpty());
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box.center());
  QApplication::processEvents();
}

model::Parameter* FrameTest::Param(std::string_view name, int index) {
  return doc ? doc->m_Device.FindParameter(name, index) : nullptr;
}

std::string FrameTest::StartRecording() {
  ClickCheckBox(frame->TreeView()->ProtocolItem());
  EXPECT_TRUE(doc->m_bProtocolRecording) << "the protocol row's check box did not switch recording on";
  return doc->m_pProtocolFileParam->Value();
}

int FrameTest::DeliverPolledAt(model::Parameter& parameter, std::time_t moment, const char* text) {
  PolledValue value = PolledValue::Of(parameter);
  value.time = moment;
  // A null `text` keeps the value taken from the parameter, while an empty one replaces it.
  if (text) value.value = text;
  return frame->DeliverPolledValue(value);
}

std::string FrameTest::ProtocolFolder() const { return measurement::ProtocolFolder(doc->m_strProgramDir); }

std::vector<measurement::ProtocolRecord> FrameTest::DayRecords(const std::string& dayFile) const {
  std::vector<measurement::ProtocolRecord> records;
  // A day file that cannot be opened gives an empty list. Reading ends at the first result other
  // than Ok, so a damaged record also cuts off those after it.
  measurement::ProtocolFile file(ProtocolFolder() + dayFile, measurement::ProtocolOpen::Read, nullptr, true);
  if (!file.IsOpen()) return records;
  measurement::ProtocolReader reader(file);
  measurement::ProtocolRecord r;
  while (reader.Next(r) == measurement::RecordParse::Ok) records.push_back(r);
  return records;
}

}  // namespace ui::testing
