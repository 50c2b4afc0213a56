#pragma once
// Helpers of the measurement tests: a temporary base folder, whole-file reads and writes, an
// independent reader of compound files (python3 with olefile), a writer of hand-made compound files
// and an independent decoder of the chunk layout.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace measurement::test {

using Bytes = std::vector<std::uint8_t>;

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // With a trailing '/'.
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// A text as one word of the shell, and a command run through it (its output collected); the
// command's exit status, -1 when it did not end normally.
std::string Quote(const std::string& s);
int RunShell(const std::string& command, std::string* output);
// The first python3 with `module` ($GVZ_PYTHON, python3 on the PATH, the system's python3); empty,
// with a clear `error`, when there is none.
std::string FindPythonWith(const std::string& module, std::string& error);

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

// Deterministic bytes that compress poorly enough to give chunks of realistic size.
Bytes PseudoRandomBytes(std::size_t count, std::uint32_t seed);

struct OleStream {
  std::string name;
  Bytes bytes;
};
struct OleDump {
  std::string error;  // empty on success; a clear message when python3 or olefile is missing
  std::vector<OleStream> streams;  // root streams sorted by name
};
OleDump ReadWithOlefile(const std::string& archive_path);

// A compound file with the given root streams, written directly with libgsf.
void WriteCompoundFile(const std::string& path, const std::vector<OleStream>& streams);

// One chunk of the archive's stream layout, built from the raw bytes.
Bytes MakeChunk(const Bytes& raw);
Bytes MakeChunkHeader(std::uint32_t raw_length, std::uint32_t compressed_length);

struct DecodedStream {
  bool ok = false;
  std::vector<std::uint32_t> raw_lengths;
  Bytes content;
};
DecodedStream DecodeChunks(const Bytes& stream);

}  // namespace measurement::test
