// The parameter-table archive the device loads when the structure names it ("parameters_m.zip" at the
// full level), and the structure build over what it gave: the trees of the small data directory refer
// to the records by their position, the structure codes place them in the structure tables, the
// document stores their values. Input byte 0 chooses the form of the rest: even, the archive file as
// it is (gzip header, deflate data, trailer); odd, the inflated records, which the target packs into a
// valid gzip member so that mutations reach the record parser.

#include <cstddef>
#include <cstdint>

#include "platform/archive.h"
#include "support/document_fixture.h"
#include "support/fuzz_support.h"

namespace {

constexpr char kTable[] = "data-directory/parameters_m.zip";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DocumentFixture& fixture = fuzz::DocumentFixture::Instance();
  static const std::vector<std::uint8_t> original =
      platform::ReadWholeFile(fuzz::SmallDataDirectory() + "parameters_m.zip");
  if (size == 0) return 0;
  const auto rest = fuzz::Bytes(data + 1, size - 1);
  fuzz::WriteWorkFile(kTable, (data[0] & 1) ? fuzz::GzipMember(rest) : std::vector<std::uint8_t>(rest.begin(), rest.end()));
  fixture.RebuildFromDataDirectory();
  // The document on that table: what a save would write.
  (void)fixture.Store();

  fuzz::WriteWorkFile(kTable, original);
  fixture.RebuildFromDataDirectory();
  fixture.CheckAtStart("the table and the trees were read anew");
  return 0;
}
