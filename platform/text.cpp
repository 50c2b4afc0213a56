// Code pages, ASCII folding and locale-independent number formatting and parsing.

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <utility>

namespace platform::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Upper halves of the two code pages; the lower halves are ASCII. 0xFFFD marks a byte the code page
// leaves unmapped.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

using ByteTable = std::array<char16_t, 256>;
using ReverseTable = std::array<std::pair<char16_t, std::uint8_t>, 128>;

constexpr ByteTable FullTable(const std::array<char16_t, 128>& high) {
  ByteTable t{};
  for (std::size_t i = 0; i < 128; ++i) t[i] = static_cast<char16_t>(i);
  for (std::size_t i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}

constexpr ByteTable kCp1251 = FullTable(kCp1251High);
constexpr ByteTable kCp866 = FullTable(kCp866High);

// Sorted (code point, byte) pairs of the upper half for the encoders.
ReverseTable BuildReverse(const ByteTable& table) {
  ReverseTable r{};
  for (std::size_t i = 0; i < 128; ++i) r[i] = {table[128 + i], static_cast<std::uint8_t>(128 + i)};
  std::sort(r.begin(), r.end());
  return r;
}

const ReverseTable& Reverse1251() {
  static const ReverseTable r = BuildReverse(kCp1251);
  return r;
}

const ReverseTable& Reverse866() {
  static const ReverseTable r = BuildReverse(kCp866);
  return r;
}

// Writes the UTF-8 bytes of `cp` at `p` (at most four); returns the position behind them.
char* PutUtf8(char* p, char32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

struct Decoded {
  char32_t cp;      // kReplacement for an invalid sequence
  std::size_t len;  // bytes taken; an invalid sequence takes one byte
  bool valid;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded DecodeOne(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1, false};
  }
  if (s.size() - pos < len) return {kReplacement, 1, false};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1, false};
  return {cp, len, true};
}

