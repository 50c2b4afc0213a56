/*
 * Checks how a COM number becomes a device path: the name parser, the aliases kept in a settings
 * file, and the fallback to the standard ports, where COMn is /dev/ttyS(n-1). The fixture gives
 * each test a settings file in a temporary directory; entries get there through SetComAlias or by
 * hand and are read back through ResolveComPort and ComAliases, which have to agree. The last test
 * takes the overloads without a Settings argument, which find their file through the environment.
 */
#include "platform/com_ports.h"

#include "platform/support/scoped_env.h"
#include "platform/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Letter case and leading zeros do not matter, so "COM03" gives 3, but the whole text has to
// match: a trailing space or a sign is refused, and so is a number outside 1 to 256. The
// eleven-digit number is too large for a 32-bit int and must be refused, not wrapped into the
// range.
TEST(ComName, ParsesOnlyComAndANumberInRange) {
  struct Case {
    const char* text;
    std::optional<int> n;
  };
  const std::vector<Case> cases = {
      {"COM1", 1},  {"com3", 3},       {"Com256", 256},     {"COM03", 3},          {"COM0", std::nullopt},
      {"COM257", std::nullopt},        {"COM", std::nullopt}, {"COM3 ", std::nullopt}, {"COM-1", std::nullopt},
      {"LPT1", std::nullopt},          {"COM99999999999", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseComName(c.text), c.n) << '"' << c.text << '"';
  EXPECT_EQ(ComName(12), "COM12");
}

class ComAliasTest : public ::testing::Test {
protected:
  testing::TempDir dir_;
  // Built from a path inside dir_, so it has to stay declared after it: members are initialized in
  // the order of declaration.
  Settings settings_{dir_.File("gvz880.conf")};
};

TEST_F(ComAliasTest, WithoutAnAliasComNIsTheNthStandardPort) {
  EXPECT_EQ(ResolveComPort(settings_, 1), "/dev/ttyS0");
  EXPECT_EQ(ResolveComPort(settings_, 3), "/dev/ttyS2");
  EXPECT_EQ(ResolveComPort(settings_, 0), "");
  EXPECT_EQ(ResolveComPort(settings_, -5), "");
  EXPECT_EQ(ResolveComPort(settings_, kMaxComNumber + 1), "");
}

TEST_F(ComAliasTest, AnAliasIsStoredUnderThePortsKey) {
  ASSERT_TRUE(SetComAlias(settings_, 3, "/dev/ttyUSB0"));
  ASSERT_TRUE(SetComAlias(settings_, 1, "/dev/pts/7"));
  EXPECT_EQ(ResolveComPort(settings_, 3), "/dev/ttyUSB0");
  EXPECT_EQ(settings_.GetString("Software\\Haldmir\\GVZ880\\Ports", "COM3"), "/dev/ttyUSB0");
  // The list comes back sorted by number, although COM3 was stored before COM1.
  EXPECT_EQ(ComAliases(settings_),
            (std::vector<std::pair<int, std::string>>{{1, "/dev/pts/7"}, {3, "/dev/ttyUSB0"}}));

  ASSERT_TRUE(SetComAlias(settings_, 3, ""));
  EXPECT_EQ(ResolveComPort(settings_, 3), "/dev/ttyS2");
  EXPECT_TRUE(SetComAlias(settings_, 3, ""));  // removing twice is no failure
  EXPECT_EQ(ComAliases(settings_).size(), 1u);
}

TEST_F(ComAliasTest, UnusableAliasesAreRefusedOrIgnored) {
  // An alias has to be an absolute path, and a newline in it would break the line format of the
  // settings file.
  EXPECT_FALSE(SetComAlias(settings_, 2, "ttyUSB0"));
  EXPECT_FALSE(SetComAlias(settings_, 2, "/dev/tty\nUSB0"));
  EXPECT_FALSE(SetComAlias(settings_, 0, "/dev/ttyUSB0"));
  // Entries written by hand that cannot be used.
  ASSERT_TRUE(settings_.SetString(kPortsKey, "COM4", "ttyUSB1"));
  // A value of the wrong type is passed over like an unusable path, and the standard port stays in
  // force.
  ASSERT_TRUE(settings_.SetDword(kPortsKey, "COM5", 1));
  ASSERT_TRUE(settings_.SetString(kPortsKey, "PRINTER", "/dev/lp0"));
  EXPECT_EQ(ResolveComPort(settings_, 4), "/dev/ttyS3");
  EXPECT_EQ(ResolveComPort(settings_, 5), "/dev/ttyS4");
  EXPECT_TRUE(ComAliases(settings_).empty());
}

// Entries written by hand: whatever the alias list gives for a number is what the port's open takes
// for it, and removing the alias of the number removes it under every spelling.
TEST_F(ComAliasTest, TheAliasListedForANumberIsTheOneItsPortOpens) {
  struct Case {
    const char* entries;
    std::string opens;  // what COM3 opens
  };
  // The plain spelling COM3 beats a padded one, even when its own value is unusable: with a dword
  // there, COM03 is not consulted and the standard port opens. Between the two padded spellings,
  // COM03 wins over Com003.
  const std::vector<Case> cases = {
      {"COM03=sz:/dev/ttyUSB7\n", "/dev/ttyUSB7"},
      {"COM003=sz:/dev/ttyUSB7\n", "/dev/ttyUSB7"},
      {"COM03=sz:/dev/ttyUSB7\nCOM3=sz:/dev/ttyACM0\n", "/dev/ttyACM0"},
      {"COM3=sz:/dev/ttyACM0\ncom3=sz:/dev/ttyUSB7\n", "/dev/ttyUSB7"},  // one value: the settings take the later line
      {"COM03=sz:/dev/ttyUSB7\nCom003=sz:/dev/ttyUSB8\n", "/dev/ttyUSB7"},
      {"COM3=dword:00000001\nCOM03=sz:/dev/ttyUSB7\n", "/dev/ttyS2"},
      {"COM03=sz:ttyUSB7\n", "/dev/ttyS2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    // The text is written past the Settings object, which has to notice the new content in each
    // round. COM4 is a bystander that must survive the removal of COM3.
    testing::WriteTextFile(dir_.File("gvz880.conf"), std::string("[Software\\Haldmir\\GVZ880\\Ports]\n") + c.entries +
                                                         "COM4=sz:/dev/ttyUSB4\n");
    EXPECT_EQ(ResolveComPort(settings_, 3), c.opens);
    std::vector<std::pair<int, std::string>> listed;
    // /dev/ttyS2 is the fallback and not an alias, so the list must not show it.
    if (c.opens != "/dev/ttyS2") listed.emplace_back(3, c.opens);
    listed.emplace_back(4, "/dev/ttyUSB4");
    EXPECT_EQ(ComAliases(settings_), listed);

    ASSERT_TRUE(SetComAlias(settings_, 3, ""));
    EXPECT_EQ(ResolveComPort(settings_, 3), "/dev/ttyS2");
    EXPECT_EQ(ComAliases(settings_), (std::vector<std::pair<int, std::string>>{{4, "/dev/ttyUSB4"}}));
  }
}

TEST(ComAliasUserSettings, UseTheUsersFile) {
  testing::TempDir dir;
  // With no value for this variable, the search goes on to XDG_CONFIG_HOME, which points into the
  // temporary directory; the test thus stays away from the configuration of the person running it.
  testing::ScopedEnv own("GVZ880_CONFIG", std::nullopt);
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path());
  ASSERT_TRUE(SetComAlias(7, "/dev/ttyACM0"));
  EXPECT_EQ(ResolveComPort(7), "/dev/ttyACM0");
  EXPECT_EQ(ComAliases().size(), 1u);
  // Opening the expected path directly proves where the alias went, which the overloads alone
  // could not show.
  Settings file(dir.File("haldmir/gvz880.conf"));
  EXPECT_EQ(ResolveComPort(file, 7), "/dev/ttyACM0");
}

}  // namespace
}  // namespace platform
