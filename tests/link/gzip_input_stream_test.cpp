/*
 * Runs compressed data through GzipInputStream and compares the result with what went in. Payloads
 * are deflated by zlib or wrapped in a hand-built header, read back through the stream, and then
 * judged by ReadTrailer. The position of the source matters as much as the data: after the last
 * byte it must stand on the trailer, and after ReadTrailer just behind it, which text appended to
 * the archive makes visible. Cut, altered and foreign input must end early with an intact prefix
 * and must not be reported as whole.
 */
#include "link/gzip_input_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The same size gives the same text on every run, and a shorter payload is a prefix of a longer
// one. The generator's upper bits are used because the low bits of such a sequence repeat after a
// short period.
std::string Payload(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>((x >> 16) % 7 + 'a');  // compressible but not trivial
  }
  return s;
}

// Deflates with zlib; windowBits 31 gives a gzip member, -15 raw deflate.
std::string Deflate(const std::string& data, int windowBits) {
  // The zeroed struct matters: deflateInit2 reads the allocator fields, and null there selects
  // zlib's own.
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // One deflate call has to finish the whole stream, so the output must be large enough from the
  // start; it is cut to total_out afterwards.
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Gzip stores its numbers lowest byte first: 0x12345678 is written as 78 56 34 12.
void PutLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A gzip member written by hand around raw deflate data, with the optional header fields.
struct HeaderFields {
  std::string extra;
  std::string name;
  std::string comment;
  bool headerCrc = false;
};

// The order of the optional parts is fixed by the gzip format: extra, name, comment, header CRC.
// Changing the order of the ifs would make a reader take one field for another.
std::string HandMadeGzip(const std::string& data, const HeaderFields& h) {
  std::string s = "\x1F\x8B\x08";
  int flags = 0;
  if (h.headerCrc) flags |= 0x02;
  if (!h.extra.empty()) flags |= 0x04;
  if (!h.name.empty()) flags |= 0x08;
  if (!h.comment.empty()) flags |= 0x10;
  s.push_back(static_cast<char>(flags));
  // The length is given because the literal contains a zero byte, at which a plain C string would
  // end.
  s += std::string("\x01\x02\x03\x04\x00\x03", 6);
  if (!h.extra.empty()) {
    // The extra field is preceded by its length in two bytes, low byte first: 8 bytes are
    // announced as 08 00.
    s.push_back(static_cast<char>(h.extra.size() & 0xFF));
    s.push_back(static_cast<char>(h.extra.size() >> 8));
    s += h.extra;
  }
  if (!h.name.empty()) s += h.name + std::string(1, '\0');
  if (!h.comment.empty()) s += h.comment + std::string(1, '\0');
  // These bytes are constant, not computed from the header, and the cases that set them still
  // expect Z_OK.
  if (h.headerCrc) s += "\x5A\xA5";
  s += Deflate(data, -15);
  // The checksum and the size describe the data before compression, not the deflated bytes.
  PutLe32(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                              static_cast<uInt>(data.size()))));
  PutLe32(s, static_cast<std::uint32_t>(data.size()));
  return s;
}

std::string ReadAll(std::istream& in) {
  std::string out;
  char chunk[37];  // odd record size, so records straddle the refills
  while (in.read(chunk, sizeof chunk)) out.append(chunk, sizeof chunk);
  // The last read fails when fewer than 37 bytes are left, yet gcount still tells how many
  // arrived. For 50000 bytes, 1351 full records make 49987 and the remaining 13 are added here.
  out.append(chunk, static_cast<std::size_t>(in.gcount()));
  return out;
}

std::uint32_t Le32(const std::string& s) {
  std::uint32_t v = 0;
  // Going from the last byte down puts s[0] lowest. The cast keeps bytes from 0x80 up from being
  // sign-extended over the others. The string needs at least four bytes.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[i]);
  return v;
}

