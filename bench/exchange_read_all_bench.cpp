// Read the readable parameters of the demo table (all, or the first N) through the exchange dialog and
// the transmit thread, against the device simulator at a given baud rate, and compare the time with two
// limits that the simulator's statistics give exactly:
// - the simulator's floor: every reply's characters at the character time plus the simulator's
//   turnaround before it (a pseudo-terminal hands the program's requests over at once, so nothing of
//   a request's own line time is spent);
// - the wire limit: the characters of both directions at the character time plus the turnaround, what
//   a real line would take.
// Each run also reads the same parameters through the link layer alone (RequestParameter in a plain
// loop on this thread, no dialog and no transmit thread), a second floor that shows the engine's own
// share. Ratios are limit / measured time; the summary gives min, median and max of the runs.
//
// Usage: exchange_read_all_bench [baud [parameters [runs [turnaround-us]]]]
//        (defaults 115200, 0 = all, 5, 200; needs the demo_data target built)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/exchange_headless_dialog.h"
#include "link/exchange_launchers.h"
#include "link/exchange_texts.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/invisible_element.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"
#include "platform/com_ports.h"
#include "sim/line_settings.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kComNumber = 11;

struct Limits {
  double floor = 0;  // the simulator's: reply characters and turnarounds
  double wire = 0;   // both directions and turnarounds
  std::uint64_t frames = 0;
};

Limits LimitsBetween(const sim::Statistics& before, const sim::Statistics& after, double characterSeconds,
                     double turnaroundSeconds) {
  Limits l;
  l.frames = after.framesAnswered - before.framesAnswered;
  const double replies = static_cast<double>(after.replyCharacters - before.replyCharacters);
  const double requests = static_cast<double>(after.requestCharacters - before.requestCharacters);
  const double turnarounds = static_cast<double>(l.frames) * turnaroundSeconds;
  l.floor = replies * characterSeconds + turnarounds;
  l.wire = (replies + requests) * characterSeconds + turnarounds;
  return l;
}

struct Spread {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  void Print(const char* what) const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    if (v.empty()) return;
    std::printf("  %-44s min %.3f  median %.3f  max %.3f\n", what, v.front(), v[v.size() / 2], v.back());
  }
};

int Argument(int argc, char** argv, int i, int fallback) { return argc > i ? std::max(0, atoi(argv[i])) : fallback; }

}  // namespace

