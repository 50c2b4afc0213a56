/*
 * Builds and reads dBase tables in one memory image that holds the header, the field descriptors
 * and the records. Writing goes through Open, which lays out the header, then AppendRecord, which
 * extends the image, and Close, which puts it on disk. Reading loads the whole file in Open,
 * checks the header, and then serves records by number until Close. DbfFieldList fixes where each
 * field lies, and DbfRecord uses those offsets to convert values to and from text. A record keeps
 * a pointer to its list, so the list must outlive it.
 */
#include "app/dbf_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>

#include "platform/archive.h"
#include "platform/error_text.h"
#include "platform/text.h"

namespace app {

namespace {

constexpr std::size_t kHeaderSize = 32;
// The header proper and each descriptor take 32 bytes, so descriptor i starts at 32 + 32 * i, and
// the end mark follows the last one.
constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kDescriptorEnd = 0x0D;
constexpr std::uint8_t kFileEnd = 0x1A;
// The blank serves twice: as the deletion byte of a live record and as the filler of unused field
// bytes.
constexpr std::uint8_t kLiveRecord = ' ';

// Numbers are stored low byte first whatever the machine's own order: 513 (0x0201) becomes 01 02.
// The caller must have sized the buffer already.
void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetU16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t GetU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

bool KeepsDecimals(char type) { return type == 'N' || type == 'F'; }

std::tm LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills the caller's structure instead of a static one shared by the whole
  // process.
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// --- fields ---

DbfField::DbfField(std::string_view name, char type, std::uint8_t length, std::uint8_t decimals)
    : m_strName(name.substr(0, kNameSize)),
      m_cType(type),
      m_nLength(type == 'L' ? std::uint8_t{1} : length),
      m_nDecimals(KeepsDecimals(type) ? decimals : std::uint8_t{0}) {}

void DbfFieldList::AddField(std::unique_ptr<DbfField> field) {
  // The offset is derived before the field is added, while back() is still its predecessor.
  // Lengths 4, 9 and 80 give offsets 1, 5 and 14. Fields are held by pointer, so those handed out
  // by FindField stay valid as the list grows.
  field->m_nOffset = m_Fields.empty() ? 1 : m_Fields.back()->m_nOffset + m_Fields.back()->m_nLength;
  m_Fields.push_back(std::move(field));
}

void DbfFieldList::AddField(std::string_view name, char type, std::uint8_t length, std::uint8_t decimals) {
  AddField(std::make_unique<DbfField>(name, type, length, decimals));
}

const DbfField* DbfFieldList::FindField(std::string_view name) const {
  // An outside table may contain a field without a name, and an empty request must not match it.
  // Of fields with the same name the first one wins.
  if (name.empty()) return nullptr;
  for (const auto& field : m_Fields) {
    if (field->Name() == name) return field.get();
  }
  return nullptr;
}

int DbfFieldList::DataLength() const {
  int length = 0;
  for (const auto& field : m_Fields) length += field->Length();
  return length;
}

// --- records ---

DbfRecord::DbfRecord(const DbfFieldList& fields)
    : m_Bytes(static_cast<std::size_t>(fields.DataLength()), kLiveRecord), m_pFields(&fields) {}

std::string_view DbfRecord::FieldBytes(const DbfField& field) const {
  // Offsets count the deletion byte, which m_Bytes does not hold, hence the minus one. The view
  // points into the record and shows later changes to it.
  return {reinterpret_cast<const char*>(m_Bytes.data()) + field.Offset() - 1, field.Length()};
}

void DbfRecord::PutField(const DbfField& field, std::string_view bytes) {
  const std::size_t length = field.Length();
  // The end is kept, not the beginning: "ABCDEFGHIJ" in a field of 9 becomes "BCDEFGHIJ".
  if (bytes.size() > length) bytes = bytes.substr(bytes.size() - length);
  std::uint8_t* at = m_Bytes.data() + field.Offset() - 1;
  std::memcpy(at, bytes.data(), bytes.size());
  // Blanking the rest removes what a longer earlier value left behind.
  std::fill(at + bytes.size(), at + length, kLiveRecord);
}

void DbfRecord::SetField(std::string_view name, std::string_view text) {
  if (const DbfField* field = m_pFields->FindField(name)) PutField(*field, text);
}

// With length 4 and no decimals, 12 is written as two blanks and "12", while 12345 is cut to
// "2345".
void DbfRecord::SetField(std::string_view name, float number) {
  const DbfField* field = m_pFields->FindField(name);
  if (!field) return;
  // Right-aligned by the width; PutField keeps the last characters of a wider result.
  PutField(*field, platform::text::Format("%*.*f", int{field->Length()}, int{field->Decimals()},
                                          static_cast<double>(number)));
}

void DbfRecord::SetField(std::string_view name, bool logical) {
  if (const DbfField* field = m_pFields->FindField(name)) PutField(*field, logical ? "T" : "F");
}

void DbfRecord::GetField(std::string_view name, std::string& text) const {
  const DbfField* field = m_pFields->FindField(name);
  if (!field) return;
  std::string_view bytes = FieldBytes(*field);
  const std::size_t first = bytes.find_first_not_of(' ');
  // A field of blanks gives an empty text, which is different from a missing field, where the
  // destination keeps its value.
  text = first == std::string_view::npos ? std::string() : std::string(bytes.substr(first));
}

void DbfRecord::GetField(std::string_view name, float& number) const {
  const DbfField* field = m_pFields->FindField(name);
  if (!field) return;
  const double value = platform::text::ScanDouble(FieldBytes(*field)).value_or(0.0);
  // A number beyond the range of a float saturates rather than becoming infinite.
  const double limit = std::numeric_limits<float>::max();
  number = static_cast<float>(std::clamp(value, -limit, limit));
}

void DbfRecord::GetField(std::string_view name, bool& logical) const {
  const DbfField* field = m_pFields->FindField(name);
  if (!field) return;
  const std::string_view bytes = FieldBytes(*field);
  // A blank logical field therefore reads as true.
  logical = bytes.empty() || bytes.front() != 'F';
}

// --- the file ---

DbfFile::DbfFile(std::function<std::tm()> today) : m_Today(today ? std::move(today) : LocalToday) {}

// Nothing is written here: a table that was not closed is dropped, and an earlier file at its path
// stays as it was.
DbfFile::~DbfFile() = default;

int DbfFile::Open(const char* mode, const std::string& path, std::unique_ptr<DbfFieldList> fields) {
  // The state is reset first, so a failed open leaves the object closed even if it held a table
  // before. A successful open replaces the field list, and records made from the previous one must
  // not be used any more.
  m_bOpen = false;
  m_bWriting = false;
  m_Error = DbfError::kNone;
  m_strReason.clear();
  m_Image.clear();
  m_strPath = path;
  const bool write = mode && mode[0] == 'w';
  bool ok;
  if (write) {
    m_pFields = std::move(fields);
    ok = StartTable(path);
  } else {
    ok = ReadTable(path);
  }
  if (!ok) return -1;
  m_bOpen = true;
  m_bWriting = write;
  return 0;
}

bool DbfFile::StartTable(const std::string& path) {
  const std::tm today = m_Today();
  m_nVersion = kVersion;
  // The structure counts years from 1900, as the header does, but months from 0, so only the month
  // needs adjusting.
  m_Date[0] = static_cast<std::uint8_t>(today.tm_year);
  m_Date[1] = static_cast<std::uint8_t>(today.tm_mon + 1);
  m_Date[2] = static_cast<std::uint8_t>(today.tm_mday);
  m_nRecordCount = 0;
  const std::size_t count = m_pFields ? m_pFields->Count() : 0;
  // Fifteen fields give 32 * 15 + 32 + 1 = 513 bytes, the last one for the end mark.
  m_nHeaderLength = static_cast<std::uint16_t>(kDescriptorSize * count + kHeaderSize + 1);
  m_nRecordLength = static_cast<std::uint16_t>(1 + (m_pFields ? m_pFields->DataLength() : 0));
  PutHeader();
  // The table reaches its file only when Close writes it whole: an earlier file of that name stays
  // until then. A place where no file can be made fails the open at once.
  std::string probe = path + ".XXXXXX";
  // mkstemp puts the real name into the buffer, which is why it must be writable and why the same
  // buffer serves to remove the file again.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    m_Error = DbfError::kCannotWrite;
    m_strReason = platform::SystemErrorText(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

void DbfFile::PutHeader() {
  const std::size_t count = m_pFields ? m_pFields->Count() : 0;
  // The zero fill supplies the reserved bytes and the padding behind short names. It also cuts the
  // image back to the header, so calling this after records were appended would drop them.
  m_Image.assign(m_nHeaderLength, 0);
  m_Image[0] = m_nVersion;
  std::copy(std::begin(m_Date), std::end(m_Date), m_Image.begin() + 1);
  PutU32(m_Image, 4, m_nRecordCount);
  PutU16(m_Image, 8, m_nHeaderLength);
  PutU16(m_Image, 10, m_nRecordLength);
  if (count == 0) return;  // no descriptors and no end mark
  // Positions in the descriptors start at 0 and leave out the deletion byte, unlike
  // DbfField::Offset, which starts at 1.
  std::uint32_t position = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const DbfField& field = m_pFields->At(i);
    const std::size_t at = kHeaderSize + kDescriptorSize * i;
    std::memcpy(m_Image.data() + at, field.Name().data(), field.Name().size());
    m_Image[at + 11] = static_cast<std::uint8_t>(field.Type());
    PutU32(m_Image, at + 12, position);
    m_Image[at + 16] = field.Length();
    m_Image[at + 17] = field.Decimals();
    position += field.Length();
  }
  m_Image[kHeaderSize + kDescriptorSize * count] = kDescriptorEnd;
}

// Turns the exception of a failed write into a false result, with its text kept as the reason for
// the user.
bool DbfFile::WriteImage() {
  try {
    platform::WriteFileAtomically(m_strPath, m_Image);
    return true;
  } catch (const std::exception& e) {
    m_Error = DbfError::kCannotWrite;
    m_strReason = e.what();
    return false;
  }
}

bool DbfFile::ReadTable(const std::string& path) {
  // The open of a FIFO would wait for a writer that never comes, and a device has no end to seek to.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    m_Error = DbfError::kCannotOpen;
    if (S_ISDIR(st.st_mode)) m_strReason = platform::SystemErrorText(EISDIR);
    else m_strReason = "это не обычный файл";
    return false;
  }
  // The stream does not promise to set errno, so it is cleared to keep an older, unrelated error
  // out of the reason.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    m_Error = DbfError::kCannotOpen;
    if (errno != 0) m_strReason = platform::SystemErrorText(errno);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    m_Error = DbfError::kCannotOpen;
    return false;
  }
  // The size is tested before the image is resized, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(size) > kMaxFileSize) {
    m_Error = DbfError::kTooLarge;
    return false;
  }
  in.seekg(0, std::ios::beg);
  m_Image.resize(static_cast<std::size_t>(size));
  // An empty file skips the read and is then refused by ParseHeader as too short.
  if (size > 0 && !in.read(reinterpret_cast<char*>(m_Image.data()), size)) {
    m_Error = DbfError::kCannotOpen;
    return false;
  }
  if (!ParseHeader()) {
    m_Error = DbfError::kDamaged;
    m_Image.clear();
    return false;
  }
  return true;
}

