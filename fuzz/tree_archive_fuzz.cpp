// A tree archive of the data directory as the structure build reads it: the main, the operative or
// the initialisation tree of the full level ("gvz880_m_max.tree*.zip"), built over the small table,
// with everything the build does with the trees (slot tables, block binding, the network and the
// initialisation branch, poll timers, the scheme's default layout), torn down again by the next
// build. Input byte 0 chooses the tree (bits 1-2) and the form
// of the rest (bit 0): 0, the archive file as it is; 1, the inflated records, which the target packs
// into a valid gzip member so that mutations reach the record reader.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archive.h"
#include "support/document_fixture.h"
#include "support/fuzz_support.h"

namespace {

constexpr const char* kTrees[] = {"gvz880_m_max.tree.zip", "gvz880_m_max.tree.op.zip", "gvz880_m_max.tree.h.zip"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DocumentFixture& fixture = fuzz::DocumentFixture::Instance();
  if (size == 0) return 0;
  const std::string tree = kTrees[((data[0] >> 1) & 3) % 3];
  const std::string name = "data-directory/" + tree;
  const auto rest = fuzz::Bytes(data + 1, size - 1);
  fuzz::WriteWorkFile(name, (data[0] & 1) ? fuzz::GzipMember(rest) : std::vector<std::uint8_t>(rest.begin(), rest.end()));
  fixture.doc().BuildStructure();

  // The tree build also sets captions and editing marks in the table: the table is read anew.
  fuzz::WriteWorkFile(name, platform::ReadWholeFile(fuzz::SmallDataDirectory() + tree));
  fixture.RebuildFromDataDirectory();
  fixture.CheckAtStart("the table and the trees were read anew");
  return 0;
}