TEST(GzipInputStream, ZlibGzipMemberIsReadWholeAndTheSourceStandsOnTheTrailer) {
  const std::string data = Payload(50000);
  // The appended text shows whether the stream took more from the source than belongs to the
  // archive.
  std::istringstream file(Deflate(data, 31) + "TAIL");
  GzipInputStream gz(15, 4096, 4096, file);
  EXPECT_TRUE(gz.IsGzip());
  EXPECT_EQ(gz.headerResult(), Z_OK);
  EXPECT_EQ(ReadAll(gz), data);
  EXPECT_TRUE(gz.eof());

  char trailer[8];
  ASSERT_TRUE(file.read(trailer, 8));
  const std::string t(trailer, 8);
  EXPECT_EQ(Le32(t), static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                      static_cast<uInt>(data.size()))));
  EXPECT_EQ(Le32(t.substr(4)), data.size());
  EXPECT_EQ(gz.buffer().crc(), Le32(t));

  // The check reads the trailer itself and leaves the source behind it.
  file.seekg(-8, std::ios::cur);
  EXPECT_EQ(gz.ReadTrailer(), GzipCheck::kWhole);
  EXPECT_EQ(gz.m_dwStoredCrc, Le32(t));
  EXPECT_EQ(gz.m_dwStoredSize, data.size());
  std::string rest;
  std::getline(file, rest);
  EXPECT_EQ(rest, "TAIL");
}

// The inflater reads ahead of what it has decoded; whatever the refill sizes, the data comes out
// whole and the source still stands exactly on the trailer, also for long runs like a table's
// zero-filled fields.
TEST(GzipInputStream, EveryBufferSizeEndsOnTheTrailer) {
  const std::vector<std::string> payloads = {std::string(), "x", Payload(50000), std::string(1 << 20, '\0')};
  struct Sizes {
    std::size_t input;
    std::size_t output;
  };
  // An input size of 1 feeds the inflater byte by byte. At 1 << 20 the buffer is larger than any
  // of these archives, so a single refill can take in the trailer and "TAIL", which must be given
  // back.
  const Sizes sizes[] = {{1, 5}, {2, 4096}, {5, 5}, {4096, 4096}, {1 << 20, 64}};
  for (const std::string& data : payloads) {
    for (const Sizes& size : sizes) {
      SCOPED_TRACE("payload " + std::to_string(data.size()) + ", input " + std::to_string(size.input) +
                   ", output " + std::to_string(size.output));
      std::istringstream file(Deflate(data, 31) + "TAIL");
      GzipInputStream gz(15, size.input, size.output, file);
      EXPECT_EQ(ReadAll(gz), data);
      EXPECT_EQ(gz.ReadTrailer(), GzipCheck::kWhole);
      EXPECT_EQ(gz.m_dwStoredSize, data.size());
      std::string rest;
      std::getline(file, rest);
      EXPECT_EQ(rest, "TAIL");
    }
  }
}

