/*
 * Keeps a fuzzing process inside one temporary folder and gives the targets their common tools.
 * WorkFolder makes the folder on first use; PrepareProgram, the file writer and the data directory
 * paths all build on it. PrepareProgram has to run before the program's settings are first used. A
 * broken property, or a helper that cannot do its work, ends in an abort, which the fuzzer records
 * as a crash.
 */
#include "support/fuzz_support.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "model/app_state.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"

namespace fuzz {
namespace {

// Every box of a run answered with its default; nothing is kept, since a campaign shows millions.
class QuietPrompt : public platform::Prompt {
public:
  int Show(const platform::PromptRequest& request) override { return platform::DefaultAnswer(request.buttons); }
};

std::string MakeWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to /tmp. mkdtemp writes the final name over the
  // X's, hence the writable buffer.
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/gvz880-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("gvz880 fuzz: no work folder");
    std::abort();
  }
  return pattern + "/";
}

// Runs as an exit handler, so errors go into a code instead of an exception. After an abort it
// does not run and the folder stays.
void RemoveWorkFolder() {
  std::error_code error;
  std::filesystem::remove_all(WorkFolder(), error);
}

}  // namespace

const std::string& WorkFolder() {
  // Never destroyed: the exit handler that removes the folder runs after the statics are gone.
  static const std::string* folder = [] {
    auto* made = new std::string(MakeWorkFolder());
    std::atexit(RemoveWorkFolder);
    return made;
  }();
  return *folder;
}

std::string SmallDataDirectory() { return std::string(GVZ_FUZZ_DATA_DIR) + "/"; }

std::string DataDirectory() { return WorkFolder() + "data-directory/"; }

void PrepareProgram(std::uint32_t modeFlags) {
  static bool prepared = false;
  if (prepared) return;
  // Later calls return at once, and their mode flags are ignored: the first caller's stay in
  // force.
  prepared = true;
  const std::string& work = WorkFolder();
  // The variables are set before the registry write below, so that it lands in the work folder's
  // file.
  setenv("GVZ880_CONFIG", (work + "gvz880.conf").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work + "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (work + "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (work + "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
  std::filesystem::copy(SmallDataDirectory(), DataDirectory(), std::filesystem::copy_options::recursive);
  model::WriteRegistryString("datadirectory", DataDirectory());
  platform::SetPrompt(std::make_shared<QuietPrompt>());
  model::AppState& state = model::theAppState();
  state.Reset();
  state.m_bRunWizard = false;
  state.m_dwModeFlags = modeFlags;
}

std::string WriteWorkFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::string path = WorkFolder() + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) PropertyFailed("the work file " + path + " cannot be written");
  return path;
}

std::vector<std::uint8_t> GzipMember(std::span<const std::uint8_t> bytes) {
  // Zeroed allocator fields make zlib use its default ones.
  z_stream stream{};
  // 15 + 16: the zlib library writes the gzip header and trailer itself.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    PropertyFailed("deflateInit2 failed");
  }
  // With room for the worst case, a single deflate call with Z_FINISH can complete the member; the
  // resize then cuts the buffer to the bytes written.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) PropertyFailed("deflate did not finish");
  return out;
}

void PropertyFailed(const std::string& what) {
  std::fprintf(stderr, "gvz880 fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
