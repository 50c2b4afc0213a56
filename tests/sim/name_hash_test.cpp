#include "sim/name_hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct HashCase {
  const char* name;
  std::array<std::uint8_t, 4> units;
  std::uint16_t hash;
};

TEST(SimNameHash, WorkedExamplesGiveTheirUnitsAndHashes) {
  const std::vector<HashCase> cases = {
      {"n.Err", {47, 28, 54, 54}, 0x0233}, {"rEAd", {54, 28, 20, 26}, 0x8784},
      {"r.CAL", {55, 24, 20, 42}, 0xCF57}, {"Set.P", {56, 28, 59, 50}, 0x33EC},
      {"bPS", {22, 50, 56, 78}, 0xB760},   {"A.Len", {21, 42, 28, 46}, 0x1ED2},
      {"Addr", {20, 26, 26, 54}, 0x9F62},  {"APLY", {20, 50, 42, 68}, 0x8403},
  };
  for (const HashCase& c : cases) {
    EXPECT_EQ(sim::NameUnits(c.name), c.units) << c.name;
    EXPECT_EQ(sim::NameHash(c.name), c.hash) << c.name;
  }
}

TEST(SimNameHash, EdgeCasesOfTheUnitRule) {
  EXPECT_EQ(sim::NameHash(""), 0);
  EXPECT_EQ(sim::NameHash("read"), sim::NameHash("READ"));
  EXPECT_EQ(sim::NameHash("read"), 0x8784);
  // A point raises the unit before it; a leading point is skipped; a point after the fourth unit counts.
  EXPECT_NE(sim::NameHash("AB.C"), sim::NameHash("ABC"));
  EXPECT_EQ(sim::NameHash(".ABC"), sim::NameHash("ABC"));
  EXPECT_EQ(sim::NameUnits("ABCD.")[3], 27);
  EXPECT_EQ(sim::NameHash("ABCDE"), sim::NameHash("ABCDF"));
  // Skipped characters consume nothing; a name of only skipped characters is four blanks, not empty.
  EXPECT_EQ(sim::NameHash("A#B"), sim::NameHash("AB"));
  EXPECT_EQ(sim::NameHash("Вход"), sim::NameHash("    "));
  EXPECT_NE(sim::NameHash("Вход"), 0);
  // Only eight characters count, Cyrillic ones included.
  EXPECT_EQ(sim::NameHash("ЖЖЖЖЖЖЖЖA"), sim::NameHash("    "));
}

TEST(SimFrameCrc, MatchesTheWorkedFrames) {
  const std::vector<std::uint8_t> readFrame{0x10, 0x10, 0x87, 0x84};
  EXPECT_EQ(sim::FrameCrc(readFrame), 0xF417);
  const std::vector<std::uint8_t> writeAddr{0x10, 0x01, 0x9F, 0x62, 0x10};
  EXPECT_EQ(sim::FrameCrc(writeAddr), 0xD41F);
  EXPECT_EQ(sim::FrameCrc({}), 0);
}

}  // namespace
