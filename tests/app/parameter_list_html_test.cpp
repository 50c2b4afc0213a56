// The HTML parameter list: a small fixture's page against the page written by hand from its layout,
// the operative table's commands and hashes, and the export of the demo structure's main tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/parameter_list_html.h"
#include "app/support/doc_fixture.h"
#include "app/gvz880_doc_texts.h"
#include "platform/text.h"

namespace app::testing {
namespace {

model::ParameterInfo Row(std::string group, std::string name, std::string description, std::string type,
                         int period, int first, int step, int last, double lower, double upper) {
  model::ParameterInfo info;
  info.groupPath = std::move(group);
  info.name = std::move(name);
  info.description = std::move(description);
  info.type = std::move(type);
  info.groupPeriod = period;
  info.firstIndex = first;
  info.indexStep = step;
  info.lastIndex = last;
  info.lower = lower;
  info.upper = upper;
  return info;
}

// The column header row, as the page layout gives it.
const std::string kHeader =
    "<tr>\n<td><strong><b>№</b></strong></td>\n<td><strong><b>Команда</b></strong></td>\n"
    "<td><strong><b>Хеш</b></strong></td>\n<td><strong><b>Описание</b></strong></td>\n"
    "<td><strong><b>Тип</b></strong></td>\n<td><strong><b>Индексация</b></strong></td>\n"
    "<td><strong><b>Диапазон значений</b></strong></td>\n<td><strong><b>Атрибуты</b></strong></td>\n</tr>\n";

std::string Cell(const std::string& text) { return "\t<td>" + text + "\t</td>\n"; }

TEST(ParameterListHtmlTest, PageOfASmallFixtureIsWrittenByteForByte) {
  const std::vector<model::ParameterInfo> rows = {
      Row("", "Addr", "Адрес", "DEC_dot", 0, 0, model::ParameterInfo::kNoStep, 0, 1, 247),
      Row("Канал №1 \\ Вход <A>", "bPS", "Скорость №1", "ASCI", 1, 0, 1, 7, 0, 0),
      Row("Канал №1 \\ Вход <a>", "LEn", "Длина", "ASCI", 1, 2, 2, 4, 0, 0),
      Row("", "PrtY", "Четность", "ASCI", 0, 0, model::ParameterInfo::kNoStep, 0, 0, 0),
  };
  const std::string page = BuildParameterListHtml(rows, " (уровень)");

  std::string expected =
      "<html>\n<head>\n"
      "<meta HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\n"
      "\t<title>Список параметров прибора GVZ880</title>\n"
      "</head>\n\n<body>\n"
      "<h4>Список обычных (неоперативных) параметров (уровень)</h4>\n"
      "<table border=1 style=\"font-size=12px\">\n";
  // The root's own parameters: a header without a title.
  expected += kHeader;
  expected += "<tr>\n" + Cell("1") + Cell("Addr") + Cell("9F62") + Cell("Адрес") + Cell("Знаковое целое число") +
              Cell("нет индекса") + Cell("от 1 до 247") + Cell("нет атрибутов") + "</tr>\n";
  // Escaped brackets, "№1" shown as "№...".
  expected += "<tr><td colspan=8><b>Канал №... \\ Вход &lt;A&gt;</b></td></tr>\n" + kHeader;
  expected += "<tr>\n" + Cell("2") + Cell("bPS") + Cell("B760") + Cell("Скорость №...") + Cell("Строковый тип") +
              Cell("0, 1 .. 7") + Cell("нет ограничений") + Cell("обычн. атрибуты") + "</tr>\n";
  // A path that differs only in the case of a Latin letter shares the title and the header.
  expected += "<tr>\n" + Cell("3") + Cell("LEn") + Cell("523F") + Cell("Длина") + Cell("Строковый тип") +
              Cell("2, 4") + Cell("нет ограничений") + Cell("обычн. атрибуты") + "</tr>\n";
  // Back at an empty path: a header again, still no title.
  expected += kHeader;
  expected += "<tr>\n" + Cell("4") + Cell("PrtY") + Cell("E8C4") + Cell("Четность") + Cell("Строковый тип") +
              Cell("нет индекса") + Cell("нет ограничений") + Cell("нет атрибутов") + "</tr>\n";
  expected += "</table>\n\n<br>\n";
  expected += OperativeParameterTable();
  expected += "</body>\n</html>\n";

  EXPECT_EQ(page, platform::text::Utf8ToCp1251(expected));
  // The page is Windows-1251 throughout: nothing was lost converting it.
  bool lossless = false;
  platform::text::Utf8ToCp1251(platform::text::Cp1251ToUtf8(page), &lossless);
  EXPECT_TRUE(lossless);
}

TEST(ParameterListHtmlTest, OperativeTableListsTheNineCommandsWithTheirHashes) {
  const std::string table = OperativeParameterTable();
  EXPECT_TRUE(table.starts_with("<h4>Список оперативных параметров (общий для всех модификаций)</h4>"));
  struct Command {
    const char* name;
    const char* hash;
  };
  const Command commands[] = {{"rEAd", "8784"},  {"r.CAL", "CF57"}, {"rd.rg", "8F43"},
                              {"r.Out", "9946"}, {"Set.P", "33EC"}, {"r.kEY", "9443"},
                              {"r.PrG", "734C"}, {"r.StP", "BAAB"}, {"r.St", "2810"}};
  std::size_t at = 0;
  for (const Command& c : commands) {
    const std::string cells = std::string("<td>") + c.name + "</td>\n<td>" + c.hash + "</td>\n";
    const std::size_t found = table.find(cells, at);
    ASSERT_NE(found, std::string::npos) << c.name;
    at = found;  // in the table's order
  }
  EXPECT_NE(table.find("Авария (без сигнализации)"), std::string::npos);
}

// Paths that differ only in letter case share a group, whatever the alphabet; the first row opens its
// group even when its branch is called like the root.
TEST(ParameterListHtmlTest, GroupsBreakWhereThePathsDifferInMoreThanCase) {
  struct Case {
    std::vector<std::string> paths;
    int groups;
  };
  const Case cases[] = {
      {{"Канал \\ Вход", "КАНАЛ \\ ВХОД", "канал \\ вход"}, 1},
      {{"Ёмкость", "ёМКОСТЬ", "Емкость"}, 2},
      {{"Channel", "CHANNEL", "Канал"}, 2},
      {{"корень", "Корень"}, 1},
      {{"", "", "Канал", ""}, 3},
  };
  for (const Case& c : cases) {
    std::vector<model::ParameterInfo> rows;
    for (const std::string& path : c.paths) rows.push_back(Row(path, "Addr", "", "DEC_dot", 0, 0, 0, 0, 0, 0));
    const std::string page = platform::text::Cp1251ToUtf8(BuildParameterListHtml(rows, ""));
    int headers = 0;
    for (std::size_t at = page.find(kHeader); at != std::string::npos; at = page.find(kHeader, at + 1)) ++headers;
    EXPECT_EQ(headers, c.groups) << c.paths[0] << " " << c.paths[1];
  }
}

class ParameterListExportTest : public DocTest {};

TEST_F(ParameterListExportTest, MainTreeIsWrittenIntoTheFolder) {
  auto doc = MakeDoc(0, 0);
  ASSERT_NE(doc->m_pMainTree, nullptr);
  const std::string folder = dir() + "/";
  const std::string path = ExportParameterListHtml(*doc, folder);
  EXPECT_EQ(path, folder + "parlist.html");
  const std::string page = ReadFile(path);
  ASSERT_FALSE(page.empty());
  const std::string text = platform::text::Cp1251ToUtf8(page);
  EXPECT_TRUE(text.starts_with("<html>\n<head>\n"));
  EXPECT_NE(text.find("параметров" + doc->GetLevelCaption() + "</h4>\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("</body>\n</html>\n"));
  EXPECT_NE(text.find("<tr>\n\t<td>1\t</td>\n"), std::string::npos);
  EXPECT_TRUE((*prompt)->asked().empty());
  // Written again, it replaces the old page.
  WriteFile(path, "old");
  EXPECT_EQ(ExportParameterListHtml(*doc, folder), path);
  EXPECT_EQ(ReadFile(path), page);
}

TEST_F(ParameterListExportTest, APageThatCannotBeWrittenIsReportedAndNotShown) {
  auto doc = MakeDoc(0, 0);
  const std::string folder = dir() + "/no such folder/";
  EXPECT_EQ(ExportParameterListHtml(*doc, folder), "");
  const auto boxes = (*prompt)->asked();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.starts_with("Не удалось записать список параметров:\n" + folder + "parlist.html\n"))
      << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Error);
}

TEST_F(ParameterListExportTest, WithoutMainTreeNothingIsWritten) {
  auto doc = MakeDoc(1, kStandardDevice);  // the middle level of the standard device has no trees
  ASSERT_EQ(doc->m_pMainTree, nullptr);
  EXPECT_EQ(ExportParameterListHtml(*doc, dir() + "/"), "");
  const auto boxes = (*prompt)->asked();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, doc_texts::kNoTree);
  EXPECT_EQ(boxes[0].caption, doc_texts::kImpossible);
  EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Error);
}

}  // namespace
}  // namespace app::testing
