// A monthly archive of the protocol (".var", a compound file) as the program uses it: opened and
// locked, its streams listed, each listed day extracted through its chunks, then a new day added,
// which writes a whole new archive with the old streams copied. After an add, the archive must list
// every stream it listed before and give back the added day unchanged. Input byte 0 chooses the form
// of the rest: even, the archive file as it is; odd, the content of one day stream, which the target
// wraps into a valid compound file so that mutations reach the chunk reader.

#include <gsf/gsf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "model/app_state.h"
#include "platform/archive.h"
#include "platform/text.h"
#include "support/fuzz_support.h"

namespace {

constexpr char kArchive[] = "month/03-2008.var";
constexpr char kAddedDay[] = "31-03-2008.log";

// A compound file whose root holds one stream "07-03-2008.log" with the given bytes.
void WriteCompoundFile(const std::string& path, std::span<const std::uint8_t> stream) {
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
  if (!sink) fuzz::PropertyFailed("cannot write a compound file");
  GsfOutfile* root = gsf_outfile_msole_new(sink);
  GsfOutput* child = gsf_outfile_new_child(root, "07-03-2008.log", FALSE);
  if (!stream.empty()) gsf_output_write(child, stream.size(), stream.data());
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  g_object_unref(sink);
}

std::vector<std::string> Keys(const std::vector<std::string>& names) {
  std::vector<std::string> keys;
  for (const std::string& n : names) keys.push_back(platform::text::AsciiUpper(n));
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  static const std::string extracted = fuzz::WorkFolder() + "extracted/";
  static const std::vector<std::uint8_t> day = {0x10, 0, 0, 0, 0, 0, 0, 0, 'r', 'E', 'A', 'd', 0, 0, 0, 0, 1, 0, 4,
                                                0x42, 0x28, 0, 0};
  static const std::string dayPath = fuzz::WriteWorkFile(kAddedDay, day);
  measurement::MakeFolders(fuzz::WorkFolder() + "month/");
  if (size == 0) return 0;
  const auto rest = fuzz::Bytes(data + 1, size - 1);
  const std::string path = fuzz::WorkFolder() + kArchive;
  if (data[0] & 1) {
    WriteCompoundFile(path, rest);
  } else {
    fuzz::WriteWorkFile(kArchive, rest);
  }

  std::vector<std::string> before;
  {
    measurement::ProtocolArchive archive(path, false);
    if (!archive.ListStreams(before)) return 0;
    for (const std::string& name : before) archive.ExtractFile(name, extracted);
    if (!archive.AddFile(kAddedDay, dayPath, false)) return 0;
  }
  measurement::ProtocolArchive archive(path, false);
  std::vector<std::string> after;
  if (!archive.ListStreams(after)) fuzz::PropertyFailed("an archive the program wrote does not open: " + archive.error());
  std::vector<std::string> expected = before;
  std::erase_if(expected, [](const std::string& n) { return platform::text::EqualsNoCase(n, kAddedDay); });
  expected.push_back(kAddedDay);
  if (Keys(after) != Keys(expected)) fuzz::PropertyFailed("adding a day lost or renamed a stream of the archive");
  if (!archive.ExtractFile(kAddedDay, extracted) || platform::ReadWholeFile(extracted + kAddedDay) != day) {
    fuzz::PropertyFailed("the day just added does not extract unchanged");
  }
  return 0;
}
