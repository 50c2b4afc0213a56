// Which control object the function blocks belong to, worked out from structure-table entries filled
// directly and from hand-built branches bound to the blocks; then over the demo data's full tree.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/support/owner_demo.h"
#include "link/support/owner_fixture.h"

namespace {

using linktest::OwnerDevice;

// An entry holding this text is expected to count as unread: wherever a missing entry gives -1 in
// the channel, switch and key tables below, this value gives -1 too.
constexpr char kNoData[] = "Нет данных";

TEST(OwnerTextTest, EachResultHasItsText) {
  // The owner codes used throughout: 0 and 1 are zero-based object indexes, printed as numbers 1
  // and 2, and the negative codes are reasons why no object is named. The rows 2 and -5 lie just
  // past both ends of the known range -4..1 and must reach the fallback text.
  struct Case {
    int owner;
    const char* text;
  };
  const Case cases[] = {
      {0, "принадлежит объекту №1"},
      {1, "принадлежит объекту №2"},
      {-1, "<Нет данных>"},
      {-2, "отключен(о)"},
      {-3, "противоречия знач-ий параметров!"},
      {-4, "элемент отсутствует или не инициализирован"},
      {2, "<не знаю>"},
      {-5, "<не знаю>"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetOwnerText(c.owner), c.text) << c.owner;
}

// --- channels ---

TEST(ChannelOwnerTest, TheNumberTheOwnershipValueEndsWithNamesTheObject) {
  struct Case {
    std::optional<std::string> value;  // nothing: no entry
    int expected;
  };
  // Numbers in the texts are one-based and results zero-based, so "Объект №2" gives 1. With only
  // the last digit read, 12 would pass for object 2 and 21 for object 1; both must give -2 like
  // any other number outside 1 and 2.
  const Case cases[] = {
      {std::nullopt, -1},
      {kNoData, -1},
      {"Объект №1", 0},
      {"Объект №2", 1},
      {"Объект №0", -2},
      {"Объект №3", -2},
      {"Отключен", -2},  // ends in a letter: switched off, not an object
      {"", -2},
      {"Объект №12", -2},  // the whole number counts, not its last digit
      {"Объект №21", -2},
      {"1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<no entry>"));
    // A fresh device for each row, otherwise an entry left by the row before would stand in for
    // the row that has none.
    OwnerDevice f;
    if (c.value) f.Entry(105, 3, *c.value, linktest::kOwnershipType);
    EXPECT_EQ(f.device().GetChannelOwner(3), c.expected);
  }
}

TEST(ChannelOwnerTest, ChannelsOutsideTheEightHaveNoData) {
  OwnerDevice f;
  for (int ch = 0; ch < 8; ++ch) f.Entry(105, ch, "Объект №1", linktest::kOwnershipType);
  // Indexes 0 and 7 are the two ends of the filled range; 8 and -1 lie one step outside it.
  EXPECT_EQ(f.device().GetChannelOwner(0), 0);
  EXPECT_EQ(f.device().GetChannelOwner(7), 0);
  EXPECT_EQ(f.device().GetChannelOwner(8), -1);
  EXPECT_EQ(f.device().GetChannelOwner(-1), -1);
}

// --- switches ---

// Channels 1 and 2 belong to object 1, 3 and 4 to object 2, 5 is switched off, 6 has no data; 7 and
// 8 have no entry.
void SetChannels(OwnerDevice& f) {
  // By zero-based index the owners come out as 0, 0, 1, 1, -2, -1, and -1 again for 6 and 7. The
  // texts in the later tests use one-based numbers: "Регулятор №3" and "Канал №3" both mean index
  // 2, which is object 2, result 1.
  const char* owners[] = {"Объект №1", "Объект №1", "Объект №2", "Объект №2", "Отключен", kNoData};
  for (int ch = 0; ch < 6; ++ch) f.Entry(105, ch, owners[ch], linktest::kOwnershipType);
}

TEST(SwitchOwnerTest, TheFirstInputWithADefiniteOwnerDecides) {
  constexpr char kOff[] = "Регулятор отключен";
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> inputs;  // r.in.1 .. r.in.4; nothing: no entry
    int expected;
  };
  // An owner of 0 or 1 ends the choice among channels, while -1 and -2 from a channel only pass it
  // on: regulator 5 is off, so regulator 2 decides and gives 0. An unread input is stricter than
  // an unread channel, because it turns the result into -1 even when an earlier input already
  // named an owner.
  const Case cases[] = {
      {"no input used", {kOff, kOff, kOff, kOff}, -2},
      {"channel 3 of object 2, the rest unused", {"Регулятор №3", kOff, kOff, kOff}, 1},
      {"a switched-off channel gives way to a later one", {"Регулятор №5", "Регулятор №2", kOff, kOff}, 0},
      {"a channel without data gives way too", {"Регулятор №6", "Регулятор №4", kOff, kOff}, 1},
      {"a channel without entry gives way too", {"Регулятор №8", "Регулятор №1", kOff, kOff}, 0},
      {"a later owner does not contradict the first", {"Регулятор №1", "Регулятор №3", kOff, kOff}, 0},
      {"only switched-off channels", {"Регулятор №5", kOff, kOff, kOff}, -2},
      {"only channels without data", {kOff, "Регулятор №6", kOff, kOff}, -1},
      {"an input without data ends it", {"Регулятор №1", kOff, kNoData, kOff}, -1},
      {"a missing input ends it", {"Регулятор №1", kOff, std::nullopt, kOff}, -1},
      {"the fourth input counts", {kOff, kOff, kOff, "Регулятор №4"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnerDevice f;
    SetChannels(f);
    for (int k = 0; k < 4; ++k) {
      if (c.inputs[static_cast<std::size_t>(k)]) {
        // Each of the four inputs has its own table, 101 to 104, and the row is the switch; row 1
        // is therefore the second switch.
        f.Entry(101 + k, 1, *c.inputs[static_cast<std::size_t>(k)], linktest::kRegulatorInputType);
      }
    }
    EXPECT_EQ(f.device().GetSwitchOwner(1), c.expected);
    EXPECT_EQ(f.device().GetSwitchOwner(0), -1);  // switch 1 has no entries
  }
}

TEST(SwitchOwnerTest, NumericInputsAboveEightHaveNoDataAndZeroOrLessAreUnused) {
  struct Case {
    const char* first;
    int expected;
  };
  // These inputs are plain numbers without the list of texts, still one-based: "3" is channel
  // index 2, owned by object 2, so the result is 1. A text that holds no number behaves like 0, an
  // unused input.
  const Case cases[] = {{"3", 1}, {"9", -1}, {"0", -2}, {"-4", -2}, {"text", -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    OwnerDevice f;
    SetChannels(f);
    f.Entry(101, 0, c.first);
    // The other three inputs are unused, so the first one alone decides the result.
    for (int k = 1; k < 4; ++k) f.Entry(101 + k, 0, "0");
    EXPECT_EQ(f.device().GetSwitchOwner(0), c.expected);
  }
}

// --- converter inputs ---

TEST(InputOwnerTest, AChannelOrASwitchNamedByTheInput) {
  struct Case {
    const char* value;
    int expected;
  };
  // The number is checked against the kind of block, eight channels and two switches, and one too
  // large is a contradiction, -3. A number within the range whose block is unread gives -1
  // instead. The no-data text also ends in a letter, yet must give -1 and not the -2 of "Не
  // подключен".
  const Case cases[] = {
      {"", -1},
      {kNoData, -1},
      {"Не подключен", -2},  // ends in a letter: connected to nothing
      {"Канал №0", -2},
      {"Канал №1", 0},
      {"Канал №3", 1},
      {"Канал №5", -2},
      {"Канал №6", -1},
      {"Канал №8", -1},  // the channel has no entry
      {"Канал №9", -3},
      {"Канал №12", -3},  // twelve, not two
      {"Коммутатор №1", 1},
      {"Коммутатор №2", -2},
      {"Коммутатор №3", -3},
      {"Вход №1", -3},
  };
  OwnerDevice f;
  SetChannels(f);
  // Switch 1 takes channel 3, so an input naming it resolves in two steps to object 2, result 1.
  // Switch 2 has all inputs off and passes its -2 on to the converter input.
  f.Entry(101, 0, "Регулятор №3", linktest::kRegulatorInputType);
  for (int k = 1; k < 4; ++k) f.Entry(101 + k, 0, "Регулятор отключен", linktest::kRegulatorInputType);
  for (int k = 0; k < 4; ++k) f.Entry(101 + k, 1, "Регулятор отключен", linktest::kRegulatorInputType);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    model::Parameter& entry = f.Loose("in.PS", c.value, "string");
    EXPECT_EQ(f.device().GetInputOwner(&entry), c.expected);
  }
  // A null parameter is a legal argument and means no data, so callers may pass on the result of a
  // lookup that found nothing.
  EXPECT_EQ(f.device().GetInputOwner(nullptr), -1);
}

// --- key assignments ---

struct KeyTables {
  std::optional<std::string> count[2];  // nKey of each object; nothing: no entry
  std::vector<std::optional<std::string>> keys[2];  // K.num of each object's assignments
};

void SetKeys(OwnerDevice& f, const KeyTables& t) {
  for (int o = 0; o < 2; ++o) {
    if (t.count[o]) f.Entry(114, o, *t.count[o]);
    for (std::size_t j = 0; j < t.keys[o].size(); ++j) {
      // Both objects share one flat table with eight rows each: the second assignment of object 2
      // (o = 1, j = 1) goes to row 9. A missing value leaves a gap in the table.
      if (t.keys[o][j]) f.Entry(112, o * 8 + static_cast<int>(j), *t.keys[o][j]);
    }
  }
}

TEST(FindZoneReferenceTest, TheObjectWhoseUsedAssignmentsHoldTheNumber) {
  struct Case {
    const char* name;
    KeyTables tables;
    int z;
    int expected;
  };
  // The search goes through both objects even after a find, since a second holder of the number,
  // in the same object or the other, turns the result into -3. For the same reason an unread count
  // gives -1 although object 1 already matched. The count of 12 must stop at eight: row 8 already
  // belongs to object 2 and is empty here, and a missing used assignment would give -1 instead of
  // 0.
  const Case cases[] = {
      {"held by object 1", {{"2", "1"}, {{"5", "3"}, {"4"}}}, 3, 0},
      {"held by object 2", {{"2", "1"}, {{"5", "3"}, {"4"}}}, 4, 1},
      {"held by nobody", {{"2", "1"}, {{"5", "3"}, {"4"}}}, 6, -2},
      {"held by both objects", {{"1", "1"}, {{"3"}, {"3"}}}, 3, -3},
      {"held twice by one object", {{"2", "0"}, {{"3", "3"}, {}}}, 3, -3},
      {"beyond the used count", {{"1", "0"}, {{"5", "3"}, {}}}, 3, -2},
      {"a count above eight is held to eight", {{"12", "0"}, {{"0", "1", "2", "3", "4", "5", "6", "7"}, {}}}, 7, 0},
      {"no count of object 1", {{std::nullopt, "1"}, {{}, {"3"}}}, 3, -1},
      {"no count of object 2 after a find", {{"1", std::nullopt}, {{"3"}, {}}}, 3, -1},
      {"a used assignment missing", {{"2", "0"}, {{"3", std::nullopt}, {}}}, 5, -1},
      {"a count without data", {{kNoData, "0"}, {{"3"}, {}}}, 3, -1},
      {"a used assignment without data", {{"1", "0"}, {{kNoData}, {}}}, 0, -1},
      {"an empty assignment is no number zero", {{"1", "0"}, {{""}, {}}}, 0, -2},
      {"key number zero", {{"1", "1"}, {{"2"}, {"0"}}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnerDevice f;
    SetKeys(f, c.tables);
    EXPECT_EQ(f.device().FindZoneReference(c.z), c.expected);
  }
}

// --- zones ---

class ZoneOwnerTest : public ::testing::Test {
protected:
  // Sets the inputs and zones but no converter branch, so each test decides which converters exist
  // and which links they hold.
  void SetUp() override {
    SetChannels(f);
    // Converter 1 takes channel 1 (object 1), converter 2 channel 3 (object 2).
    f.Entry(100, 0, "Канал №1", "string");
    f.Entry(100, 1, "Канал №3", "string");
    f.Zone(0, "1");
    f.Zone(1, "2");
  }
  Device& device() { return f.device(); }

  OwnerDevice f;
};

TEST(ZoneLinkTest, TheConverterWhoseCountedLinkPointsAtTheZoneGivesItsInputsOwner) {
  struct Case {
    const char* name;
    int converter, range, link, count;
    int expected;  // of zone 2
  };
  // A link counts only if its number does not exceed the count of its own range: link 2 is ignored
  // at a count of 1 and found at 2. The owner then comes from the input of the converter, so
  // converter 1 gives 0 through channel 1 and converter 2 gives 1 through channel 3.
  const Case cases[] = {
      {"link 1 of range 1", 1, 1, 1, 1, 0},
      {"link 1 of range 2 of converter 2", 2, 2, 1, 1, 1},
      {"a range counting no zone", 1, 1, 1, 0, -2},
      {"link 2 while one zone is counted", 1, 2, 2, 1, -2},
      {"link 2 while two zones are counted", 2, 2, 2, 2, 1},
      {"link 1 while two zones are counted", 1, 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row instead of using the fixture, so that links and counts set for one
    // row can't point at the zone in the next.
    OwnerDevice f;
    SetChannels(f);
    // Converter 1 takes channel 1 (object 1), converter 2 channel 3 (object 2).
    f.Entry(100, 0, "Канал №1", "string");
    f.Entry(100, 1, "Канал №3", "string");
    f.Zone(0, "1");
    f.Zone(1, "2");
    f.Converter(1);
    f.Converter(2);
    f.ZoneLink(c.converter, c.range, c.link).SetValue("Зона ИМ №2");
    f.ZoneCount(c.converter, c.range).SetValue(std::to_string(c.count));
    EXPECT_EQ(f.device().GetZoneOwner(1), c.expected);
    // No link names zone 1 in any row, so it must stay without an owner whatever zone 2 gets.
    EXPECT_EQ(f.device().GetZoneOwner(0), -2);
  }
}

TEST_F(ZoneOwnerTest, ConvertersWithoutABranchAreSkipped) {
  // Converter 1 has an input entry but no branch; the search has to step over it and not stop
  // there.
  f.Converter(2);
  f.ZoneCount(2, 1).SetValue("1");
  f.ZoneLink(2, 1, 1).SetValue("Зона ИМ №1");
  EXPECT_EQ(device().GetZoneOwner(0), 1);  // converter 2's input: channel 3, object 2
  EXPECT_EQ(device().GetZoneOwner(1), -2);
}

TEST_F(ZoneOwnerTest, TheFirstConverterPointingAtTheZoneDecides) {
  f.Converter(1);
  f.Converter(2);
  // Converter 1 points at the zone from range 2 and converter 2 from range 1. The result 0 shows
  // that converters are taken in order before ranges, and that a second link from another
  // converter is not reported as a contradiction.
  f.ZoneCount(1, 2).SetValue("1");
  f.ZoneLink(1, 2, 1).SetValue("Зона ИМ №1");
  f.ZoneCount(2, 1).SetValue("1");
  f.ZoneLink(2, 1, 1).SetValue("Зона ИМ №1");
  EXPECT_EQ(device().GetZoneOwner(0), 0);
}

TEST(ZoneLinkTest, TheZoneNumberIsMatchedWhole) {
  // A zone named with number 10 is not the zone a link to number 1 names.
  OwnerDevice f;
  SetChannels(f);
  f.Entry(100, 0, "Канал №1", "string");
  f.Zone(0, "10");
  f.Converter(1);
  f.ZoneCount(1, 1).SetValue("1");
  f.ZoneLink(1, 1, 1).SetValue("Зона ИМ №1");
  EXPECT_EQ(f.device().GetZoneOwner(0), -2);
}

TEST(ZoneLinkTest, AZoneWithoutABranchIsLinkedToNothing) {
  OwnerDevice f;
  SetChannels(f);
  f.Entry(100, 0, "Канал №1", "string");
  // Input, count and link text are all in place, so with a branch for zone 1 the result would be
  // 0; the absent zone branch alone makes it -2.
  f.Converter(1);
  f.ZoneCount(1, 1).SetValue("1");
  f.ZoneLink(1, 1, 1).SetValue("Зона ИМ №1");
  EXPECT_EQ(f.device().GetZoneOwner(0), -2);
  EXPECT_EQ(f.device().GetZoneOwner(2), -2);
}

TEST_F(ZoneOwnerTest, UnreadCountsOrLinksGiveNoDataUnlessALinkIsFound) {
  f.Converter(1);
  f.Converter(2);
  // The steps of this test build on one device. An unread count leaves open whether a link exists,
  // so the answer is -1 and not the -2 of a completed search.
  f.ZoneCount(1, 1).SetValue(kNoData);
  EXPECT_EQ(device().GetZoneOwner(0), -1);

  f.ZoneCount(1, 1).SetValue("1");
  f.ZoneLink(1, 1, 1).SetValue(kNoData);
  EXPECT_EQ(device().GetZoneOwner(0), -1);

  // The link of converter 1 is still unread here. The search goes on past it, and the definite
  // link of converter 2 outweighs the unknown one.
  f.ZoneCount(2, 2).SetValue("1");
  f.ZoneLink(2, 2, 1).SetValue("Зона ИМ №1");
  EXPECT_EQ(device().GetZoneOwner(0), 1);
}

TEST(ZoneLinkTest, AnUnreadConverterInputHasNoData) {
  OwnerDevice f;
  SetChannels(f);
  // The link to the zone is found this time; the -1 is the answer for the converter's own input,
  // handed on unchanged.
  f.Entry(100, 0, kNoData, "string");
  f.Zone(0, "1");
  f.Converter(1);
  f.ZoneCount(1, 1).SetValue("1");
  f.ZoneLink(1, 1, 1).SetValue("Зона ИМ №1");
  EXPECT_EQ(f.device().GetZoneOwner(0), -1);
}

// --- output elements ---

class OutputElementOwnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetChannels(f);
    f.Entry(100, 0, "Канал №1", "string");
    f.Entry(100, 1, "Канал №3", "string");
    f.Zone(0, "1");
    f.Zone(1, "2");
    f.Converter(1);
    f.Converter(2);
    // Zone 1 belongs to object 1 through converter 1, zone 2 to object 2 through converter 2.
    f.ZoneCount(1, 1).SetValue("1");
    f.ZoneLink(1, 1, 1).SetValue("Зона ИМ №1");
    f.ZoneCount(2, 1).SetValue("1");
    f.ZoneLink(2, 1, 1).SetValue("Зона ИМ №2");
  }
  // Writes the key number and the output element at the same row of two tables. Only the shared
  // row ties the pair together, so both entries must use object * 8 + j.
  void Assign(int object, int j, const std::string& key, const std::string& output) {
    f.Entry(112, object * 8 + j, key);
    f.Entry(113, object * 8 + j, output, "Отключен:ВЭ_№1:ВЭ_№2");
  }
  Device& device() { return f.device(); }

  OwnerDevice f;
};

TEST_F(OutputElementOwnerTest, TheZoneThatLinksToTheOutputElementGivesItsOwner) {
  f.OutputElement(0, "Выходной элемент №1");
  f.OutputElement(1, "Выходной элемент №2");
  // The zone index is zero-based, the link number one-based. The link text abbreviates the
  // element's name, so the two can be matched by their number but not as equal strings.
  f.OutputLink(1, 2).SetValue("Выходн.элемент №1");  // zone 2's second link
  f.OutputLink(0, 1).SetValue("Выходн.элемент №2");
  EXPECT_EQ(device().GetOutputElementOwner(0), 1);
  EXPECT_EQ(device().GetOutputElementOwner(1), 0);
}

TEST_F(OutputElementOwnerTest, TheOutputElementNumberIsMatchedWhole) {
  f.OutputElement(0, "Выходной элемент №10");
  f.OutputLink(0, 1).SetValue("Выходн.элемент №1");
  EXPECT_EQ(device().GetOutputElementOwner(0), -2);
}

TEST_F(OutputElementOwnerTest, WithoutAnElementOnlyTheKeyAssignmentsCount) {
  f.OutputLink(0, 1).SetValue("Выходн.элемент №1");  // nothing to link to: no branch
  EXPECT_EQ(device().GetOutputElementOwner(0), -2);
}

TEST(OutputElementKeysTest, TheKeyAssignedToTheOutputElementGivesTheObjectHoldingTheKey) {
  struct Case {
    const char* name;
    std::optional<std::string> objects;  // n.Obj
    std::string count0, count1;
    std::vector<std::pair<std::string, std::string>> assignments0, assignments1;  // K.num, K.OE
    int output;
    int expected;
  };
  // Resolved in two steps: a used assignment that names the output element yields a key number,
  // and the objects are then searched for that key. So key 4 held by both gives -3, even though
  // object 2 assigns it to the other element. Keys run from 0 to 7, and a reference with key 8 is
  // dropped. An object count of 1 limits the search to object 1; a missing count or 0 leaves both
  // in it.
  const Case cases[] = {
      {"object 1's key", "2", "1", "0", {{"4", "ВЭ №1"}}, {}, 0, 0},
      {"object 2's key", "2", "0", "1", {}, {{"4", "ВЭ №2"}}, 1, 1},
      {"the other output element", "2", "1", "0", {{"4", "ВЭ №1"}}, {}, 1, -2},
      {"a key held by both objects", "2", "1", "1", {{"4", "ВЭ №1"}}, {{"4", "ВЭ №2"}}, 0, -3},
      {"a switched-off reference", "2", "1", "0", {{"4", "Отключен"}}, {}, 0, -2},
      {"an empty reference", "2", "1", "0", {{"4", ""}}, {}, 0, -2},
      {"a key number above seven", "2", "1", "0", {{"8", "ВЭ №1"}}, {}, 0, -2},
      {"one object counted: the second is not searched", "1", "0", "1", {}, {{"4", "ВЭ №1"}}, 0, -2},
      {"no object count: both", std::nullopt, "0", "1", {}, {{"4", "ВЭ №1"}}, 0, 1},
      {"an object count of 0: both", "0", "0", "1", {}, {{"4", "ВЭ №1"}}, 0, 1},
      {"beyond the used count", "2", "1", "0", {{"2", "ВЭ №2"}, {"4", "ВЭ №1"}}, {}, 0, -2},
      {"the second assignment", "2", "2", "0", {{"2", "ВЭ №2"}, {"4", "ВЭ №1"}}, {}, 0, 0},
      {"an unread reference", "2", "1", "0", {{"4", kNoData}}, {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnerDevice g;
    if (c.objects) g.Entry(200, 0, *c.objects);
    g.Entry(114, 0, c.count0);
    g.Entry(114, 1, c.count1);
    const std::vector<std::pair<std::string, std::string>>* lists[] = {&c.assignments0, &c.assignments1};
    for (int o = 0; o < 2; ++o) {
      for (std::size_t j = 0; j < lists[o]->size(); ++j) {
        g.Entry(112, o * 8 + static_cast<int>(j), (*lists[o])[j].first);
        g.Entry(113, o * 8 + static_cast<int>(j), (*lists[o])[j].second, "Отключен:ВЭ_№1:ВЭ_№2");
      }
    }
    EXPECT_EQ(g.device().GetOutputElementOwner(c.output), c.expected);
  }
}

TEST_F(OutputElementOwnerTest, AZoneLinkComesBeforeTheKeys) {
  f.OutputElement(0, "Выходной элемент №1");
  f.OutputLink(1, 1).SetValue("Выходн.элемент №1");
  // Without the zone link these entries would give 0, so the expected 1 can come only from the
  // link.
  f.Entry(114, 0, "1");
  f.Entry(114, 1, "0");
  Assign(0, 0, "4", "ВЭ №1");
  EXPECT_EQ(device().GetOutputElementOwner(0), 1);  // zone 2: object 2, though key 5 is object 1's
}

TEST_F(OutputElementOwnerTest, UnreadZoneLinksOrKeyCountsGiveNoData) {
  f.OutputElement(0, "Выходной элемент №1");
  f.OutputLink(0, 2).SetValue(kNoData);
  EXPECT_EQ(device().GetOutputElementOwner(0), -1);

  // A second device without zones or elements, so that the -1 can only come from the unread key
  // count.
  OwnerDevice g;
  g.Entry(114, 0, kNoData);
  g.Entry(114, 1, "0");
  EXPECT_EQ(g.device().GetOutputElementOwner(1), -1);
}

// --- the demo data ---

TEST(DemoOwnersTest, BeforeTheStructureIsReadEveryOwnerHasNoData) {
  linktest::OwnerDemo demo;
  ASSERT_TRUE(demo.ok()) << demo.error();
  Device& d = demo.device();
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(d.GetChannelOwner(ch), -1) << ch;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d.GetSwitchOwner(i), -1) << i;
    EXPECT_EQ(d.GetInputOwner(d.Structure().Get(100, i)), -1) << i;
    EXPECT_EQ(d.GetZoneOwner(i), -1) << i;
    EXPECT_EQ(d.GetOutputElementOwner(i), -1) << i;
  }
  for (int key = 0; key < 8; ++key) EXPECT_EQ(d.FindZoneReference(key), -1) << key;
}

TEST(DemoOwnersTest, ValuesAsTheDeviceReportsThemPlaceEveryBlock) {
  linktest::OwnerDemo demo;
  ASSERT_TRUE(demo.ok()) << demo.error();
  Device& d = demo.device();
  // The later expectations rest on these branches: without one, a zone or output element would
  // count as linked to nothing, and the failure would show up far from its cause.
  ASSERT_NE(d.m_Blocks.Zones()[1].Element(), nullptr);
  ASSERT_NE(d.m_Blocks.OutputElements()[1].Element(), nullptr);
  ASSERT_NE(d.m_Blocks.Converters()[1].Element(), nullptr);

  // Channels 1-4 in object 1, 5-7 in object 2, channel 8 switched off.
  for (int ch = 0; ch < 8; ++ch) {
    ASSERT_TRUE(demo.Set("S.SAU", ch, ch < 4 ? "Объект №1" : ch < 7 ? "Объект №2" : "Отключен"));
  }
  // Switch 1 carries regulator 2, switch 2 regulators 8 (off) and 6.
  const char* inputs[2][4] = {{"Регулятор №2", "Регулятор отключен", "Регулятор отключен", "Регулятор отключен"},
                              {"Регулятор №8", "Регулятор №6", "Регулятор отключен", "Регулятор отключен"}};
  for (int s = 0; s < 2; ++s) {
    // In the device's own numbering the inputs of the second switch lie at index 120, not at 1 as
    // in the structure table.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(demo.Set("r.in." + std::to_string(k + 1), s * 120, inputs[s][k]));
  }
  // Converter 1 takes switch 2 (object 2), converter 2 channel 1 (object 1).
  ASSERT_TRUE(demo.Set("in.PS", 0, "Коммутатор №2"));
  ASSERT_TRUE(demo.Set("in.PS", 4, "Канал №1"));
  // Converter 1's range 1 drives zone 1 by its link 2; converter 2's range 2 drives zone 2.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(demo.Set("nPC", i, "0"));
  // Clears every count and link first, so that no starting value of the demo data can point at a
  // zone as well.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(demo.Set("PCP.i", i, "Нет"));
  ASSERT_TRUE(demo.Set("nPC", 0, "2"));
  // Links are numbered converter by converter, then range, then link, with two of each: index 1 is
  // converter 1, range 1, link 2, which needs the count of 2 set above. Index 6 = 4 + 2 + 0 is
  // converter 2, range 2, link 1, and its count is at index 2 + 1 = 3.
  ASSERT_TRUE(demo.Set("PCP.i", 1, "Зона ИМ №1"));
  ASSERT_TRUE(demo.Set("nPC", 3, "1"));
  ASSERT_TRUE(demo.Set("PCP.i", 6, "Зона ИМ №2"));
  // Zone 1 drives output element 2; output element 1 is driven by key 3 of object 2.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(demo.Set("OP", i, "Не задействован"));
  ASSERT_TRUE(demo.Set("OP", 0, "Выходн.элемент №2"));
  // Index -1 addresses a parameter that has no index.
  ASSERT_TRUE(demo.Set("n.Obj", -1, "2"));
  ASSERT_TRUE(demo.Set("nKey", 0, "0"));
  // The count for object 2 sits at index 8, the start of its eight assignments. With 0 counted for
  // object 1, row 8 is the only assignment in use.
  ASSERT_TRUE(demo.Set("nKey", 8, "1"));
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(demo.Set("K.num", i, "0"));
    ASSERT_TRUE(demo.Set("K.OE", i, "Отключен"));
  }
  // Key numbers are stored zero-based, so "2" is key 3.
  ASSERT_TRUE(demo.Set("K.num", 8, "2"));
  ASSERT_TRUE(demo.Set("K.OE", 8, "ВЭ №1"));

  const int channels[] = {0, 0, 0, 0, 1, 1, 1, -2};
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(d.GetChannelOwner(ch), channels[ch]) << ch;
  EXPECT_EQ(d.GetSwitchOwner(0), 0);
  // Regulator 8 is off and passes on; regulator 6 is channel index 5, object 2.
  EXPECT_EQ(d.GetSwitchOwner(1), 1);
  EXPECT_EQ(d.GetInputOwner(d.Structure().Get(100, 0)), 1);
  EXPECT_EQ(d.GetInputOwner(d.Structure().Get(100, 1)), 0);
  // The whole chain: zone 1, converter 1, switch 2, channel 6, object 2.
  EXPECT_EQ(d.GetZoneOwner(0), 1);
  EXPECT_EQ(d.GetZoneOwner(1), 0);
  EXPECT_EQ(d.GetOutputElementOwner(1), 1);  // through zone 1
  EXPECT_EQ(d.GetOutputElementOwner(0), 1);  // through key 3
  EXPECT_EQ(d.FindZoneReference(2), 1);
  // The other side of the key search: all counts are read and nobody holds the number, so -2 and
  // not -1.
  EXPECT_EQ(d.FindZoneReference(3), -2);
}

}  // namespace
