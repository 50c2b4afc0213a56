/*
 * Day files are exported to a workbook, which is then read back and compared cell by cell. Most
 * tests write loose or archived day files, collect columns from a small parameter tree and run
 * Start, ExportDays and Finish in that order, since the file can be read after Finish has
 * succeeded. The cancel and failure tests drive the workbook themselves and examine what is left
 * in the temporary folder. The remaining tests cover the functions that recognise numbers and form
 * sheet and file names.
 */
#include "measurement/protocol_workbook.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include <charconv>
#include <string>
#include <vector>

#include "link/device_errors.h"
#include "measurement/protocol_archive.h"
#include "measurement/protocol_export.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/export_fixture.h"
#include "measurement/support/protocol_test_support.h"
#include "platform/support/file_size_limit.h"
#include "platform/text.h"

namespace measurement {
namespace {

using test::CellDump;
using test::LocalTime;
using test::Record;
using Strings = std::vector<std::string>;

// An expected cell holds its type, its value and its number format, so a number stored as text
// fails the comparison even when it looks the same.
CellDump Time(const std::string& clock) { return {'t', clock, "hh:mm:ss"}; }
CellDump Number(const std::string& value, const std::string& format) { return {'n', value, format}; }
CellDump Text(const std::string& text) { return {'s', text, "General"}; }

// As a big-endian single-precision float, 0x41480000 has the exponent 130 - 127 = 3 and the
// fraction 1.5625, and 1.5625 * 8 = 12.5.
const std::vector<std::uint8_t> kTwelveAndAHalf{0x41, 0x48, 0x00, 0x00};  // a measured float

class ProtocolWorkbookTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CreateProtocolFolders(base()));
    // The order of these calls fixes the columns the tests address: A is the time, B and C are the
    // two channels, D is Set.P. Parameters added later by a test follow from E on.
    tree_.Add("rEAd", 1, "STORED_DOT", "Канал 1");
    tree_.Add("rEAd", 2, "STORED_DOT", "Канал 2");
    tree_.Add("Set.P", 0, "STORED_DOT", "Уставка");
  }
  const std::string& base() const { return folder_.path(); }
  std::string Loose(const std::string& name) const { return ProtocolFolder(base()) + name; }

  // Exports the days; the workbook's dump, or a failure.
  test::WorkbookDump Export(const Strings& days, const std::string& filter = "", std::uint32_t row_limit = kSheetRowLimit) {
    const auto columns = CollectExportColumns(tree_.root(), filter);
    ProtocolWorkbook book(TempFolder(base()), "book.xlsx", row_limit);
    // The checks here are EXPECT because ASSERT returns without a value, which a function with a
    // result does not allow. A failure is therefore recorded and the export still runs on.
    EXPECT_TRUE(book.Start());
    test::RecordingFeedback feedback;
    EXPECT_TRUE(book.ExportDays(base(), days, columns, feedback));
    EXPECT_TRUE(book.Finish()) << book.error();
    // The feedback object ends with this call, so its day percentages are kept in the fixture for
    // tests that check them.
    day_progress_ = feedback.day;
    return test::ReadWorkbook(book.path());
  }

  static Strings SheetNames(const test::WorkbookDump& dump) {
    Strings names;
    for (const auto& sheet : dump.sheets) names.push_back(sheet.name);
    return names;
  }

  test::TempFolder folder_;
  test::ExportTree tree_;
  std::vector<int> day_progress_;
};

