/*
 * Translates between device bytes, the value text a user sees and the form kept in an archive.
 * Decoding picks a branch by command name first and falls back to the type string; encoding
 * refuses or short-cuts a few names and otherwise goes by type. Results are 1 for a text or bytes,
 * 0 for nothing produced and -1 for an error. Decoding works on a local text, and the model lock
 * is taken just for copying the value and raw reply in or out. The type must be set before
 * decoding, encoding or loading, because item numbers have a meaning only through it.
 */
#include "model/my_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/model_lock.h"
#include "model/name_hash.h"
#include "platform/archive.h"
#include "platform/text.h"

namespace model {
namespace {

using numbers::FixedPointValue;
using numbers::HasData;
using numbers::kMeasuredWidth;
using numbers::kOverflowCode;
using numbers::MeasuredSingle;
using numbers::StateValueBytes;

using platform::text::EqualsNoCase;
using platform::text::Format;

using Bytes = std::span<const std::uint8_t>;

// The highest item number that can be written; the search limit is one more, since it counts items
// from 0.
constexpr int kMaxEnumerationItem = 126;
constexpr int kFullLevelAttributeBase = 172;
// The mantissa has 28 bits on the wire: four in the head byte and up to 24 in three more bytes.
constexpr std::uint32_t kMantissaLimit = 1u << 28;

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return EqualsNoCase(name, n); });
}

// Without a colon, find gives npos and the whole type is the first item.
std::string_view FirstItem(std::string_view type) { return type.substr(0, type.find(':')); }

// Writes into the caller's string so that a loop over items can reuse one buffer.
void AssignUnderscoreToBlank(std::string& out, std::string_view s) {
  out.assign(s);
  std::replace(out.begin(), out.end(), '_', ' ');
}

std::string UnderscoreToBlank(std::string_view s) {
  std::string out;
  AssignUnderscoreToBlank(out, s);
  return out;
}

// The cast matters where char is signed: bytes of 0x80 and up, as in Cyrillic UTF-8 text, would
// compare as negative and be cut off as controls.
std::string_view TrimTrailingControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Device texts come in the device's code page, last character first.
std::string ReversedText(Bytes data) {
  // The bytes are turned round while each is still one character. After the conversion a Cyrillic
  // letter takes two bytes, and reversing those would tear it apart.
  std::string bytes(data.rbegin(), data.rend());
  return platform::text::Cp1251ToUtf8(bytes);
}

// The names the decoder treats by name; every other one is decoded by its type string.
enum class DecodedName { ByType, DevVer, Exit, Bps, Len, Parity, StopBits, AddrLen, Addr, Measured, State };

// The decoding a name selects, looked up once per decode: the exports decode millions of recorded
// values, and comparing the name with each command in turn took longer than the decoding itself.
DecodedName DecodedNameOf(std::string_view name) {
  struct Entry {
    std::string_view name;
    DecodedName kind;
  };
  static constexpr Entry kEntries[] = {
      {texts::kCmdDev, DecodedName::DevVer},          {texts::kCmdVer, DecodedName::DevVer},
      {texts::kCmdExit, DecodedName::Exit},           {texts::kCmdBps, DecodedName::Bps},
      {texts::kCmdLen, DecodedName::Len},             {texts::kCmdParity, DecodedName::Parity},
      {texts::kCmdStopBits, DecodedName::StopBits},   {texts::kCmdAddrLen, DecodedName::AddrLen},
      {texts::kCmdAddr, DecodedName::Addr},           {texts::kCmdRead, DecodedName::Measured},
      {texts::kCmdReadCalc, DecodedName::Measured},   {texts::kCmdSetPoint, DecodedName::Measured},
      {texts::kCmdReadRecorder, DecodedName::Measured}, {texts::kCmdReadOutput, DecodedName::Measured},
      {texts::kCmdKey, DecodedName::State},           {texts::kCmdProgram, DecodedName::State},
      {texts::kCmdStep, DecodedName::State},          {texts::kCmdState, DecodedName::State},
  };
  // A name of up to eight bytes, Latin letters folded, as one number: one comparison per command.
  constexpr std::size_t kLongest = 8;
  // Gives nothing for a name that cannot be packed without loss. A zero byte is refused because
  // unused places are zero too: a name ending in one would get the same key as the name without
  // it.
  const auto key_of = [](std::string_view text) -> std::optional<std::uint64_t> {
    if (text.size() > kLongest || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // The first character goes into the lowest byte: both "AB" and "ab" give 0x6261.
      key |= std::uint64_t{c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c} << (8 * i);
    }
    return key;
  };
  // Built once, on the first call. Each table name must be at most eight bytes long and free of
  // zero bytes, because the key is dereferenced unchecked; a longer command needs a larger key
  // first.
  static const auto kKeys = [&key_of] {
    std::vector<std::pair<std::uint64_t, DecodedName>> keys;
    for (const Entry& entry : kEntries) keys.emplace_back(*key_of(entry.name), entry.kind);
    return keys;
  }();
  // A name that has no key cannot equal a command in the table, so its type string decides.
  const auto key = key_of(name);
  if (!key) return DecodedName::ByType;
  for (const auto& [command, kind] : kKeys) {
    if (command == *key) return kind;
  }
  return DecodedName::ByType;
}

