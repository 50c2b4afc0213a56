#include "ui/natural_compare.h"

#include <string>

#include "platform/text.h"

namespace ui {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Split {
  std::string_view prefix;  // the text before the first digit (all of it without one)
  std::string_view digits;  // the first run of digits, empty without one
};

Split SplitAtNumber(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && !IsDigit(text[first])) ++first;
  std::size_t end = first;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return {text.substr(0, first), text.substr(first, end - first)};
}

int Sign(int v) { return (v > 0) - (v < 0); }

int CompareWithoutCase(std::string_view a, std::string_view b) {
  return Sign(platform::text::LowerRu(a).compare(platform::text::LowerRu(b)));
}

// Compares two runs of digits by their value without converting them, so that runs longer than any
// integer type still order correctly. An empty run is worth 0.
int CompareNumbers(std::string_view a, std::string_view b) {
  auto significant = [](std::string_view s) {
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return Sign(a.compare(b));
}

// The order is that of the key (prefix without case, value of the first number, text without case),
// so that it stays a strict weak order for the sort: comparing prefixes with their case and falling
// back to the texts would let three labels such as "Канал 2", "Канал 10" and "канал 15" go round in
// a circle. Texts without any digit come down to their text without case, as they should.
int CompareAscending(std::string_view t1, std::string_view t2) {
  const Split s1 = SplitAtNumber(t1);
  const Split s2 = SplitAtNumber(t2);
  if (s1.digits.empty() && s2.digits.empty()) return CompareWithoutCase(t1, t2);
  if (const int byPrefix = CompareWithoutCase(s1.prefix, s2.prefix); byPrefix != 0) return byPrefix;
  const int byValue = CompareNumbers(s1.digits, s2.digits);
  return byValue != 0 ? byValue : CompareWithoutCase(t1, t2);
}

}  // namespace

int CompareNatural(std::string_view t1, std::string_view t2, bool ascending) {
  const int result = CompareAscending(t1, t2);
  return ascending ? result : -result;
}

}  // namespace ui
