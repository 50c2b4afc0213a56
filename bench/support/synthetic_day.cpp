/*
 * Builds a reproducible day of encoded protocol records in memory and measures callables by
 * elapsed time and resident memory. SyntheticDay steps second by second through the parameters and
 * appends each encoded record to one buffer. BestInTurns times both callables through Seconds and
 * collects a Pair, which PrintRatioSpread then reads. PeakOf takes its figures from the kernel's
 * status file of the process itself.
 */
#include "support/synthetic_day.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "measurement/protocol_record.h"

namespace bench {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long long StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon makes the whole key match, not just the start of a longer one; atoll then skips the
  // padding and stops at the unit.
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
  }
  return -1;
}

}  // namespace

const char* const kParameterNames[kNames] = {"rEAd", "r.CAL", "Set.P", "r.OUt", "r.oe", "rd.rg", "r.St"};

std::int64_t SyntheticDayStart() {
  std::tm midnight{};
  midnight.tm_year = 2008 - 1900;
  midnight.tm_mon = 2;
  midnight.tm_mday = 7;
  return measurement::ProtocolTimeFromLocal(midnight);
}

Bytes SyntheticDay(std::int64_t start) {
  Bytes day;
  day.reserve(static_cast<std::size_t>(kParameters) * kSeconds * 26);
  std::uint32_t noise = 12345;
  for (int s = 0; s < kSeconds; ++s) {
    for (int p = 0; p < kParameters; ++p) {
      // Unsigned arithmetic wraps modulo 2^32 and the seed is fixed, so each call repeats the same
      // sequence; swapping the loops would give the values to other records.
      noise = noise * 1664525u + 1013904223u;
      measurement::ProtocolRecord r;
      r.time = start + s;
      r.name_cp1251 = kParameterNames[p % kNames];
      r.index = static_cast<std::uint8_t>(p / kNames);
      if (noise % 997 == 0) {
        r.error = true;  // timeout: no data
      } else if (noise % 1999 == 0) {
        r.error = true;
        r.data = {51};
      } else {
        // The last term stays below 1 (at most 255/256), so values lie between about 15 and 26.
        const float v = 20.0f + 5.0f * std::sin(static_cast<float>(s) / 3600.0f + static_cast<float>(p)) +
                        static_cast<float>(noise >> 24) / 256.0f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        // Shifting keeps the byte order independent of the machine: 20.0 gives 41 A0 00 00.
        // Parameter 62 ends with index 8.
        r.data = {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                  static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits), 0,
                  static_cast<std::uint8_t>(p / kNames)};
      }
      const auto bytes = measurement::EncodeProtocolRecord(r);
      day.insert(day.end(), bytes->begin(), bytes->end());
    }
  }
  return day;
}

double Seconds(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Pair BestInTurns(int rounds, const std::function<void()>& baseline, const std::function<void()>& ours,
                 const std::function<void()>& prepare, const std::function<void()>& settle) {
  Pair best;
  for (int i = 0; i < rounds; ++i) {
    if (settle) settle();
    const double b = Seconds(baseline);
    prepare();
    if (settle) settle();
    const double o = Seconds(ours);
    best.baseline = std::min(best.baseline, b);
    best.ours = std::min(best.ours, o);
    // Above 1 means ours was faster: 2.0 s against 0.5 s gives 4.
    best.ratios.push_back(b / o);
  }
  return best;
}

void PrintRatioSpread(const char* what, const Pair& pair) {
  // With zero rounds there is no front or back to read.
  if (pair.ratios.empty()) return;
  std::vector<double> r = pair.ratios;
  std::sort(r.begin(), r.end());
  std::printf("  %s ratio per round: min %.3f  median %.3f  max %.3f (%zu rounds)\n", what, r.front(),
              r[r.size() / 2], r.back(), r.size());
}

void FlushFileSystems() { ::sync(); }

Peak PeakOf(const std::function<void()>& run) {
  // Writing 5 resets the peak resident set to the current one (Linux 4.0 and later).
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  // Read after the reset and before the run, so that growth counts only what the run adds.
  const long long before = StatusKilobytes("VmRSS");
  run();
  const long long peak = StatusKilobytes("VmHWM");
  if (before < 0 || peak < 0) return {};
  return {peak * 1024, (peak - before) * 1024};
}

std::string MakeScratchFolder(const char* prefix) {
  // mkdtemp replaces the six X in place and needs them last, so the slash follows afterwards.
  std::string folder = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
  return folder + "/";
}

// FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
// removes symbolic links without following them.
void RemoveTree(const std::string& folder) { ::nftw(folder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace bench
