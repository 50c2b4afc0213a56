// A ".880" file as the open command and the command line load it: the service-parameter element, the
// object names, the level and modification, the values block, then the structure build for what the
// file chose. A file that loads must save and load back unchanged; a file that is refused must leave
// the document as it was.

#include <cstddef>
#include <cstdint>

#include "support/document_fixture.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DocumentFixture& fixture = fuzz::DocumentFixture::Instance();
  if (fixture.doc().Load(fuzz::Bytes(data, size)) != app::LoadStatus::kLoaded) {
    fixture.CheckAtStart("a refused file");
    return 0;
  }
  fixture.CheckStoreLoadsBack("a file load");
  fixture.Restore();
  return 0;
}
