// Archiving and extracting one synthetic day of the measurement protocol: 63 operative parameters
// polled every second for 24 hours. Prints the throughput of ProtocolArchive::AddFile and
// ProtocolArchive::ExtractFile and their ratio to zlib's own compress2/uncompress of the same bytes in
// chunks of the same size, measured in the same run (in turns, best of several rounds each).
//
// Usage: protocol_archive_bench [rounds]   (default 3; extraction runs four times as many)

#include <ftw.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_record.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using measurement::ProtocolArchive;

constexpr int kParameters = 63;
constexpr int kSeconds = 24 * 3600;

// Poll records as the scan thread produces them: measured values as big-endian floats that drift
// slowly with some noise, the linear index behind the value of indexed parameters, and now and then
// a timed-out poll or a device error.
Bytes SyntheticDay() {
  static const char* const kNames[] = {"rEAd", "r.CAL", "Set.P", "r.OUt", "r.oe", "rd.rg", "r.St"};
  Bytes day;
  day.reserve(static_cast<std::size_t>(kParameters) * kSeconds * 26);
  std::uint32_t noise = 12345;
  const std::int64_t start = 1204848000;
  for (int s = 0; s < kSeconds; ++s) {
    for (int p = 0; p < kParameters; ++p) {
      noise = noise * 1664525u + 1013904223u;
      measurement::ProtocolRecord r;
      r.time = start + s;
      r.name_cp1251 = kNames[p % 7];
      r.index = static_cast<std::uint8_t>(p / 7);
      if (noise % 997 == 0) {
        r.error = true;  // timeout: no data
      } else if (noise % 1999 == 0) {
        r.error = true;
        r.data = {51};
      } else {
        const float v = 20.0f + 5.0f * std::sin(static_cast<float>(s) / 3600.0f + static_cast<float>(p)) +
                        static_cast<float>(noise >> 24) / 256.0f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        r.data = {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                  static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits), 0,
                  static_cast<std::uint8_t>(p / 7)};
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

// The baseline and the operation run in turns, so that both see the machine in the same state; the
// best round of each counts. `prepare` runs before each round of the operation, outside the time.
struct Pair {
  double baseline = 1e300;
  double ours = 1e300;
};
Pair BestInTurns(int rounds, const std::function<void()>& baseline, const std::function<void()>& ours,
                 const std::function<void()>& prepare) {
  Pair best;
  for (int i = 0; i < rounds; ++i) {
    best.baseline = std::min(best.baseline, Seconds(baseline));
    prepare();
    best.ours = std::min(best.ours, Seconds(ours));
  }
  return best;
}

struct ZlibChunks {
  std::vector<Bytes> packed;
  std::vector<std::size_t> raw_sizes;
};

ZlibChunks ZlibCompress(const Bytes& day) {
  ZlibChunks out;
  Bytes buf(ProtocolArchive::kCompressedLimit);
  for (std::size_t pos = 0; pos < day.size(); pos += ProtocolArchive::kChunkSize) {
    const std::size_t n = std::min(ProtocolArchive::kChunkSize, day.size() - pos);
    uLongf size = static_cast<uLongf>(buf.size());
    if (compress2(buf.data(), &size, day.data() + pos, static_cast<uLong>(n), Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw std::runtime_error("compress2 failed");
    }
    out.packed.emplace_back(buf.begin(), buf.begin() + static_cast<long>(size));
    out.raw_sizes.push_back(n);
  }
  return out;
}

void ZlibUncompress(const ZlibChunks& chunks, Bytes& out) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chunks.packed.size(); ++i) {
    uLongf size = static_cast<uLongf>(chunks.raw_sizes[i]);
    if (uncompress(out.data() + pos, &size, chunks.packed[i].data(), static_cast<uLong>(chunks.packed[i].size())) !=
        Z_OK) {
      throw std::runtime_error("uncompress failed");
    }
    pos += size;
  }
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int extract_rounds = rounds * 4;  // extraction is quick: more rounds against the noise
  std::string base = "/tmp/gvz-archive-bench-XXXXXX";
  if (!::mkdtemp(base.data())) return 1;
  base += "/";
  measurement::CreateProtocolFolders(base);
  const std::string protocol = measurement::ProtocolFolder(base);
  const std::string temp = measurement::TempFolder(base);
  const std::string day_name = "07-03-2008.log";
  const std::string archive_path = protocol + "03-2008.var";

  const Bytes day = SyntheticDay();
  {
    std::ofstream f(protocol + day_name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(day.data()), static_cast<std::streamsize>(day.size()));
  }
  const double mb = static_cast<double>(day.size()) / 1e6;

  ZlibChunks chunks;
  bool ok = true;
  // Each round starts without the previous round's output, as the program does: the archiving
  // starts a month, the exports remove their extracted copy when they are done with it.
  const Pair add = BestInTurns(
      rounds, [&] { chunks = ZlibCompress(day); },
      [&] {
        ProtocolArchive archive(archive_path, true);
        ok = archive.AddFile(day_name, protocol + day_name, false) && ok;
      },
      [&] { ::unlink(archive_path.c_str()); });
  Bytes restored(day.size());
  const Pair extract = BestInTurns(
      extract_rounds, [&] { ZlibUncompress(chunks, restored); },
      [&] {
        ProtocolArchive archive(archive_path, false);
        ok = archive.ExtractFile(day_name, temp) && ok;
      },
      [&] { ::unlink((temp + day_name).c_str()); });
  std::size_t packed_total = 0;
  for (const auto& c : chunks.packed) packed_total += c.size() + 8;

  std::ifstream check(temp + day_name, std::ios::binary);
  const Bytes extracted((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
  ok = ok && extracted == day && restored == day;

  std::printf("synthetic day: %d parameters x %d s = %.1f MB raw, %.1f MB in chunks (%zu chunks)\n", kParameters,
              kSeconds, mb, static_cast<double>(packed_total) / 1e6, chunks.packed.size());
  std::printf("zlib compress2   : %8.1f MB/s\n", mb / add.baseline);
  std::printf("AddFile          : %8.1f MB/s   ratio to compress2  %.3f (includes reading the day file,\n"
              "                                   writing the compound file, fsync and rename)\n",
              mb / add.ours, add.baseline / add.ours);
  std::printf("zlib uncompress  : %8.1f MB/s\n", mb / extract.baseline);
  std::printf("ExtractFile      : %8.1f MB/s   ratio to uncompress %.3f (includes reading the stream and\n"
              "                                   writing the day file)\n",
              mb / extract.ours, extract.baseline / extract.ours);
  std::printf("round trip %s\n", ok ? "ok" : "FAILED");
  ::nftw(base.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  return ok ? 0 : 1;
}
