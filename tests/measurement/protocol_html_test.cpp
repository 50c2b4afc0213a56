/*
 * Exports small protocol days as HTML and checks the resulting pages down to their bytes. A test
 * writes a day file of records into a temporary folder, runs the export over the columns collected
 * from a parameter tree, and reads the pages back by name. Expected texts are kept in UTF-8 with
 * bare line feeds and pass through OnDisk before they are compared with a page. The fixture makes
 * the folders and installs a scripted prompt before each test body, so messages to the user are
 * recorded and can be checked.
 */
#include "measurement/protocol_html.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/export_fixture.h"
#include "measurement/support/protocol_test_support.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace measurement {
namespace {

using test::LocalTime;
using test::Record;

// The bytes a page has on the disk: Windows-1251, every line feed preceded by a carriage return.
std::string OnDisk(const std::string& utf8) {
  // Conversion comes first, so the loop walks single bytes of the code page. A text that already
  // held "\r\n" would come out as "\r\r\n", so the expected texts use "\n" alone.
  std::string out;
  for (char c : platform::text::Utf8ToCp1251(utf8)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each hour page repeats this opening; the tests build whole pages as head, header row, rows,
// links and tail.
const std::string kHead =
    "<html><head>\n<title>Протокол измерений</title>\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\n</head><body>\n"
    "<TABLE cellSpacing=\"0\" cellPadding=\"1\" width=\"100%\" border=\"1\">\n";
// Time comes first, then the columns in the order SetUp adds them to the tree. A test that filters
// or adds columns needs another header.
const std::string kHeaderRow =
    "<TR>\n"
    "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Время</STRONG></TD>"
    "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Канал 1</STRONG></TD>"
    "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Канал 2</STRONG></TD>"
    "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Уставка</STRONG></TD>"
    "</TR>\n";
// Written last, so its absence marks an unfinished page. No line feed follows the final tag.
const std::string kTail = "</body>\n</html>";

// Holds a folder, a parameter tree and a prompt for one test. The day file and the pages lie in
// two different folders below the same root.
class ProtocolHtmlTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, which could not write its day file
    // without these folders.
    ASSERT_TRUE(CreateProtocolFolders(folder_.path()));
    platform::SetPrompt(prompt_);
    // The name and the number together pick the column. Names match without regard to case: a
    // record "read" 2 lands in the column added as "rEAd" 2.
    tree_.Add("rEAd", 1, "STORED_DOT", "Канал 1");
    tree_.Add("rEAd", 2, "STORED_DOT", "Канал 2");
    tree_.Add("Set.P", 0, "STORED_DOT", "Уставка");
  }
  // The prompt is global state, so it is taken back before the next test installs its own.
  void TearDown() override { platform::SetPrompt(nullptr); }

  std::string DayPath() const { return ProtocolFolder(folder_.path()) + "07-03-2008.log"; }
  std::string Page(const std::string& name) const { return test::ReadText(TempFolder(folder_.path()) + name); }

  // Runs the whole export path and returns its result: 0 when all pages are complete, 1 when it
  // was cancelled or a page could not be made. An empty filter takes every column and also passes
  // false for the filtered flag, which lets records outside the tree start rows.
  int Export(const std::string& filter, ExportFeedback& feedback) {
    const auto columns = CollectExportColumns(tree_.root(), filter);
    ProtocolFile file(DayPath(), ProtocolOpen::Read, nullptr, true);
    // EXPECT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(file.IsOpen());
    return ExportDayToHtml(TempFolder(folder_.path()), "07-03-2008", file, columns, !filter.empty(), feedback);
  }

  // 08:59:58 to 10:00:02 over three clock hours (measured values are 4-byte floats); the second "rEAd" 1 of 08:59:58 comes too late for
  // its cell, "OTHER" is polled but not in the tree.
  void WriteThreeHours() {
    // The float bytes stand high byte first: 41 48 00 00 is 12.5, 40 E0 00 00 is 7.0, 41 4C 00 00
    // is 12.75, 41 49 99 9A is about 12.6 and 41 00 00 00 is 8.0. The Set.P record has no data and
    // its failed flag set, which the page shows as a timeout.
    test::WriteDayFile(DayPath(), {
        Record(LocalTime(2008, 3, 7, 8, 59, 58), "rEAd", 1, {0x41, 0x48, 0x00, 0x00}),
        Record(LocalTime(2008, 3, 7, 8, 59, 58), "read", 2, {0x40, 0xE0, 0x00, 0x00}),
        Record(LocalTime(2008, 3, 7, 8, 59, 58), "Set.P", 0, {}, true),
        Record(LocalTime(2008, 3, 7, 8, 59, 58), "rEAd", 1, {0x41, 0x4C, 0x00, 0x00}),
        Record(LocalTime(2008, 3, 7, 8, 59, 59), "rEAd", 1, {0x41, 0x49, 0x99, 0x9A}),
        Record(LocalTime(2008, 3, 7, 9, 0, 0), "rEAd", 2, {0x41, 0x00, 0x00, 0x00}),
        Record(LocalTime(2008, 3, 7, 10, 0, 2), "OTHER", 0, {0x00, 0x01}),
    });
  }

  test::TempFolder folder_;
  test::ExportTree tree_;
  // Shared with the platform while a test runs; the test keeps its own pointer to read what was
  // asked.
  std::shared_ptr<platform::ScriptedPrompt> prompt_ = std::make_shared<platform::ScriptedPrompt>();
};

// Follows one day through grouping by second into rows and by hour into pages. The first page has
// no number in its name, the next ones get "(1)" and "(2)".
TEST_F(ProtocolHtmlTest, ADayOverThreeHoursGivesThreeLinkedPages) {
  WriteThreeHours();
  test::RecordingFeedback feedback;
  ASSERT_EQ(Export("", feedback), 0);

  // The next row begins without closing the one before; only the last row gets "</TR>". Row
  // colours alternate and start again with ccffff on each page, while a failed poll brings its own
  // colour. The late 12.75 is missing because the cell already holds 12.500.
  const std::string first =
      kHead + kHeaderRow +
      "<TR>\n<TD bgColor=\"#ccffff\">08:59:58</TD>"
      "<TD bgColor=\"#ccffff\">12.500</TD><TD bgColor=\"#ccffff\">7.000</TD>"
      "<TD bgColor=\"#ffbfbf\">Таймаут при передаче данных</TD>"
      "<TR>\n<TD bgColor=\"#ffffcc\">08:59:59</TD>"
      "<TD bgColor=\"#ffffcc\">12.600</TD><TD bgColor=\"#ffffcc\">&nbsp;</TD><TD bgColor=\"#ffffcc\">&nbsp;</TD>"
      "</TR>\n</TABLE>\n"
      "<P>Часы:&nbsp;<FONT color=\"#006600\"><STRONG>08</STRONG></FONT>"
      "&nbsp;<A href=\"07-03-2008(1).html\">09</A>&nbsp;<A href=\"07-03-2008(2).html\">10</A></P>\n" +
      kTail;
  EXPECT_EQ(Page("07-03-2008.html"), OnDisk(first));

  // Only channel 2 was polled in this second, so the other cells hold "&nbsp;". The page's own
  // hour is bold text instead of a link.
  const std::string second =
      kHead + kHeaderRow +
      "<TR>\n<TD bgColor=\"#ccffff\">09:00:00</TD>"
      "<TD bgColor=\"#ccffff\">&nbsp;</TD><TD bgColor=\"#ccffff\">8.000</TD><TD bgColor=\"#ccffff\">&nbsp;</TD>"
      "</TR>\n</TABLE>\n"
      "<P>Часы:&nbsp;<A href=\"07-03-2008.html\">08</A>&nbsp;<FONT color=\"#006600\"><STRONG>09</STRONG></FONT>"
      "&nbsp;<A href=\"07-03-2008(2).html\">10</A></P>\n" +
      kTail;
  EXPECT_EQ(Page("07-03-2008(1).html"), OnDisk(second));

  // Without a filter the record of a parameter outside the tree starts a row of empty cells.
  const std::string third =
      kHead + kHeaderRow +
      "<TR>\n<TD bgColor=\"#ccffff\">10:00:02</TD>"
      "<TD bgColor=\"#ccffff\">&nbsp;</TD><TD bgColor=\"#ccffff\">&nbsp;</TD><TD bgColor=\"#ccffff\">&nbsp;</TD>"
      "</TR>\n</TABLE>\n"
      "<P>Часы:&nbsp;<A href=\"07-03-2008.html\">08</A>&nbsp;<A href=\"07-03-2008(1).html\">09</A>"
      "&nbsp;<FONT color=\"#006600\"><STRONG>10</STRONG></FONT></P>\n" +
      kTail;
  EXPECT_EQ(Page("07-03-2008(2).html"), OnDisk(third));

  // The file itself: Windows-1251 "Время" and CR LF line ends.
  EXPECT_NE(Page("07-03-2008.html").find("<STRONG>\xC2\xF0\xE5\xEC\xFF</STRONG>"), std::string::npos);
  // Twelve characters of tags plus CR and LF make the 14 bytes.
  EXPECT_EQ(Page("07-03-2008.html").substr(0, 14), "<html><head>\r\n");
  // Guards the call of back() below, which is undefined on an empty vector.
  ASSERT_FALSE(feedback.file.empty());
  EXPECT_EQ(feedback.file.back(), 100);
  EXPECT_TRUE(prompt_->asked().empty());
}

// The filter "read" matches both "rEAd" columns whatever their case and drops Set.P, so neither
// the records of Set.P nor those of "OTHER" may leave a trace in the rows.
TEST_F(ProtocolHtmlTest, WithAFilterOtherNamesStartNoRows) {
  WriteThreeHours();
  test::RecordingFeedback feedback;
  ASSERT_EQ(Export("read", feedback), 0);
  const std::string read_header =
      "<TR>\n"
      "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Время</STRONG></TD>"
      "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Канал 1</STRONG></TD>"
      "<TD bgColor=\"#33cc99\" 1 align=\"center\"><STRONG>Канал 2</STRONG></TD>"
      "</TR>\n";
  // The hour of "OTHER" still makes its page, but the page holds no row: a second row end follows.
  const std::string third = kHead + read_header + "</TR>\n</TABLE>\n" +
                            "<P>Часы:&nbsp;<A href=\"07-03-2008.html\">08</A>&nbsp;<A href=\"07-03-2008(1).html\">09</A>"
                            "&nbsp;<FONT color=\"#006600\"><STRONG>10</STRONG></FONT></P>\n" +
                            kTail;
  EXPECT_EQ(Page("07-03-2008(2).html"), OnDisk(third));
  const std::string first = Page("07-03-2008.html");
  EXPECT_EQ(first.find(OnDisk("Таймаут")), std::string::npos) << "the filtered-out Set.P shows nowhere";
  // The row must end right after channel 2: the next "<TR>" follows 7.000 with no third cell
  // between them.
  EXPECT_NE(first.find(OnDisk("<TD bgColor=\"#ccffff\">12.500</TD><TD bgColor=\"#ccffff\">7.000</TD><TR>\n")),
            std::string::npos);
}

// Two polls of a column can fall into one second: a poll that failed after its retries is stamped
// when it gives up, and the next one follows at once. A cell keeps the first record of its row,
// except that a failed poll is never hidden behind a value of the same second.
TEST_F(ProtocolHtmlTest, AFailedPollKeepsItsCellAgainstAValueOfTheSameSecond) {
  const std::vector<std::uint8_t> twelveAndAHalf{0x41, 0x48, 0x00, 0x00}, twelveAndThreeQuarters{0x41, 0x4C, 0x00, 0x00};
  // A failed record without data reads as a timeout; one with a data byte reads as the device
  // error of that code, here 40.
  const std::vector<std::uint8_t> timeout{}, notFound{40};
  struct Poll {
    std::vector<std::uint8_t> data;
    bool failed;
  };
  struct Case {
    const char* what;
    std::vector<Poll> polls;
    std::string cell;
  };
  const std::string failedCell = "<TD bgColor=\"#ffbfbf\">";
  // A failure replaces a value whichever came first, but among failures the first stays, as it
  // does among values. So 12.5 then 12.75 shows 12.500, and a timeout then code 40 shows the
  // timeout.
  const Case cases[] = {
      {"a value, then a timeout", {{twelveAndAHalf, false}, {timeout, true}}, failedCell + "Таймаут при передаче данных</TD>"},
      {"a timeout, then a value", {{timeout, true}, {twelveAndAHalf, false}}, failedCell + "Таймаут при передаче данных</TD>"},
      {"a value, then a device error", {{twelveAndAHalf, false}, {notFound, true}}, failedCell + "Не найден дескриптор</TD>"},
      {"a timeout, then a device error", {{timeout, true}, {notFound, true}}, failedCell + "Таймаут при передаче данных</TD>"},
      {"two values", {{twelveAndAHalf, false}, {twelveAndThreeQuarters, false}}, "<TD bgColor=\"#ccffff\">12.500</TD>"},
  };
  const std::int64_t t = LocalTime(2008, 3, 7, 8, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ProtocolRecord> records;
    for (const Poll& poll : c.polls) records.push_back(Record(t, "Set.P", 0, poll.data, poll.failed));
    // Starts a second row, so the tested cell is followed by "<TR>" and the expected text can pin
    // down its end.
    records.push_back(Record(t + 1, "rEAd", 1, twelveAndAHalf));
    test::WriteDayFile(DayPath(), records);
    test::RecordingFeedback feedback;
    ASSERT_EQ(Export("", feedback), 0);
    // Set.P is the last of the three columns; both channels are empty because nothing else was
    // polled in that second.
    const std::string row = "<TR>\n<TD bgColor=\"#ccffff\">08:00:00</TD><TD bgColor=\"#ccffff\">&nbsp;</TD>"
                            "<TD bgColor=\"#ccffff\">&nbsp;</TD>" + c.cell + "<TR>\n";
    const std::string page = Page("07-03-2008.html");
    EXPECT_NE(page.find(OnDisk(row)), std::string::npos) << platform::text::Cp1251ToUtf8(page);
  }
}

// Without records there is no hour, so the list after "Часы:" stays empty, yet the numberless page
// is still made.
TEST_F(ProtocolHtmlTest, AnEmptyDayGivesOnePageWithTheHeaderOnly) {
  test::WriteDayFile(DayPath(), {});
  test::RecordingFeedback feedback;
  ASSERT_EQ(Export("", feedback), 0);
  // The header row is followed by a second "</TR>", just as on a filtered page that holds no row.
  EXPECT_EQ(Page("07-03-2008.html"), OnDisk(kHead + kHeaderRow + "</TR>\n</TABLE>\n<P>Часы:</P>\n" + kTail));
  // The listing also proves that no further page and no helper file is left in the folder.
  EXPECT_EQ(test::ListFolder(TempFolder(folder_.path())), (std::vector<std::string>{"07-03-2008.html"}));
}

// Both a column title from the tree and a text value from a record must be escaped.
TEST_F(ProtocolHtmlTest, TextsFromOutsideCannotBreakThePage) {
  tree_.Add("Name", 0, "STRING", "T<0 & \"x\"");
  // Text values are stored last character first: the bytes '>' '<' are shown as "<>", which the
  // page holds as "&lt;&gt;".
  test::WriteDayFile(DayPath(), {Record(LocalTime(2008, 3, 7, 8, 0, 0), "Name", 0, {'>', '<'})});
  test::RecordingFeedback feedback;
  ASSERT_EQ(Export("", feedback), 0);
  const std::string page = Page("07-03-2008.html");
  EXPECT_NE(page.find("<STRONG>T&lt;0 &amp; &quot;x&quot;</STRONG>"), std::string::npos);
  EXPECT_EQ(page.find("T<0"), std::string::npos);
  EXPECT_NE(page.find("<TD bgColor=\"#ccffff\">&lt;&gt;</TD>"), std::string::npos);
  // Matches a raw value as well as a cell left without its "&nbsp;".
  EXPECT_EQ(page.find("<TD bgColor=\"#ccffff\"><"), std::string::npos);
}

// The counter's six bits stand between two apostrophes on the page as they are, not as entities.
TEST_F(ProtocolHtmlTest, TheCounterShowsItsBitsBetweenApostrophes) {
  tree_.Add("r.Cn", 0, "DEC_dot", "Счетчик");
  tree_.Add("Name", 0, "STRING", "It's");
  // 5 is 4 + 1, hence 000101. The name is stored backwards, so b, ', a reads a'b, and both
  // apostrophe cases meet in one row.
  test::WriteDayFile(DayPath(), {Record(LocalTime(2008, 3, 7, 8, 0, 0), "r.Cn", 0, {5}),
                                 Record(LocalTime(2008, 3, 7, 8, 0, 0), "Name", 0, {'b', '\'', 'a'})});
  test::RecordingFeedback feedback;
  ASSERT_EQ(Export("", feedback), 0);
  const std::string page = Page("07-03-2008.html");
  EXPECT_NE(page.find("<TD bgColor=\"#ccffff\">'000101'</TD><TD bgColor=\"#ccffff\">a'b</TD></TR>"), std::string::npos);
  EXPECT_NE(page.find("<STRONG>It's</STRONG>"), std::string::npos);
}

// Cancelling returns 1 and keeps what was already written: the row of 08:59:58 is there, the tail
// is not, and the page of 09 was never begun.
TEST_F(ProtocolHtmlTest, CancelLeavesThePageUnfinished) {
  WriteThreeHours();
  // Asked once per record: the third record of the page of 08 is not written.
  test::RecordingFeedback feedback(2);
  EXPECT_EQ(Export("", feedback), 1);
  const std::string first = Page("07-03-2008.html");
  EXPECT_NE(first.find(OnDisk("08:59:58")), std::string::npos);
  EXPECT_EQ(first.find(OnDisk(kTail)), std::string::npos);
  EXPECT_FALSE(test::Exists(TempFolder(folder_.path()) + "07-03-2008(1).html"));
}

TEST_F(ProtocolHtmlTest, APageThatCannotBeCreatedIsReported) {
  WriteThreeHours();
  // A directory in the place of the second page makes opening it for writing fail even for root,
  // which taking away permissions would not do.
  ASSERT_EQ(::mkdir((TempFolder(folder_.path()) + "07-03-2008(1).html").c_str(), 0700), 0);
  test::RecordingFeedback feedback;
  EXPECT_EQ(Export("", feedback), 1);
  const auto asked = prompt_->asked();
  // One message for the whole export: it stops at the page that failed. The check also protects
  // the indexing below.
  ASSERT_EQ(asked.size(), 1u);
  // The system's reason follows the guess, which is wrong here.
  EXPECT_EQ(asked[0].text, "Возможно, что отчет уже открыт!\nЯвляется каталогом (код 21)");
  EXPECT_EQ(asked[0].caption, "Ошибка экспортирования отчета");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Warning);
}