int main(int argc, char** argv) {
  const int baud = Argument(argc, argv, 1, 115200);
  const int count = Argument(argc, argv, 2, 0);
  const int runs = std::max(1, Argument(argc, argv, 3, 5));
  const auto turnaround = std::chrono::microseconds(Argument(argc, argv, 4, 200));
  if (!IsAcceptedBaudRate(static_cast<std::uint32_t>(baud))) {
    std::fprintf(stderr, "usage: exchange_read_all_bench [baud [parameters [runs [turnaround-us]]]]\n");
    return 2;
  }
  char dir[] = "/tmp/gvz-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string config = std::string(dir) + "/gvz880.conf";
  setenv("GVZ880_CONFIG", config.c_str(), 1);
  setenv("XDG_CACHE_HOME", (std::string(dir) + "/cache").c_str(), 1);
  const std::string data = std::string(GVZ_BINARY_DIR) + "/data/demo/";
  model::WriteRegistryString("datadirectory", data);

  sim::Simulator::Options options;
  options.tablePath = data + "parameters.tsv";
  options.baud = baud;
  options.turnaround = turnaround;
  sim::Simulator simulator(options);
  platform::SetComAlias(kComNumber, simulator.SlavePath());
  simulator.Start();

  platform::UiBridge bridge;
  HeadlessExchangeHost host(bridge);
  SetExchangeHost(&host);
  auto prompt = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(prompt);
  model::theAppState().m_bAutoRead = false;

  int status = 0;
  {
    Device device;
    if (device.ParameterCount() == 0) {
      std::fprintf(stderr, "no demo table in %s: build the demo_data target\n", data.c_str());
      return 1;
    }
    SerialPortSettings s;
    s.portName = platform::ComName(kComNumber);
    s.baudRate = static_cast<std::uint32_t>(baud);
    s.parityCode = 0;
    s.baseAddress = static_cast<std::uint32_t>(simulator.ActiveSettings().address);
    device.Port().SetSettings(s);
    device.Port().SetTransmitMode(SerialPort::kAutomatic);
    device.Port().Open();
    device.StartThreads(nullptr);

    // The parameters the engine's read of an element exchanges: those whose linear index is not negative.
    model::InvisibleElement chosen("Параметры");
    chosen.SetOwnsParameters(false);
    std::vector<model::Parameter*> readable;
    for (model::Parameter& p : device.Parameters()) {
      if (count > 0 && static_cast<int>(readable.size()) == count) break;
      if (p.m_nLinearIndex < 0) continue;
      chosen.AddParameter(&p);
      readable.push_back(&p);
    }
    const double characterSeconds =
        std::chrono::duration<double>(sim::CharacterTime(simulator.ActiveSettings().format)).count();
    const double turnaroundSeconds = std::chrono::duration<double>(turnaround).count();
    std::printf("exchange_read_all_bench: %zu parameters, simulator at %s, reply turnaround %lld us, %d runs\n",
                readable.size(), sim::Describe(simulator.ActiveSettings().format).c_str(),
                static_cast<long long>(turnaround.count()), runs);

    Clock::time_point done;
    host.onDialog = [&](HeadlessExchangeDialog& d) {
      d.onLogLine = [&](HeadlessExchangeDialog& dialog) {
        if (dialog.Record().log.back().text == exchange_texts::kTaskDone) done = Clock::now();
      };
    };
    auto clearValues = [&] {
      for (model::Parameter* p : readable) {
        p->SetValue(model::texts::kNoData);
        p->SetStatus("");
      }
    };
    auto failures = [&] {
      return static_cast<int>(std::count_if(readable.begin(), readable.end(),
                                            [](const model::Parameter* p) { return !p->Status().empty(); }));
    };
    // Times one pass; prints its line and adds its ratios.
    auto measure = [&](const char* what, const std::function<void()>& pass, Clock::time_point* end, Spread& floorRatio,
                       Spread& wireRatio) {
      clearValues();
      const sim::Statistics before = simulator.GetStatistics();
      const auto start = Clock::now();
      pass();
      const double seconds = std::chrono::duration<double>((end ? *end : Clock::now()) - start).count();
      const Limits l = LimitsBetween(before, simulator.GetStatistics(), characterSeconds, turnaroundSeconds);
      const int failed = failures();
      if (failed > 0) status = 1;
      std::printf("  %-10s %8.3f s, %6llu frames, %d failed; floor %.3f s (ratio %.3f), wire limit %.3f s (ratio %.3f)\n",
                  what, seconds, static_cast<unsigned long long>(l.frames), failed, l.floor, l.floor / seconds, l.wire,
                  l.wire / seconds);
      floorRatio.Add(l.floor / seconds);
      wireRatio.Add(l.wire / seconds);
      return seconds;
    };
    Spread engineFloor, engineWire, linkFloor, linkWire, engineVsLink;
    for (int r = 0; r < runs; ++r) {
      std::printf("run %d\n", r + 1);
      const double engine = measure("engine", [&] { ReadFromDevice(&chosen); }, &done, engineFloor, engineWire);
      const double link = measure(
          "link alone", [&] { for (model::Parameter* p : readable) device.RequestParameter(true, *p); }, nullptr,
          linkFloor, linkWire);
      engineVsLink.Add(link / engine);
    }
    std::printf("summary of %d runs (ratios: limit / time)\n", runs);
    engineFloor.Print("engine against the simulator's floor");
    engineWire.Print("engine against the wire limit");
    linkFloor.Print("link layer alone against the simulator's floor");
    linkWire.Print("link layer alone against the wire limit");
    engineVsLink.Print("engine against the link layer alone");
    host.onDialog = nullptr;
    device.StopThreads();
    device.Port().Close();
  }
  SetExchangeHost(nullptr);
  platform::SetPrompt(nullptr);
  simulator.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
