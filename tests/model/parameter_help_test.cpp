/*
 * Tests the help shown for a parameter: a comment looked up by name in an encoded file, a sentence
 * giving the allowed range, and BuildParameterHelp, which joins both under a title. HelpFile turns
 * readable entries into the stored form, so the lookup tests work on bytes in memory; only the
 * HelpTextTest fixture writes a file.
 */
#include "model/parameter_help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/text.h"

namespace model {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace text = platform::text;

// Stands before every comment found, even an empty one, so a bare prefix means that the name has
// an entry without a comment.
const std::string kPrefix = "КОММЕНТАРИЙ: ";
constexpr const char* kFixedRange = "ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть вещественного типа, от %.3f до %.3f.";
constexpr const char* kTimeRange = "ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть от %02u:%02u до %02u:%02u.";
// The bounds are doubles even for whole numbers, so they are printed with no decimals instead of
// as integers.
constexpr const char* kIntegerRange = "ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть целого типа, от %.0f до %.0f.";

// A help file as the installation keeps it: Windows-1251 text with every byte inverted.
Bytes HelpFile(const std::string& utf8) {
  Bytes bytes;
  // The inner cast avoids sign extension, and the outer one cuts the int made by ~ back to eight
  // bits: 'A', 0x41, becomes 0xBE.
  for (char c : text::Utf8ToCp1251(utf8)) bytes.push_back(static_cast<std::uint8_t>(~static_cast<std::uint8_t>(c)));
  return bytes;
}

// Each entry ends with "<<". Its first word is the name and its second the comment, with
// underscores shown as blanks; further words are ignored.
const std::string kEntries =
    "rEAd\tИзмеренное_значение<<"
    "Set.P Уставка_канала лишние слова<<"
    "Addr<Адрес_прибора<<"
    "\t \t<<"  // an entry without words
    "NoComment<<";

TEST(HelpComment, FindsTheEntryOfTheNameIgnoringCase) {
  const Bytes file = HelpFile(kEntries);
  struct Case {
    const char* name;
    std::string comment;
  } cases[] = {
      {"rEAd", kPrefix + "Измеренное значение"},
      {"READ", kPrefix + "Измеренное значение"},
      {"set.p", kPrefix + "Уставка канала"},
      {"Addr", kPrefix + "Адрес прибора"},  // "<" separates words too
      {"NoComment", kPrefix},               // a name without a second word
      {"r.St", ""},
      {"", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(FindHelpComment(file, k.name), k.comment);
  }
}

TEST(HelpComment, TheTextEndsAtAZeroByteOrAtTheEndOfTheFile) {
  // Once inverted, 0xFF is a zero byte: what follows it is not searched.
  Bytes withZero = HelpFile("A a<<");
  withZero.push_back(0xFF);
  const Bytes rest = HelpFile("B b<<");
  withZero.insert(withZero.end(), rest.begin(), rest.end());
  EXPECT_EQ(FindHelpComment(withZero, "A"), kPrefix + "a");
  EXPECT_EQ(FindHelpComment(withZero, "B"), "");

  // The last entry lacks its end mark: the search must not take anything beyond the file's bytes.
  for (const char* tail : {"C c<", "C c", "<", ""}) {
    SCOPED_TRACE(tail);
    // No tail completes an entry for C, so C is not found, while the finished entry for A still
    // is.
    const Bytes file = HelpFile(std::string("A a<<") + tail);
    EXPECT_EQ(FindHelpComment(file, "C"), "");
    EXPECT_EQ(FindHelpComment(file, "A"), kPrefix + "a");
  }
  EXPECT_EQ(FindHelpComment(Bytes{}, "A"), "");
}

TEST(HelpRange, SentencesByType) {
  struct Case {
    const char* name;
    const char* type;
    // Equal bounds give no sentence. Clock bounds are seconds shown as minutes and seconds, and
    // whole days drop out: 65 gives 01:05, and 86400 + 125 leaves 125, which is 02:05. An upper
    // bound of 3600 is shown as 60:00.
    double lower, upper;
    // The address length in bits, as text. "11" makes the upper bound of "Addr" 2047, and any
    // other text makes it 255; other names ignore it.
    const char* aLen;
    std::string range;
  } cases[] = {
      {"Set.P", "STORED_DOT", -1.5, 100, "8", text::Format(kFixedRange, -1.5, 100.0)},
      {"Set.P", "stored_dot", 0, 0, "8", ""},
      {"n.In", "DEC_dot", -5, 10, "8", text::Format(kIntegerRange, -5.0, 10.0)},
      {"t.P", "CLK_frm", 0, 3600, "8", text::Format(kTimeRange, 0u, 0u, 60u, 0u)},
      {"t.P", "clk_frm", 65, 86400 + 125, "8", text::Format(kTimeRange, 1u, 5u, 2u, 5u)},
      {"PrtY", "Отсутствует:Четность", 0, 2, "8", ""},
      {"name", "ASCI", 0, 5, "8", ""},
      // "Addr" follows the program's address length, whatever the table's upper bound.
      {"Addr", "DEC_dot", 1, 9999, "11", text::Format(kIntegerRange, 1.0, 2047.0)},
      {"ADDR", "DEC_dot", 0, 9999, "8", text::Format(kIntegerRange, 0.0, 255.0)},
      {"Addr", "DEC_dot", 0, 0, "11", text::Format(kIntegerRange, 0.0, 2047.0)},
      {"Addr", "DEC_dot", 255, 9999, "8", ""},  // equal bounds once the upper is 255
      // Only the two address lengths exist: anything else counts as 8 bits, never as an exponent.
      {"Addr", "DEC_dot", 0, 9999, "64", text::Format(kIntegerRange, 0.0, 255.0)},
      {"Addr", "DEC_dot", 0, 9999, "-3", text::Format(kIntegerRange, 0.0, 255.0)},
      {"Addr", "DEC_dot", 0, 9999, "Нет данных", text::Format(kIntegerRange, 0.0, 255.0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + k.type);
    EXPECT_EQ(HelpRangeText(k.name, k.type, k.lower, k.upper, k.aLen), k.range);
  }
}

class HelpTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/gvz_h7_help_XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/tooltip.dat";
    platform::WriteFileAtomically(path, HelpFile(kEntries));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir, path;
};

TEST_F(HelpTextTest, TitleCommentAndRange) {
  struct Case {
    const char* name;
    const char* type;
    double lower, upper;
    // False passes a path that does not exist: the comment is then left out without an error and
    // the range remains.
    bool useFile;
    // Comment and range are separated by an empty line only when both exist. With neither, the
    // text is a single blank and not empty.
    std::string text;
  } cases[] = {
      {"Set.P", "STORED_DOT", 0, 100, true,
       kPrefix + "Уставка канала" + "\n\n" + text::Format(kFixedRange, 0.0, 100.0)},
      {"Set.P", "STORED_DOT", 5, 5, true, kPrefix + "Уставка канала"},
      {"r.St", "DEC_dot", 0, 7, true, text::Format(kIntegerRange, 0.0, 7.0)},
      {"Set.P", "STORED_DOT", 0, 1, false, text::Format(kFixedRange, 0.0, 1.0)},
      {"r.St", "DEC_dot", 0, 0, true, " "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Parameter p(k.name);
    p.SetType(k.type);
    p.SetRange(k.lower, k.upper);
    p.SetDescription("Описание");
    const ParameterHelpText help = BuildParameterHelp(p, k.useFile ? path : dir + "/missing.dat", "8");
    EXPECT_EQ(help.title, text::Format("%s (\"%s\")", "Описание", k.name));
    EXPECT_EQ(help.text, k.text);
  }
  Parameter captioned("Addr");
  captioned.SetType("DEC_dot");
  // A caption replaces the description in the title. No range is set here, yet a range sentence
  // appears, since the upper bound of "Addr" comes from the length "11".
  captioned.SetCaption("Адрес");
  const ParameterHelpText help = BuildParameterHelp(captioned, path, "11");
  EXPECT_EQ(help.title, text::Format("%s (\"%s\")", "Адрес", "Addr"));
  EXPECT_EQ(help.text, kPrefix + "Адрес прибора" + "\n\n" + text::Format(kIntegerRange, 0.0, 2047.0));
}

}  // namespace
}  // namespace model
