// Start-up of the configurator with the full demo data: from nothing to a shown main window (the
// document with its parameter table and trees, the window with its tree view filled), and a rebuild
// of the trees as every new or opened document does it; beside them the time zlib alone needs to
// inflate the same archives, which is the floor of any start-up.
//
// Runs on the offscreen platform with settings and data folders of its own; no device is used.
//   startup_bench [runs]      (default 5)
//
// It needs the user interface: a build without it (GVZ_WITH_GUI=OFF) makes a program that says so.

#ifndef GVZ_STARTUP_BENCH_GUI
#include <cstdio>
int main() {
  std::puts("startup_bench: this build has no user interface (GVZ_WITH_GUI=OFF); nothing to measure");
  return 0;
}
#else

#include <QApplication>
#include <QTest>

#include <zlib.h>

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
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"
#include "ui/main_frame.h"
#include "ui/tree_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string DataDirectory() { return std::string(GVZ_BINARY_DIR) + "/data/demo/"; }

// The archives a start at the full level of the standard device reads.
const std::vector<std::string> kArchives = {"parameters.zip", "gvz880_max.tree.zip", "gvz880_max.tree.op.zip",
                                            "gvz880_max.tree.h.zip"};

// Inflates one gzip file completely; the number of bytes it holds, -1 on failure.
long InflateFile(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return -1;
  std::vector<char> buffer(1 << 16);
  long total = 0;
  int n = 0;
  while ((n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) total += n;
  gzclose(f);
  return n < 0 ? -1 : total;
}

struct StartResult {
  double startMs = 0;
  double rebuildMs = 0;
};

StartResult StartOnce() {
  StartResult r;
  model::AppState& state = model::theAppState();
  state.Reset();
  state.m_bRunWizard = false;
  state.m_bAutoRead = false;
  state.m_dwModeFlags = model::kModeNoDevice;
  state.m_nAccessLevel = model::kAccessFull;

  const auto t0 = Clock::now();
  auto doc = std::make_unique<app::CGVZ880Doc>();
  if (doc->m_nModification != app::kStandardDevice || !doc->StructureBuilt()) {
    doc->SetModification(app::kStandardDevice);
    state.m_nAccessLevel = model::kAccessFull;
    if (doc->StructureBuilt()) doc->DestroyStructure();
    doc->BuildStructure();
  }
  app::CDocument host;  // the framework's document around the configuration
  host.SetTitle(doc->GetTitle());
  app::FrameContext context;
  context.document = &host;
  ui::FrameServices services;
  services.configuration = [&doc](app::CDocument*) { return doc.get(); };
  auto frame = std::make_unique<ui::CMainFrame>(context, services);
  frame->resize(1200, 800);
  frame->show();
  frame->InitialUpdateFrame(host);
  if (!QTest::qWaitForWindowExposed(frame.get())) std::fprintf(stderr, "startup_bench: the window was not shown\n");
  r.startMs = Ms(Clock::now() - t0);

  const auto t1 = Clock::now();
  frame->TreeView()->OnInitialUpdate();
  QApplication::processEvents();
  r.rebuildMs = Ms(Clock::now() - t1);

  frame.reset();
  doc.reset();
  QApplication::processEvents();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char pattern[] = "/tmp/gvz_startup_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  setenv("GVZ880_CONFIG", (home + "/gvz880.conf").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  int qtArgc = 1;
  QApplication qt(qtArgc, argv);
  platform::SetPrompt(std::make_shared<platform::ScriptedPrompt>());
  model::WriteRegistryString("datadirectory", DataDirectory());

  std::vector<double> inflate, start, rebuild;
  long bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    bytes = 0;
    for (const std::string& name : kArchives) {
      const long n = InflateFile(DataDirectory() + name);
      if (n < 0) {
        std::fprintf(stderr, "startup_bench: cannot inflate %s%s (build the demo data first)\n",
                     DataDirectory().c_str(), name.c_str());
        return 1;
      }
      bytes += n;
    }
    inflate.push_back(Ms(Clock::now() - t));
    const StartResult r = StartOnce();
    start.push_back(r.startMs);
    rebuild.push_back(r.rebuildMs);
  }

  std::printf("startup_bench: %d runs, medians; %ld bytes inflated from %zu archives\n", runs, bytes,
              kArchives.size());
  std::printf("  start to shown main window with the full demo data: %9.2f ms\n", Median(start));
  std::printf("  rebuild of the trees (a new or opened document):     %9.2f ms\n", Median(rebuild));
  std::printf("  inflating the same archives alone (zlib):           %9.2f ms\n", Median(inflate));
  platform::SetPrompt(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}

#endif  // GVZ_STARTUP_BENCH_GUI