// A code page's byte is one character of the Basic Multilingual Plane: at most three bytes of UTF-8.
// Written straight into the text (the table's texts are decoded by the thousand at start-up).
std::string Decode(std::string_view bytes, const ByteTable& table) {
  std::string out(bytes.size() * 3, '\0');
  char* p = out.data();
  for (const char c : bytes) p = PutUtf8(p, table[static_cast<unsigned char>(c)]);
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

// U+FFFD is what an unmapped byte decodes to; it has no byte of its own.
std::optional<std::uint8_t> LookupByte(const ReverseTable& reverse, char32_t cp) {
  if (cp >= 0x10000 || cp == kReplacement) return std::nullopt;
  const auto key = static_cast<char16_t>(cp);
  const auto it = std::lower_bound(reverse.begin(), reverse.end(), key,
                                   [](const auto& entry, char16_t k) { return entry.first < k; });
  if (it == reverse.end() || it->first != key) return std::nullopt;
  return it->second;
}

std::string Encode(std::string_view utf8, const ReverseTable& reverse, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool all = true;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = DecodeOne(utf8, pos);
    pos += d.len;
    if (!d.valid) {
      out += '?';
      all = false;
      continue;
    }
    if (d.cp < 0x80) {
      out += static_cast<char>(d.cp);
      continue;
    }
    if (const auto byte = LookupByte(reverse, d.cp)) {
      out += static_cast<char>(*byte);
    } else {
      out += '?';
      all = false;
    }
  }
  if (lossless) *lossless = all;
  return out;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The "C" locale, made once; every formatting and parsing call uses it explicitly.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Makes the "C" locale current for this thread for one call and puts the previous one back.
class ScopedCLocale {
public:
  ScopedCLocale() : previous_(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
  locale_t previous_;
};

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text from its first non-blank character, as a terminated copy for the C converters (an
// embedded NUL ends the number just as it ends a C string).
std::string Terminated(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  return std::string(s.substr(i));
}

// Length of the longest prefix of the form [sign] digits [. digits] [e [sign] digits] that holds at
// least one mantissa digit; 0 when there is none. Hexadecimal forms, "inf" and "nan" are no numbers
// here: a value text never means them.
std::size_t DecimalPrefix(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

std::optional<long> ScanSigned(std::string_view s, int base) {
  const std::string t = Terminated(s);
  const char* begin = t.c_str();
  char* end = nullptr;
  const long v = strtol_l(begin, &end, base, CLocale());
  if (end == begin) return std::nullopt;
  return v;  // out of range saturates at LONG_MIN/LONG_MAX, as the C scanners do
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) { return Decode(bytes, kCp1251); }
std::string Utf8ToCp1251(std::string_view utf8, bool* lossless) { return Encode(utf8, Reverse1251(), lossless); }
std::string Cp866ToUtf8(std::string_view bytes) { return Decode(bytes, kCp866); }
std::string Utf8ToCp866(std::string_view utf8, bool* lossless) { return Encode(utf8, Reverse866(), lossless); }

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); pos += DecodeOne(utf8, pos).len) ++count;
  return count;
}

std::string Utf8Prefix(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < utf8.size(); ++n) pos += DecodeOne(utf8, pos).len;
  return std::string(utf8.substr(0, pos));
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

namespace {

char32_t LowerCodePoint(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;  // А..Я
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;  // Ѐ..Џ, Ё among them
  return cp;
}

// Writes the lower-cased form of the character at `pos` (an invalid byte stays as it was) and moves
// `pos` past it; the end of what was written.
char* PutLowered(std::string_view utf8, std::size_t& pos, char* out) {
  const Decoded d = DecodeOne(utf8, pos);
  if (!d.valid) {
    *out++ = utf8[pos++];
    return out;
  }
  pos += d.len;
  return PutUtf8(out, LowerCodePoint(d.cp));
}

// The bytes LowerRu makes of a text, a character at a time, so that two texts compare without either
// being copied.
class LoweredBytes {
public:
  explicit LoweredBytes(std::string_view utf8) : m_Text(utf8) {}
  // The next byte; -1 after the last.
  int Next() {
    if (m_nAt == m_nFilled) {
      if (m_nPos >= m_Text.size()) return -1;
      m_nFilled = static_cast<std::size_t>(PutLowered(m_Text, m_nPos, m_Bytes) - m_Bytes);
      m_nAt = 0;
    }
    return static_cast<unsigned char>(m_Bytes[m_nAt++]);
  }

private:
  std::string_view m_Text;
  std::size_t m_nPos = 0;
  char m_Bytes[4] = {};
  std::size_t m_nFilled = 0;
  std::size_t m_nAt = 0;
};

}  // namespace

std::string LowerRu(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  char bytes[4];
  for (std::size_t pos = 0; pos < utf8.size();) out.append(bytes, PutLowered(utf8, pos, bytes));
  return out;
}

bool EqualsNoCaseRu(std::string_view a, std::string_view b) {
  LoweredBytes left(a), right(b);
  for (;;) {
    const int x = left.Next();
    if (x != right.Next()) return false;
    if (x < 0) return true;
  }
}

std::string Format(const char* fmt, ...) {
  ScopedCLocale c;
  std::va_list args;
  va_start(args, fmt);
  std::va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  }
  va_end(again);
  return out;
}

namespace {

constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
// The scaled values that an integer number of units holds exactly.
constexpr double kMaxScaled = 9.0e15;

// nearbyint for 0 <= x < 2^53, in the current rounding mode like it (ties to even by default), without
// the library call that keeps the floating-point environment: below 2^52, adding 2^52 leaves no bit
// below the unit, so the sum rounds x to a whole number; from 2^52 on every double is whole.
double RoundToUnit(double x) {
  constexpr double k2p52 = 4503599627370496.0;
  return x < k2p52 ? (x + k2p52) - k2p52 : x;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `v` (at least one) written backwards, ending just before `at`; returns the
// first.
char* WriteDigitsBackwards(char* at, std::uint64_t v) {
  while (v >= 100) {
    const auto pair = static_cast<unsigned>(v % 100);
    v /= 100;
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * pair, 2);
  }
  if (v >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * v, 2);
  } else {
    *--at = static_cast<char>('0' + v);
  }
  return at;
}

int DigitCount(std::uint64_t v) {
  int count = 1;
  for (std::uint64_t power = 10; count < 20 && v >= power; power *= 10) ++count;
  return count;
}

