// The user-interface thread's share of a core while the operative parameters of the demo device are
// polled every second and recorded into the day's protocol: the main window on the offscreen platform,
// the document at the full level of the standard device, the device simulator at 115200 baud, and every
// operative parameter's check box and the protocol's switched on by a click, as the user does it. The
// thread's CPU time is taken from its own clock over each run, with the window idle (nothing polled) as
// the reference.
//
//   poll_ui_cpu_bench [seconds per run [runs]]      (default 10, 3)
//
// It needs the user interface: a build without it (GVZ_WITH_GUI=OFF) makes a program that says so.

#ifndef GVZ_POLL_BENCH_GUI
#include <cstdio>
int main() {
  std::puts("poll_ui_cpu_bench: this build has no user interface (GVZ_WITH_GUI=OFF); nothing to measure");
  // Status 0 lets a script that runs all benches pass over a build without the interface; the
  // message is the sole sign that nothing was measured.
  return 0;
}
#else

#include <QApplication>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document_framework.h"
#include "app/gvz880_doc.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_record.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"
#include "platform/com_ports.h"
#include "sim/simulator.h"
#include "ui/main_frame.h"
#include "ui/param_tree_ctrl.h"
#include "ui/tree_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;
// Ties the document to the simulator: main() binds this number to the simulator's pseudo-terminal
// and stores the same number as the port setting, so the two uses must agree.
constexpr int kComNumber = 9;
constexpr int kBaud = 115200;

std::string DataDirectory() { return std::string(GVZ_BINARY_DIR) + "/data/demo/"; }

// The clock counts the calling thread alone, so both readings of a difference must come from the
// user-interface thread. Work done by other threads of the process stays out of the figure.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The user-interface thread's CPU time over `seconds` of its event loop, as a share of one core.
double CpuShare(double seconds) {
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = Clock::now();
  // The wait runs the event loop on this thread, which is where the measured work happens; a plain
  // sleep would leave that work undone. It may overrun, so the share is divided by the measured
  // wall time: 0.5 s of CPU over 10 s gives 0.05, printed as 5 %.
  QTest::qWait(static_cast<int>(seconds * 1000));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  return (ThreadCpuSeconds() - cpu0) / wall;
}

// The condition is tested before the deadline, so it is checked at least once even with ms = 0.
// Events are handled between the tests, without which the window could not change while waiting.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    QTest::qWait(20);
  }
  return true;
}

void ClickCheckBox(ui::CParamTreeCtrl& tree, model::TreeItem item) {
  // Scrolling comes first: the click goes to viewport coordinates, and a row outside the visible
  // part could not be hit.
  tree.scrollToItem(tree.ItemFromHandle(item));
  const QRect box = tree.StateIconRect(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box.center());
  QApplication::processEvents();
}

struct Spread {
  std::vector<double> v;
  void Print(const char* what) const {
    // Sorts a copy, so v keeps the order of the runs. With an even count the median is the upper
    // of the middle two: of 4 values, the third.
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    if (s.empty()) return;
    std::printf("  %-38s min %5.2f %%  median %5.2f %%  max %5.2f %%\n", what, 100 * s.front(), 100 * s[s.size() / 2],
                100 * s.back());
  }
};

