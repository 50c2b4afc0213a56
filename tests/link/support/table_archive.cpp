/*
 * Turns table rows into fixed-size binary records and packs them, and gives tests a private
 * directory to put the results in. EncodeRecord writes every field at a fixed offset through
 * PutLe32 and PutText; Gzip and RawDeflate share one Deflate helper. ReadHexLayout goes the other
 * way round, from a hand-written text to the bytes it describes. TableDataDir changes the process
 * environment while it lives, so its objects must be destroyed in reverse order of creation.
 */
#include "link/support/table_archive.h"

#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "model/registry_settings.h"
#include "platform/text.h"

namespace linktest {

namespace {

// Shifts rather than copies, so the result does not depend on the host's byte order: 2343 (0x927)
// is stored as 27 09 00 00.
void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The cut is made after conversion, so `size` counts Windows-1251 bytes. A shorter text leaves the
// buffer's zeros behind it; one that fills the field has no terminator.
void PutText(std::string& s, std::size_t at, std::size_t size, const std::string& utf8) {
  const std::string bytes = platform::text::Utf8ToCp1251(utf8);
  std::memcpy(&s[at], bytes.data(), std::min(bytes.size(), size));
}

// A negative windowBits makes zlib write bare deflate data, without its own header and checksum.
std::string Deflate(std::string_view data, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Room for the worst case lets a single Z_FINISH call complete; any result but Z_STREAM_END is
  // therefore an error.
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  // Released before the result is checked, so the throw below does not leak the zlib state.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace

std::string EncodeRecord(const TableRow& r) {
  // The fields adjoin without padding, and the last one ends the record: 1831 + 512 = 2343.
  // Changing one size moves every later offset.
  std::string s(2343, '\0');
  PutText(s, 0, 9, r.name);
  PutText(s, 9, 256, r.description);
  // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF.
  PutLe32(s, 265, static_cast<std::uint32_t>(r.index));
  s[269] = static_cast<char>(r.indexInAddress);
  s[270] = static_cast<char>(r.readOnly);
  s[271] = static_cast<char>(r.schemeLink);
  PutLe32(s, 272, static_cast<std::uint32_t>(r.typeCode));
  s[276] = static_cast<char>(r.changed);
  PutLe32(s, 277, static_cast<std::uint32_t>(r.attrPeriod));
  s[281] = static_cast<char>(r.access);
  s[282] = static_cast<char>(r.owner);
  PutText(s, 283, 1024, r.type);
  PutLe32(s, 1307, static_cast<std::uint32_t>(r.decimals));
  std::uint32_t bits;
  // Copies the float's bit pattern, not its value: 1.0f gives 0x3F800000, stored as 00 00 80 3F.
  std::memcpy(&bits, &r.lower, 4);
  PutLe32(s, 1311, bits);
  std::memcpy(&bits, &r.upper, 4);
  PutLe32(s, 1315, bits);
  PutText(s, 1319, 256, r.value);
  PutText(s, 1575, 256, r.defaultText);
  PutText(s, 1831, 512, r.status);
  return s;
}

std::string EncodeRecords(const std::vector<TableRow>& rows) {
  std::string s;
  for (const auto& r : rows) s += EncodeRecord(r);
  return s;
}

std::string Gzip(std::string_view data) {
  // The explicit length is needed because the literal contains zero bytes, at which the string
  // would otherwise end.
  std::string s("\x1F\x8B\x08\x08\x00\x00\x00\x00\x02\x03", 10);
  // The added zero ends the name field; the compressed data starts right after it.
  s += std::string("parameters.bin") + '\0';
  s += Deflate(data, -15);
  std::string trailer(8, '\0');
  // Both trailer fields, the CRC-32 and then the length, describe the uncompressed data.
  PutLe32(trailer, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                        static_cast<uInt>(data.size()))));
  PutLe32(trailer, 4, static_cast<std::uint32_t>(data.size()));
  return s + trailer;
}

std::string RawDeflate(std::string_view data) { return Deflate(data, -15); }

std::optional<std::string> ReadHexLayout(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word[0] == '@') {
        // Offsets are decimal, while the byte values below are hexadecimal.
        if (std::stoul(word.substr(1)) != out.size()) return std::nullopt;
        continue;
      }
      const auto star = word.find('*');
      // Without a star, substr takes the whole word and the count is 1; "1F*3" appends 0x1F three
      // times.
      const auto byte = static_cast<char>(std::stoul(word.substr(0, star), nullptr, 16));
      const std::size_t count = star == std::string::npos ? 1 : std::stoul(word.substr(star + 1));
      out.append(count, byte);
    }
  }
  return out;
}

TableDataDir::TableDataDir() {
  char dir[] = "/tmp/gvz-table-test-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  root_ = dir;
  dir_ = root_ + "/data/";
  std::filesystem::create_directories(dir_);
  if (const char* old = getenv("GVZ880_CONFIG")) oldConfig_ = old;
  // Has to precede PointAt, which stores the setting in the file this variable names.
  setenv("GVZ880_CONFIG", (root_ + "/gvz880.conf").c_str(), 1);
  PointAt(dir_);
}

TableDataDir::~TableDataDir() {
  if (oldConfig_) {
    setenv("GVZ880_CONFIG", oldConfig_->c_str(), 1);
  } else {
    unsetenv("GVZ880_CONFIG");
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TableDataDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(dir_ + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

void TableDataDir::Remove(const std::string& name) const {
  std::error_code ec;
  // Removing a file that does not exist is not an error here.
  std::filesystem::remove(dir_ + name, ec);
}

void TableDataDir::PointAt(const std::string& dir) const {
  model::WriteRegistryString("datadirectory", dir);
  // Read back at once, so that a setting that did not take stops the test before it loads tables
  // from another folder.
  if (model::ReadRegistryString("datadirectory", "") != dir) throw std::runtime_error("cannot set datadirectory");
}

}  // namespace linktest