// Takes exactly three bytes. With 24 in byte 0 the other two are an address, high byte first: 1
// and 4 give 260. Otherwise byte 2 selects the self-test text.
int DecodeExit(Bytes data, std::string& text) {
  if (data.size() != 3) return 0;
  if (data[0] == 24) {
    text = Format("%s %d", texts::kDeviceAddress, data[1] * 256 + data[2]);
  } else {
    text = texts::SelfTestText(data[2]);
  }
  return 1;
}

// Byte 0 is the index into the table; a code past its end gives 0 and leaves the text alone. The
// data must not be empty, which DecodeData checks before any decoder runs.
int DecodeSmallTable(Bytes data, std::initializer_list<const char*> table, std::string& text) {
  if (data[0] >= table.size()) return 0;
  text = table.begin()[data[0]];
  return 1;
}

// Measured values: an error code in the high nibble of byte 0, or a big-endian IEEE single. Every
// path reads only the bytes it has; a reply too short for what byte 0 announces produces nothing.
int DecodeMeasuredValue(std::string_view name, Bytes data, std::string& text) {
  const std::uint8_t code = data[0];
  if (code >= 240) {
    const bool needsSubcode = texts::MeasurementErrorNeedsSubcode(code);
    // The subcode is in byte 3, so only the codes that need one require a four-byte reply; the
    // others are decoded even from a single byte.
    if (needsSubcode && data.size() < 4) return 0;
    const auto subcode = static_cast<std::int8_t>(needsSubcode ? data[3] : 0);
    text = texts::MeasurementErrorText(code, subcode, EqualsNoCase(name, texts::kCmdSetPoint));
    return 1;
  }
  if (data.size() < 4) return 0;
  if (code == kOverflowCode) {
    text = texts::kOverflow;
    return 1;
  }
  // MeasuredSingle has a value here: codes from 240 up, the overflow code and replies under four
  // bytes have already returned, and those are the cases it refuses.
  text = platform::text::FormatFixed(static_cast<double>(*MeasuredSingle(data)), 3, kMeasuredWidth);
  return 1;
}

// Puts the length into an error text and returns -1, so ConvertFromData stores that text as the
// value instead of keeping the old one.
int BadLength(int n, std::string& text) {
  text = Format(texts::kBadLengthFormat, n);
  return -1;
}

// One or two value bytes, optionally followed by the two index bytes.
std::optional<std::uint32_t> SmallUnsigned(Bytes data) {
  const int n = static_cast<int>(data.size());
  if (n < 1 || n > 4) return std::nullopt;
  // The total length tells how wide the value is: 1 or 3 bytes hold a one-byte value, 2 or 4 a
  // two-byte value, high byte first. So {1, 44} gives 300, and {1, 44, x, y} gives the same.
  if (n == 2 || n == 4) return data[0] * 256u + data[1];
  return data[0];
}