// Counts from the start of the file up to the first record that does not parse, be it the end or
// an incomplete one. A file that cannot be opened counts as 0 records.
std::size_t RecordCount(const std::string& path) {
  measurement::ProtocolFile file(path, measurement::ProtocolOpen::Read, nullptr, true);
  if (!file.IsOpen()) return 0;
  measurement::ProtocolReader reader(file);
  measurement::ProtocolRecord r;
  std::size_t n = 0;
  while (reader.Next(r) == measurement::RecordParse::Ok) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform the caller has already chosen. The variable has to be set
  // before QApplication is constructed, which reads it then.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // A writable array, because mkdtemp replaces the X's in place with the name of the folder it
  // creates.
  char pattern[] = "/tmp/gvz_poll_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  setenv("GVZ880_CONFIG", (home + "/gvz880.conf").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  // Qt sees the program name alone, not the bench's own arguments. QApplication keeps a reference
  // to this variable, so it must outlive qt.
  int qtArgc = 1;
  QApplication qt(qtArgc, argv);
  platform::SetPrompt(std::make_shared<platform::ScriptedPrompt>());
  model::WriteRegistryString("datadirectory", DataDirectory());

  sim::Simulator::Options options;
  options.tablePath = DataDirectory() + "parameters.tsv";
  options.baud = kBaud;
  options.turnaround = std::chrono::microseconds(300);
  sim::Simulator simulator(options);
  platform::SetComAlias(kComNumber, simulator.SlavePath());
  simulator.Start();
  model::WriteRegistryDword("port_number", kComNumber);
  model::WriteRegistryDword("baud_rate", kBaud);
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(simulator.ActiveSettings().address));
  model::WriteRegistryDword(app::kConverterSetting, 1);

  model::AppState& state = model::theAppState();
  state.Reset();
  state.m_bRunWizard = false;
  state.m_bAutoRead = false;
  state.m_nAccessLevel = model::kAccessFull;
  int status = 0;
  {
    auto doc = std::make_unique<app::CGVZ880Doc>();
    if (doc->m_nModification != app::kStandardDevice || !doc->StructureBuilt()) {
      // Order matters: the access level is set again after the switch so that the tree is built at
      // the full level, and the worker threads stop before the structure is destroyed under them.
      doc->SetModification(app::kStandardDevice);
      state.m_nAccessLevel = model::kAccessFull;
      doc->StopWorkerThreads();
      if (doc->StructureBuilt()) doc->DestroyStructure();
      doc->BuildStructure();
    }
    app::CDocument host;
    host.SetTitle(doc->GetTitle());
    app::FrameContext context;
    context.document = &host;
    ui::FrameServices services;
    // Captures the unique_ptr by reference, so doc must outlive the frame that holds this service.
    services.configuration = [&doc](app::CDocument*) { return doc.get(); };
    auto frame = std::make_unique<ui::CMainFrame>(context, services);
    frame->resize(1200, 800);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) std::fprintf(stderr, "poll_ui_cpu_bench: the window was not shown\n");
    frame->InitialUpdateFrame(host);
    ui::CGVZ880TreeListView& view = *frame->TreeView();
    ui::CParamTreeCtrl& tree = view.Tree();

    std::vector<model::Parameter*> polled;
    if (doc->m_pOperTree) doc->m_pOperTree->CollectPolledParameters(polled);
    std::printf("poll_ui_cpu_bench: %zu operative parameters polled every %d ms at %d baud, recorded; %d runs of %.0f s\n",
                polled.size(), polled.empty() ? 0 : polled.front()->m_nPollPeriod, kBaud, runs, seconds);
    Spread idle, busy;
    // The reference runs must come before the first click, while nothing is polled yet; each lasts
    // half as long as a polled run.
    for (int r = 0; r < runs; ++r) idle.v.push_back(CpuShare(seconds / 2));

    ClickCheckBox(tree, view.ProtocolItem());
    for (model::Parameter* p : polled) {
      // The text serves as a marker: a row whose column 2 still shows it has not yet displayed a
      // polled value.
      p->SetValue("Нет данных");
      ClickCheckBox(tree, p->ItemIn(&tree));
    }
    const bool allActive = std::all_of(polled.begin(), polled.end(), [](model::Parameter* p) { return p->PollActive(); });
    const bool shown = WaitFor(
        [&] {
          return std::all_of(polled.begin(), polled.end(), [&](model::Parameter* p) {
            return tree.GetItemColumnText(p->ItemIn(&tree), 2) != "Нет данных";
          });
        },
        10000);
    if (!allActive || !shown || !doc->m_bProtocolRecording) {
      std::fprintf(stderr, "poll_ui_cpu_bench: polling did not start for every parameter (active %d, shown %d)\n",
                   allActive, shown);
      // The failure goes into the exit status, but the runs below still take place and print their
      // figures.
      status = 1;
    }
    const std::string dayFile = measurement::ProtocolFolder(doc->m_strProgramDir) + doc->m_pProtocolFileParam->Value();
    for (int r = 0; r < runs; ++r) {
      // Both counts are taken outside CpuShare, so reading the file does not add to the measured
      // CPU time. With 630 records before and 1260 after a 10 s run, the line shows 63.0 records a
      // second.
      const std::size_t before = RecordCount(dayFile);
      busy.v.push_back(CpuShare(seconds));
      const double recorded = static_cast<double>(RecordCount(dayFile) - before);
      std::printf("  run %d: %.2f %% of a core, %.1f records a second\n", r + 1, 100 * busy.v.back(), recorded / seconds);
    }
    std::printf("summary (the user-interface thread's CPU time over wall time)\n");
    idle.Print("window idle, nothing polled");
    busy.Print("63 parameters polled and recorded");
    // A second click on each box switches its polling off again before the window goes.
    for (model::Parameter* p : polled) ClickCheckBox(tree, p->ItemIn(&tree));
    // The frame goes first, since its service lambda refers to doc; the simulator stops after
    // both, so the port keeps its other end while the document exists.
    frame.reset();
    doc.reset();
    QApplication::processEvents();
  }
  simulator.Stop();
  platform::SetPrompt(nullptr);
  std::error_code ec;
  // With the error code a failed removal neither throws nor changes the exit status.
  std::filesystem::remove_all(home, ec);
  return status;
}

#endif  // GVZ_POLL_BENCH_GUI
