#pragma once
// One row of the HTML parameter list: a parameter with the range of linear indices that the rows of
// its name span over the whole tree (the tree code merges them).

#include <string>
#include <string_view>

namespace model {

struct ParameterInfo {
  static constexpr int kNoStep = 9999999;

  std::string groupPath;
  std::string name;
  std::string description;
  std::string type;
  int groupPeriod = 0;
  int firstIndex = 0;
  int indexStep = kNoStep;
  int lastIndex = 0;
  int decimals = 0;
  double upper = 0.0;
  double lower = 0.0;
};

// Escapes "&", "<", ">" and both quotes for HTML text and attribute values; a page that puts its
// attribute values only in double quotes may keep the apostrophe as it is.
enum class Apostrophe { kEscaped, kKept };
std::string HtmlEscape(std::string_view text, Apostrophe apostrophe = Apostrophe::kEscaped);
// HtmlEscape, and "№1" shown as "№..." so that the first of a numbered series reads like any of them
// (descriptions and group paths).
std::string HtmlEscapeCaption(std::string_view text);

}  // namespace model
