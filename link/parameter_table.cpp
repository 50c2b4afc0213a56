#include "link/parameter_table.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/gzip_input_stream.h"
#include "model/parameter.h"
#include "platform/text.h"

namespace {

// Field offsets of a record.
constexpr std::size_t kName = 0, kNameSize = 9;
constexpr std::size_t kDescription = 9, kDescriptionSize = 256;
constexpr std::size_t kIndex = 265;
constexpr std::size_t kIndexInAddress = 269;
constexpr std::size_t kReadOnly = 270;
constexpr std::size_t kSchemeLink = 271;
constexpr std::size_t kTypeCode = 272;
constexpr std::size_t kChanged = 276;
constexpr std::size_t kAttrPeriod = 277;
constexpr std::size_t kAccess = 281;
constexpr std::size_t kOwner = 282;
constexpr std::size_t kType = 283, kTypeSize = 1024;
constexpr std::size_t kDecimals = 1307;
constexpr std::size_t kLower = 1311;
constexpr std::size_t kUpper = 1315;
constexpr std::size_t kValue = 1319, kValueSize = 256;
constexpr std::size_t kDefault = 1575, kDefaultSize = 256;
constexpr std::size_t kStatus = 1831, kStatusSize = 512;
static_assert(kStatus + kStatusSize == kParameterRecordSize);

using RecordBytes = std::span<const std::uint8_t, kParameterRecordSize>;

std::uint32_t U32At(RecordBytes r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

std::int32_t I32At(RecordBytes r, std::size_t at) { return static_cast<std::int32_t>(U32At(r, at)); }

float F32At(RecordBytes r, std::size_t at) {
  const std::uint32_t bits = U32At(r, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A zero-terminated text within its field; a field without a terminator is taken whole. Most texts
// (names, numbers, type codes) are plain ASCII, which is UTF-8 as it stands.
std::string TextAt(RecordBytes r, std::size_t at, std::size_t size) {
  const char* const field = reinterpret_cast<const char*>(r.data() + at);
  const void* const zero = std::memchr(field, 0, size);
  const std::string_view text(field, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size);
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
  return ascii ? std::string(text) : platform::text::Cp1251ToUtf8(text);
}

}  // namespace

// --- the record ---

ParameterTableRecord ParameterTableRecord::Parse(RecordBytes r) {
  ParameterTableRecord rec;
  rec.name = TextAt(r, kName, kNameSize);
  rec.description = TextAt(r, kDescription, kDescriptionSize);
  rec.index = I32At(r, kIndex);
  rec.indexInAddress = r[kIndexInAddress];
  rec.readOnly = r[kReadOnly];
  rec.schemeLink = r[kSchemeLink];
  rec.typeCode = I32At(r, kTypeCode);
  rec.changed = r[kChanged];
  rec.attrPeriod = I32At(r, kAttrPeriod);
  rec.access = r[kAccess];
  rec.owner = r[kOwner];
  rec.type = TextAt(r, kType, kTypeSize);
  rec.decimals = I32At(r, kDecimals);
  rec.lower = F32At(r, kLower);
  rec.upper = F32At(r, kUpper);
  rec.value = TextAt(r, kValue, kValueSize);
  rec.defaultText = TextAt(r, kDefault, kDefaultSize);
  rec.status = TextAt(r, kStatus, kStatusSize);
  return rec;
}

void ParameterTableRecord::ApplyTo(model::Parameter& p) const {
  p.SetName(name);
  p.SetDescription(description);
  // With the index in the address field only -1 means "none"; otherwise any negative index does.
  const bool hasIndex = indexInAddress ? index != -1 : index >= 0;
  if (hasIndex) {
    p.m_bHasIndex = true;
    p.m_nLinearIndex = index;
    if (indexInAddress) p.m_nAddressOffset = index;
  }
  p.m_bEditableTable = readOnly == 0;
  p.m_bSchemeLink = schemeLink != 0;
  p.SetChangedByUser(changed != 0);
  p.SetAccessChanged(false);
  p.SetOwnerChanged(false);
  p.m_nAttrPeriod = attrPeriod;
  if (attrPeriod != 0) {
    p.SetAccess(access);
    p.SetOwner(owner);
  }
  p.SetType(type);
  p.SetDecimals(decimals);
  p.SetRange(lower, upper);
  p.SetValue(value);

  std::string_view def = defaultText;
  if (!def.empty() && def.front() == '?') {
    p.m_bForceWrite = true;
    def.remove_prefix(1);
  }
  std::string shown = p.ItemTextFromIndex(def);
  std::replace(shown.begin(), shown.end(), '_', ' ');
  p.m_strDefault = std::move(shown);

  p.SetStatus(status);
  p.m_bAutoReadable = true;
}

// --- reading an archive ---

std::size_t PlausibleRecordCount(std::uint32_t trailerSize, std::uint64_t fileSize) {
  const std::uint64_t byTrailer = trailerSize / kParameterRecordSize;
  const std::uint64_t byCompressedSize = fileSize * kMaxDeflateRatio / kParameterRecordSize;
  return static_cast<std::size_t>(std::min<std::uint64_t>({byTrailer, byCompressedSize, kMaxTableRecords}));
}

namespace {

// Inflates an archive a block at a time on a thread of its own, a few blocks ahead of the caller, so
// that parsing the records costs no time beside the inflating. A block shorter than the others is the
// last one. Once the caller has taken what it needs, the rest is inflated and the archive checked.
class BlockInflater {
public:
  struct Block {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };

  BlockInflater(std::istream& file, std::size_t blockBytes) : m_BlockBytes(blockBytes) {
    // Left unfilled: the inflating thread touches their pages first, not the caller.
    for (auto& buffer : m_Buffers) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(blockBytes);
    m_Thread = std::thread([this, &file] { Run(file); });
  }
  ~BlockInflater() { Finish(); }
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  // The next block, once inflated; its buffer is the caller's until the next call. Empty after the last.
  Block Next() {
    std::unique_lock lock(m_Mutex);
    if (m_bHolding) {
      // The block handed out before is done with.
      m_bHolding = false;
      --m_nFilled;
      m_nTake = (m_nTake + 1) % kBuffers;
      m_Changed.notify_all();
    }
    m_Changed.wait(lock, [this] { return m_nFilled > 0 || m_bInflated; });
    if (m_nFilled == 0) return {};
    m_bHolding = true;
    return {m_Buffers[m_nTake].get(), m_Sizes[m_nTake]};
  }

  // No more blocks are wanted: the rest is inflated without being handed out, and the archive checked.
  GzipCheck Finish() {
    {
      std::lock_guard lock(m_Mutex);
      m_bEnough = true;
      m_Changed.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
    return m_Check;
  }

private:
  static constexpr std::size_t kBuffers = 4;

  void Run(std::istream& file) {
    GzipCheck check = GzipCheck::kData;
    try {
      GzipInputStream gz(15, 4096, 4096, file);
      for (std::size_t put = 0;; put = (put + 1) % kBuffers) {
        {
          std::unique_lock lock(m_Mutex);
          m_Changed.wait(lock, [this] { return m_nFilled < kBuffers || m_bEnough; });
          if (m_bEnough) break;
        }
        gz.read(reinterpret_cast<char*>(m_Buffers[put].get()), static_cast<std::streamsize>(m_BlockBytes));
        const auto got = static_cast<std::size_t>(gz.gcount());
        std::lock_guard lock(m_Mutex);
        m_Sizes[put] = got;
        ++m_nFilled;
        m_Changed.notify_all();
        if (got < m_BlockBytes) break;
      }
      check = gz.ReadTrailer();
    } catch (const std::exception&) {
      // Nothing inflated from here on is to be trusted.
    }
    std::lock_guard lock(m_Mutex);
    m_Check = check;
    m_bInflated = true;
    m_Changed.notify_all();
  }

  const std::size_t m_BlockBytes;
  std::array<std::unique_ptr<std::uint8_t[]>, kBuffers> m_Buffers;
  std::array<std::size_t, kBuffers> m_Sizes{};
  std::mutex m_Mutex;  // guards what follows
  std::condition_variable m_Changed;
  std::size_t m_nFilled = 0;  // blocks inflated and not yet done with, from m_nTake on
  std::size_t m_nTake = 0;
  bool m_bHolding = false;   // the caller holds the block at m_nTake
  bool m_bEnough = false;    // the caller wants no more blocks
  bool m_bInflated = false;  // the thread has ended
  GzipCheck m_Check = GzipCheck::kData;
  std::thread m_Thread;
};

}  // namespace

RecordsRead ReadParameterRecords(std::istream& file, std::size_t limit,
                                 const std::function<void(const ParameterTableRecord&)>& onRecord) {
  // Records are parsed from large inflated blocks; one block is some hundreds of records.
  constexpr std::size_t kBlockRecords = 128;
  constexpr std::size_t kBlockBytes = kBlockRecords * kParameterRecordSize;
  BlockInflater inflater(file, kBlockBytes);
  RecordsRead read;
  while (read.delivered < limit) {
    const BlockInflater::Block block = inflater.Next();
    for (std::size_t at = 0; at + kParameterRecordSize <= block.size && read.delivered < limit;
         at += kParameterRecordSize) {
      onRecord(ParameterTableRecord::Parse(RecordBytes(block.data + at, kParameterRecordSize)));
      ++read.delivered;
    }
    if (block.size < kBlockBytes) break;
  }
  read.check = inflater.Finish();
  return read;
}

// --- the structure tables ---

namespace {

struct CodeTable {
  int code;
  int count;
};
// In the order of the entry array.
constexpr CodeTable kCodeTables[] = {
    {100, 2}, {101, 2}, {102, 2}, {103, 2},  {104, 2},  {105, 8},  {106, 8}, {107, 2},
    {108, 8}, {109, 24}, {110, 16}, {111, 2}, {112, 16}, {113, 16}, {114, 2}, {115, 2}, {200, 1},
};

}  // namespace

StructureTables::~StructureTables() { Clear(); }

StructureTables::Range StructureTables::RangeOf(int typeCode) {
  int offset = 0;
  for (const auto& t : kCodeTables) {
    if (t.code == typeCode) return {offset, t.count};
    offset += t.count;
  }
  return {0, 0};
}

bool StructureTables::IsStructureCode(int typeCode) { return RangeOf(typeCode).count != 0; }

int StructureTables::EntryCount(int typeCode) { return RangeOf(typeCode).count; }

// The entry a parameter of the code belongs in; negative when its linear index selects none.
int StructureTables::EntryFor(int typeCode, const model::Parameter& p) {
  const std::int32_t i = p.m_nLinearIndex;
  if (typeCode == 200) return 0;
  if ((typeCode == 111 || typeCode == 114) && !p.m_bHasIndex) return 0;
  if (i < 0) return -1;  // truncating division would fold small negative indices onto entry 0
  switch (typeCode) {
    case 100:
      return i / 4;
    case 101:
    case 102:
    case 103:
    case 104:
    case 107:
      return i / kObjectRows;
    case 109:
      return i / 10;
    case 111:
    case 114:
      return i / 8;
    default:
      return i;
  }
}

bool StructureTables::Place(int typeCode, model::Parameter& p) {
  const Range range = RangeOf(typeCode);
  if (range.count == 0) return false;
  const int entry = EntryFor(typeCode, p);
  if (entry < 0 || entry >= range.count) return false;
  model::Parameter*& slot = m_Entries[static_cast<std::size_t>(range.offset + entry)];
  if (slot && slot != &p && slot->m_ppSlot == &slot) slot->m_ppSlot = nullptr;
  slot = &p;
  p.m_ppSlot = &slot;
  if (typeCode >= 101 && typeCode <= 104) p.m_nLinearIndex = entry * kObjectRows;
  return true;
}

model::Parameter* StructureTables::Get(int typeCode, int entry) const {
  const Range range = RangeOf(typeCode);
  if (entry < 0 || entry >= range.count) return nullptr;
  return m_Entries[static_cast<std::size_t>(range.offset + entry)];
}

void StructureTables::Clear() {
  for (auto& slot : m_Entries) {
    if (slot && slot->m_ppSlot == &slot) slot->m_ppSlot = nullptr;
    slot = nullptr;
  }
}
