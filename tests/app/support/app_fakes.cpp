/*
 * Builds in memory the bytes that FakeDocument's reading Serialize accepts: one archived string.
 */
#include "app/support/app_fakes.h"

namespace app::testing {

std::vector<std::uint8_t> FakeDocumentFile(const std::string& content) {
  platform::ArchiveWriter writer;
  writer.WriteString(content);
  return writer.Take();
}

}  // namespace app::testing
