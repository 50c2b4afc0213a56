#include "model/name_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace model {
namespace {

struct HashCase {
  const char* name;
  std::array<std::uint8_t, 4> units;
  std::uint16_t hash;
};

// The device's own worked hashes, then the rules around them: case, the eighth character, points,
// skipped characters and fillers. The units are checked too, so a wrong unit cannot hide behind a CRC.
TEST(NameHash, UnitsAndHashes) {
  const HashCase cases[] = {
      {"n.Err", {47, 28, 54, 54}, 0x0233},
      {"rEAd", {54, 28, 20, 26}, 0x8784},
      {"r.CAL", {55, 24, 20, 42}, 0xCF57},
      {"Set.P", {56, 28, 59, 50}, 0x33EC},
      {"bPS", {22, 50, 56, 78}, 0xB760},
      {"A.Len", {21, 42, 28, 46}, 0x1ED2},
      {"Addr", {20, 26, 26, 54}, 0x9F62},
      {"APLY", {20, 50, 42, 68}, 0x8403},
      // Case does not matter.
      {"READ", {54, 28, 20, 26}, 0x8784},
      {"read", {54, 28, 20, 26}, 0x8784},
      // A leading point is skipped; a number sign produces nothing and consumes no unit.
      {".rEAd", {54, 28, 20, 26}, 0x8784},
      {"rE#Ad", {54, 28, 20, 26}, 0x8784},
      // After the fourth coded character only a point directly after it still counts.
      {"AddrXYZ", {20, 26, 26, 54}, 0x9F62},
      {"Addr.", {20, 26, 26, 55}, 0},  // (0: units only)
      {"AddrX.", {20, 26, 26, 54}, 0x9F62},
      // '-', '_' and a blank, and a point on a digit.
      {"-_ 1.", {72, 74, 78, 3}, 0},
      // Characters that are all skipped hash like four blanks, not like the empty name.
      {"Привет", {78, 78, 78, 78}, 0x1DDE},
      {"    ", {78, 78, 78, 78}, 0x1DDE},
      // "First eight" counts characters: seven Cyrillic or other letters and the 'A' are inside the
      // eight, the 'b' after them is not.
      {"Привет№Ab", {20, 78, 78, 78}, 0xC36F},
      // Protocol command names the link relies on.
      {"rd.rg", {54, 27, 54, 32}, 0x8F43},
      {"r.St", {55, 56, 58, 78}, 0x2810},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameUnits(c.name), c.units);
    if (c.hash != 0) {
      EXPECT_EQ(NameHash(c.name), c.hash);
    }
  }
  EXPECT_NE(NameHash("Addr."), NameHash("Addr"));
  EXPECT_NE(NameHash("Ad.dr"), NameHash("Addr"));
}

TEST(NameHash, EmptyNameIsZeroWithoutCrcPass) {
  EXPECT_EQ(NameHash(""), 0);
  EXPECT_NE(NameHash(" "), 0);  // four fillers do run the CRC
}

}  // namespace
}  // namespace model