bool DbfFile::ParseHeader() {
  if (m_Image.size() < kHeaderSize) return false;
  m_nVersion = m_Image[0];
  std::copy(m_Image.begin() + 1, m_Image.begin() + 4, std::begin(m_Date));
  const std::uint32_t storedCount = GetU32(m_Image, 4);
  m_nHeaderLength = GetU16(m_Image, 8);
  m_nRecordLength = GetU16(m_Image, 10);
  // The later steps rest on these bounds: the descriptors lie inside the image, the subtraction
  // below cannot wrap, and the division has no zero divisor.
  if (m_nHeaderLength < kHeaderSize + 1 || m_nHeaderLength > m_Image.size() || m_nRecordLength < 1) return false;

  auto fields = std::make_unique<DbfFieldList>();
  if (m_nHeaderLength > 64) {
    // The end byte and the 32-byte header are taken off: 513 gives 512 / 32 - 1 = 15 descriptors.
    // Below 65 bytes there is no room for one descriptor with its end mark.
    const std::size_t count = (m_nHeaderLength - 1u) / kDescriptorSize - 1u;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = kHeaderSize + kDescriptorSize * i;
      if (m_Image[at] == kDescriptorEnd) break;  // fewer fields than the header length leaves room for
      const char* name = reinterpret_cast<const char*>(m_Image.data() + at);
      // A name that fills its 11 bytes has no terminator, so the search is bounded.
      const std::size_t nameLength = strnlen(name, DbfField::kNameSize);
      const char type = static_cast<char>(m_Image[at + 11]);
      const std::uint8_t length = m_Image[at + 16];
      // A logical field of another length would shift every field after it; a field without bytes
      // holds nothing and leaves a record that has no bytes to point into.
      if ((type == 'L' && length != 1) || length == 0) return false;
      fields->AddField(std::string_view(name, nameLength), type, length, m_Image[at + 17]);
    }
  }
  // A record may be longer than its fields; ReadRecord leaves the surplus bytes out.
  if (1 + fields->DataLength() > m_nRecordLength) return false;  // fields beyond the record
  m_pFields = std::move(fields);
  // Only the records that the file holds completely count.
  const std::size_t whole = (m_Image.size() - m_nHeaderLength) / m_nRecordLength;
  m_nRecordCount = static_cast<std::uint32_t>(std::min<std::size_t>(storedCount, whole));
  return true;
}

