#pragma once
// The month archive of the measurement protocol ("03-2008.var"): a compound file (OLE structured
// storage) whose root holds one stream per archived day file, named like the file ("07-03-2008.log").
// A stream is a sequence of chunks, each
//
//   u32 raw length (1 .. 1,000,000; every chunk but the last holds exactly 1,000,000 bytes)
//   u32 compressed length
//   the raw bytes in the zlib format (compress2 at the default level)
//
// little-endian, no padding; an empty day file gives an empty stream.
//
// The compound-file library writes new files only. Adding a day therefore writes a whole new archive
// next to the old one (the old streams copied as they are), flushes it to the disk and renames it over
// the old one: a crash leaves either the old month or the new one, never half of either, and a day
// file may be deleted once the rename is done. A file at the archive's path that is not a compound
// file is never replaced: it may be a damaged month that someone wants to rescue.
//
// An archive object holds an exclusive advisory lock (flock) on its file for its whole life, so two
// operations on one archive, in this process or another, make the second one fail instead of waiting.

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GsfInput GsfInput;
typedef struct _GsfInfile GsfInfile;

namespace measurement {

class ProtocolArchive {
public:
  static constexpr std::size_t kChunkSize = 1'000'000;
  // Larger than zlib's worst case for a chunk, so every chunk compresses in one call; also the most
  // that a reader accepts as the compressed length of one chunk.
  static constexpr std::size_t kCompressedLimit = kChunkSize + kChunkSize / 5;

  struct Source {
    std::string stream_name;  // UTF-8, a valid day-file name
    std::string path;         // the day file
  };

  // Opens the archive at `path`. An existing compound file is opened and locked. A missing file gives
  // an archive without streams when `create` is set (the file is written by the first AddFile) and no
  // storage otherwise. Anything else at the path (not a compound file, locked by another operation,
  // unreadable) gives no storage, and every operation fails; error() tells why.
  ProtocolArchive(std::string path, bool create);
  ~ProtocolArchive();
  ProtocolArchive(const ProtocolArchive&) = delete;
  ProtocolArchive& operator=(const ProtocolArchive&) = delete;

  bool HasStorage() const { return state_ != State::None; }
  const std::string& path() const { return path_; }
  // Why the last operation (or the opening) failed, for the log; empty after a success.
  const std::string& error() const { return error_; }

  // Stores a day file as the stream `stream_name`, replacing a stream of that name (names compare
  // without regard to case, as the format does). With `delete_source` the file is deleted once the new
  // archive is on the disk; a failure to delete leaves the result true. On failure the archive on disk
  // and the source stay as they were.
  bool AddFile(std::string_view stream_name, const std::string& source_path, bool delete_source);
  // The same for several day files, with one rewrite of the archive. All or none are stored.
  bool AddFiles(std::span<const Source> sources, bool delete_sources);

  // Writes the stream back to target_folder + stream_name, through a temporary file renamed into
  // place; every folder level of target_folder up to its last '/' is created when missing. A chunk
  // whose lengths are out of bounds or whose data does not decompress to exactly its raw length fails
  // the extraction (no target file is left).
  bool ExtractFile(std::string_view stream_name, const std::string& target_folder);

  // Opens the named stream of the root storage as the current stream; false when there is none.
  bool OpenStream(std::string_view stream_name);
  // Appends the name of every element of the root storage, in the storage's order.
  bool ListStreams(std::vector<std::string>& names);

private:
  enum class State { None, Empty, Open };

  bool Fail(std::string message);
  void Release();
  bool Attach(std::FILE* file);
  bool ExtractCurrentStream(int out_fd);

  std::string path_;
  State state_ = State::None;
  std::FILE* file_ = nullptr;  // owns the locked descriptor of the archive
  GsfInput* input_ = nullptr;
  GsfInfile* root_ = nullptr;
  GsfInput* stream_ = nullptr;
  std::string error_;
};

}  // namespace measurement
