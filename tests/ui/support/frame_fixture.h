#pragma once
// What the tests of the main window and the tree view share: a home of their own (settings file,
// data folder, protocol folder) so that nothing of the user's is touched, the demo data directory, a
// scripted prompt, the application state back at its start, the device simulator behind COM9, and
// the document and the main window made the way the program makes them.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_framework.h"
#include "app/gvz880_doc.h"
#include "measurement/protocol_record.h"
#include "model/tree_sink.h"
#include "platform/bridge.h"
#include "sim/parameter_table.h"
#include "ui/main_frame.h"

namespace sim {
class Simulator;
}  // namespace sim

namespace ui::testing {

// The generated demo data directory (with a trailing '/') and its full plain table.
std::string DemoDataDirectory();
std::string FullDemoTable();

// A folder under /tmp for the object's lifetime, with the settings file and the data home pointed at
// it; the old environment comes back afterwards.
class TempHome {
public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& dir() const { return dir_; }
  std::string ConfigPath() const { return dir_ + "/gvz880.conf"; }
  std::string DataHome() const { return dir_ + "/data"; }

private:
  std::string dir_;
  std::optional<std::string> oldConfig_, oldData_;
};

// The simulator answering from the full demo table, behind COM9 of the settings file, and the program's
// port settings for it.
class SimulatedDevice {
public:
  static constexpr int kComNumber = 9;
  static constexpr int kBaud = 115200;
  // `records` empty: the full demo table as it is.
  explicit SimulatedDevice(const std::vector<sim::TableRecord>& records = {});
  ~SimulatedDevice();
  sim::Simulator& sim() { return *sim_; }
  // The simulator's value as its text codec writes it; empty when it has none.
  std::string Value(std::string_view name, int index = -1) const;

private:
  std::unique_ptr<sim::Simulator> sim_;
};

// The framework's document around the test's configuration document, carrying its commands the way
// the program's own does.
class TestDocumentHost : public app::CDocument {
public:
  explicit TestDocumentHost(app::CGVZ880Doc& doc);
  app::CGVZ880Doc& Doc() { return m_Doc; }
  bool OnCommand(int commandId) override;

private:
  app::CGVZ880Doc& m_Doc;
};

// A clock the tests move.
struct TestClock {
  std::tm now{};
  std::tm operator()() const { return now; }
  static std::tm Date(int year, int month, int day, int hour = 12);
};

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The document at `level` for the standard device (or the given modification), no wizard.
  std::unique_ptr<app::CGVZ880Doc> MakeDoc(int level = 2, int modification = app::kStandardDevice);
  // The main window for the document, shown and initialised as the framework does it.
  std::unique_ptr<CMainFrame> MakeFrame(app::CGVZ880Doc& doc);
  // Both, with the simulator when `withDevice`.
  void Open(int level = 2, int modification = app::kStandardDevice, bool withDevice = true);
  // Closes the window and then the document (its threads stop), as the application does.
  void Close();

  // Runs the event loop until `done` holds or `ms` have passed; the result of `done`.
  static bool WaitFor(const std::function<bool()>& done, int ms = 60000);
  // Reads all parameters of the main tree as the menu command does.
  void ReadAll();
  // Clicks the check box of an item of the tree view (polling of an operative parameter, recording).
  void ClickCheckBox(model::TreeItem item);
  model::Parameter* Param(std::string_view name, int index = -1);
  // Switches recording on with the protocol row's check box; the day file it writes into.
  std::string StartRecording();
  // Hands the window a polled value of `parameter` read at `moment`, as the scan thread does; with
  // `text`, that is the value polled.
  int DeliverPolledAt(model::Parameter& parameter, std::time_t moment, const char* text = nullptr);
  // The records of a day file of the protocol folder.
  std::vector<measurement::ProtocolRecord> DayRecords(const std::string& dayFile) const;
  std::string ProtocolFolder() const;

  // What the application saw when the user's close of the window reached it: the device's value of one
  // parameter and whether the document was changed.
  struct SeenAtClose {
    std::optional<std::string> device;
    bool modified = false;
  };
  // Closes the window made by MakeFrame as the user does (it stays to be destroyed).
  SeenAtClose CloseAsTheUser(std::string_view name, int index);
  // What the exchange dialog of a command showed: the device's value of one parameter and whether an
  // editor was open when it showed first, and the last text of its log; unset value: no dialog ran.
  struct SeenInExchange {
    bool routed = false;
    std::optional<std::string> deviceWhenShown;
    bool editorOpenWhenShown = false;
    std::string log;
  };
  // Routes the command to the window made by MakeFrame, watching the exchange dialog it runs.
  SeenInExchange RouteWatchingTheExchange(int command, std::string_view name, int index,
                                          const std::function<bool()>& editorOpen);

  // What the application does when the user closes the window made by MakeFrame; unset: nothing.
  std::function<void()> onRequestClose;
  // The simulator's table for Open(); empty: the demo table.
  std::vector<sim::TableRecord> deviceRecords;
  std::unique_ptr<TempHome> home;
  std::unique_ptr<SimulatedDevice> device;
  std::shared_ptr<platform::ScriptedPrompt> prompt;
  TestClock clock;
  // MakeFrame gives the window the system's clock instead of `clock`.
  bool systemClock = false;
  std::unique_ptr<app::CGVZ880Doc> doc;
  std::unique_ptr<TestDocumentHost> host;
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace ui::testing
