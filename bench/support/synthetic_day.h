#pragma once
// What the benchmarks share: one synthetic day of the measurement protocol as the scan thread records
// it, timing in turns against a reference, peak memory, and a scratch folder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// 63 operative parameters polled every second for 24 hours: seven names, nine linear indices each.
inline constexpr int kParameters = 63;
inline constexpr int kNames = 7;
inline constexpr int kSeconds = 24 * 3600;
// The names in parameter order (parameter p has the name p % kNames and the index p / kNames).
extern const char* const kParameterNames[kNames];
// Local midnight of the synthetic day's date, 07-03-2008 (the day file "07-03-2008.log").
std::int64_t SyntheticDayStart();

// The day file's bytes: measured values as big-endian floats that drift slowly with some noise, the
// linear index behind the value, and now and then a timed-out poll or a device error.
Bytes SyntheticDay(std::int64_t start);

double Seconds(const std::function<void()>& run);

// The baseline and the operation run in turns, so that both see the machine in the same state; the
// best round of each counts, and each round's own ratio goes into the spread. `prepare` runs before
// each round of the operation, and `settle` (when given) before every timed run of either, both
// outside the time.
struct Pair {
  double baseline = 1e300;
  double ours = 1e300;
  std::vector<double> ratios;  // baseline / ours of each round
};
Pair BestInTurns(int rounds, const std::function<void()>& baseline, const std::function<void()>& ours,
                 const std::function<void()>& prepare, const std::function<void()>& settle = {});

// Prints the minimum, median and maximum of the rounds' ratios.
void PrintRatioSpread(const char* what, const Pair& pair);

// Writes what the page cache holds back to the disk, so that a timed run does not pay for the
// writing of an earlier one.
void FlushFileSystems();

// The peak resident set while `run` runs, in bytes, and its growth: the peak minus the resident set
// before (the peak is reset first). Freed memory that the allocator keeps counts as resident, so
// this is meaningful in a process that has done little else. -1 when the system cannot tell.
struct Peak {
  long long resident = -1;
  long long growth = -1;
};
Peak PeakOf(const std::function<void()>& run);

// A fresh folder under /tmp (with a trailing '/'), and its removal with everything in it.
std::string MakeScratchFolder(const char* prefix);
void RemoveTree(const std::string& folder);

void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace bench
