// The element archive at the head of every ".880" file: the service-parameter element (its name, its
// parameter count and each parameter's layout) read into a freshly made element, as the document's
// load reads it before anything else. An element that loads must store what loads back to the same
// bytes.

#include <cstddef>
#include <cstdint>

#include "app/gvz880_doc.h"
#include "model/app_state.h"
#include "model/common_params.h"
#include "platform/archive.h"
#include "support/fuzz_support.h"

namespace {

std::vector<std::uint8_t> StoreOf(const model::CommonParams& element) {
  platform::ArchiveWriter archive;
  element.Store(archive);
  return archive.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  model::CommonParams element;
  element.CreateParameters();
  platform::ArchiveReader archive(fuzz::Bytes(data, size));
  try {
    element.Load(archive);
  } catch (const platform::ArchiveError&) {
    return 0;
  }
  // What the document does next with it: the file layout follows from the stored version.
  (void)app::FileVersionNumber(element.GetValue(model::CommonParams::VersionName()));

  const std::vector<std::uint8_t> stored = StoreOf(element);
  model::CommonParams again;
  again.CreateParameters();
  platform::ArchiveReader back(stored);
  try {
    again.Load(back);
  } catch (const platform::ArchiveError& e) {
    fuzz::PropertyFailed(std::string("a stored element does not load: ") + e.what());
  }
  if (!back.AtEnd()) fuzz::PropertyFailed("a stored element loads with bytes left over");
  if (StoreOf(again) != stored) fuzz::PropertyFailed("an element stored, loaded and stored again changes");
  return 0;
}
