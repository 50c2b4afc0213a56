/*
 * Gives the measurement tests their files, folders and outside tools. Commands go through Quote
 * and RunShell, on which FindPythonWith and ReadWithOlefile are built; the latter has a Python
 * script unpack a compound file into a temporary folder and reads the pieces back.
 * WriteCompoundFile makes such files through libgsf. MakeChunk and DecodeChunks are opposites over
 * one layout: two 32-bit lengths, raw then compressed, followed by the zlib data.
 */
#include "measurement/support/protocol_test_support.h"

#include <dirent.h>
#include <ftw.h>
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace measurement::test {
namespace {

// remove() takes both files and empty folders, so one callback serves the whole walk. A nonzero
// result would end the walk there.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

std::string Quote(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds an
  // escaped quote and opens the word again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int RunShell(const std::string& command, std::string* output) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  std::size_t n = 0;
  // The pipe is read to its end even when nobody wants the output; a command with much to say
  // could otherwise block or die on writing.
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
    if (output) output->append(buf, n);
  }
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit status and gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindPythonWith(const std::string& module, std::string& error) {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("GVZ_PYTHON")) candidates.emplace_back(env);
  candidates.emplace_back("python3");
  candidates.emplace_back("/usr/bin/python3");
  bool any_python = false;
  for (const auto& py : candidates) {
    // Python is tried without the module first, so that the message at the end can tell a missing
    // interpreter from a missing module.
    if (RunShell(Quote(py) + " -c 'import sys' >/dev/null 2>&1", nullptr) != 0) continue;
    any_python = true;
    if (RunShell(Quote(py) + " -c " + Quote("import " + module) + " >/dev/null 2>&1", nullptr) == 0) return py;
  }
  const std::string package = "python3-" + module;
  error = any_python ? "python3 has no " + module + " module: install the Debian package " + package +
                           " (tools/install-deps.sh does)"
                     : "python3 is missing: install python3 and " + package + " (tools/install-deps.sh does)";
  return {};
}

TempFolder::TempFolder() {
  std::string templ = "/tmp/gvz-measurement-XXXXXX";
  // mkdtemp replaces the X's in place, which is why the template is a string of its own and not a
  // literal.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ + "/";
}

// FTW_DEPTH visits the contents before their folder, since only an empty folder can be removed;
// FTW_PHYS keeps the walk from following symbolic links out of the folder.
TempFolder::~TempFolder() { ::nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // This covers a failed open too: the stream is then in a failed state already and the write does
  // nothing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
  // In one read: a byte at a time is slow under the sanitizers for days of several megabytes.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  // The stream was opened at its end, so its position is the file size; it must go back to 0
  // before the read.
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("cannot read " + path);
  }
  return bytes;
}

bool Exists(const std::string& path) {
  struct stat st{};
  // lstat looks at the link itself, so a symbolic link whose target is gone still exists here.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same as an empty one.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting lets the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  // Shifts and XORs would keep a zero state at zero for good, so seed 0 is replaced by 1 and gives
  // the same bytes as seed 1.
  std::uint32_t x = seed ? seed : 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only 6 bits of noise: compressible, but not trivially.
    b = static_cast<std::uint8_t>(x & 0x3F);
  }
  return out;
}