// Four bytes hold the name, last character first, and two index bytes may follow, which are not
// read. Each byte is twice the character code, plus 1 when a point follows: 20 is "A" and 21 is
// "A.". Codes run from 0 to 39, hence the limit of 79. The text is set only after all four bytes
// pass, or to the error text.
int DecodeNetworkName(Bytes data, std::string& text) {
  const int n = static_cast<int>(data.size());
  if (n != 4 && n != 6) return BadLength(n, text);
  std::string out;
  for (int i = 3; i >= 0; --i) {
    const std::uint8_t b = data[i];
    if (b > 79) {
      text = texts::kBadNameCode;
      return -1;
    }
    const int c = b / 2;
    if (c <= 9) out += static_cast<char>('0' + c);
    else if (c <= 35) out += static_cast<char>('A' + c - 10);
    else if (c == 36) out += '-';
    else if (c == 37) out += '_';
    else if (c == 38) out += '/';
    else out += ' ';
    if (b & 1) out += '.';
  }
  text = out;
  return 1;
}

// The check comes first because a name it refuses would not go out as typed. The units are sent
// last character first, the order in which DecodeNetworkName reads them.
std::optional<std::vector<std::uint8_t>> EncodeNetworkName(std::string_view text) {
  if (!IsNetworkNameText(text)) return std::nullopt;
  const auto units = NameUnits(text);
  return std::vector<std::uint8_t>{units[3], units[2], units[1], units[0]};
}

// A 16-bit word as the device takes it: two bytes high first when the high byte is used, else one.
std::vector<std::uint8_t> WordBytes(std::uint32_t v) {
  if (v & 0xFF00u) return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  return {static_cast<std::uint8_t>(v)};
}

}  // namespace

bool IsNetworkNameText(std::string_view text) {
  // Four characters with a point after each make eight bytes, the longest name possible.
  if (text.empty() || text.size() >= 9) return false;
  int characters = 0;
  // True only right after a character, so a leading point and a second point in a row are both
  // refused.
  bool pointAllowed = false;
  for (unsigned char c : text) {
    if (c == '.') {
      if (!pointAllowed) return false;
      pointAllowed = false;
      continue;
    }
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                    c == '_' || c == ' ';
    if (!ok || ++characters > 4) return false;
    pointAllowed = true;
  }
  return true;
}

// Number formats may carry further items after a colon, so only their first item is compared. The
// text kinds must match the whole string; a text type word followed by a colon counts as an
// enumeration.
ValueKind ValueKindOf(std::string_view type) {
  const std::string_view first = FirstItem(type);
  if (EqualsNoCase(first, texts::kTypeStoredDot)) return ValueKind::FixedPoint;
  if (EqualsNoCase(first, texts::kTypeDecDot)) return ValueKind::Integer;
  if (EqualsNoCase(first, texts::kTypeClock)) return ValueKind::Time;
  if (EqualsNoCase(type, texts::kTypeString) || EqualsNoCase(type, texts::kTypeAsci)) return ValueKind::Text;
  if (EqualsNoCase(type, texts::kTypeName)) return ValueKind::NetworkName;
  return ValueKind::Enumeration;
}

namespace {

// Calls `visit(index, item)` for each item of an enumeration type, as written (underscores kept), until
// it returns true; the index it stopped at, or nothing. Every item is looked at in place: the type is
// scanned for each parameter of a table and of a file, and its items are not needed as strings.
template <class Visit>
std::optional<int> VisitEnumerationItems(std::string_view type, Visit visit) {
  // The item is visited before the end is tested, so the last one is seen too. An empty type
  // therefore has one item, an empty text numbered 0.
  std::size_t start = 0;
  for (int index = 0;; ++index) {
    const std::size_t colon = type.find(':', start);
    if (visit(index, type.substr(start, colon - start))) return index;
    if (colon == std::string_view::npos) return std::nullopt;
    start = colon + 1;
  }
}

}  // namespace

std::vector<std::string> EnumerationItems(std::string_view type) {
  std::vector<std::string> items;
  // The visitor returns false each time, so the scan runs through to the last item.
  VisitEnumerationItems(type, [&items](int, std::string_view written) {
    items.push_back(UnderscoreToBlank(written));
    return false;
  });
  return items;
}

