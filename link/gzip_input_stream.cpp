#include "link/gzip_input_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kGzipMagic1 = 0x1F;
constexpr int kGzipMagic2 = 0x8B;
constexpr int kMethodDeflate = 8;
constexpr int kFlagHeaderCrc = 0x02;
constexpr int kFlagExtra = 0x04;
constexpr int kFlagName = 0x08;
constexpr int kFlagComment = 0x10;
constexpr int kFlagReserved = 0xE0;
constexpr std::streamsize kTimeFlagsOs = 6;

bool IsFinished(int result) { return result == Z_STREAM_END || (result < 0 && result != Z_BUF_ERROR); }

}  // namespace

InflateStreambuf::InflateStreambuf(int windowBits, std::size_t inputSize, std::size_t outputSize,
                                   std::istream& source)
    : source_(source),
      input_(std::max<std::size_t>(inputSize, 1)),
      output_(std::max<std::size_t>(outputSize, kPutBack + 1)) {
  initialised_ = inflateInit2(&stream_, -windowBits) == Z_OK;
  if (!initialised_) result_ = Z_STREAM_ERROR;
  setg(output_.data(), output_.data(), output_.data());
}

InflateStreambuf::~InflateStreambuf() {
  if (initialised_) inflateEnd(&stream_);
}

bool InflateStreambuf::ReadMagic() {
  const std::istream::pos_type start = source_.tellg();
  int read = 0;
  bool magic = false;
  const int first = source_.get();
  if (first != std::char_traits<char>::eof()) {
    ++read;
    if (first == kGzipMagic1) {
      const int second = source_.get();
      if (second != std::char_traits<char>::eof()) ++read;
      magic = second == kGzipMagic2;
    }
  }
  if (magic) return true;
  // Not gzip: hand the bytes back so that they are inflated as raw deflate data.
  source_.clear();
  if (start != std::istream::pos_type(-1)) {
    source_.seekg(start);
  } else {
    while (read-- > 0) source_.unget();
  }
  return false;
}

void InflateStreambuf::SkipZeroTerminated() {
  source_.ignore(std::numeric_limits<std::streamsize>::max(), '\0');
}

int InflateStreambuf::ReadGzipHeader(bool& isGzip) {
  isGzip = ReadMagic();
  if (!isGzip) return Z_OK;
  const int method = source_.get();
  const int flags = source_.get();
  if (method != kMethodDeflate || flags == std::char_traits<char>::eof() || (flags & kFlagReserved) != 0) {
    return Z_DATA_ERROR;
  }
  source_.ignore(kTimeFlagsOs);
  if (flags & kFlagExtra) {
    const int low = source_.get();
    const int high = source_.get();
    if (high != std::char_traits<char>::eof()) source_.ignore(low | (high << 8));
  }
  if (flags & kFlagName) SkipZeroTerminated();
  if (flags & kFlagComment) SkipZeroTerminated();
  if (flags & kFlagHeaderCrc) source_.ignore(2);
  return source_.eof() ? Z_DATA_ERROR : Z_OK;
}

std::size_t InflateStreambuf::Inflate(std::size_t count, char* destination) {
  // Once the deflate stream has ended (or failed) the source is not read any further, so that it
  // keeps standing on the trailer.
  if (!initialised_ || count == 0 || IsFinished(result_)) return 0;
  count = std::min<std::size_t>(count, std::numeric_limits<uInt>::max());
  stream_.next_out = reinterpret_cast<Bytef*>(destination);
  stream_.avail_out = static_cast<uInt>(count);
  bool lastReadDelivered = true;
  do {
    if (stream_.avail_in == 0) {
      source_.read(input_.data(), static_cast<std::streamsize>(input_.size()));
      const std::streamsize got = source_.gcount();
      stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
      stream_.avail_in = static_cast<uInt>(got);
      lastReadDelivered = got > 0;
    }
    if (stream_.avail_in > 0) result_ = inflate(&stream_, Z_SYNC_FLUSH);
  } while (result_ == Z_OK && stream_.avail_out > 0 && lastReadDelivered);

  const std::size_t produced = count - stream_.avail_out;
  crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(destination), static_cast<uInt>(produced));

  if (result_ == Z_STREAM_END && stream_.avail_in > 0) {
    source_.clear();
    source_.seekg(-static_cast<std::streamoff>(stream_.avail_in), std::ios_base::cur);
    stream_.avail_in = 0;
  }
  return produced;
}

InflateStreambuf::int_type InflateStreambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(gptr() - eback()), kPutBack);
  char* const base = output_.data();
  std::memmove(base + kPutBack - keep, gptr() - keep, keep);
  const std::size_t produced = Inflate(output_.size() - kPutBack, base + kPutBack);
  if (produced == 0) return traits_type::eof();
  setg(base + kPutBack - keep, base + kPutBack, base + kPutBack + produced);
  return traits_type::to_int_type(*gptr());
}

GzipInputStream::GzipInputStream(int windowBits, std::size_t inputSize, std::size_t outputSize,
                                 std::istream& source)
    : GzipStreamBase(windowBits, inputSize, outputSize, source) {
  if (!buffer().initialised()) return;
  m_nHeaderResult = buffer().ReadGzipHeader(m_bGzip);
  if (m_nHeaderResult != Z_OK) buffer().StopInflating(m_nHeaderResult);
}
