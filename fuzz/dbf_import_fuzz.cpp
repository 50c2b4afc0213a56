// A DBF table as the import command reads it into the main tree: the header and field descriptors,
// the records with their fields, the rows keyed by index and name hash, applied to the parameters.
// A table that is refused must leave the document as it was; after an import, what the document
// saves must load back unchanged.

#include <cstddef>
#include <cstdint>

#include "app/dbf_exchange.h"
#include "support/document_fixture.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DocumentFixture& fixture = fuzz::DocumentFixture::Instance();
  const std::string path = fuzz::WriteWorkFile("import.dbf", fuzz::Bytes(data, size));
  if (!app::ImportDbfFile(fixture.doc(), path)) {
    fixture.CheckAtStart("a refused DBF table");
    return 0;
  }
  fixture.CheckStoreLoadsBack("a DBF import");
  // The import also takes the descriptions, which only the table gives back.
  fixture.RebuildFromDataDirectory();
  fixture.CheckAtStart("the table was read anew");
  return 0;
}