// Blanks and underscores count as equal because both sides are converted before the comparison. A
// negative limit means none; a limit of 127 admits the items 0 to 126.
std::optional<int> FindEnumerationItem(std::string_view type, std::string_view text, int limit) {
  const std::string wanted = UnderscoreToBlank(text);
  std::string item;
  bool beyondLimit = false;
  const std::optional<int> found = VisitEnumerationItems(type, [&](int index, std::string_view written) {
    // Returning true stops the scan just as a match does; the flag tells the two apart, so the
    // index reached here is not reported as found.
    if (limit >= 0 && index >= limit) return beyondLimit = true;
    AssignUnderscoreToBlank(item, written);
    return platform::text::EqualsNoCaseRu(item, wanted);
  });
  return beyondLimit ? std::nullopt : found;
}

// The visitor keeps a view of the item it is at, and only the one asked for is copied. A negative
// index is refused before the scan, and one past the end runs out of items.
std::optional<std::string> EnumerationItem(std::string_view type, long index) {
  std::string_view found;
  if (index < 0 || !VisitEnumerationItems(type, [&](int at, std::string_view written) {
        found = written;
        return at == index;
      }))
    return std::nullopt;
  return UnderscoreToBlank(found);
}

std::optional<std::uint32_t> ParseTimeText(std::string_view text) {
  text = TrimTrailingControls(text);
  if (text.empty()) return std::nullopt;
  std::uint32_t total = 0;
  std::uint32_t part = 0;
  for (char c : text) {
    if (c == ':') {
      // Each colon moves what was read so far up by a factor of 60. For "1:02:03" the total
      // becomes 60, then (60 + 2) * 60 = 3720, and the last part makes 3723. An empty part counts
      // as 0.
      total = (total + part) * 60;
      part = 0;
    } else if (c >= '0' && c <= '9') {
      part = part * 10 + static_cast<std::uint32_t>(c - '0');
      // Limiting both the part and the total after each character keeps the 32-bit arithmetic from
      // wrapping: the largest product is (65535 + 65535) * 60. A long row of digits is thus
      // refused, not reduced to a small number.
      if (part > 0xFFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (total > 0xFFFF) return std::nullopt;
  }
  total += part;
  if (total > 0xFFFF) return std::nullopt;
  return total;
}

// For 4.35 with decimals 0, two decimals are chosen and the mantissa is 435, or 0x1B3. The head
// byte is 0x20 for the decimals plus the top mantissa bits 0x1, so the result is {0x21, 0xB3}.
std::optional<std::vector<std::uint8_t>> EncodeFixedPoint(double value, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  const double magnitude = std::fabs(value);
  // Checked before the scaling as well, so that the rounding to thousandths below stays within a
  // long long.
  if (magnitude >= kMantissaLimit) return std::nullopt;
  int d = decimals;
  if (d == 0) {
    // The digits are taken from the value rounded to thousandths, so 4.35 does not pass for 4.349999.
    const long long thousandths = std::llround(magnitude * 1000.0);
    // The last nonzero digit of the three decides: 4350 thousandths end in 0 but 435 does not,
    // which gives two decimals. A whole number keeps d at 0.
    if (thousandths % 10 != 0) d = 3;
    else if ((thousandths / 10) % 10 != 0) d = 2;
    else if ((thousandths / 100) % 10 != 0) d = 1;
  }
  d = std::clamp(d, 0, 3);
  const double scaled = std::floor(magnitude * std::pow(10.0, d) + 0.5);
  // A value can pass the first check and still be too large once scaled: 300000 with three
  // decimals needs 300000000, above the limit of 268435456.
  if (scaled >= kMantissaLimit) return std::nullopt;
  const auto m = static_cast<std::uint32_t>(scaled);
  // The sign is set only for a nonzero mantissa, so a small negative value that rounds to 0 does
  // not go out as minus zero.
  const std::uint8_t head = static_cast<std::uint8_t>((value < 0 && m != 0 ? 0x80 : 0x00) | (d << 4));
  // The shortest form that fits is used. The head holds the top four mantissa bits, so two bytes
  // carry 12 bits, three carry 20 and four carry 28.
  if (m < (1u << 12)) return std::vector<std::uint8_t>{static_cast<std::uint8_t>(head | (m >> 8)), std::uint8_t(m)};
  if (m < (1u << 20)) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(head | (m >> 16)), std::uint8_t(m >> 8), std::uint8_t(m)};
  }
  return std::vector<std::uint8_t>{static_cast<std::uint8_t>(head | (m >> 24)), std::uint8_t(m >> 16),
                                   std::uint8_t(m >> 8), std::uint8_t(m)};
}

