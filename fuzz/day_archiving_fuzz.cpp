// The archiving of older day files as the structure build and the change of date run it: a loose day
// file of the protocol folder goes into its month's archive and is deleted; when the month already
// holds that day (the clock was set back to it), the loose records are joined to the archived ones.
// Input byte 0 chooses whether the archive holds the day already; the rest is split at its first
// "\xFF\xFE\xFD" into the archived and the loose day file (no mark: no archived part).
//
// Afterwards the day must either still lie loose, unchanged, or be gone from the folder with its
// stream holding the whole records of the archived part followed by the loose file (only what
// follows the archived records, when the loose file begins with them): a record may not be lost,
// doubled or changed by the move.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_archiving.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_record.h"
#include "model/app_state.h"
#include "platform/archive.h"
#include "support/fuzz_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kDay[] = "07-03-2008.log";
constexpr char kToday[] = "08-03-2008.log";
constexpr std::string_view kMark = "\xFF\xFE\xFD";

// The whole records at the start of the bytes.
Bytes WholeRecords(const Bytes& bytes) {
  std::size_t at = 0;
  while (const auto size = measurement::ProtocolRecordSize(std::span(bytes.data() + at, bytes.size() - at))) at += *size;
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  static const std::string base = fuzz::WorkFolder() + "archiving/";
  static const std::string folder = measurement::ProtocolFolder(base);
  static const std::string extracted = fuzz::WorkFolder() + "archiving-extracted/";
  if (size == 0) return 0;
  std::error_code error;
  std::filesystem::remove_all(base, error);
  if (!measurement::CreateProtocolFolders(base) || !measurement::MakeFolders(extracted)) {
    fuzz::PropertyFailed("no protocol folders");
  }

  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t mark = rest.find(kMark);
  const bool archived = (data[0] & 1) != 0;
  const std::string_view archivedPart = mark == std::string_view::npos ? std::string_view() : rest.substr(0, mark);
  const std::string_view loosePart = mark == std::string_view::npos ? rest : rest.substr(mark + kMark.size());
  const Bytes before(archivedPart.begin(), archivedPart.end());
  const Bytes loose(loosePart.begin(), loosePart.end());
  const std::string archivePath = folder + "03-2008.var";
  if (archived) {
    const std::string source = fuzz::WriteWorkFile("archiving-source.log", before);
    measurement::ProtocolArchive archive(archivePath, true);
    if (!archive.AddFile(kDay, source, true)) fuzz::PropertyFailed("the archived day cannot be written: " + archive.error());
  }
  const std::string loosePath = fuzz::WriteWorkFile(std::string("archiving/protocol/") + kDay, loose);

  const measurement::ArchivingReport report = measurement::ArchiveOlderDayFiles(base, kToday);
  const bool moved = std::find(report.archived.begin(), report.archived.end(), kDay) != report.archived.end();
  if (!moved) {
    if (platform::ReadWholeFile(loosePath) != loose) fuzz::PropertyFailed("a day file kept loose was changed");
    return 0;
  }
  if (std::filesystem::exists(loosePath, error)) fuzz::PropertyFailed("an archived day file was left loose");

  Bytes expected = loose;
  if (archived) {
    const bool outlived = loose.size() >= before.size() && std::equal(before.begin(), before.end(), loose.begin());
    if (!outlived) {
      expected = WholeRecords(before);
      expected.insert(expected.end(), loose.begin(), loose.end());
    }
  }
  measurement::ProtocolArchive archive(archivePath, false);
  std::vector<std::string> streams;
  if (!archive.ListStreams(streams)) fuzz::PropertyFailed("the month archive does not open: " + archive.error());
  if (streams != std::vector<std::string>{kDay}) fuzz::PropertyFailed("the month archive lists other streams");
  if (!archive.ExtractFile(kDay, extracted)) fuzz::PropertyFailed("the archived day does not extract: " + archive.error());
  if (platform::ReadWholeFile(extracted + kDay) != expected) {
    fuzz::PropertyFailed(archived ? "the day joined to its archived part lost, doubled or changed records"
                                  : "the archived day differs from its day file");
  }
  return 0;
}
