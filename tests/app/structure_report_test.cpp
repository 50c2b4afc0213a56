// The structure report of the demo structures, before and after the structure parameters were read
// from the simulated device.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/structure_report.h"
#include "app/support/doc_fixture.h"
#include "link/device.h"
#include "model/app_state.h"

namespace app::testing {
namespace {

// getline drops the line break, and the one at the very end adds no empty line, so a report of 12
// lines gives 12 entries.
std::vector<std::string> Lines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length is compared first, because the unsigned subtraction would wrap round for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class StructureReportTest : public DocTest {};

TEST_F(StructureReportTest, UnreadStructureGivesNoDataOnEveryLine) {
  struct Case {
    int level;
    int modification;
    std::size_t lines;
  };
  for (const Case& c : {Case{0, 0, 12}, Case{2, kStandardDevice, 24}}) {
    auto doc = MakeDoc(c.level, c.modification);
    const std::string report = BuildStructureReport(*doc);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    const auto lines = Lines(report);
    ASSERT_EQ(lines.size(), c.lines) << c.level;
    EXPECT_TRUE(ReportLacksData(report));
    EXPECT_EQ(lines[0], "Канал №1 <Нет данных>");
    EXPECT_EQ(lines[7], "Канал №8 <Нет данных>");
    EXPECT_EQ(lines[8], "Коммутатор №1 <Нет данных>");
    EXPECT_EQ(lines[11], "Преобразователь сигналов №2 <Нет данных>");
    if (c.lines == 24) {
      EXPECT_TRUE(lines[12].starts_with("Зона ИМ №1 "));
      // The standard device shows a key without data as such.
      EXPECT_EQ(lines[14], "Ключ №1 <Нет данных>");
      EXPECT_EQ(lines[21], "Ключ №8 <Нет данных>");
      EXPECT_TRUE(lines[23].starts_with("Выходной Элемент №2 "));
    }
  }
}

TEST_F(StructureReportTest, SpecialModificationReportsAKeyWithoutDataAsMissing) {
  auto doc = MakeDoc(2, 0);
  const auto lines = Lines(BuildStructureReport(*doc));
  ASSERT_EQ(lines.size(), 24u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(lines[14 + k], "Ключ №" + std::to_string(k + 1) + " элемент отсутствует или не инициализирован");
  }
  // Only the keys are turned: the channels still say that there is no data.
  EXPECT_EQ(lines[0], "Канал №1 <Нет данных>");
}

class StructureReportLinkedTest : public DocTest {
protected:
  // The base fixture is set up first, and the callbacks are in place before a test makes its
  // document with them.
  void SetUp() override {
    DocTest::SetUp();
    ui.hasMainWindow = [] { return true; };
    ui.hasMenu = [] { return true; };
  }
  InlineExchangeHost host;
};

TEST_F(StructureReportLinkedTest, ReadStructureAnswersChannelsSwitchesConvertersAndKeys) {
  model::theAppState().m_dwModeFlags = 0;
  SimDevice device;
  auto doc = MakeDoc(2, 0);
  // The structure is read from the simulated device before the report is built, so the lines below
  // show its answers and not the unread state.
  doc->OnConverterAutomatic();
  doc->OnReadStructure();
  const std::string report = BuildStructureReport(*doc);
  const auto lines = Lines(report);
  ASSERT_EQ(lines.size(), 24u);
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 14u, 17u, 21u}) {
    EXPECT_FALSE(ReportLacksData(lines[i])) << lines[i];
  }
  EXPECT_EQ(lines[0], "Канал №1 принадлежит объекту №1");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return EndsWith(l, "принадлежит объекту №1") || EndsWith(l, "принадлежит объекту №2");
  })) << report;
}

}  // namespace
}  // namespace app::testing
