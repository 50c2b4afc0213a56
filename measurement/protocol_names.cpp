/*
 * Makes day-file names from dates, cuts them down to the month and archive names, and checks a
 * name that the user has edited. The derived names build on one another: the title drops the
 * ending, the month part drops everything up to the title's first hyphen, and the archive name
 * puts its own ending on that. The check reads the text twice through one UTF-8 decoder, first to
 * count units and refuse invalid bytes, then to judge each code point. The second pass depends on
 * the first having succeeded. Nothing is kept between calls.
 */
#include "measurement/protocol_names.h"

#include <cstdint>

#include "measurement/protocol_record.h"
#include "measurement/protocol_texts.h"

namespace measurement {
namespace {

constexpr std::string_view kLog = ".log";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// `digits` is a least width, not a limit: 7 with two digits gives "07", while 2008 with two stays
// "2008". A negative value is written as 0.
void AppendNumber(std::string& out, int v, int digits) {
  std::string s;
  if (v < 0) v = 0;
  do {
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v > 0);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  out += s;
}

// Length of the UTF-8 sequence at s[i] and its code point; 0 when the bytes are not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
  // The caller guarantees i < s.size(). `cp` may hold a partial value when the result is 0, so the
  // length must be looked at first.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  std::uint32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this length. The bytes C0 AF decode to 0x2F,
    // which is below 0x80, so the range check at the end refuses them.
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes 0x400 | 0x16 = 0x416.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsForbidden(std::uint32_t cp) {
  // Separators of both path conventions, the characters the compound-file format refuses in element
  // names, and control characters.
  return cp < 0x20 || cp == 0x7F || cp == '/' || cp == '\\' || cp == ':' || cp == '!';
}

}  // namespace

std::string DayFileName(const std::tm& local_date) {
  std::string out;
  // std::tm counts months from 0 and years from 1900, so day 7, month 2, year 108 gives
  // "07-03-2008.log".
  AppendNumber(out, local_date.tm_mday, 2);
  out.push_back('-');
  AppendNumber(out, local_date.tm_mon + 1, 2);
  out.push_back('-');
  AppendNumber(out, local_date.tm_year + 1900, 4);
  out += kLog;
  return out;
}

std::string TodayDayFileName() { return DayFileName(LocalNow()); }

bool HasLogExtension(std::string_view name) {
  // The length is tested first because the subtraction would wrap around for a name shorter than
  // the ending, and substr would then throw.
  return name.size() >= kLog.size() && EqualsAsciiNoCase(name.substr(name.size() - kLog.size()), kLog);
}

std::string DayTitle(std::string_view day_file_name) {
  if (HasLogExtension(day_file_name)) day_file_name.remove_suffix(kLog.size());
  return std::string(day_file_name);
}

std::string MonthPart(std::string_view day_file_name) {
  const std::string title = DayTitle(day_file_name);
  const auto hyphen = title.find('-');
  // Only the first hyphen counts: the title "07-03-2008" is cut after position 2 and leaves
  // "03-2008".
  return hyphen == std::string::npos ? title : title.substr(hyphen + 1);
}

std::string ArchiveFileName(std::string_view day_file_name) { return MonthPart(day_file_name) + ".var"; }

std::string WithLogExtension(std::string_view edited_name) {
  std::string out(edited_name);
  if (out.find(kLog) == std::string::npos) out += kLog;
  return out;
}

bool SameDayFileName(std::string_view a, std::string_view b) { return EqualsAsciiNoCase(a, b); }

long Utf16Units(std::string_view utf8) {
  long units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = 0;
    const std::size_t len = DecodeUtf8(utf8, i, cp);
    // A length of 0 has to end the loop here, since `i` would otherwise stay where it is.
    if (len == 0) return -1;
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

NameProblem CheckDayFileName(std::string_view utf8_name) {
  if (utf8_name.empty()) return NameProblem::Empty;
  const long units = Utf16Units(utf8_name);
  if (units < 0) return NameProblem::NotUtf8;
  for (std::size_t i = 0; i < utf8_name.size();) {
    std::uint32_t cp = 0;
    // The length needs no test: Utf16Units has already decoded the same bytes, so each step moves
    // forward.
    i += DecodeUtf8(utf8_name, i, cp);
    if (IsForbidden(cp)) return NameProblem::BadCharacter;
  }
  if (utf8_name == "." || utf8_name == "..") return NameProblem::DotName;
  // The limit is in UTF-16 units, not bytes: 27 Cyrillic letters and ".log" make 31 units and
  // pass, though they take 58 bytes.
  if (units > static_cast<long>(kMaxStreamNameUnits)) return NameProblem::TooLong;
  return NameProblem::None;
}

NameProblem CheckEditedProtocolFileName(std::string_view edited, std::string& name) {
  // The ending is added before the check, so it counts towards the length limit, and an empty edit
  // is checked as ".log" rather than reported as empty.
  name = WithLogExtension(edited);
  return CheckDayFileName(name);
}

std::string NameProblemText(NameProblem problem) {
  switch (problem) {
    case NameProblem::None:
      return {};
    case NameProblem::Empty:
      return std::string(kNameEmptyText);
    case NameProblem::NotUtf8:
      return std::string(kNameNotUtf8Text);
    case NameProblem::TooLong:
      return std::string(kNameTooLongText);
    case NameProblem::BadCharacter:
      return std::string(kNameBadCharacterText);
    case NameProblem::DotName:
      return std::string(kNameDotText);
  }
  return {};
}

}  // namespace measurement
