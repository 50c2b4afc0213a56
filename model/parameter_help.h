#pragma once
// The help popup of a parameter: its shown description and name as the title; as the text, the
// comment of the help file "tooltip.dat" and the allowed range of the value. Pure functions: the
// popup that shows them belongs to the user interface.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace model {

class Parameter;

struct ParameterHelpText {
  std::string title;
  std::string text;  // a single blank when there is neither a comment nor a range
};

// The comment for `name` in the contents of a help file (every byte stored inverted; Windows-1251
// text up to its first zero byte once inverted back). "КОММЕНТАРИЙ: " and the entry's second word
// with blanks for "_", or an empty text when no entry names the parameter.
std::string FindHelpComment(std::span<const std::uint8_t> storedBytes, std::string_view name);

// The same read from a file; a file that is missing or unreadable gives no comment.
std::string ReadHelpComment(const std::string& path, std::string_view name);

// The range sentence for a value of `typeString` between `lower` and `upper`, or an empty text
// when the bounds are equal or the type has no range sentence. For "Addr" the upper bound follows
// the program's address length: 2047 when it is 11, 255 otherwise.
std::string HelpRangeText(std::string_view name, std::string_view typeString, double lower,
                          double upper, std::string_view programAddressLength);

// Title and text for the parameter; `programAddressLength` is the value of "A.Len" of the
// program's own port settings.
ParameterHelpText BuildParameterHelp(const Parameter& parameter, const std::string& helpFilePath,
                                     std::string_view programAddressLength);

}  // namespace model
