#pragma once
// An input stream that inflates a single-member gzip file (or raw deflate data) read through another,
// already open binary stream. Records are read with ordinary fixed-size reads; a damaged or truncated
// file simply ends early. After the compressed data the source stream stands on the gzip trailer.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <vector>

class InflateStreambuf : public std::streambuf {
public:
  static constexpr std::size_t kPutBack = 4;

  // windowBits is the deflate window (15); the data is inflated raw, the gzip header is parsed here.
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

  // Inflates up to `count` bytes into `destination`; returns how many were produced.
  std::size_t Inflate(std::size_t count, char* destination);

  std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
  std::uint64_t totalOut() const { return stream_.total_out; }
  int lastResult() const { return result_; }

protected:
  int_type underflow() override;

private:
  void SkipZeroTerminated();
  bool ReadMagic();

  std::istream& source_;
  z_stream stream_{};
  bool initialised_ = false;
  std::vector<char> input_;
  std::vector<char> output_;
  int result_ = Z_OK;
  uLong crc_ = 0;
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

class GzipInputStream : public GzipStreamBase {
public:
  // The program opens its archives with (15, 4096, 4096, file).
  GzipInputStream(int windowBits, std::size_t inputSize, std::size_t outputSize, std::istream& source);

  bool IsGzip() const { return m_bGzip; }
  int headerResult() const { return m_nHeaderResult; }

  // Slots for the trailer (CRC-32 and uncompressed size) when a caller reads it from the source.
  std::uint32_t m_dwStoredCrc = 0;
  std::uint32_t m_dwStoredSize = 0;

private:
  bool m_bGzip = false;
  int m_nHeaderResult = Z_OK;
};