TEST_F(ProtocolWorkbookTest, APeriodAcrossNewYearGivesOneWorksheetPerDayFromArchivesAndLooseFiles) {
  const Strings days = PeriodDayFiles({2007, 12, 28}, {2008, 1, 3});
  ASSERT_EQ(days.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    // The day number also becomes the second of the record, so 12:00:06 on the last worksheet
    // shows that it holds the seventh day and not a repeated one.
    const CalendarDate date = AddDays({2007, 12, 28}, i);
    test::WriteDayFile(Loose(days[i]),
                       {Record(LocalTime(date.year, date.month, date.day, 12, 0, i), "rEAd", 1, kTwelveAndAHalf)});
  }
  // The December days lie in their month archive, the January days are loose.
  {
    // The block closes the archive before the export opens it. With true as the last argument the
    // loose file is removed once it is stored, so the December days can then come from the archive
    // alone.
    ProtocolArchive archive(ProtocolFolder(base()) + "12-2007.var", true);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(archive.AddFile(days[i], Loose(days[i]), true));
  }
  ASSERT_FALSE(test::Exists(Loose("28-12-2007.log")));

  const auto dump = Export(days);
  ASSERT_EQ(dump.error, "");
  EXPECT_EQ(SheetNames(dump), (Strings{"28-12-2007", "29-12-2007", "30-12-2007", "31-12-2007", "01-01-2008",
                                       "02-01-2008", "03-01-2008"}));
  EXPECT_EQ(dump.active_sheet, 0);
  const auto& last = dump.sheets.back();
  EXPECT_EQ(last.cells.at("A1"), Text("Время"));
  EXPECT_EQ(last.cells.at("D1"), Text("Уставка"));
  EXPECT_EQ(last.cells.at("A2"), Time("12:00:06"));
  EXPECT_EQ(last.cells.at("B2"), Number("12.5", "0.000"));
  EXPECT_EQ(last.zoom, "75");
  EXPECT_TRUE(last.header_bold);
  EXPECT_EQ(last.header_fill, "FFFFFFAA");
  EXPECT_EQ(last.column_width, 20.0 + 0.7109375) << "20 characters, as the reader measures them";
  // The percentage is cut to a whole number: after two of seven days 200 / 7 = 28.57 gives 28, and
  // the last day gives exactly 100.
  EXPECT_EQ(day_progress_, (std::vector<int>{14, 28, 42, 57, 71, 85, 100}));
  // The extracted copies are gone; only the workbook is left in the temporary folder.
  EXPECT_EQ(test::ListFolder(TempFolder(base())), (Strings{"book.xlsx"}));
}

TEST_F(ProtocolWorkbookTest, OneRowPerSecondWithFailuresInTheirCells) {
  // A row begins with the first record of a second that belongs to a column. The second t + 1
  // holds just a foreign record, so t + 2 follows directly in row 3, and a column without a record
  // there has no cell at all.
  const std::int64_t t = LocalTime(2008, 3, 7, 8, 0, 0);
  test::WriteDayFile(Loose("07-03-2008.log"), {
      Record(t, "rEAd", 1, kTwelveAndAHalf),
      Record(t, "rEAd", 2, {5}, true),  // the device's error code
      Record(t, "Set.P", 0, {}, true),  // timed out
      Record(t, "OTHER", 0, {1}),       // no column: no row, no cell
      Record(t + 1, "OTHER", 0, {1}),
      Record(t + 2, "rEAd", 2, kTwelveAndAHalf),
  });
  const auto dump = Export({"07-03-2008.log"});
  ASSERT_EQ(dump.error, "");
  ASSERT_EQ(dump.sheets.size(), 1u);
  const auto& cells = dump.sheets[0].cells;
  EXPECT_EQ(cells.at("A2"), Time("08:00:00"));
  EXPECT_EQ(cells.at("B2"), Number("12.5", "0.000"));
  EXPECT_EQ(cells.at("C2"), Text(DeviceErrorText(5)));
  EXPECT_EQ(cells.at("D2"), Text("Таймаут при передаче данных"));
  EXPECT_EQ(cells.at("A3"), Time("08:00:02")) << "the record without a column started no row";
  EXPECT_EQ(cells.count("B3"), 0u);
  EXPECT_EQ(cells.at("C3"), Number("12.5", "0.000"));
  EXPECT_EQ(cells.count("A4"), 0u);
}

