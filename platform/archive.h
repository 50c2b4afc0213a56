#pragma once
// Byte-exact counterpart of the class library's archive: little-endian integers and floats and its
// string form (length below 255 in one byte; else 0xFF and a 16-bit length below 65534; else 0xFF,
// 0xFFFF and a 32-bit length; then the Windows-1251 bytes, no terminator). Every read is bounded:
// reading past the end, or a length that cannot fit, throws ArchiveError and never touches memory
// outside the buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

class ArchiveError : public std::runtime_error {
public:
  enum class Kind { EndOfData, BadLength, BadValue };
  ArchiveError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

class ArchiveWriter {
public:
  void WriteU8(std::uint8_t v);
  void WriteU16(std::uint16_t v);
  void WriteU32(std::uint32_t v);
  void WriteI32(std::int32_t v);
  void WriteF32(float v);
  void WriteF64(double v);
  void WriteBytes(std::span<const std::uint8_t> bytes);
  // A UTF-8 text stored in the string form, converted to Windows-1251.
  void WriteString(std::string_view utf8);
  // A text already in Windows-1251 bytes.
  void WriteRawString(std::string_view cp1251);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
  std::vector<std::uint8_t> bytes_;
};

class ArchiveReader {
public:
  explicit ArchiveReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  std::int32_t ReadI32();
  float ReadF32();
  double ReadF64();
  std::vector<std::uint8_t> ReadBytes(std::size_t count);
  // A string-form text, converted from Windows-1251 to UTF-8.
  std::string ReadString();
  // A string-form text as its Windows-1251 bytes.
  std::string ReadRawString();

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

private:
  std::span<const std::uint8_t> Take(std::size_t count);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Whole-file helpers. WriteFileAtomically writes a temporary file in the same folder, flushes it and
// renames it over the target, so a failure never leaves a half-written file in place; the temporary
// files of saves that were killed are removed by the next save of the same target.
// ReadWholeFile refuses a file larger than kMaxWholeFileBytes (none of the files it reads comes near
// it): a file of that size, or a sparse one of a terabyte, given as a configuration would otherwise be
// taken into memory whole.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{256} << 20;
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);  // throws std::runtime_error
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);  // throws
// The same with the given permissions (e.g. 0600 for a file that holds secrets); they are set before
// anything is written. Without `mode`, a replaced file keeps its permissions and a new one gets 0666
// less the umask.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode);
// Removes the temporary files that saves of `path` left beside it when they were killed ("<name>.tmp"
// and 12 hex digits, the name cut where it would not fit with them, no longer locked by a running
// save); a save does this after its rename. Returns
// the paths removed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& path);

}  // namespace platform
