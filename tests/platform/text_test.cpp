/*
 * Checks the text helpers against references: iconv for the code-page tables, Format() for the
 * fast fixed-point forms, and written-out results for scanning, case folding and character counts.
 * The code-page tests are written once and run for both pages through function pointers. Invalid
 * UTF-8, rounding ties and texts without a number stand beside the ordinary cases. The random part
 * of the number test starts from a fixed seed, so a failure repeats.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace platform::text {
namespace {

// The C library's own converter, used as an independent reference for the tables.
std::optional<std::string> IconvToUtf8(const char* codePage, char byte) {
  iconv_t cd = iconv_open("UTF-8", codePage);
  // An unknown page gives nullopt, the same answer as a byte the page leaves undefined; the caller
  // has to tell the two apart.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {byte};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, sizeof out - outLeft);
}

const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

// One code page: the name iconv knows it by and the two conversions under test. A function pointer
// carries no default arguments, so calls through fromUtf8 must pass the bool pointer.
struct CodePage {
  const char* iconvName;
  std::string (*toUtf8)(std::string_view);
  std::string (*fromUtf8)(std::string_view, bool*);
};

class CodePageTest : public ::testing::TestWithParam<CodePage> {};

TEST_P(CodePageTest, EveryByteDecodesLikeTheSystemConverter) {
  const CodePage& cp = GetParam();
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::optional<std::string> expected = IconvToUtf8(cp.iconvName, byte);
    // A byte below 0x80 has a character in both pages, so nullopt there means iconv does not know
    // the page. Without this check the upper half would be compared with the replacement character
    // alone.
    ASSERT_TRUE(expected || b >= 0x80) << "iconv has no " << cp.iconvName;
    EXPECT_EQ(cp.toUtf8(std::string_view(&byte, 1)), expected.value_or(kReplacementUtf8))
        << cp.iconvName << " byte 0x" << std::hex << b;
  }
}

TEST_P(CodePageTest, EveryMappedByteRoundTrips) {
  const CodePage& cp = GetParam();
  std::string mapped;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    // Unassigned bytes are left out: they decode to the replacement character, which encodes to a
    // question mark and not back to the byte.
    if (cp.toUtf8(std::string_view(&byte, 1)) != kReplacementUtf8) mapped += byte;
  }
  bool lossless = false;
  EXPECT_EQ(cp.fromUtf8(cp.toUtf8(mapped), &lossless), mapped);
  EXPECT_TRUE(lossless);
}

TEST_P(CodePageTest, WhatCannotBeHeldBecomesAQuestionMark) {
  const CodePage& cp = GetParam();
  struct Case {
    std::string utf8;
    std::string expected;
  };
  // A well-formed character costs one question mark whatever its length, and so does a lead byte
  // cut short, with the z after it kept. Overlong and surrogate forms are not characters at all,
  // so their bytes count singly: two for C0 AF, three for ED A0 80.
  const std::vector<Case> cases = {
      {"a\xE4\xB8\xADz", "a?z"},         // a CJK character
      {"a\xF0\x9F\x98\x80z", "a?z"},     // outside the BMP
      {"a" + kReplacementUtf8 + "z", "a?z"},
      {"a\xFFz", "a?z"},                 // not UTF-8 at all
      {"a\xD0z", "a?z"},                 // a lead byte cut short
      {"a\xC0\xAFz", "a??z"},            // overlong '/'
      {"a\xED\xA0\x80z", "a???z"},       // a surrogate
  };
  for (const Case& c : cases) {
    bool lossless = true;
    EXPECT_EQ(cp.fromUtf8(c.utf8, &lossless), c.expected) << cp.iconvName;
    EXPECT_FALSE(lossless) << cp.iconvName;
  }
}

// The test name is chosen by position, so the order of the pages and the names must stay in step;
// a third page needs a name of its own, because test names must be unique.
INSTANTIATE_TEST_SUITE_P(Tables, CodePageTest,
                         ::testing::Values(CodePage{"WINDOWS-1251", &Cp1251ToUtf8, &Utf8ToCp1251},
                                           CodePage{"CP866", &Cp866ToUtf8, &Utf8ToCp866}),
                         [](const auto& info) { return std::string(info.index == 0 ? "Cp1251" : "Cp866"); });

TEST(CodePages, KnownTextsHaveTheirBytes) {
  const std::string noData = "\xD0\x9D\xD0\xB5\xD1\x82 \xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD1\x85";  // "Нет данных"
  EXPECT_EQ(Utf8ToCp1251(noData), "\xCD\xE5\xF2 \xE4\xE0\xED\xED\xFB\xF5");
  EXPECT_EQ(Utf8ToCp866(noData), "\x8D\xA5\xE2 \xA4\xA0\xAD\xAD\xEB\xE5");
  EXPECT_EQ(Cp1251ToUtf8("\xB9\xA8\x88"), "\xE2\x84\x96\xD0\x81\xE2\x82\xAC");  // "№Ё€"
  EXPECT_EQ(Cp1251ToUtf8("\x98"), kReplacementUtf8);
  bool lossless = false;
  EXPECT_EQ(Utf8ToCp1251("plain", &lossless), "plain");
  EXPECT_TRUE(lossless);
  EXPECT_EQ(Utf8ToCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Utf8, LengthAndPrefixCountCharacters) {
  const std::string text = "\xD0\x9D\xD0\xB5\xD1\x82!";  // "Нет!"
  // Three two-byte letters and one ASCII sign: 7 bytes, 4 characters. A prefix of 2 characters is
  // therefore 4 bytes long.
  EXPECT_EQ(Utf8Length(text), 4u);
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("a\xFF\xD0"), 3u);  // invalid bytes count one each
  EXPECT_EQ(Utf8Prefix(text, 2), "\xD0\x9D\xD0\xB5");
  EXPECT_EQ(Utf8Prefix(text, 0), "");
  EXPECT_EQ(Utf8Prefix(text, 99), text);
  EXPECT_EQ(Utf8Prefix("\xE2\x84\x96x", 1), "\xE2\x84\x96");
  // The literal is split because the b would otherwise be read as a further digit of the hex
  // escape.
  EXPECT_EQ(Utf8Prefix("a\xFF" "b", 2), "a\xFF");
}

TEST(Case, OnlyLatinLettersFold) {
  const std::string zhe = "\xD0\x96";  // "Ж"
  EXPECT_EQ(AsciiUpper("r.kEY" + zhe + "\xD0\xB6"), "R.KEY" + zhe + "\xD0\xB6");
  EXPECT_EQ(AsciiLower("A.Len" + zhe), "a.len" + zhe);
  EXPECT_TRUE(EqualsNoCase("rEAd", "READ"));
  EXPECT_FALSE(EqualsNoCase("rEAd", "READS"));
  EXPECT_FALSE(EqualsNoCase(zhe, "\xD0\xB6"));
  // A plain byte comparison would put "abc" after "ABD", as 'a' is 97 and 'A' is 65.
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
  EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
  EXPECT_EQ(CompareNoCase("Set.P", "set.p"), 0);
  // The first byte 0xD0 is 208 and beats 'z' at 122; as a signed char it would be -48 and sort
  // first.
  EXPECT_GT(CompareNoCase(zhe, "z"), 0);  // bytes compare unsigned
  EXPECT_TRUE(ContainsNoCase("Parity Scheme", "SCHEME"));
  EXPECT_TRUE(ContainsNoCase("abc", ""));
  EXPECT_FALSE(ContainsNoCase("ab", "abc"));
  EXPECT_FALSE(ContainsNoCase("abc", "bd"));
}

TEST(Case, LowerRuFoldsLatinAndCyrillic) {
  // "ЁЛКА Ab Я" -> "ёлка ab я"
  EXPECT_EQ(LowerRu("\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90 Ab \xD0\xAF"),
            "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0 ab \xD1\x8F");
  EXPECT_EQ(LowerRu("\xD1\x91x\xFF"), "\xD1\x91x\xFF");
}

TEST(Case, EqualsNoCaseRuIsTheComparisonOfTheLoweredTexts) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"\xD0\x94\xD0\xB8\xD0\xB0\xD0\xBF\xD0\xB0\xD0\xB7\xD0\xBE\xD0\xBD \xE2\x84\x96" "1",  // "Диапазон №1"
       "\xD0\xB4\xD0\x98\xD0\x90\xD0\x9F\xD0\x90\xD0\x97\xD0\x9E\xD0\x9D \xE2\x84\x96" "1", true},
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD1\x91\xD0\x9B\xD0\x9A\xD0\x90", true},  // "Ёлка", "ёЛКА"
      {"\xD0\x95", "\xD0\x81", false},                                  // "Е" is not "Ё"
      {"Set.P", "set.p", true},
      {"ab", "abc", false},
      {"abc", "ab", false},
      {"", "", true},
      {"", "a", false},
      {"x\xFF", "X\xFF", true},                 // an invalid byte compares as it stands
      {"x\xFF", "x\xFE", false},
      {"\xD0", "\xD0\x90", false},              // a cut character is not the whole one
      {"\xD0\x90\xD0", "\xD0\xB0\xD0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualsNoCaseRu(c.a, c.b), c.same);
    // Ties the direct comparison to its definition, so a change to the folding in just one of the
    // two functions shows up here; the swapped call below checks symmetry.
    EXPECT_EQ(EqualsNoCaseRu(c.a, c.b), LowerRu(c.a) == LowerRu(c.b));
    EXPECT_EQ(EqualsNoCaseRu(c.b, c.a), c.same);
  }
}

TEST(Format, PrintsTheFormsTheProgramUses) {
  EXPECT_EQ(Format("%.3f", 42.0), "42.000");
  EXPECT_EQ(Format("%5.3f", -1.5), "-1.500");
  EXPECT_EQ(Format("%5.3f", 0.25), "0.250");
  EXPECT_EQ(Format("%02u:%02u", 1u, 5u), "01:05");
  EXPECT_EQ(Format("%i", -7), "-7");
  EXPECT_EQ(Format("%u", 65535u), "65535");
  EXPECT_EQ(Format("%s %d", "x:", 16), "x: 16");
  EXPECT_EQ(Format("%s", ""), "");
  const std::string longText(1000, 'x');
  EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
}

// The fast fixed form must give printf's bytes for every value, ties and all.
TEST(Format, FixedFormIsPrintfsFixedForm) {
  struct Case {
    double value;
    int decimals;
    int width;
  };
  // Picked for the hard spots: exact ties such as 0.0625 at three decimals, negatives that round
  // to zero but keep their sign (-0.0004 gives -0.000), subnormals, magnitudes with hundreds of
  // digits, infinities and NaN. A width of 9 puts four spaces before 7.000.
  const Case cases[] = {
      {12.5, 3, 5},    {-1.5, 3, 5},     {0.0, 3, 5},     {-0.0, 3, 0},     {-0.0004, 3, 0},  {0.0005, 3, 0},
      {0.0625, 3, 0},  {0.0015, 3, 0},   {2.5, 0, 0},     {3.5, 0, 0},      {-2.5, 0, 0},     {1e15, 3, 0},
      {9.1e15, 0, 0},  {1e300, 3, 0},    {3.4e38, 3, 5},  {1e-310, 3, 0},   {-1e-310, 3, 0},  {7.0, 3, 9},
      {123456.0, 3, 2}, {0.1, 17, 0},    {1.0 / 3, 7, 12},
      {std::numeric_limits<double>::infinity(), 3, 5}, {-std::numeric_limits<double>::infinity(), 3, 0},
      {std::numeric_limits<double>::quiet_NaN(), 3, 5}, {-std::numeric_limits<double>::quiet_NaN(), 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals, c.width), Format("%*.*f", c.width, c.decimals, c.value))
        << c.value << " " << c.decimals << " " << c.width;
  }
  // Every kind of float the device sends (its bits at random), and doubles of every size.
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    // A xorshift step: the sequence is the same in each run, and a state that is not zero stays
    // that way.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    float f;
    const auto bits = static_cast<std::uint32_t>(x);
    // Copies the bit pattern, so NaN, infinities and subnormals can turn up too; a cast would
    // convert the number instead.
    std::memcpy(&f, &bits, sizeof f);
    const double d = static_cast<double>(static_cast<std::int64_t>(x % 2000000001) - 1000000000) / 1024.0;
    // Near the ties of the decimals: a float as close as it gets to a half of the last digit.
    const auto near_tie = static_cast<double>(static_cast<float>(static_cast<double>(x % 100000000) * 0.0005));
    // A remainder of 125, for example, makes near_tie 0.0625, halfway between 0.062 and 0.063.
    for (const double value : {static_cast<double>(f), d, near_tie}) {
      const int decimals = static_cast<int>(x >> 60) % 8;
      ASSERT_EQ(FormatFixed(value, decimals, 5), Format("%5.*f", decimals, value)) << value << " " << decimals;
    }
    // The single-precision form, wherever it gives a text, gives printf's.
    const int float_decimals = static_cast<int>(x >> 56) % (kFloatExactDecimals + 1);
    for (const float value : {f, static_cast<float>(near_tie)}) {
      char text[kFixedTextMax];
      // Null means the fast form declines the value, which is allowed here. The text is built from
      // the two pointers and not read as a C string.
      if (char* end = FormatFixedTo(text, value, float_decimals, 5)) {
        ASSERT_EQ(std::string(text, end), Format("%5.*f", float_decimals, static_cast<double>(value)))
            << value << " " << float_decimals;
      }
    }
  }
  // Ties go to the even digit, and the measured range never needs printf.
  const struct {
    float value;
    int decimals;
    const char* text;
  } floats[] = {{0.0625f, 3, "0.062"}, {0.1875f, 3, "0.188"}, {2.5f, 0, "2"}, {3.5f, 0, "4"},
                {-0.0f, 3, "-0.000"}, {-0.0004f, 3, "-0.000"}, {20.3417f, 3, "20.342"}, {1e9f, 3, "1000000000.000"}};
  // 0.0625 lies halfway between 0.062 and 0.063 and takes the even 2; 0.1875 takes the even 8.
  // Declining is not allowed for these values.
  for (const auto& c : floats) {
    char text[kFixedTextMax];
    char* end = FormatFixedTo(text, c.value, c.decimals, 0);
    ASSERT_NE(end, nullptr) << c.value;
    EXPECT_EQ(std::string(text, end), c.text);
  }
  char text[kFixedTextMax];
  // Too large or not a number: the fast form must answer null instead of giving a text.
  EXPECT_EQ(FormatFixedTo(text, std::numeric_limits<float>::max(), 3, 5), nullptr);
  EXPECT_EQ(FormatFixedTo(text, std::numeric_limits<float>::quiet_NaN(), 3, 5), nullptr);
}

// Restores the process locale that a test changed.
class RussianLocale : public ::testing::Test {
protected:
  void SetUp() override {
    // Copied into a string, because the next setlocale call may overwrite the buffer behind the
    // returned pointer.
    saved_ = std::setlocale(LC_ALL, nullptr);
    // TearDown() runs after a skip too, so saved_ has to be filled before this line.
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
  std::string saved_;
};

TEST_F(RussianLocale, NumbersKeepThePoint) {
  char plain[32];
  std::snprintf(plain, sizeof plain, "%.3f", 1.5);
  ASSERT_STREQ(plain, "1,500") << "the locale is not in effect, the test would prove nothing";

  EXPECT_EQ(Format("%.3f", 1.5), "1.500");
  EXPECT_EQ(Format("%5.3f", 1234.5), "1234.500");
  EXPECT_EQ(ScanDouble("1.5"), 1.5);
  // The comma ends the number even in a locale that uses it as the decimal sign.
  EXPECT_EQ(ScanDouble("1,5"), 1.0);
  EXPECT_EQ(AtoF("2.25"), 2.25);

  std::snprintf(plain, sizeof plain, "%.3f", 1.5);
  EXPECT_STREQ(plain, "1,500") << "Format must put the thread's locale back";
}

TEST(Scan, IntegersFollowTheCScanners) {
  struct Case {
    const char* text;
    std::optional<long> asInt;      // "%i"
    std::optional<long> asDecimal;  // "%d"
    std::optional<long> asDecimalOrHex;  // "%i" without octal
  };
  // The three readings part at the prefix: 010 is 8 with octal and 10 without, and 0x1A is 26
  // where hex is known but 0 in decimal, which stops at the x. A number too large is held at
  // LONG_MAX or LONG_MIN, and a text without digits gives nullopt, not 0.
  const std::vector<Case> cases = {
      {"26", 26, 26, 26},
      {"0x1A", 26, 0, 26},
      {"0X1a", 26, 0, 26},
      {"010", 8, 10, 10},
      {"  -12abc", -12, -12, -12},
      {"+5", 5, 5, 5},
      {"\t\n7", 7, 7, 7},
      {"0x", 0, 0, 0},
      {"09", 0, 9, 9},  // octal stops at the 9
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"COM3", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", LONG_MAX, LONG_MAX, LONG_MAX},
      {"-99999999999999999999", LONG_MIN, LONG_MIN, LONG_MIN},
      {"-0x10", -16, 0, -16},
      {"016", 14, 16, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanInt(c.text), c.asInt) << '"' << c.text << '"';
    EXPECT_EQ(ScanDecimal(c.text), c.asDecimal) << '"' << c.text << '"';
    EXPECT_EQ(ScanDecimalOrHex(c.text), c.asDecimalOrHex) << '"' << c.text << '"';
    EXPECT_EQ(AtoI(c.text), c.asDecimal.value_or(0)) << '"' << c.text << '"';
  }
  // The text ends where the view ends, even when the bytes behind it are digits.
  const std::string backing = "12345";
  EXPECT_EQ(ScanDecimal(std::string_view(backing).substr(0, 2)), 12);
}

TEST(Scan, UnsignedWrapsANegativeTextLikeC) {
  EXPECT_EQ(ScanUnsigned("300"), 300ul);
  EXPECT_EQ(ScanUnsigned(" 7x"), 7ul);
  // The minus is applied in unsigned arithmetic: -1 wraps to the largest value and -2 to one below
  // it.
  EXPECT_EQ(ScanUnsigned("-1"), ULONG_MAX);
  EXPECT_EQ(ScanUnsigned("-2"), ULONG_MAX - 1);
  EXPECT_EQ(ScanUnsigned("x"), std::nullopt);
  EXPECT_EQ(ScanUnsigned(""), std::nullopt);
}

TEST(Scan, DoublesReadOnlyDecimalForms) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // An exponent without digits is dropped (1e is 1.0), and 0x10 stops at the x. inf and nan give
  // nullopt although strtod would accept them.
  const std::vector<Case> cases = {
      {"1.5", 1.5},   {"-.5", -0.5},       {"+2.", 2.0},     {"1e3", 1000.0},
      {"1E-2", 0.01}, {"1e", 1.0},         {"2.5e+", 2.5},   {" 2.5abc", 2.5},
      {"12:34", 12},  {"0x10", 0.0},       {".", std::nullopt}, {"e5", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanDouble(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(AtoF(c.text), c.expected.value_or(0.0)) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace platform::text