bool DbfFile::Close() {
  bool ok = true;
  if (m_bOpen && m_bWriting) ok = WriteImage();
  // The flags fall even when the write failed, so a second Close does not try again and returns
  // true.
  m_bOpen = false;
  m_bWriting = false;
  return ok;
}

int DbfFile::AppendRecord(const DbfRecord& record) {
  if (!m_bOpen || !m_bWriting) return -1;
  // The count is returned as an int, so it must stay within that range.
  if (m_nRecordCount >= static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return -1;
  ++m_nRecordCount;
  // The count in the header is updated with each append, which keeps the image a complete table at
  // any point between calls.
  PutU32(m_Image, 4, m_nRecordCount);
  const std::size_t at = m_nHeaderLength + std::size_t{m_nRecordCount - 1} * m_nRecordLength;
  // The extra byte is for the end mark. With a header of 513 and records of 261, the first record
  // starts at 513 and the mark lands at 774, where the second record begins.
  m_Image.resize(at + m_nRecordLength + 1, 0);
  m_Image[at] = kLiveRecord;
  // The record may come from another field list, so no more is copied than both sides hold.
  const std::size_t n = std::min<std::size_t>(record.Bytes().size(), m_nRecordLength - 1u);
  std::copy_n(record.Bytes().begin(), n, m_Image.begin() + static_cast<std::ptrdiff_t>(at + 1));
  m_Image[at + m_nRecordLength] = kFileEnd;  // the next append overwrites it
  return static_cast<int>(m_nRecordCount);
}

// The deletion byte goes back to the caller, who decides whether a deleted record counts. On
// false, neither output is touched.
bool DbfFile::ReadRecord(std::uint32_t number, char& deletion, DbfRecord& record) const {
  if (!m_bOpen || number < 1 || number > m_nRecordCount) return false;
  const std::size_t at = m_nHeaderLength + std::size_t{number - 1} * m_nRecordLength;
  if (at + m_nRecordLength > m_Image.size()) return false;
  deletion = static_cast<char>(m_Image[at]);
  std::vector<std::uint8_t>& bytes = record.Bytes();
  const std::size_t n = std::min<std::size_t>(bytes.size(), m_nRecordLength - 1u);
  std::copy_n(m_Image.begin() + static_cast<std::ptrdiff_t>(at + 1), n, bytes.begin());
  return true;
}

}  // namespace app