// Two polls of a column can fall into one second: a poll that failed after its retries is stamped
// when it gives up, and the next one follows at once. The later record takes the cell, except that a
// value never covers a failed poll of the same second.
TEST_F(ProtocolWorkbookTest, AFailedPollKeepsItsCellAgainstALaterValueOfTheSameSecond) {
  const std::vector<std::uint8_t> twelveAndThreeQuarters{0x41, 0x4C, 0x00, 0x00};
  // A timeout is a failed poll with no data, while an error reported by the device is a failed
  // poll whose data holds the code.
  const std::vector<std::uint8_t> timeout{}, notFound{40};
  struct Poll {
    std::vector<std::uint8_t> data;
    bool failed;
  };
  struct Case {
    const char* what;
    std::vector<Poll> polls;
    CellDump cell;
  };
  const Case cases[] = {
      {"a timeout, then a value", {{timeout, true}, {kTwelveAndAHalf, false}}, Text("Таймаут при передаче данных")},
      {"a value, then a timeout", {{kTwelveAndAHalf, false}, {timeout, true}}, Text("Таймаут при передаче данных")},
      {"a device error, then a value", {{notFound, true}, {kTwelveAndAHalf, false}}, Text("Не найден дескриптор")},
      {"a timeout, then a device error", {{timeout, true}, {notFound, true}}, Text("Не найден дескриптор")},
      {"two values", {{kTwelveAndAHalf, false}, {twelveAndThreeQuarters, false}}, Number("12.75", "0.000")},
  };
  const std::int64_t t = LocalTime(2008, 3, 7, 8, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ProtocolRecord> records;
    for (const Poll& poll : c.polls) records.push_back(Record(t, "Set.P", 0, poll.data, poll.failed));
    // A second column in the same second shows that the contested cell neither splits the row nor
    // disturbs its neighbours.
    records.push_back(Record(t, "rEAd", 1, kTwelveAndAHalf));
    // The file has to be replaced for each case. A timeout left from an earlier case would keep
    // the cell in the last one, where 12.75 is expected.
    test::WriteDayFile(Loose("07-03-2008.log"), records);
    const auto dump = Export({"07-03-2008.log"});
    ASSERT_EQ(dump.error, "");
    ASSERT_EQ(dump.sheets.size(), 1u);
    const auto& cells = dump.sheets[0].cells;
    EXPECT_EQ(cells.at("A2"), Time("08:00:00"));
    EXPECT_EQ(cells.at("B2"), Number("12.5", "0.000"));
    EXPECT_EQ(cells.at("D2"), c.cell);
    EXPECT_EQ(cells.count("A3"), 0u) << "one row for the second";
  }
}

TEST_F(ProtocolWorkbookTest, ADayLongerThanAWorksheetGoesOnOnTheNextOneWithItsHeader) {
  std::vector<ProtocolRecord> records;
  // With a limit of five, the seconds 0 to 2 fill rows 2 to 4 below the header, and the seconds 3
  // and 4 move to rows 2 and 3 of the next worksheet.
  for (int s = 0; s < 5; ++s) records.push_back(Record(LocalTime(2008, 3, 7, 8, 0, s), "Set.P", 0, {}, true));
  test::WriteDayFile(Loose("07-03-2008.log"), records);
  // Five rows: data rows 2 to 4 fit a worksheet of five rows.
  const auto dump = Export({"07-03-2008.log", "08-03-2008.log"}, "", 5);
  ASSERT_EQ(dump.error, "");
  // The suffix counts the continuation sheets of one day. The second day has no file and so adds
  // no sheet.
  EXPECT_EQ(SheetNames(dump), (Strings{"07-03-2008", "07-03-2008(1)"}));
  EXPECT_EQ(dump.sheets[0].cells.at("A4"), Time("08:00:02"));
  EXPECT_EQ(dump.sheets[0].cells.count("A5"), 0u);
  EXPECT_EQ(dump.sheets[1].cells.at("A1"), Text("Время"));
  EXPECT_EQ(dump.sheets[1].cells.at("A2"), Time("08:00:03"));
  EXPECT_EQ(dump.sheets[1].cells.at("A3"), Time("08:00:04"));
}

TEST_F(ProtocolWorkbookTest, AFilteredHeaderHoldsTheGroupOnly) {
  tree_.Add("Set.P", 3, "STORED_DOT", "Уставка 3");
  // The filter ignores case and takes every index of the name, here 0 and 3. The time column stays
  // whatever the filter is.
  EXPECT_EQ(WorkbookHeader(CollectExportColumns(tree_.root(), "set.p")), (Strings{"Время", "Уставка", "Уставка 3"}));
}

