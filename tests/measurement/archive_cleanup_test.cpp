/*
 * Checks the deletion of month archives up to and including a given month, in a temporary protocol
 * folder with real files. The month comes from the file name through ArchiveMonthOf, and
 * NotLaterThan decides whether it falls within the limit; both are also tested alone.
 */
#include "measurement/archive_cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "measurement/protocol_folders.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using Strings = std::vector<std::string>;

TEST(ArchiveCleanupTest, MarchDeletesEveryMonthUpToItAndKeepsTheLaterOnes) {
  test::TempFolder folder;
  ASSERT_TRUE(CreateProtocolFolders(folder.path()));
  const std::string protocol = ProtocolFolder(folder.path());
  for (const char* name : {"11-2007.var", "12-2007.var", "01-2008.var", "02-2008.var", "03-2008.var",
                           "04-2008.var", "09-2007.VAR", "notes.var", "07-03-2008.log", "03-2009-x.var"}) {
    test::WriteBytes(protocol + name, {1});
  }
  ASSERT_EQ(::mkdir((protocol + "01-2000.var").c_str(), 0700), 0);  // not a file: left alone

  // Six go: 11-2007 to 03-2008 are five, and "09-2007.VAR" shows that the extension's letter case
  // does not matter. "03-2009-x.var" counts as March 2009 and is therefore later.
  EXPECT_EQ(ClearArchivesUpTo(folder.path(), {3, 2008}), 6);
  EXPECT_EQ(test::ListFolder(protocol), (Strings{"01-2000.var", "03-2009-x.var", "04-2008.var", "07-03-2008.log",
                                                 "notes.var"}));
  // A second run finds nothing more to delete.
  EXPECT_EQ(ClearArchivesUpTo(folder.path(), {3, 2008}), 0);
}

TEST(ArchiveCleanupTest, TheMonthOfATitle) {
  struct Case {
    const char* name;
    bool parsed;
    int month;
    int year;
  };
  for (const Case& c : std::vector<Case>{{"03-2008.var", true, 3, 2008},
                                         {"09-2008.var", true, 9, 2008},  // not an octal number
                                         {"12-2007-copy.var", true, 12, 2007},
                                         {"2008.var", false, 0, 0},
                                         {"ab-2008.var", false, 0, 0},
                                         {"03-.var", false, 0, 0}}) {
    const auto month = ArchiveMonthOf(c.name);
    // Fatal, so the fields are read only when the parse result is the expected one.
    ASSERT_EQ(month.has_value(), c.parsed) << c.name;
    if (!month) continue;
    EXPECT_EQ(month->month, c.month) << c.name;
    EXPECT_EQ(month->year, c.year) << c.name;
  }
  // The year decides before the month: 12-2007 is within 3-2008 although 12 > 3, and 1-2009 is not
  // although 1 < 3. The limit itself is included.
  EXPECT_TRUE(NotLaterThan({12, 2007}, {3, 2008}));
  EXPECT_TRUE(NotLaterThan({3, 2008}, {3, 2008}));
  EXPECT_FALSE(NotLaterThan({4, 2008}, {3, 2008}));
  EXPECT_FALSE(NotLaterThan({1, 2009}, {3, 2008}));
}

}  // namespace
}  // namespace measurement
