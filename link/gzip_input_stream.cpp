#include "link/gzip_input_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>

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

// Inflated in slices whose CRC-32 ISA-L computes while they are still in the cache.
constexpr std::size_t kCrcSlice = 64 * 1024;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

InflateStreambuf::InflateStreambuf(int windowBits, std::size_t inputSize, std::size_t outputSize,
                                   std::istream& source)
    : source_(source),
      input_(std::max<std::size_t>(inputSize, 1)),
      output_(std::max<std::size_t>(outputSize, kPutBack + 1)) {
  // ISA-L keeps no allocations of its own: the state is all there is to free.
  isal_inflate_init(state_.get());
  initialised_ = windowBits >= 8 && windowBits <= 15;
  if (initialised_) {
    state_->hist_bits = static_cast<std::uint32_t>(windowBits);
    // The CRC-32 of the inflated data, computed by ISA-L as it writes it; header and trailer are ours.
    state_->crc_flag = ISAL_GZIP_NO_HDR;
  } else {
    result_ = Z_STREAM_ERROR;
  }
  setg(output_.data(), output_.data(), output_.data());
}

InflateStreambuf::~InflateStreambuf() = default;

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

std::size_t InflateStreambuf::InflateSlice(std::size_t count, char* destination) {
  inflate_state& s = *state_;
  s.next_out = reinterpret_cast<std::uint8_t*>(destination);
  s.avail_out = static_cast<std::uint32_t>(count);
  bool progress = true;
  do {
    if (s.avail_in == 0 && !sourceEnded_) {
      source_.read(input_.data(), static_cast<std::streamsize>(input_.size()));
      const std::streamsize got = source_.gcount();
      s.next_in = reinterpret_cast<std::uint8_t*>(input_.data());
      s.avail_in = static_cast<std::uint32_t>(got);
      sourceEnded_ = got == 0;
    }
    // Called even without new input: ISA-L reads ahead into a bit buffer, so the last symbols may
    // already be in it while the output was full.
    const std::uint32_t inBefore = s.avail_in;
    const std::uint32_t outBefore = s.avail_out;
    const int step = isal_inflate(&s);
    progress = s.avail_in != inBefore || s.avail_out != outBefore;
    if (step < 0) {
      result_ = Z_DATA_ERROR;
    } else if (s.block_state == ISAL_BLOCK_FINISH) {
      result_ = Z_STREAM_END;
    } else {
      result_ = progress ? Z_OK : Z_BUF_ERROR;
    }
  } while (result_ == Z_OK && s.avail_out > 0 && (progress || !sourceEnded_));

  const std::size_t produced = count - s.avail_out;
  totalOut_ += produced;
  if (result_ == Z_STREAM_END) {
    // The source is to stand on the first byte behind the compressed data (the trailer): what ISA-L
    // read ahead into its bit buffer goes back as well.
    const std::streamoff unused = static_cast<std::streamoff>(s.avail_in) + s.read_in_length / 8;
    if (unused > 0) {
      source_.clear();
      source_.seekg(-unused, std::ios_base::cur);
    }
    s.avail_in = 0;
    s.read_in_length = 0;
    s.read_in = 0;
  }
  return produced;
}

std::size_t InflateStreambuf::Inflate(std::size_t count, char* destination) {
  // Once the deflate stream has ended (or failed) the source is not read any further, so that it
  // keeps standing on the trailer.
  if (!initialised_ || IsFinished(result_)) return 0;
  std::size_t produced = 0;
  while (produced < count) {
    const std::size_t want = std::min(count - produced, kCrcSlice);
    char* const slice = destination + produced;
    const std::size_t got = InflateSlice(want, slice);
    produced += got;
    if (got < want) break;
  }
  return produced;
}

void InflateStreambuf::InflateRest() {
  std::vector<char> scratch(kCrcSlice);
  while (Inflate(scratch.size(), scratch.data()) == scratch.size()) {
  }
}