// Counters and fixed-point values are numbers with their decimals; the counter and the clock keep
// the forms their apostrophe marks as text; a bar in a description is just a character.
TEST_F(ProtocolWorkbookTest, CellsAreTypedLikeEnteredValues) {
  tree_.Add("r.Cn", 0, "DEC_dot", "Счетчик");
  tree_.Add("rtC", 0, "CLK_frm", "Часы");
  tree_.Add("CnT", 0, "DEC_dot", "Импульсы | за час");
  tree_.Add("P.Fix", 0, "STORED_DOT", "Давление");
  tree_.Add("StAt", 0, "Стоп:Пуск", "Состояние");
  const std::int64_t t = LocalTime(2008, 3, 7, 23, 59, 59);
  // The expected cells follow from these bytes: 5 is 101 in binary and is padded to six digits,
  // 0x0041 is 65 and reads as 1 * 60 + 5, and 0x012C is 300. 0x7F800000 is the infinity of a
  // float, which must appear as the overflow text and not as a number.
  test::WriteDayFile(Loose("07-03-2008.log"), {Record(t, "r.Cn", 0, {5}), Record(t, "rtC", 0, {0x00, 0x41}),
                                               Record(t, "CnT", 0, {0x01, 0x2C}), Record(t, "P.Fix", 0, {0x10, 0x7D}),
                                               Record(t, "StAt", 0, {1}), Record(t, "rEAd", 2, {0x7F, 0x80, 0, 0})});
  const auto dump = Export({"07-03-2008.log"});
  ASSERT_EQ(dump.error, "");
  const auto& cells = dump.sheets[0].cells;
  EXPECT_EQ(cells.at("A2"), Time("23:59:59"));
  EXPECT_EQ(cells.at("E1"), Text("Счетчик"));
  EXPECT_EQ(cells.at("E2"), Text("000101")) << "kept as text, the apostrophe not shown";
  EXPECT_EQ(cells.at("F2"), Text("01:05"));
  EXPECT_EQ(cells.at("G1"), Text("Импульсы | за час"));
  EXPECT_EQ(cells.at("G2"), Number("300", "0"));
  EXPECT_EQ(cells.at("H2"), Number("12.5", "0.000"));
  // The items of an enumeration count from zero, so the reply 1 selects the second one.
  EXPECT_EQ(cells.at("I2"), Text("Пуск"));
  EXPECT_EQ(cells.at("C2"), Text("Переполнение"));
}

// Leading spaces and a minus are accepted, but a trailing space, a plus, an exponent, superfluous
// leading zeros or a point without digits on both sides make it text. The decimals are counted as
// written, so 12.500 has three and keeps them in the cell's format.
TEST(WorkbookNumberTest, OnlyPlainDecimalNumbersAreNumbers) {
  struct Case {
    const char* text;
    bool number;
    double value;
    int decimals;
  };
  const Case cases[] = {
      {"12.500", true, 12.5, 3}, {" 7.000", true, 7, 3},  {"-0.005", true, -0.005, 3}, {"300", true, 300, 0},
      {"0", true, 0, 0},         {"0.25", true, 0.25, 2}, {"000101", false, 0, 0},    {"01:05", false, 0, 0},
      {"1.", false, 0, 0},       {".5", false, 0, 0},     {"-", false, 0, 0},         {"1e5", false, 0, 0},
      {"nan", false, 0, 0},      {"12.5 ", false, 0, 0},  {"", false, 0, 0},          {"+1", false, 0, 0},
      {"Нет данных", false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto number = NumberOfText(c.text);
    ASSERT_EQ(number.has_value(), c.number) << c.text;
    if (!number) continue;
    EXPECT_EQ(number->value, c.value) << c.text;
    EXPECT_EQ(number->decimals, c.decimals) << c.text;
  }
  // The value is the correctly rounded one, as the standard conversion gives it, for the texts the
  // value conversions print (short ones and long ones).
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 100000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The cast comes before the subtraction because unsigned arithmetic would wrap below zero. The
    // values reach 2e12 in either direction, and those scaled by 1e9 can have more digits than a
    // 64-bit integer holds.
    const double value = static_cast<double>(static_cast<std::int64_t>(x % 4000000000001) - 2000000000000) /
                         static_cast<double>(1 + x % 977) * static_cast<double>(x % 3 == 0 ? 1e9 : 1);
    // The top three bits of x choose between 0 and 7 decimals.
    const std::string text = platform::text::Format("%.*f", static_cast<int>(x >> 61), value);
    const auto number = NumberOfText(text);
    ASSERT_TRUE(number.has_value()) << text;
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(number->value, expected) << text;
  }
}

