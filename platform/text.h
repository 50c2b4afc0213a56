#pragma once
// Text services: code pages at the edges, ASCII-only case folding for names, and number formatting
// and parsing that never depend on the process locale. Strings inside the program are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// --- Code pages -----------------------------------------------------------------------------------
// Bytes that the code page does not map (0x98 in Windows-1251) decode to U+FFFD; characters that the
// code page cannot hold encode to '?'. `lossless` (when given) tells whether every character mapped.
std::string Cp1251ToUtf8(std::string_view bytes);
std::string Utf8ToCp1251(std::string_view utf8, bool* lossless = nullptr);
std::string Cp866ToUtf8(std::string_view bytes);
std::string Utf8ToCp866(std::string_view utf8, bool* lossless = nullptr);

// Number of characters (code points) of a UTF-8 text; invalid bytes count one each.
std::size_t Utf8Length(std::string_view utf8);
// The first `count` characters of a UTF-8 text (never splits a character).
std::string Utf8Prefix(std::string_view utf8, std::size_t count);

// --- Case ----------------------------------------------------------------------------------------
// Only the Latin letters a-z/A-Z change; every other byte (Cyrillic included) stays as it is.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
int CompareNoCase(std::string_view a, std::string_view b);  // <0, 0, >0 like strcmp
// Inline: names are compared in the inner loops of the conversions, and most pairs differ in their
// length or their first letter.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return fold(a[0]) == fold(b[0]) && CompareNoCase(a, b) == 0;
}
bool ContainsNoCase(std::string_view haystack, std::string_view needle);

// Lower-cases Latin and Cyrillic letters (А-Я, Ё) of a UTF-8 text, for comparisons the user sees.
std::string LowerRu(std::string_view utf8);
// Whether two UTF-8 texts are the same once both are lower-cased as LowerRu does; neither is copied.
bool EqualsNoCaseRu(std::string_view a, std::string_view b);

// --- Formatting ----------------------------------------------------------------------------------
// printf with the "C" locale whatever the process locale is (a point, never a comma).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Exactly what Format("%*.*f", width, decimals, value) gives (decimals 0 to 17), several times faster:
// the value conversions print every measured value with it.
std::string FormatFixed(double value, int decimals, int width = 0);
// The same text written to `out`, which has room for kFixedTextMax characters, without allocating;
// returns its end. nullptr when only printf can give the text (a large value, one whose scaled
// product rounds, infinities, NaN, a width beyond the room): FormatFixed gives it then.
inline constexpr int kFixedTextMax = 40;
char* FormatFixedTo(char* out, double value, int decimals, int width = 0);
// The same for a single-precision value printed as a double: its product with 10^decimals is always
// exact (24 bits of mantissa and at most 28 of 5^12), which spares the check.
inline constexpr int kFloatExactDecimals = 12;
char* FormatFixedTo(char* out, float value, int decimals, int width = 0);

// --- Parsing, with the semantics of the C scanners the program relies on -------------------------
// Leading white space is skipped; the number is read from the start of the text and what follows it
// is ignored, like sscanf. nullopt when no number starts the text.
std::optional<long> ScanInt(std::string_view s);            // "%i": automatic base (0x.. hex, 0.. octal)
std::optional<long> ScanDecimal(std::string_view s);        // "%d"
// "%i" without its octal form: "0x.." is hexadecimal, anything else decimal, so a leading zero that a
// person typed ("016") keeps the number it shows.
std::optional<long> ScanDecimalOrHex(std::string_view s);
std::optional<unsigned long> ScanUnsigned(std::string_view s);  // "%u" (a leading '-' wraps, as in C)
std::optional<double> ScanDouble(std::string_view s);       // "%f" / atof without the locale
// Integers out of range saturate (LONG_MIN/LONG_MAX, ULONG_MAX), as strtol/strtoul do; "-1" scanned
// unsigned is ULONG_MAX. ScanDouble reads only the decimal form [sign]digits[.digits][e[sign]digits]:
// "inf", "nan" and hexadecimal floats are no numbers here; a too large exponent gives +-HUGE_VAL.

// The whole text is one decimal number: optional leading blanks, a sign, digits and, with `fraction`,
// a point and an exponent; nothing may follow it. The scanners above would read "12,5" as 12.
bool IsWholeDecimalNumber(std::string_view s, bool fraction = true);
// Without the trailing blanks and control characters, which the value encoders drop too.
std::string_view TrimTrailingBlanks(std::string_view s);

// Like atoi/atof: 0 when no number starts the text.
long AtoI(std::string_view s);
double AtoF(std::string_view s);

}  // namespace platform::text
