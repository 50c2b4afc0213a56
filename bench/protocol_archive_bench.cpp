// Archiving and extracting one synthetic day of the measurement protocol: 63 operative parameters
// polled every second for 24 hours. Prints the throughput of ProtocolArchive::AddFile and
// ProtocolArchive::ExtractFile and their ratio to zlib's own compress2/uncompress of the same bytes in
// chunks of the same size, measured in the same run (in turns, best of several rounds each).
//
// Usage: protocol_archive_bench [rounds] [extraction rounds]   (default 3, and four times the rounds)

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_record.h"
#include "support/synthetic_day.h"

namespace {

using bench::Bytes;
using measurement::ProtocolArchive;

// The day in UTC, so that its bytes (and the figures) do not depend on the time zone.
constexpr std::int64_t kDayStart = 1204848000;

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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // Extraction is quick: more rounds against the noise.
  const int extract_rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : rounds * 4;
  const std::string base = bench::MakeScratchFolder("gvz-archive-bench");
  measurement::CreateProtocolFolders(base);
  const std::string protocol = measurement::ProtocolFolder(base);
  const std::string temp = measurement::TempFolder(base);
  const std::string day_name = "07-03-2008.log";
  const std::string archive_path = protocol + "03-2008.var";

  const Bytes day = bench::SyntheticDay(kDayStart);
  bench::WriteFile(protocol + day_name, day);
  const double mb = static_cast<double>(day.size()) / 1e6;

  ZlibChunks chunks;
  bool ok = true;
  // Each round starts without the previous round's output, as the program does: the archiving
  // starts a month, the exports remove their extracted copy when they are done with it.
  const bench::Pair add = bench::BestInTurns(
      rounds, [&] { chunks = ZlibCompress(day); },
      [&] {
        ProtocolArchive archive(archive_path, true);
        ok = archive.AddFile(day_name, protocol + day_name, false) && ok;
      },
      [&] { ::unlink(archive_path.c_str()); });
  Bytes restored(day.size());
  const bench::Pair extract = bench::BestInTurns(
      extract_rounds, [&] { ZlibUncompress(chunks, restored); },
      [&] {
        ProtocolArchive archive(archive_path, false);
        ok = archive.ExtractFile(day_name, temp) && ok;
      },
      [&] { ::unlink((temp + day_name).c_str()); },
      // The previous round's day is written back before the next round, not during it.
      bench::FlushFileSystems);
  std::size_t packed_total = 0;
  for (const auto& c : chunks.packed) packed_total += c.size() + 8;

  std::ifstream check(temp + day_name, std::ios::binary);
  const Bytes extracted((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
  ok = ok && extracted == day && restored == day;

  std::printf("synthetic day: %d parameters x %d s = %.1f MB raw, %.1f MB in chunks (%zu chunks)\n", bench::kParameters,
              bench::kSeconds, mb, static_cast<double>(packed_total) / 1e6, chunks.packed.size());
  std::printf("zlib compress2   : %8.1f MB/s\n", mb / add.baseline);
  std::printf("AddFile          : %8.1f MB/s   ratio to compress2  %.3f (includes reading the day file,\n"
              "                                   writing the compound file, fsync and rename)\n",
              mb / add.ours, add.baseline / add.ours);
  std::printf("zlib uncompress  : %8.1f MB/s\n", mb / extract.baseline);
  std::printf("ExtractFile      : %8.1f MB/s   ratio to uncompress %.3f (includes reading the stream and\n"
              "                                   writing the day file)\n",
              mb / extract.ours, extract.baseline / extract.ours);
  bench::PrintRatioSpread("AddFile    ", add);
  bench::PrintRatioSpread("ExtractFile", extract);
  std::printf("round trip %s\n", ok ? "ok" : "FAILED");
  bench::RemoveTree(base);
  return ok ? 0 : 1;
}