void InflateStreambuf::KeepPutBack(const char* end, std::size_t available) {
  const std::size_t keep = std::min(available, kPutBack);
  char* const base = output_.data();
  std::memcpy(base + kPutBack - keep, end - keep, keep);
  setg(base + kPutBack - keep, base + kPutBack, base + kPutBack);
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

std::streamsize InflateStreambuf::xsgetn(char_type* destination, std::streamsize count) {
  if (count <= 0) return 0;
  const auto wanted = static_cast<std::size_t>(count);
  std::size_t done = std::min(static_cast<std::size_t>(egptr() - gptr()), wanted);
  std::memcpy(destination, gptr(), done);
  gbump(static_cast<int>(done));
  if (wanted - done >= output_.size() - kPutBack) {
    // Too large for the buffer: straight into the destination, without a copy.
    const std::size_t got = Inflate(wanted - done, destination + done);
    done += got;
    if (got > 0) KeepPutBack(destination + done, done);
  }
  while (done < wanted && (gptr() < egptr() || underflow() != traits_type::eof())) {
    const std::size_t n = std::min(static_cast<std::size_t>(egptr() - gptr()), wanted - done);
    std::memcpy(destination + done, gptr(), n);
    gbump(static_cast<int>(n));
    done += n;
  }
  return static_cast<std::streamsize>(done);
}

GzipInputStream::GzipInputStream(int windowBits, std::size_t inputSize, std::size_t outputSize,
                                 std::istream& source)
    : GzipStreamBase(windowBits, inputSize, outputSize, source) {
  if (!buffer().initialised()) return;
  m_nHeaderResult = buffer().ReadGzipHeader(m_bGzip);
  if (m_nHeaderResult != Z_OK) buffer().StopInflating(m_nHeaderResult);
}

GzipCheck GzipInputStream::ReadTrailer() {
  InflateStreambuf& data = buffer();
  if (!data.initialised()) return GzipCheck::kData;
  if (m_nHeaderResult != Z_OK) return GzipCheck::kHeader;
  data.InflateRest();
  if (!data.ended()) return IsFinished(data.lastResult()) ? GzipCheck::kData : GzipCheck::kCut;
  std::istream& source = data.source();
  source.clear();
  // Raw deflate carries no trailer, and runs to the end of its file: a gzip file whose magic was
  // damaged may well look like raw deflate data that ends early.
  if (!m_bGzip) return source.peek() == std::char_traits<char>::eof() ? GzipCheck::kWhole : GzipCheck::kData;
  unsigned char trailer[8];
  source.read(reinterpret_cast<char*>(trailer), sizeof trailer);
  if (source.gcount() != static_cast<std::streamsize>(sizeof trailer)) return GzipCheck::kCut;
  m_dwStoredCrc = Le32(trailer);
  m_dwStoredSize = Le32(trailer + 4);
  if (m_dwStoredCrc != data.crc()) return GzipCheck::kCrc;
  // The trailer holds the size modulo 2^32.
  if (m_dwStoredSize != static_cast<std::uint32_t>(data.totalOut())) return GzipCheck::kSize;
  return GzipCheck::kWhole;
}

const char* GzipCheckText(GzipCheck check) {
  switch (check) {
    case GzipCheck::kWhole: return "";
    case GzipCheck::kHeader: return "заголовок gzip поврежден";
    case GzipCheck::kData: return "сжатые данные повреждены";
    case GzipCheck::kCut: return "файл обрывается раньше конца сжатых данных";
    case GzipCheck::kCrc: return "контрольная сумма CRC-32 не совпадает с записанной в файле";
    case GzipCheck::kSize: return "размер данных не совпадает с записанным в файле";
    case GzipCheck::kNotAFile: return "это не файл (папка, канал или устройство)";
  }
  return "";
}

GzipCheck OpenArchiveFile(std::ifstream& file, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return GzipCheck::kNotAFile;
  file.open(path, std::ios::binary);
  return GzipCheck::kWhole;
}

StatedGzipSize ReadStatedGzipSize(std::istream& file) {
  StatedGzipSize result;
  file.clear();
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size > 0) {
    result.fileSize = static_cast<std::uint64_t>(size);
    unsigned char last[4];
    if (size >= 4 && file.seekg(size - 4) && file.read(reinterpret_cast<char*>(last), sizeof last)) {
      result.stated = Le32(last);
    }
  }
  file.clear();
  file.seekg(0);
  return result;
}