TEST_F(ProtocolWorkbookTest, DaysWithoutAFileLeaveNoWorksheet) {
  // A day file without records still gets a worksheet, whose four cells are the time and the three
  // columns of the fixture. A day without a file gets none.
  test::WriteDayFile(Loose("08-03-2008.log"), {});
  auto dump = Export({"07-03-2008.log", "08-03-2008.log", "09-03-2008.log"});
  ASSERT_EQ(dump.error, "");
  EXPECT_EQ(SheetNames(dump), (Strings{"08-03-2008"}));
  EXPECT_EQ(dump.sheets[0].cells.size(), 4u) << "the header only";
}

TEST_F(ProtocolWorkbookTest, CancelLeavesNoWorkbook) {
  test::WriteDayFile(Loose("07-03-2008.log"), {Record(LocalTime(2008, 3, 7, 8, 0, 0), "Set.P", 0, {}, true),
                                               Record(LocalTime(2008, 3, 7, 8, 0, 1), "Set.P", 0, {}, true)});
  const auto columns = CollectExportColumns(tree_.root(), "");
  for (int cancel_after : {0, 2}) {  // before the first day, inside the day
    ProtocolWorkbook book(TempFolder(base()), "book.xlsx");
    ASSERT_TRUE(book.Start());
    test::RecordingFeedback feedback(cancel_after);
    EXPECT_FALSE(book.ExportDays(base(), Strings{"07-03-2008.log"}, columns, feedback));
    // Finish after a cancelled export must refuse as well, otherwise a partly filled workbook
    // would be saved as if it were complete.
    EXPECT_FALSE(book.Finish());
    EXPECT_TRUE(test::ListFolder(TempFolder(base())).empty()) << cancel_after;
  }
}