OleDump ReadWithOlefile(const std::string& archive_path) {
  OleDump dump;
  const std::string python = FindPythonWith("olefile", dump.error);
  if (python.empty()) return dump;
  std::string out_folder = "/tmp/gvz-oledump-XXXXXX";
  if (!::mkdtemp(out_folder.data())) {
    dump.error = "mkdtemp failed";
    return dump;
  }
  const std::string script = std::string(GVZ_SOURCE_DIR) + "/tests/measurement/support/ole_dump.py";
  std::string listing;
  // The script prints a line "name, tab, size" for a stream and leaves its bytes in the output
  // folder under the line's number: the first line belongs to 0.bin.
  const int rc = RunShell(Quote(python) + " " + Quote(script) + " " + Quote(archive_path) + " " + Quote(out_folder),
                          &listing);
  if (rc != 0) {
    dump.error = "ole_dump.py failed with exit code " + std::to_string(rc);
  } else {
    std::istringstream lines(listing);
    std::string line;
    for (int index = 0; std::getline(lines, line); ++index) {
      const auto tab = line.find('\t');
      OleStream s;
      s.name = line.substr(0, tab);
      s.bytes = ReadBytes(out_folder + "/" + std::to_string(index) + ".bin");
      // The size in the listing must match the file that was read. A mismatch sets the error, but
      // the stream is still kept and the reading goes on.
      if (tab == std::string::npos || std::to_string(s.bytes.size()) != line.substr(tab + 1)) {
        dump.error = "inconsistent listing line: " + line;
      }
      dump.streams.push_back(std::move(s));
    }
  }
  ::nftw(out_folder.c_str(), RemoveEntry, 4, FTW_DEPTH | FTW_PHYS);
  return dump;
}

void WriteCompoundFile(const std::string& path, const std::vector<OleStream>& streams) {
  gsf_init();
  GError* err = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
  if (!sink) throw std::runtime_error("cannot create " + path);
  GsfOutfile* root = gsf_outfile_msole_new(sink);
  for (const auto& s : streams) {
    GsfOutput* child = gsf_outfile_new_child(root, s.name.c_str(), FALSE);
    // An empty stream is still created and closed, so it exists in the file with length 0.
    if (!s.bytes.empty()) gsf_output_write(child, s.bytes.size(), s.bytes.data());
    gsf_output_close(child);
    g_object_unref(child);
  }
  // The children are closed by now; closing the root completes the compound file in the sink.
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  // Closing the root may have closed the sink as well, hence the question before closing it.
  if (!gsf_output_is_closed(sink)) gsf_output_close(sink);
  g_object_unref(sink);
}

Bytes MakeChunkHeader(std::uint32_t raw_length, std::uint32_t compressed_length) {
  Bytes out;
  for (std::uint32_t v : {raw_length, compressed_length}) {
    // Lowest byte first, whatever the machine's byte order: 0x0102 becomes 02 01 00 00. The two
    // lengths make a header of 8 bytes.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  return out;
}

Bytes MakeChunk(const Bytes& raw) {
  // `size` goes in as the room available, the worst case for this input, and comes back as the
  // length really used; the buffer is then cut to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
  packed.resize(size);
  Bytes out = MakeChunkHeader(static_cast<std::uint32_t>(raw.size()), static_cast<std::uint32_t>(size));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// Stops at the first chunk that does not fit and returns with `ok` false, keeping what was decoded
// before it. An empty stream is valid and has no chunks.
DecodedStream DecodeChunks(const Bytes& stream) {
  DecodedStream d;
  std::size_t pos = 0;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(stream[at]) | static_cast<std::uint32_t>(stream[at + 1]) << 8 |
           static_cast<std::uint32_t>(stream[at + 2]) << 16 | static_cast<std::uint32_t>(stream[at + 3]) << 24;
  };
  while (pos < stream.size()) {
    if (stream.size() - pos < 8) return d;
    const std::uint32_t raw = u32(pos);
    const std::uint32_t packed = u32(pos + 4);
    pos += 8;
    // Comparing with the bytes left avoids a sum of `pos` and `packed` that could overflow.
    if (packed > stream.size() - pos) return d;
    Bytes out(raw);
    uLongf out_size = raw;
    // The header's raw length has to be exact: longer data does not fit the buffer and makes
    // uncompress fail, shorter data shows in `out_size`.
    if (uncompress(out.data(), &out_size, stream.data() + pos, packed) != Z_OK || out_size != raw) return d;
    d.raw_lengths.push_back(raw);
    d.content.insert(d.content.end(), out.begin(), out.end());
    pos += packed;
  }
  d.ok = true;
  return d;
}

}  // namespace measurement::test