// Blanks to the width, the sign, at least one integer digit, the point and the decimals of `units`
// (the value's magnitude in units of the last decimal; at most 16 digits, so the text never exceeds
// the room). Its length is known first and it is written backwards into place: reading back what
// was just written byte by byte would stall.
char* LayOutFixed(char* out, std::uint64_t units, bool negative, int decimals, int width) {
  const int integer_digits = std::max(DigitCount(units) - decimals, 1);
  const int length = negative + integer_digits + (decimals > 0 ? 1 + decimals : 0);
  const int padded = std::max(width, length);
  if (padded > kFixedTextMax) return nullptr;
  char* const end = out + padded;
  char* at = end;
  if (decimals == 3) {
    // Three decimals, what the measured values print with: by constants, which the compiler turns
    // into multiplications.
    const auto fraction = static_cast<unsigned>(units % 1000);
    units /= 1000;
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * (fraction % 100), 2);
    *--at = static_cast<char>('0' + fraction / 100);
  } else {
    for (int i = 0; i < decimals; ++i) {
      *--at = static_cast<char>('0' + units % 10);
      units /= 10;
    }
  }
  if (decimals > 0) *--at = '.';
  at = WriteDigitsBackwards(at, units);
  if (negative) *--at = '-';
  while (at > out) *--at = ' ';
  return end;
}

}  // namespace

char* FormatFixedTo(char* out, double value, int decimals, int width) {
  if (decimals < 0 || decimals > 17 || width > kFixedTextMax) return nullptr;
  const double scale = kScale[decimals];
  const double scaled = std::fabs(value) * scale;
  // When the scaled value is exact (no rounding in the product) and an integer number of units can
  // hold it, rounding it to the nearest unit, ties to even, is what printf does with the exact
  // binary value. Everything else (large values, values whose product rounds, infinities, NaN) goes
  // through printf itself.
  if (!(scaled < kMaxScaled) || std::fma(std::fabs(value), scale, -scaled) != 0.0) return nullptr;
  return LayOutFixed(out, static_cast<std::uint64_t>(RoundToUnit(scaled)), std::signbit(value), decimals, width);
}

char* FormatFixedTo(char* out, float value, int decimals, int width) {
  if (decimals < 0 || decimals > kFloatExactDecimals || width > kFixedTextMax) return nullptr;
  const double scaled = std::fabs(static_cast<double>(value)) * kScale[decimals];
  if (!(scaled < kMaxScaled)) return nullptr;
  return LayOutFixed(out, static_cast<std::uint64_t>(RoundToUnit(scaled)), std::signbit(value), decimals, width);
}

std::string FormatFixed(double value, int decimals, int width) {
  char text[kFixedTextMax];
  if (char* end = FormatFixedTo(text, value, decimals, width)) return std::string(text, end);
  return Format("%*.*f", width, decimals, value);
}

std::optional<long> ScanInt(std::string_view s) { return ScanSigned(s, 0); }
std::optional<long> ScanDecimal(std::string_view s) { return ScanSigned(s, 10); }

std::optional<long> ScanDecimalOrHex(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const bool hex = i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
  return ScanSigned(s, hex ? 16 : 10);
}

std::optional<unsigned long> ScanUnsigned(std::string_view s) {
  const std::string t = Terminated(s);
  const char* begin = t.c_str();
  char* end = nullptr;
  const unsigned long v = strtoul_l(begin, &end, 10, CLocale());
  if (end == begin) return std::nullopt;
  return v;
}

bool IsWholeDecimalNumber(std::string_view s, bool fraction) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (fraction && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (fraction && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < s.size() && isDigit(s[j])) ++j, ++expDigits;
    if (expDigits == 0) return false;
    i = j;
  }
  return i == s.size();
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::optional<double> ScanDouble(std::string_view s) {
  std::string t = Terminated(s);
  const std::size_t n = DecimalPrefix(t);
  if (n == 0) return std::nullopt;
  t.resize(n);
  return strtod_l(t.c_str(), nullptr, CLocale());  // out of range gives ±HUGE_VAL or 0, as atof does
}

long AtoI(std::string_view s) { return ScanDecimal(s).value_or(0); }
double AtoF(std::string_view s) { return ScanDouble(s).value_or(0.0); }

}  // namespace platform::text