int OpenDescriptors() {
  int count = 0;
  // Listing the directory needs a descriptor of its own, which is counted too. It is part of each
  // count, so two results can still be compared.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A cancel late in a long period must not first write out what was filled so far (that took as long
// as the export itself, and the dialog waited for it): no workbook file is ever created, and the
// worksheets' row files are not left open.
TEST_F(ProtocolWorkbookTest, ACancelWritesNoWorkbookAndLeavesNoFileOpen) {
  std::vector<ProtocolRecord> records;
  for (int second = 0; second < 2000; ++second) {
    records.push_back(Record(LocalTime(2008, 3, 7, 8, 0, 0) + second, "rEAd", 1, kTwelveAndAHalf, false));
  }
  test::WriteDayFile(Loose("07-03-2008.log"), records);
  // The second file repeats the records of the first, times included, because here just the number
  // of records matters for placing the cancel.
  test::WriteDayFile(Loose("08-03-2008.log"), records);
  const auto columns = CollectExportColumns(tree_.root(), "");
  // This count is taken before the watch is opened, so the watch has to be closed again before the
  // counts are compared.
  const int descriptors = OpenDescriptors();
  // The watch also reports a file that was created and deleted again, which a listing at the end
  // would miss. It is non-blocking so that the read loop below ends when no events are left
  // instead of waiting for more.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, TempFolder(base()).c_str(), IN_CREATE | IN_MOVED_TO), 0);
  {
    // The workbook is destroyed at the end of this block, so the checks after it see what remains
    // once its cleanup has run.
    ProtocolWorkbook book(TempFolder(base()), "book.xlsx");
    ASSERT_TRUE(book.Start());
    // Asked before each day and each record: past the first day into the middle of the second.
    test::RecordingFeedback feedback(2 + 2000 + 1000);
    EXPECT_FALSE(book.ExportDays(base(), Strings{"07-03-2008.log", "08-03-2008.log"}, columns, feedback));
    // The second day already reports 100 although it was not completed, so a day's percentage is
    // announced when the day begins.
    ASSERT_EQ(feedback.day, (std::vector<int>{50, 100})) << "cancelled inside the second day";
  }
  Strings created;
  // The buffer is read as inotify_event structures, which requires their alignment.
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      const std::string name = event->len > 0 ? event->name : "";
      // Comparing the beginning also catches a partial file whose name extends that of the
      // workbook. Files with other names are not counted here.
      if (name.starts_with("book.xlsx")) created.push_back(name);
      // An event is followed by a name field of len bytes, so the step to the next one differs
      // from event to event.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(created, Strings{});
  EXPECT_TRUE(test::ListFolder(TempFolder(base())).empty());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A disk that fills while the workbook is written (here the file-size limit): the export fails with
// the reason, the earlier workbook of that name stays, and no part of the new one is left.
TEST_F(ProtocolWorkbookTest, AWorkbookThatCannotBeWrittenLeavesTheEarlierOneAndNoPart) {
  std::vector<ProtocolRecord> records;
  for (int second = 0; second < 3000; ++second) {
    records.push_back(Record(LocalTime(2008, 3, 7, 8, 0, 0) + second, "rEAd", 1, kTwelveAndAHalf, false));
  }
  test::WriteDayFile(Loose("07-03-2008.log"), records);
  const std::string earlier = TempFolder(base()) + "book.xlsx";
  test::WriteBytes(earlier, {'o', 'l', 'd'});
  const auto columns = CollectExportColumns(tree_.root(), "");
  ProtocolWorkbook book(TempFolder(base()), "book.xlsx");
  ASSERT_TRUE(book.Start());
  test::RecordingFeedback feedback;
  ASSERT_TRUE(book.ExportDays(base(), Strings{"07-03-2008.log"}, columns, feedback));
  // Starting with true makes the check below fail unless Finish itself reported the failure.
  bool finished = true;
  {
    // The limit covers Finish alone: the export before it has to succeed, and the limit is lifted
    // before the results are examined.
    platform::testing::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    finished = book.Finish();
  }
  EXPECT_FALSE(finished);
  EXPECT_NE(book.error(), "");
  EXPECT_EQ(test::ReadBytes(earlier), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListFolder(TempFolder(base())), Strings{"book.xlsx"});
}

TEST(SheetNameTest, NamesFitTheFormat) {
  EXPECT_EQ(SheetNameOf("07-03-2008", 0), "07-03-2008");
  EXPECT_EQ(SheetNameOf("07-03-2008", 1), "07-03-2008(1)");
  EXPECT_EQ(SheetNameOf("a[b]:c*d?e/f\\g", 0), "a_b__c_d_e_f_g");
  EXPECT_EQ(SheetNameOf("'quoted'", 0), "_quoted_");
  const std::string long_title = "ДлинноеНазваниеДняКотороеНеВлезает";
  // The title has 34 characters and a sheet name may have 31, so it is cut to 28 to make room for
  // the three of the suffix. Characters are counted and not bytes, as each of these letters takes
  // two bytes in UTF-8.
  const std::string name = SheetNameOf(long_title, 1);
  EXPECT_EQ(name, "ДлинноеНазваниеДняКотороеНеВ(1)");
  ASSERT_EQ(platform::text::Utf8Length(name), 31u);
  EXPECT_EQ(platform::text::Utf8Length(SheetNameOf(long_title, 0)), 31u);
}

TEST(WorkbookFileNameTest, NamedByTheFirstAndLastDay) {
  EXPECT_EQ(WorkbookFileNameOf(Strings{"07-03-2008.log"}), "07-03-2008.xlsx");
  EXPECT_EQ(WorkbookFileNameOf(Strings{"07-03-2008.log", "08-03-2008.log", "09-03-2008.log"}),
            "07-03-2008_09-03-2008.xlsx");
  // A day name that contains a path is not carried over into the file name, and a fixed name is
  // used instead.
  EXPECT_EQ(WorkbookFileNameOf(Strings{"../x.log"}), "protocol.xlsx");
}

}  // namespace
}  // namespace measurement