// --- MyConverter ---------------------------------------------------------------------------------

MyConverter::MyConverter() : m_strType(texts::kUnknownType) {}

MyConverter::MyConverter(std::string_view name) : m_strName(name), m_strType(texts::kUnknownType) {}

// The description fields are copied without the lock, as they are set while the structure is
// built. The value and the raw reply are copied under one lock, so no other thread can change
// either between the two copies.
MyConverter::MyConverter(const MyConverter& other)
    : m_strName(other.m_strName),
      m_strType(other.m_strType),
      m_nDecimals(other.m_nDecimals),
      m_dUpper(other.m_dUpper),
      m_dLower(other.m_dLower) {
  std::lock_guard lock(ModelMutex());
  m_strValue = other.m_strValue;
  m_RawReply = other.m_RawReply;
}

MyConverter& MyConverter::operator=(const MyConverter& other) {
  if (this == &other) return *this;
  m_strName = other.m_strName;
  m_strType = other.m_strType;
  m_nDecimals = other.m_nDecimals;
  m_dUpper = other.m_dUpper;
  m_dLower = other.m_dLower;
  std::lock_guard lock(ModelMutex());
  m_strValue = other.m_strValue;
  m_RawReply = other.m_RawReply;
  return *this;
}

// Returns a copy, since a reference would be read after the lock is released.
std::string MyConverter::Value() const {
  std::lock_guard lock(ModelMutex());
  return m_strValue;
}

void MyConverter::SetValue(std::string_view value) {
  std::lock_guard lock(ModelMutex());
  m_strValue = value;
}

std::vector<std::uint8_t> MyConverter::RawReply() const {
  std::lock_guard lock(ModelMutex());
  return m_RawReply;
}

// A longer reply is cut to its first kMaxRawReply bytes, without an error.
void MyConverter::SetRawReply(std::span<const std::uint8_t> data) {
  const auto kept = data.first(std::min(data.size(), kMaxRawReply));
  std::lock_guard lock(ModelMutex());
  m_RawReply.assign(kept.begin(), kept.end());
}

// Decodes into a local text, so the lock is not held while decoding. Error texts (-1) are stored
// as well; a result of 0 keeps the previous value.
int MyConverter::ConvertFromData(std::span<const std::uint8_t> data, bool hasIndex) {
  std::string text;
  const int result = DecodeData(data, hasIndex, text);
  if (result != 0) SetValue(text);
  return result;
}

int MyConverter::DecodeData(std::span<const std::uint8_t> data, bool hasIndex, std::string& text) const {
  // Past this check the data has 1 to 127 bytes, and the decoders below rely on that when they
  // read byte 0. For one command an empty reply is a success with an empty text.
  if (!HasData(data)) {
    if (!EqualsNoCase(m_strName, texts::kCmdAply)) return 0;
    text.clear();
    return 1;
  }
  return DecodeByName(data, hasIndex, text);
}

int MyConverter::DecodeByName(Bytes data, bool hasIndex, std::string& text) const {
  const std::string_view name = m_strName;
  switch (DecodedNameOf(name)) {
    case DecodedName::DevVer:
      text = ReversedText(data);
      return 1;
    case DecodedName::Exit:
      return DecodeExit(data, text);
    case DecodedName::Bps:
      if (data[0] >= std::size(texts::kBaudTexts)) return 0;
      text = texts::kBaudTexts[data[0]];
      return 1;
    case DecodedName::Len:
      return DecodeSmallTable(data, {"7", "8"}, text);
    case DecodedName::Parity:
      return DecodeSmallTable(data, {texts::kParityNone, texts::kParityEven, texts::kParityOdd}, text);
    case DecodedName::StopBits:
      return DecodeSmallTable(data, {"1", "2"}, text);
    case DecodedName::AddrLen:
      return DecodeSmallTable(data, {"8", "11"}, text);
    case DecodedName::Addr:
      if (data.size() == 1) text = Format("%d", data[0]);
      else if (data.size() == 2) text = Format("%d", data[0] * 256 + data[1]);
      else return 0;
      return 1;
    case DecodedName::Measured:
      return DecodeMeasuredValue(name, data, text);
    case DecodedName::State:
      if (data[0] >= 240) {
        text = texts::StateErrorText(data[0]);
        return 1;
      }
      // A two-byte state reply loses its leading byte here: {0, 3} becomes {3}, so an enumeration
      // type shows item 3. The type string then decides as for any other name.
      data = StateValueBytes(data);
      break;
    case DecodedName::ByType:
      break;
  }
  return DecodeByType(data, hasIndex, text);
}