TEST(GzipInputStream, LargeReadsArriveWholeBetweenSmallOnes) {
  const std::string data = Payload(300000);
  std::istringstream file(Deflate(data, 31));
  GzipInputStream gz(15, 4096, 4096, file);
  std::string out(data.size(), '\0');
  // Small, large (straight into the destination), small again, large to the end.
  const std::size_t steps[] = {10, 150000, 7, 3, data.size()};
  std::size_t at = 0;
  for (std::size_t step : steps) {
    // The last step asks for more than is left and is limited to the rest: 300000 - 150020 =
    // 149980.
    const std::size_t n = std::min(step, data.size() - at);
    gz.read(out.data() + at, static_cast<std::streamsize>(n));
    ASSERT_EQ(static_cast<std::size_t>(gz.gcount()), n);
    at += n;
    if (step == 150000) {
      // What came last stays in the put-back area.
      ASSERT_TRUE(gz.unget());
      EXPECT_EQ(gz.get(), static_cast<unsigned char>(data[at - 1]));
    }
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(gz.get(), std::char_traits<char>::eof());
  EXPECT_EQ(gz.ReadTrailer(), GzipCheck::kWhole);
}

TEST(GzipInputStream, TheCheckCountsWhatTheReaderLeftUnread) {
  const std::string data = Payload(20000);
  const std::string archive = Deflate(data, 31);
  std::istringstream file(archive);
  GzipInputStream gz(15, 4096, 4096, file);
  std::string head(1000, '\0');
  ASSERT_TRUE(gz.read(head.data(), 1000));
  EXPECT_EQ(gz.ReadTrailer(), GzipCheck::kWhole) << "the unread rest is inflated for the check";
  // The total counts inflated bytes, not delivered ones: 20000, although the caller took 1000.
  EXPECT_EQ(gz.buffer().totalOut(), data.size());

  // A trailer that states less than the data holds.
  std::string wrong = archive;
  const std::uint32_t less = 19000;
  // The size is the archive's last four bytes. 19000 is 0x4A38, so they become 38 4A 00 00; the
  // CRC before them stays right, which is why kSize is expected.
  for (int i = 0; i < 4; ++i) wrong[wrong.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>(less >> (8 * i));
  std::istringstream bad(wrong);
  GzipInputStream stating(15, 4096, 4096, bad);
  std::string first(less, '\0');
  // The caller reads exactly as much as the trailer states, so the mismatch shows only if the 1000
  // unread bytes are counted too.
  ASSERT_TRUE(stating.read(first.data(), less));
  EXPECT_EQ(stating.ReadTrailer(), GzipCheck::kSize);
}

TEST(GzipInputStream, RawDeflateHasNoTrailerButMustEnd) {
  const std::string data = Payload(7000);
  const std::string raw = Deflate(data, -15);
  std::istringstream whole(raw);
  GzipInputStream gz(15, 4096, 4096, whole);
  EXPECT_EQ(ReadAll(gz), data);
  // Without a trailer to compare, reaching the end of the deflate data is what counts as whole;
  // the copy shortened by 10 bytes never gets there.
  EXPECT_EQ(gz.ReadTrailer(), GzipCheck::kWhole);
  std::istringstream cut(raw.substr(0, raw.size() - 10));
  GzipInputStream cutGz(15, 4096, 4096, cut);
  ReadAll(cutGz);
  EXPECT_EQ(cutGz.ReadTrailer(), GzipCheck::kCut);
}

TEST(GzipInputStream, HeaderFieldVariants) {
  const std::string data = Payload(9000);
  struct Case {
    const char* what;
    HeaderFields fields;
  };
  // The extra field's explicit length of 8 keeps the zero byte inside it. Whatever the header's
  // length, the data must start right behind it and the source must end on the trailer.
  const Case cases[] = {
      {"plain", {}},
      {"file name", {"", "parameters.bin", "", false}},
      {"extra field", {std::string("AB\x04\x00\x01\x02\x03\x04", 8), "", "", false}},
      {"comment", {"", "", "a comment", false}},
      {"header crc", {"", "", "", true}},
      {"all", {"xyz", "name", "comment", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream file(HandMadeGzip(data, c.fields));
    GzipInputStream gz(15, 4096, 4096, file);
    EXPECT_TRUE(gz.IsGzip());
    EXPECT_EQ(gz.headerResult(), Z_OK);
    EXPECT_EQ(ReadAll(gz), data);
    char trailer[8];
    EXPECT_TRUE(file.read(trailer, 8));
    EXPECT_EQ(Le32(std::string(trailer + 4, 4)), data.size());
  }
}

TEST(GzipInputStream, RawDeflateWithoutMagicIsInflatedAsItIs) {
  const std::string data = Payload(7000);
  std::istringstream file(Deflate(data, -15));
  GzipInputStream gz(15, 4096, 4096, file);
  EXPECT_FALSE(gz.IsGzip());
  // The bytes looked at to find the magic are data here and must not be lost.
  EXPECT_EQ(ReadAll(gz), data);
}

TEST(GzipInputStream, RecordsStraddlingRefillsArriveWhole) {
  const std::string data = Payload(3 * 4092 + 100);
  std::istringstream file(Deflate(data, 31));
  GzipInputStream gz(15, 4096, 4096, file);
  std::string head(4090, '\0');
  ASSERT_TRUE(gz.read(head.data(), 4090));
  char record[10];  // bytes 4090..4099 cross the first 4092-byte refill
  // The first refill has 4092 - 4090 = 2 bytes left for this record; the other 8 come from the
  // next.
  ASSERT_TRUE(gz.read(record, sizeof record));
  EXPECT_EQ(std::string(record, 10), data.substr(4090, 10));
  // The put-back area keeps the last bytes across a refill.
  ASSERT_TRUE(gz.unget());
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(data[4099]));
}

TEST(GzipInputStream, TruncatedAndDamagedInputEndsEarlyAndIsNeverWhole) {
  const std::string data = Payload(20000);
  const std::string whole = Deflate(data, 31);
  std::vector<std::string> inputs;
  // The fixed gzip header is 10 bytes long: the cuts below that end inside it, 10 leaves the
  // header alone, and 11 leaves one byte of deflate data.
  for (std::size_t cut : {0u, 1u, 2u, 3u, 5u, 9u, 10u, 11u, 30u, 500u}) inputs.push_back(whole.substr(0, cut));
  inputs.push_back(whole.substr(0, whole.size() / 2));
  std::string damaged = whole;
  // Starting at 20 leaves the header intact, and XOR with a nonzero value changes each byte it
  // touches.
  for (std::size_t i = 20; i < damaged.size(); i += 97) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  inputs.push_back(damaged);
  std::string badMethod = whole;
  badMethod[2] = 7;
  inputs.push_back(badMethod);
  std::string reservedFlags = whole;
  reservedFlags[3] = static_cast<char>(0xE0);
  inputs.push_back(reservedFlags);
  // The flag 0x08 announces a name. The length 29 is 10 header bytes plus 19 characters, which
  // leaves out the literal's own closing zero.
  inputs.push_back(std::string("\x1F\x8B\x08\x08\x00\x00\x00\x00\x00\x03no terminating zero", 29));
  inputs.push_back(std::string("\x1F\x8B\x08\x04\x00\x00\x00\x00\x00\x03\xFF\xFF", 12));  // extra past the end
  // No magic, so this is taken as raw deflate; its first bits name the reserved block type 3,
  // which is invalid at once.
  inputs.push_back(std::string(3000, '\xFF'));

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    std::istringstream file(inputs[i]);
    GzipInputStream gz(15, 4096, 4096, file);
    const std::string out = ReadAll(gz);
    EXPECT_TRUE(gz.eof());
    EXPECT_LT(out.size(), data.size());
    EXPECT_EQ(out, data.substr(0, out.size())) << "only the intact prefix may come out";
    EXPECT_NE(gz.ReadTrailer(), GzipCheck::kWhole) << "and the archive is not taken for whole";
  }
}

TEST(GzipInputStream, HeaderErrorsAreReported) {
  const std::string whole = Deflate("abc", 31);
  std::string badMethod = whole;
  badMethod[2] = 7;
  std::string reserved = whole;
  reserved[3] = static_cast<char>(0x20);
  for (const std::string& bad : {badMethod, reserved}) {
    std::istringstream a(bad);
    GzipInputStream damaged(15, 4096, 4096, a);
    EXPECT_EQ(damaged.headerResult(), Z_DATA_ERROR);
    EXPECT_EQ(ReadAll(damaged), "") << "a damaged header yields no records";
    EXPECT_TRUE(damaged.eof());
  }
  // Six bytes hold the magic but not the whole header, so the input counts as gzip and still
  // fails.
  std::istringstream b(whole.substr(0, 6));
  GzipInputStream gz(15, 4096, 4096, b);
  EXPECT_TRUE(gz.IsGzip());
  EXPECT_EQ(gz.headerResult(), Z_DATA_ERROR);
}

}  // namespace
