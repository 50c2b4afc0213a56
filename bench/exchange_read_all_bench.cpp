// Read all readable parameters of the demo table through the exchange dialog and the transmit thread,
// against the device simulator at 115200 baud, and compare the time with the wire limit: the time the
// characters of the frames exchanged take on the line at the device's character time.
//
// Usage: exchange_read_all_bench [repetitions [turnaround-us]]   (needs the demo_data target built)

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "link/device.h"
#include "link/exchange_headless_dialog.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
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

constexpr int kBaud = 115200;
constexpr int kComNumber = 11;

// Characters of one line: "#", two per frame byte (6 bytes of frame around the data), CR.
std::size_t LineCharacters(std::size_t dataBytes) { return 2 + 2 * (6 + dataBytes); }

bool AttributesExchanged(const model::Parameter& p) {
  return p.m_nAttrPeriod != 0 && p.m_nLinearIndex % p.m_nAttrPeriod == 0;
}

struct Characters {
  std::size_t requests = 0;
  std::size_t replies = 0;
};

// The characters of the frames a successful read exchanged: the value request and reply, and the
// attribute request and reply when the parameter's attributes go with this index.
void AddReadCharacters(const model::Parameter& p, Characters& c) {
  const std::size_t index = p.m_bHasIndex ? 2 : 0;
  c.requests += LineCharacters(index);
  c.replies += LineCharacters(p.RawReply().size());
  if (AttributesExchanged(p)) {
    c.requests += LineCharacters(2 + index);
    c.replies += LineCharacters(3 + index);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  char dir[] = "/tmp/gvz-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string config = std::string(dir) + "/gvz880.conf";
  setenv("GVZ880_CONFIG", config.c_str(), 1);
  const std::string data = std::string(GVZ_BINARY_DIR) + "/data/demo/";
  model::WriteRegistryString("datadirectory", data);

  sim::Simulator::Options options;
  options.tablePath = data + "parameters.tsv";
  options.baud = kBaud;
  options.turnaround = std::chrono::microseconds(argc > 2 ? std::max(0, atoi(argv[2])) : 200);
  sim::Simulator simulator(options);
  platform::SetComAlias(kComNumber, simulator.SlavePath());
  simulator.Start();

  platform::UiBridge bridge;
  HeadlessExchangeHost host(bridge);
  SetExchangeHost(&host);
  auto prompt = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(prompt);
  model::theAppState().m_bAutoRead = false;

  std::printf("exchange_read_all_bench: simulator at %d baud (%s), reply turnaround %lld us\n", kBaud,
              sim::Describe(simulator.ActiveSettings().format).c_str(),
              static_cast<long long>(options.turnaround.count()));
  {
    Device device;
    if (device.ParameterCount() == 0) {
      std::fprintf(stderr, "no demo table in %s: build the demo_data target\n", data.c_str());
      return 1;
    }
    SerialPortSettings s;
    s.portName = platform::ComName(kComNumber);
    s.baudRate = kBaud;
    s.parityCode = 0;
    s.baseAddress = static_cast<std::uint32_t>(simulator.ActiveSettings().address);
    device.Port().SetSettings(s);
    device.Port().SetTransmitMode(SerialPort::kAutomatic);
    device.Port().Open();
    device.StartThreads(nullptr);

    model::InvisibleElement all("Все параметры");
    all.SetOwnsParameters(false);
    for (model::Parameter& p : device.Parameters()) all.AddParameter(&p);
    const double characterSeconds =
        std::chrono::duration<double>(sim::CharacterTime(simulator.ActiveSettings().format)).count();

    std::chrono::steady_clock::time_point start, done;
    host.onDialog = [&](HeadlessExchangeDialog& d) {
      d.onLogLine = [&](HeadlessExchangeDialog& dialog) {
        if (dialog.Record().log.back().text == exchange_texts::kTaskDone) done = std::chrono::steady_clock::now();
      };
    };
    for (int r = 0; r < repetitions; ++r) {
      for (model::Parameter& p : device.Parameters()) {
        p.SetValue(model::texts::kNoData);
        p.SetStatus("");
      }
      const std::uint64_t framesBefore = simulator.GetStatistics().framesAnswered;
      start = std::chrono::steady_clock::now();
      ReadFromDevice(&all);
      const double seconds = std::chrono::duration<double>(done - start).count();
      const std::uint64_t frames = simulator.GetStatistics().framesAnswered - framesBefore;
      Characters c;
      int failed = 0;
      for (const model::Parameter& p : device.Parameters()) {
        if (p.Status().empty()) {
          AddReadCharacters(p, c);
        } else {
          ++failed;
        }
      }
      // Both directions at the line rate; and the replies alone, which is what the pseudo-terminal paces
      // (the simulator sends its replies at the character time, the program's requests pass at once).
      const double both = static_cast<double>(c.requests + c.replies) * characterSeconds;
      const double replies = static_cast<double>(c.replies) * characterSeconds;
      std::printf("run %d: %d parameters (%d failed), %llu frames, %zu request + %zu reply characters: %.3f s\n"
                  "       wire limit of both directions %.3f s (ratio %.3f); of the paced replies %.3f s (ratio %.3f)\n",
                  r + 1, device.ParameterCount(), failed, static_cast<unsigned long long>(frames), c.requests,
                  c.replies, seconds, both, both / seconds, replies, replies / seconds);
    }
    // The same reads straight through the protocol on this thread, without the engine: what the link
    // layer alone takes, so that the engine's own share shows.
    {
      const auto t0 = std::chrono::steady_clock::now();
      for (model::Parameter& p : device.Parameters()) device.RequestParameter(true, p);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::printf("link layer alone (RequestParameter in a loop): %.3f s\n", seconds);
    }
    host.onDialog = nullptr;
    device.StopThreads();
    device.Port().Close();
  }
  SetExchangeHost(nullptr);
  platform::SetPrompt(nullptr);
  simulator.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
