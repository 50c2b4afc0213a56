// Single-parameter reads through NetProtocol::RequestParameter against the device simulator on a
// pseudo-terminal, at 9600 and at 115200 baud with the automatic converter. Prints the requests per
// second and their ratio to the wire limit: the characters of request and reply on the line times the
// character time, plus the simulator's turnaround. A pseudo-terminal does not pace what the program
// writes, so the simulator's own floor (its reply characters and the turnaround) is printed as well;
// a ratio above 1 against the wire limit is therefore possible.
//
// Usage: parameter_read_bench [seconds per rate [baud...]]   (default 3 s at 9600 and 115200)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/net_protocol.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "sim/line_settings.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kFrameChars = 14;  // "#", address, control, hash, CRC in nibbles, CR
constexpr std::size_t kIndexBytes = 2;
constexpr std::size_t kValueBytes = 4;   // a measured value: one single-precision number
constexpr std::chrono::microseconds kTurnaround{3000};
constexpr int kWarmUp = 5;

// The demo table: of the source tree named by GVZ_SOURCE_DIR, the one the build wrote
// (the demo_data target), or the source tree's when the build folder sits inside it.
std::string TablePath() {
  std::vector<std::string> candidates;
  if (const char* dir = getenv("GVZ_SOURCE_DIR")) candidates.push_back(std::string(dir) + "/data/parameters.tsv");
  candidates.push_back(std::string(GVZ_BINARY_DIR) + "/data/demo/parameters.tsv");
  candidates.push_back(std::string(GVZ_BINARY_DIR) + "/../data/parameters.tsv");
  for (const std::string& path : candidates)
    if (std::filesystem::is_regular_file(path)) return path;
  throw std::runtime_error("no demo parameter table; set GVZ_SOURCE_DIR to the source tree");
}

struct Figures {
  double perSecond = 0;
  double wireLimit = 0;
  double simulatorFloor = 0;
  int failures = 0;
  double fastest = 0;  // seconds per request
  double median = 0;
};

Figures Measure(int baud, std::uint32_t transmitMode, double seconds) {
  sim::Simulator::Options options;
  options.tablePath = TablePath();
  options.baud = baud;
  options.turnaround = kTurnaround;
  sim::Simulator device(options);
  device.Start();

  NetProtocol protocol;
  SerialPortSettings s;
  s.portName = device.SlavePath();
  s.baudRate = static_cast<std::uint32_t>(baud);
  s.baseAddress = static_cast<std::uint32_t>(device.ActiveSettings().address);
  protocol.Port().SetSettings(s);
  protocol.Port().SetTransmitMode(transmitMode);
  if (protocol.Port().Open() != 0) throw std::runtime_error("cannot open " + s.portName);

  model::Parameter p("rEAd");
  p.SetType("STORED_DOT");
  p.m_bHasIndex = true;
  p.m_nLinearIndex = 2;

  Figures f;
  for (int i = 0; i < kWarmUp; ++i) f.failures += protocol.RequestParameter(true, p) != 0;
  int requests = 0;
  const auto start = Clock::now();
  const auto end = start + Seconds(seconds);
  std::vector<double> each;
  while (Clock::now() < end) {
    const auto t0 = Clock::now();
    f.failures += protocol.RequestParameter(true, p) != 0;
    each.push_back(Seconds(Clock::now() - t0).count());
    ++requests;
  }
  std::sort(each.begin(), each.end());
  f.fastest = each.front();
  f.median = each[each.size() / 2];
  const double elapsed = Seconds(Clock::now() - start).count();
  f.perSecond = requests / elapsed;

  const double ct = std::chrono::duration<double>(sim::CharacterTime(device.ActiveSettings().format)).count();
  const double requestChars = kFrameChars + 2 * kIndexBytes;
  const double replyChars = kFrameChars + 2 * (kIndexBytes + kValueBytes);
  const double turnaround = std::chrono::duration<double>(kTurnaround).count();
  f.wireLimit = 1.0 / ((requestChars + replyChars) * ct + turnaround);
  // The simulator writes reply character k (from 0) k + 1 character times after its turnaround.
  f.simulatorFloor = 1.0 / (replyChars * ct + turnaround);
  device.Stop();
  return f;
}

void Print(const char* mode, int baud, const Figures& f) {
  std::printf("%-15s %6d baud: %8.2f requests/s  wire limit %8.2f/s  ratio %.3f  simulator floor %8.2f/s  "
              "ratio %.3f  per request: median %.3f ms, fastest %.3f ms  failures %d\n",
              mode, baud, f.perSecond, f.wireLimit, f.perSecond / f.wireLimit, f.simulatorFloor,
              f.perSecond / f.simulatorFloor, f.median * 1e3, f.fastest * 1e3, f.failures);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::vector<int> rates;
  for (int i = 2; i < argc; ++i) rates.push_back(std::atoi(argv[i]));
  if (rates.empty()) rates = {9600, 115200};
  const bool ratesOk = std::all_of(rates.begin(), rates.end(),
                                   [](int baud) { return baud > 0 && IsAcceptedBaudRate(static_cast<std::uint32_t>(baud)); });
  if (!(seconds > 0) || !ratesOk) {
    std::fprintf(stderr, "usage: parameter_read_bench [seconds per rate [baud...]]\n");
    return 2;
  }
  try {
    model::theAppState().Reset();
    for (int baud : rates) Print("automatic", baud, Measure(baud, SerialPort::kAutomatic, seconds));
    // For comparison: the semi-automatic converter paces the request itself, one character at a time.
    for (int baud : rates) Print("semi-automatic", baud, Measure(baud, SerialPort::kSemiAutomatic, seconds));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "parameter_read_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