// Each hour's link, read as a browser reads a relative address (a "#" starts the fragment, a "?" the
// query, "%" and two hex digits stand for a byte), leads to the page of that hour, whatever the day's
// file was called.
TEST_F(ProtocolHtmlTest, TheHourLinksLeadToTheirPagesWhateverTheDayIsCalled) {
  // Each title spoils a plainly copied link in its own way: "#" and "?" cut it short, "%41" would
  // turn into "A", a quote ends the attribute and "&" may start an entity.
  for (const std::string title : {"07-03-2008", "смена#2", "кто?", "50%41", "a&b \"c\""}) {
    SCOPED_TRACE(title);
    const std::string path = ProtocolFolder(folder_.path()) + title + ".log";
    // Two hours give two pages with one link each, since a page does not link to itself; the first
    // link found is therefore the one to test.
    test::WriteDayFile(path, {Record(LocalTime(2008, 3, 7, 8, 0, 0), "rEAd", 1, {0x41, 0x48, 0x00, 0x00}),
                              Record(LocalTime(2008, 3, 7, 9, 0, 0), "rEAd", 1, {0x41, 0x49, 0x00, 0x00})});
    const auto columns = CollectExportColumns(tree_.root(), "");
    ProtocolFile file(path, ProtocolOpen::Read, nullptr, true);
    ASSERT_TRUE(file.IsOpen());
    test::RecordingFeedback feedback;
    ASSERT_EQ(ExportDayToHtml(TempFolder(folder_.path()), title, file, columns, false, feedback), 0);
    for (const auto& [page, target] : {std::pair<std::string, std::string>{title + ".html", title + "(1).html"},
                                              {title + "(1).html", title + ".html"}}) {
      const std::string text = Page(page);
      const std::size_t start = text.find("<A href=\"");
      ASSERT_NE(start, std::string::npos) << page;
      // 9 is the length of the searched text, so the address starts right behind the opening
      // quote.
      const std::size_t from = start + 9;
      std::string href = text.substr(from, text.find('"', from) - from);
      // "&amp;" comes last, otherwise "&amp;lt;" would be decoded twice and end as "<".
      for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&lt;", "<"},
                                      {"&gt;", ">"}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        // The search goes on behind the character just put in, so a decoded "&" does not join the
        // following text to a new entity.
        for (std::size_t at = href.find(entity); at != std::string::npos; at = href.find(entity, at + 1)) {
          href.replace(at, entity.size(), c);
        }
      }
      // Entities go first because "&#39;" contains a "#"; "%" escapes go later so that an escaped
      // "#" stays part of the name.
      href = href.substr(0, href.find_first_of("#?"));
      std::string name;
      for (std::size_t i = 0; i < href.size(); ++i) {
        // The index test keeps both digits inside the string, and the casts are needed because
        // isxdigit is undefined for negative char values.
        if (href[i] == '%' && i + 2 < href.size() && std::isxdigit(static_cast<unsigned char>(href[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(href[i + 2]))) {
          name += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          name += href[i];
        }
      }
      // Bytes that were not written as "%" escapes are taken in the page's own code page.
      EXPECT_TRUE(platform::text::Cp1251ToUtf8(name) == target || name == target)
          << page << " links to \"" << name << "\"";
    }
  }
}

}  // namespace
}  // namespace measurement
