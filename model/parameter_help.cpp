/*
 * Puts together the title and text of a parameter's help popup. BuildParameterHelp has
 * ReadHelpComment load the help file and FindHelpComment search its decoded entries, gets the
 * range sentence from HelpRangeText, and joins the two with an empty line. Entries are split as
 * Windows-1251 bytes and converted to UTF-8 for comparison and display. No state is kept between
 * calls, so the file is read again for each popup.
 */
#include "model/parameter_help.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/text.h"

namespace model {
namespace {

namespace text = platform::text;

constexpr std::string_view kEntryEnd = "<<";
constexpr std::string_view kCommentPrefix = "КОММЕНТАРИЙ: ";
constexpr const char* kTitleFormat = "%s (\"%s\")";
constexpr const char* kRangeFixed = "ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть вещественного типа, от %.3f до %.3f.";
constexpr const char* kRangeTime = "ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть от %02u:%02u до %02u:%02u.";
constexpr const char* kRangeInteger = "ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть целого типа, от %.0f до %.0f.";
// "<" separates too, so with "<<<" the third character, left at the start of the next entry, is
// skipped.
constexpr std::string_view kSeparators = "\t <";

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// The first two words of an entry.
void SplitEntry(std::string_view entry, std::string_view& first, std::string_view& second) {
  std::string_view* words[2] = {&first, &second};
  // The position carries over from the first word to the second; when the entry runs out, the word
  // is an empty view.
  std::size_t pos = 0;
  for (std::string_view* word : words) {
    while (pos < entry.size() && IsSeparator(entry[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < entry.size() && !IsSeparator(entry[pos])) ++pos;
    *word = entry.substr(start, pos - start);
  }
}

std::string CommentFromWord(std::string_view cp1251Word) {
  std::string word(cp1251Word);
  for (char& c : word)
    if (c == '_') c = ' ';
  // An entry without a second word gives the prefix alone.
  return std::string(kCommentPrefix) + text::Cp1251ToUtf8(word);
}

// Minutes and seconds of the time of day at midnight plus `seconds`, hours counted as minutes.
void TimeOfDay(double seconds, unsigned& minutes, unsigned& secs) {
  // Truncated and wrapped into 0..86399 so that the cast to unsigned is defined: 3725.9 gives
  // 62:05, -60 gives 1439:00, 86400 gives 00:00, and NaN or infinity count as 0.
  double s = std::isfinite(seconds) ? std::fmod(std::trunc(seconds), 86400.0) : 0.0;
  if (s < 0) s += 86400.0;
  const auto whole = static_cast<unsigned>(s);
  minutes = whole / 60;
  secs = whole % 60;
}

}  // namespace

std::string FindHelpComment(std::span<const std::uint8_t> storedBytes, std::string_view name) {
  // Invert only the file's own bytes; the text ends at the first zero or at the end of the file.
  std::string decoded;
  decoded.reserve(storedBytes.size());
  for (std::uint8_t b : storedBytes) {
    // ~ works on an int, so the result is narrowed back to a byte; a stored 0xFF becomes the
    // ending zero.
    const auto c = static_cast<char>(static_cast<std::uint8_t>(~b));
    if (c == '\0') break;
    decoded.push_back(c);
  }
  const std::string_view all(decoded);
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = all.find(kEntryEnd, pos);
    // Text after the last "<<" is no entry and is ignored.
    if (end == std::string_view::npos) return {};
    const std::string_view entry = all.substr(pos, end - pos);
    pos = end + kEntryEnd.size();
    std::string_view first, second;
    SplitEntry(entry, first, second);
    if (first.empty()) continue;
    // The first entry whose name matches wins, even when its second word is empty.
    if (!text::EqualsNoCase(text::Cp1251ToUtf8(first), name)) continue;
    return CommentFromWord(second);
  }
}

std::string ReadHelpComment(const std::string& path, std::string_view name) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = platform::ReadWholeFile(path);
  } catch (const std::exception&) {
    return {};
  }
  return FindHelpComment(bytes, name);
}

std::string HelpRangeText(std::string_view name, std::string_view typeString, double lower,
                          double upper, std::string_view programAddressLength) {
  if (text::EqualsNoCase(name, "Addr")) {
    // Only the two address lengths of the link exist; any other text counts as 8 bits.
    const auto bits = text::ScanInt(programAddressLength);
    // Replaces the passed bound before the equality test, so "Addr" with both bounds 0 still gets
    // a range of 0 to 255.
    upper = (bits && *bits == 11) ? 2047.0 : 255.0;
  }
  if (upper == lower) return {};
  if (text::EqualsNoCase(typeString, "stored_dot")) return text::Format(kRangeFixed, lower, upper);
  if (text::EqualsNoCase(typeString, "dec_dot")) return text::Format(kRangeInteger, lower, upper);
  if (text::EqualsNoCase(typeString, "clk_frm")) {
    unsigned lm, ls, um, us;
    TimeOfDay(lower, lm, ls);
    TimeOfDay(upper, um, us);
    return text::Format(kRangeTime, lm, ls, um, us);
  }
  return {};
}

ParameterHelpText BuildParameterHelp(const Parameter& parameter, const std::string& helpFilePath,
                                     std::string_view programAddressLength) {
  ParameterHelpText help;
  const std::string name = parameter.Name();
  help.title = text::Format(kTitleFormat, parameter.GetDescription().c_str(), name.c_str());
  const std::string comment = ReadHelpComment(helpFilePath, name);
  const std::string range =
      HelpRangeText(name, parameter.Type(), parameter.Lower(),
                    parameter.Upper(), programAddressLength);
  help.text = comment;
  if (!comment.empty() && !range.empty()) help.text += "\n\n";
  help.text += range;
  if (help.text.empty()) help.text = " ";
  return help;
}

}  // namespace model
