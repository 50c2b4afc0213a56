/*
 * Checks the functions that build, split and judge the names of protocol files. They work on
 * strings alone, so no test needs a folder. Most checks run through tables of cases, from a date
 * or typed name to the file name, its month and archive, or the reason it is refused.
 */
#include "measurement/protocol_names.h"

#include <gtest/gtest.h>

#include <string>


namespace measurement {
namespace {

TEST(ProtocolNames, DayMonthAndArchiveNames) {
  std::tm date{};
  // tm_year counts from 1900 and tm_mon from 0, so 108 and 2 mean March 2008.
  date.tm_year = 108, date.tm_mon = 2, date.tm_mday = 7;
  EXPECT_EQ(DayFileName(date), "07-03-2008.log");
  date.tm_year = 125, date.tm_mon = 11, date.tm_mday = 31;
  EXPECT_EQ(DayFileName(date), "31-12-2025.log");

  struct Case {
    const char* day;
    const char* title;
    const char* month;
    const char* archive;
  } cases[] = {
      {"07-03-2008.log", "07-03-2008", "03-2008", "03-2008.var"},
      {"07-03-2008.LOG", "07-03-2008", "03-2008", "03-2008.var"},
      {"abc.log", "abc", "abc", "abc.var"},               // no hyphen: the whole title
      {"a-b-c.log", "a-b-c", "b-c", "b-c.var"},           // only the first hyphen counts
  };
  // The month is what follows the first hyphen of the title, and the archive adds ".var" to it:
  // "a-b-c.log" gives "b-c" and "b-c.var".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(DayTitle(c.day), c.title);
    EXPECT_EQ(MonthPart(c.day), c.month);
    EXPECT_EQ(ArchiveFileName(c.day), c.archive);
  }
}

// Two different rules: WithLogExtension leaves a name alone if ".log" occurs in it, while
// HasLogExtension wants it at the end, in either case. "day.logbook" therefore stays as typed but
// has no log extension.
TEST(ProtocolNames, EditedNameGetsLogUnlessItContainsIt) {
  EXPECT_EQ(WithLogExtension("day"), "day.log");
  EXPECT_EQ(WithLogExtension("day.log"), "day.log");
  EXPECT_EQ(WithLogExtension("day.logbook"), "day.logbook");
  EXPECT_TRUE(HasLogExtension("x.LoG"));
  EXPECT_FALSE(HasLogExtension("x.logbook"));
  EXPECT_TRUE(SameDayFileName("09-03-2008.log", "09-03-2008.LOG"));
  EXPECT_FALSE(SameDayFileName("09-03-2008.log", "08-03-2008.log"));
}

// A name may have at most 31 UTF-16 units, its extension included.
TEST(ProtocolNames, CheckRefusesNamesThatCannotBeAFileAndAStream) {
  // 27 letters and the four characters of ".log" make exactly 31 units, though each letter takes
  // two bytes in UTF-8.
  const std::string cyr31 = [] {
    std::string s;
    for (int i = 0; i < 27; ++i) s += "ж";
    return s + ".log";
  }();
  struct Case {
    std::string name;
    NameProblem expected;
  } cases[] = {
      {"07-03-2008.log", NameProblem::None},
      {std::string(27, 'a') + ".log", NameProblem::None},  // 31 units
      {std::string(28, 'a') + ".log", NameProblem::TooLong},
      {cyr31, NameProblem::None},  // 62 bytes but 31 units
      {"ж" + cyr31, NameProblem::TooLong},
      {std::string(25, 'a') + "\xF0\x9F\x98\x80" + ".log", NameProblem::None},  // a pair counts 2: 31
      {std::string(26, 'a') + "\xF0\x9F\x98\x80" + ".log", NameProblem::TooLong},
      {"", NameProblem::Empty},
      {"../x.log", NameProblem::BadCharacter},
      {"..\\x.log", NameProblem::BadCharacter},
      {"a/b.log", NameProblem::BadCharacter},
      {"a:b.log", NameProblem::BadCharacter},
      {"a!b.log", NameProblem::BadCharacter},
      {"a\nb.log", NameProblem::BadCharacter},
      {"..", NameProblem::DotName},
      {".", NameProblem::DotName},
      {"...log", NameProblem::None},  // ".." with ".log" appended is a plain file name
      {"\xFF.log", NameProblem::NotUtf8},
      {"\xC0\xAF.log", NameProblem::NotUtf8},  // overlong '/'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckDayFileName(c.name), c.expected);
    // Every problem needs a text to show, and only None has an empty one.
    EXPECT_EQ(NameProblemText(c.expected).empty(), c.expected == NameProblem::None);
  }
}

// The extension is added before the check, so 28 letters become 32 units and are refused, while
// ".." turns into the harmless "...log". The resulting name is handed back even when it is
// refused.
TEST(ProtocolNames, AnEditedNameIsCheckedAsItWillBeUsed) {
  struct Case {
    std::string edited;
    std::string name;
    NameProblem expected;
  } cases[] = {
      {"day", "day.log", NameProblem::None},
      {std::string(27, 'a'), std::string(27, 'a') + ".log", NameProblem::None},
      {std::string(28, 'a'), std::string(28, 'a') + ".log", NameProblem::TooLong},  // ".log" makes it 32
      {"../../etc/x.log", "../../etc/x.log", NameProblem::BadCharacter},
      {"..", "...log", NameProblem::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edited);
    std::string name;
    EXPECT_EQ(CheckEditedProtocolFileName(c.edited, name), c.expected);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
}  // namespace measurement