int MyConverter::DecodeByType(Bytes data, bool hasIndex, std::string& text) const {
  const int n = static_cast<int>(data.size());
  switch (Kind()) {
    case ValueKind::FixedPoint: {
      const auto number = FixedPointValue(data, hasIndex);
      // A length the number cannot have gives 0 and keeps the old value, unlike the integer and
      // time kinds, which turn it into an error text.
      if (!number) return 0;
      text = platform::text::FormatFixed(static_cast<double>(*number), 3);  // "%.3f"
      return 1;
    }
    case ValueKind::Integer: {
      const auto v = SmallUnsigned(data);
      if (!v) return BadLength(n, text);
      text = std::to_string(*v);  // "%u"
      return 1;
    }
    case ValueKind::Time: {
      const auto v = SmallUnsigned(data);
      if (!v) return BadLength(n, text);
      // Minutes are not split into hours: 3725 shows as "62:05", which ParseTimeText reads back as
      // 3725.
      text = Format("%02u:%02u", *v / 60, *v % 60);
      return 1;
    }
    case ValueKind::Text:
      // The index that follows an indexed text is no part of it (it would show as two control
      // characters in front of the text).
      text = ReversedText(hasIndex ? data.first(n >= 2 ? n - 2 : 0) : data);
      return 1;
    case ValueKind::NetworkName:
      return DecodeNetworkName(data, text);
    case ValueKind::Enumeration: {
      // Only the item asked for: a polled state is decoded once a second and again by the exports.
      std::string_view rest = m_strType;
      // Skips as many items as byte 0 says: code 2 in "a:b:c" passes two colons and leaves "c". A
      // code beyond the last item gives 0.
      for (std::uint8_t item = 0; item < data[0]; ++item) {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return 0;
        rest.remove_prefix(colon + 1);
      }
      text = UnderscoreToBlank(rest.substr(0, rest.find(':')));
      return 1;
    }
  }
  return 0;
}

// Has to follow the same choices as DecodeByName, or readers that print numbers themselves would
// differ from the decoded text. Measured commands ignore the type; the names with a decoding of
// their own fall to the default.
NumberForm MyConverter::NumberFormOf() const {
  const bool fixed_point = Kind() == ValueKind::FixedPoint;
  switch (DecodedNameOf(m_strName)) {
    case DecodedName::Measured:
      return NumberForm::Measured;
    case DecodedName::State:
      return fixed_point ? NumberForm::StateFixedPoint : NumberForm::None;
    case DecodedName::ByType:
      return fixed_point ? NumberForm::FixedPoint : NumberForm::None;
    default:
      return NumberForm::None;
  }
}

int MyConverter::ConvertToData(std::vector<std::uint8_t>& data) const {
  data.clear();
  if (IsOneOf(m_strName, {texts::kCmdDev, texts::kCmdVer, texts::kCmdExit})) return -1;
  if (EqualsNoCase(m_strName, texts::kCmdAply)) return 1;
  // One copy is taken and used throughout, so a worker changing the value meanwhile cannot mix two
  // texts in one request.
  const std::string value = Value();
  const std::string_view number = TrimTrailingControls(value);
  switch (Kind()) {
    case ValueKind::FixedPoint: {
      const auto v = platform::text::ScanDouble(number);
      if (!v) return -1;
      auto bytes = EncodeFixedPoint(*v, m_nDecimals);
      if (!bytes) return -1;
      data = std::move(*bytes);
      return 1;
    }
    case ValueKind::Integer: {
      const auto v = platform::text::ScanDecimal(number);
      // A 16-bit word, unsigned or two's complement; anything wider would be sent cut.
      if (!v || *v < -32768 || *v > 0xFFFF) return -1;
      // Negative numbers go out in two's complement and always take two bytes: -1 becomes {0xFF,
      // 0xFF}.
      data = WordBytes(static_cast<std::uint32_t>(*v) & 0xFFFFu);
      return 1;
    }
    case ValueKind::Time: {
      const auto v = ParseTimeText(number);
      if (!v) return -1;
      data = WordBytes(*v);
      return 1;
    }
    case ValueKind::NetworkName: {
      // Takes the untrimmed value, because a blank is a valid character of a network name.
      auto bytes = EncodeNetworkName(value);
      if (!bytes) return -1;
      data = std::move(*bytes);
      return 1;
    }
    case ValueKind::Text:
      return -1;  // no write form is defined for texts
    case ValueKind::Enumeration:
      break;
  }
  return EncodeEnumeration(value, data);
}

