#pragma once
// An input stream that inflates a single-member gzip file (or raw deflate data) read through another,
// already open binary stream. Records are read with ordinary fixed-size reads; a damaged or truncated
// file ends early. After the compressed data the source stream stands on the gzip trailer, which the
// caller reads with ReadTrailer(): only then is the data known to be whole (CRC-32 and size compared).
//
// Large reads are inflated straight into the caller's buffer, so reading a whole archive or a block
// of records costs what the inflate itself costs; the small stream buffer serves only small reads.
// The inflate is ISA-L's, several times as fast as zlib's on the program's archives.

#include <isa-l/igzip_lib.h>
#include <zlib.h>  // the result codes

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

class InflateStreambuf : public std::streambuf {
public:
  static constexpr std::size_t kPutBack = 4;

  // windowBits is the deflate window (8 to 15; the program's archives use 15); the data is inflated raw, the gzip header is parsed here.
  InflateStreambuf(int windowBits, std::size_t inputSize, std::size_t outputSize, std::istream& source);
  ~InflateStreambuf() override;
  InflateStreambuf(const InflateStreambuf&) = delete;
  InflateStreambuf& operator=(const InflateStreambuf&) = delete;

  bool initialised() const { return initialised_; }

  // Reads the gzip header from the source. Without the gzip magic the bytes are put back and `isGzip`
  // is false (the data is then inflated as raw deflate). Returns 0, or Z_DATA_ERROR for an unknown method,
  // reserved flags or a header that runs into the end of the file.
  int ReadGzipHeader(bool& isGzip);

  // A damaged header: nothing is inflated from here on (garbage must not pass for records).
  void StopInflating(int result) { result_ = result; }

  // Inflates up to `count` bytes into `destination`; returns how many were produced. Fewer than
  // `count` only at the end of the deflate data, at the end of the source or on damaged data.
  std::size_t Inflate(std::size_t count, char* destination);
  // Inflates whatever is left of the deflate data, without handing it out (it still counts in the
  // CRC-32 and the size).
  void InflateRest();

  std::uint32_t crc() const { return state_->crc; }
  std::uint64_t totalOut() const { return totalOut_; }
  int lastResult() const { return result_; }
  // The deflate data ended as deflate data ends (not cut off, not damaged).
  bool ended() const { return result_ == Z_STREAM_END; }
  std::istream& source() { return source_; }

protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* destination, std::streamsize count) override;

private:
  std::size_t InflateSlice(std::size_t count, char* destination);
  void KeepPutBack(const char* end, std::size_t available);
  void SkipZeroTerminated();
  bool ReadMagic();

  std::istream& source_;
  // Some tens of kilobytes (its window and tables): not on the stack of the caller.
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
  bool initialised_ = false;
  bool sourceEnded_ = false;
  std::uint64_t totalOut_ = 0;
  std::vector<char> input_;
  std::vector<char> output_;
  int result_ = Z_OK;
};

// Owns the stream buffer so that it exists before the istream part is built on it.
struct InflateStreambufOwner {
  InflateStreambufOwner(int windowBits, std::size_t inputSize, std::size_t outputSize, std::istream& source)
      : m_Buffer(windowBits, inputSize, outputSize, source) {}
  InflateStreambuf m_Buffer;
};

class GzipStreamBase : protected InflateStreambufOwner, public std::istream {
public:
  GzipStreamBase(int windowBits, std::size_t inputSize, std::size_t outputSize, std::istream& source)
      : InflateStreambufOwner(windowBits, inputSize, outputSize, source), std::istream(&m_Buffer) {}

  InflateStreambuf& buffer() { return m_Buffer; }
};

// What the check of a whole archive found.
enum class GzipCheck {
  kWhole,      // the data ended as it should, and the trailer agrees with it
  kHeader,     // the gzip header is damaged
  kData,       // the compressed data is damaged
  kCut,        // the file ends before the compressed data or its trailer does
  kCrc,        // the CRC-32 of the data differs from the trailer's
  kSize,       // the size of the data differs from the trailer's
  kNotAFile,   // the name leads to a folder, a FIFO or a device, not to a file
};

// The reason as the user reads it (Russian).
const char* GzipCheckText(GzipCheck check);

class GzipInputStream : public GzipStreamBase {
public:
  // The program opens its archives with (15, 4096, 4096, file).
  GzipInputStream(int windowBits, std::size_t inputSize, std::size_t outputSize, std::istream& source);

  bool IsGzip() const { return m_bGzip; }
  int headerResult() const { return m_nHeaderResult; }

  // Once the records are read: inflates what the caller left unread, reads the trailer from the source
  // into the two slots below and compares it with the data; the source then stands behind the
  // trailer. Raw deflate has no trailer: it is whole when its data ends at the end of the source.
  GzipCheck ReadTrailer();

  // The trailer (CRC-32 and uncompressed size) as ReadTrailer found it.
  std::uint32_t m_dwStoredCrc = 0;
  std::uint32_t m_dwStoredSize = 0;

private:
  bool m_bGzip = false;
  int m_nHeaderResult = Z_OK;
};

// Opens an archive of the data folder for reading. kWhole when it opened; kNotAFile when its name
// leads to something other than a regular file: the open of a FIFO would wait for a writer that never
// comes, a device could be read without end, and a folder only fails later with a misleading reason.
// A name that cannot be opened otherwise (missing, no permission) leaves `file` closed and gives kWhole.
GzipCheck OpenArchiveFile(std::ifstream& file, const std::string& path);

// The uncompressed size a gzip file states in its last four bytes (0 when it has fewer) and the
// file's size; the file is left at its start. The size is only a claim until ReadTrailer agrees.
struct StatedGzipSize {
  std::uint32_t stated = 0;
  std::uint64_t fileSize = 0;
};
StatedGzipSize ReadStatedGzipSize(std::istream& file);