// The byte sent depends on the application state as well as on the text. For the attribute type,
// with full access and a document present, the base is added: item 3 goes out as 175 instead of 3.
int MyConverter::EncodeEnumeration(const std::string& text, std::vector<std::uint8_t>& data) const {
  const auto item = FindEnumerationItem(m_strType, text, kMaxEnumerationItem + 1);
  if (!item) return 0;
  int code = *item;
  const AppState& app = theAppState();
  if (EqualsNoCase(m_strType, texts::kAttributeEnumType) && app.m_nAccessLevel == kAccessFull &&
      app.m_bHasDocument) {
    code += kFullLevelAttributeBase;
  }
  data = {static_cast<std::uint8_t>(code)};
  return 1;
}

// A type without a colon has no item list, so the text itself is kept. A value that is no item is
// written as "-1", which ItemTextFromIndex turns into the no-data text.
std::string MyConverter::ItemIndexText() const {
  const std::string value = Value();
  if (m_strType.find(':') == std::string::npos) return value;
  const auto item = FindEnumerationItem(m_strType, value);
  return Format("%i", item ? *item : -1);
}

std::string MyConverter::ItemTextFromIndex(std::string_view stored) const {
  if (stored.empty()) return std::string();
  if (m_strType.find(':') == std::string::npos || stored == texts::kNoData) return std::string(stored);
  // Numbers are tried before item texts, so a stored "1" means item 1 even if some item reads "1".
  // An index outside the list gives the no-data text.
  if (const auto number = platform::text::ScanInt(stored))
    return EnumerationItem(m_strType, *number).value_or(texts::kNoData);
  const auto item = FindEnumerationItem(m_strType, stored);
  // Returns the item as the type spells it, not as it was stored, so case and underscores become
  // uniform.
  return item ? *EnumerationItem(m_strType, *item) : std::string(texts::kNoData);
}

// A nonempty filter is matched against the text with case folded on both sides, either whole or as
// a substring, and the item number is then ignored.
bool MyConverter::DiffersFromFilter(int item, std::string_view filter, bool exact) const {
  const std::string value = Value();
  if (!filter.empty()) {
    const std::string v = platform::text::LowerRu(value);
    const std::string f = platform::text::LowerRu(filter);
    return exact ? v != f : v.find(f) == std::string::npos;
  }
  const auto found = FindEnumerationItem(m_strType, value);
  // A value that is no item of the type differs from every item number.
  return !found || *found != item;
}

// ReadStoredPart reads the two strings in this order; changing one side alone would make stored
// files unreadable.
void MyConverter::Store(platform::ArchiveWriter& archive) const {
  archive.WriteString(m_strName);
  archive.WriteString(ItemIndexText());
}

// Changes nothing in the object, but converts the stored value through the current type, which is
// not in the archive and must be set beforehand.
MyConverter::StoredPart MyConverter::ReadStoredPart(platform::ArchiveReader& archive) const {
  StoredPart part;
  part.name = archive.ReadString();
  part.value = ItemTextFromIndex(archive.ReadString());
  return part;
}

// Only the value goes through the lock; the name is a description field and is assigned directly.
void MyConverter::ApplyStoredPart(const StoredPart& part) {
  m_strName = part.name;
  SetValue(part.value);
}

void MyConverter::Load(platform::ArchiveReader& archive) { ApplyStoredPart(ReadStoredPart(archive)); }

}  // namespace model
