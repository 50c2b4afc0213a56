#include "measurement/protocol_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/export_fixture.h"
#include "measurement/support/protocol_test_support.h"
#include "platform/bridge.h"
#include "platform/support/file_size_limit.h"

namespace measurement {
namespace {

using test::LocalTime;
using test::Record;
using Strings = std::vector<std::string>;

TEST(ExportFilterTest, PositionsSelectTheGroupNames) {
  const auto entries = ExportFilterEntries();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].text, "Все оперативные параметры протокола");
  EXPECT_EQ(entries[4].text, "Только ПС (r.OUt)");
  const Strings names{"", "read", "r.cal", "Set.P", "r.out", "r.oe"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FilterNameAt(i), names[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(FilterNameAt(-1), "") << "no selection: no filter";
  EXPECT_EQ(FilterNameAt(6), "");
}

TEST(ExportPeriodTest, DaysOfAPeriod) {
  EXPECT_EQ(AddDays({2007, 12, 20}, 50), (CalendarDate{2008, 2, 8}));
  EXPECT_EQ(AddDays({2008, 2, 28}, 1), (CalendarDate{2008, 2, 29}));
  EXPECT_EQ(PeriodDayFiles({2007, 12, 30}, {2008, 1, 2}),
            (Strings{"30-12-2007.log", "31-12-2007.log", "01-01-2008.log", "02-01-2008.log"}));
  EXPECT_EQ(DaysInPeriod({2007, 12, 20}, {2008, 2, 8}), 51);
  EXPECT_EQ(DaysInPeriod({2007, 12, 20}, {2008, 3, 8}), 51) << "never more than the pickers allow";
  EXPECT_EQ(PeriodDayFiles({2008, 3, 7}, {2008, 3, 1}), (Strings{"07-03-2008.log"})) << "last before first";
}

TEST(ExportFreeSpaceTest, FourHundredMillionBytesAreEnough) {
  EXPECT_FALSE(EnoughFreeSpace(399'999'999));
  EXPECT_TRUE(EnoughFreeSpace(400'000'000));
  test::TempFolder folder;
  EXPECT_TRUE(FreeBytesAt(folder.path()).has_value());
  EXPECT_FALSE(FreeBytesAt(folder.path() + "missing/").has_value());
}

class ExportFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CreateProtocolFolders(base()));
    platform::SetPrompt(prompt_);
  }
  void TearDown() override { platform::SetPrompt(nullptr); }
  const std::string& base() const { return folder_.path(); }
  std::string Protocol() const { return ProtocolFolder(base()); }

  void Archive(const std::string& month, const Strings& days) {
    ProtocolArchive archive(Protocol() + month + ".var", true);
    for (const auto& day : days) {
      test::WriteDayFile(Protocol() + day, {Record(LocalTime(2008, 3, 7, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
      ASSERT_TRUE(archive.AddFile(day, Protocol() + day, true));
    }
  }

  // A workbook of 7 to 9 March 2008 with the columns of `tree`.
  ExportJob WorkbookJob(const test::ExportTree& tree) const {
    ExportJob job;
    job.request.output = ExportOutput::Workbook;
    job.request.first = {2008, 3, 7};
    job.request.last = {2008, 3, 9};
    job.base_folder = base();
    job.columns = CollectExportColumns(tree.root(), "");
    return job;
  }

  test::TempFolder folder_;
  std::shared_ptr<platform::ScriptedPrompt> prompt_ = std::make_shared<platform::ScriptedPrompt>();
};

TEST_F(ExportFolderTest, TheDayListHoldsArchivedAndLooseDaysSortedAsText) {
  Archive("03-2008", {"07-03-2008.log", "08-03-2008.log"});
  Archive("02-2008", {"29-02-2008.log"});
  test::WriteDayFile(Protocol() + "09-03-2008.log", {});
  test::WriteDayFile(Protocol() + "Extra.LOG", {});
  // An archive from elsewhere whose stream names leave the folder, and one that is no archive.
  test::WriteCompoundFile(Protocol() + "04-2008.var", {{"../../evil.log", {}}, {"01-04-2008.log", {}}});
  test::WriteBytes(Protocol() + "05-2008.var", {1, 2, 3});
  EXPECT_EQ(ListRecordedDays(base()), (Strings{"01-04-2008.log", "07-03-2008.log", "08-03-2008.log",
                                               "09-03-2008.log", "29-02-2008.log", "Extra.LOG"}));
}

TEST_F(ExportFolderTest, ADayComesFromItsArchiveElseFromTheLooseFile) {
  Archive("03-2008", {"07-03-2008.log"});
  test::WriteDayFile(Protocol() + "08-03-2008.log", {});
  {
    ExportDay day(base(), "07-03-2008.log");
    ASSERT_TRUE(day.IsOpen());
    EXPECT_TRUE(day.extracted());
    EXPECT_EQ(day.title(), "07-03-2008");
    ProtocolReader reader(day.file());
    ProtocolRecord record;
    ASSERT_EQ(reader.Next(record), RecordParse::Ok);
    EXPECT_EQ(record.name_cp1251, "rEAd");
    EXPECT_TRUE(test::Exists(TempFolder(base()) + "07-03-2008.log"));
  }
  EXPECT_FALSE(test::Exists(TempFolder(base()) + "07-03-2008.log")) << "the extracted copy goes with the day";
  {
    ExportDay day(base(), "08-03-2008.log");
    ASSERT_TRUE(day.IsOpen());
    EXPECT_FALSE(day.extracted());
  }
  EXPECT_TRUE(test::Exists(Protocol() + "08-03-2008.log")) << "a loose day file stays";

  ExportDay missing(base(), "09-03-2008.log");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.error_text(), "Не найден файл!");
}

// After the clock went back to a day that had been archived, the day lies in its archive and, with
// what was recorded since, in a loose file: the export shows all of it, and the list names it once.
TEST_F(ExportFolderTest, ADayBothArchivedAndLooseIsExportedWhole) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  Archive("03-2008", {"07-03-2008.log"});  // one record at 08:00:00
  test::WriteDayFile(Protocol() + "07-03-2008.log",
                     {Record(LocalTime(2008, 3, 7, 23, 59, 58), "rEAd", 1, {0x42, 0x28, 0x00, 0x00})});
  EXPECT_EQ(ListRecordedDays(base()), Strings{"07-03-2008.log"});

  ExportJob job;
  job.request.output = ExportOutput::Browser;
  job.request.source = ExportSource::ByFile;
  job.request.file_name = "07-03-2008.log";
  job.base_folder = base();
  job.columns = CollectExportColumns(tree.root(), "");
  platform::Event cancel;
  test::RecordingFeedback feedback;
  ASSERT_TRUE(RunExportJob(job, feedback, cancel).completed);
  const test::Bytes first = test::ReadBytes(TempFolder(base()) + "07-03-2008.html");
  const test::Bytes second = test::ReadBytes(TempFolder(base()) + "07-03-2008(1).html");
  const std::string hour8(first.begin(), first.end()), hour23(second.begin(), second.end());
  EXPECT_NE(hour8.find(">08:00:00<"), std::string::npos);
  EXPECT_NE(hour23.find(">23:59:58<"), std::string::npos);
  EXPECT_NE(hour23.find(">42.000<"), std::string::npos);
  EXPECT_TRUE(test::Exists(Protocol() + "07-03-2008.log")) << "the loose part stays for the next archiving";
  EXPECT_FALSE(test::Exists(TempFolder(base()) + "07-03-2008.log")) << "the joined copy goes with the export";
}

TEST_F(ExportFolderTest, AStreamNameThatLeavesTheFolderIsNoDay) {
  // "../evil-1.log" belongs to the archive "1.var" and would be extracted next to the temporary folder.
  test::WriteCompoundFile(Protocol() + "1.var", {{"../evil-1.log", test::MakeChunk({1, 2, 3})}});
  ExportDay day(base(), "../evil-1.log");
  EXPECT_FALSE(day.IsOpen());
  EXPECT_EQ(day.error_text(), "Не найден файл!");
  EXPECT_FALSE(test::Exists(base() + "evil-1.log"));
}

TEST_F(ExportFolderTest, TheHtmlJobClearsOldPagesAndNamesTheFirstPage) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  Archive("03-2008", {"07-03-2008.log"});
  test::WriteBytes(TempFolder(base()) + "01-01-2001(3).HTML", {'x'});
  test::WriteBytes(TempFolder(base()) + "keep.txt", {'x'});

  ExportJob job;
  job.request.output = ExportOutput::Browser;
  job.request.source = ExportSource::ByPeriod;
  job.request.first = {2008, 3, 7};
  job.request.last = {2008, 3, 9};  // the browser shows the first day only
  job.base_folder = base();
  job.columns = CollectExportColumns(tree.root(), "");
  platform::Event cancel;
  test::RecordingFeedback feedback;
  const ExportOutcome outcome = RunExportJob(job, feedback, cancel);
  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.open_path, TempFolder(base()) + "07-03-2008.html");
  EXPECT_EQ(test::ListFolder(TempFolder(base())), (Strings{"07-03-2008.html", "keep.txt"}));

  job.request.source = ExportSource::ByFile;
  job.request.file_name = "10-03-2008.log";
  const ExportOutcome missing = RunExportJob(job, feedback, cancel);
  EXPECT_FALSE(missing.completed);
  EXPECT_EQ(missing.open_path, "");
  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Не найден файл!");
  EXPECT_EQ(asked[0].caption, "Ошибка экспортирования отчета");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Warning);
}

TEST_F(ExportFolderTest, TheWorkbookJobNamesItsWorkbookByThePeriodAndClearsEarlierOnes) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  test::WriteDayFile(Protocol() + "08-03-2008.log", {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
  // Workbooks of earlier exports go; one that another export is still writing has its own name.
  for (const char* name : {"01-01-2001.xlsx", "02-01-2001_03-01-2001.XLSX", "04-01-2001.xlsx.part", "keep.txt"}) {
    test::WriteBytes(TempFolder(base()) + name, {'x'});
  }
  platform::Event cancel;
  test::RecordingFeedback feedback;
  const ExportOutcome outcome = RunExportJob(WorkbookJob(tree), feedback, cancel);
  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.open_path, TempFolder(base()) + "07-03-2008_09-03-2008.xlsx");
  const auto dump = test::ReadWorkbook(outcome.open_path);
  ASSERT_EQ(dump.error, "");
  ASSERT_EQ(dump.sheets.size(), 1u);
  EXPECT_EQ(dump.sheets[0].name, "08-03-2008");
  EXPECT_TRUE(prompt_->asked().empty());
  EXPECT_EQ(test::ListFolder(TempFolder(base())),
            (Strings{"04-01-2001.xlsx.part", "07-03-2008_09-03-2008.xlsx", "keep.txt"}));
}

// Earlier workbooks go only once the new one is in place: an export that is cancelled, finds no
// day or cannot write its workbook leaves the results of earlier exports as they were.
TEST_F(ExportFolderTest, AWorkbookJobThatMakesNoWorkbookKeepsTheEarlierOnes) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  const std::string temp = TempFolder(base());
  const std::string day = Protocol() + "08-03-2008.log";
  const std::string book = temp + "07-03-2008_09-03-2008.xlsx";
  const struct {
    const char* what;
    int cancel_after;  // RecordingFeedback's cue, -1: never
    std::function<void()> make;
    std::string told;  // the whole message; empty: none
    rlim_t size_limit = RLIM_INFINITY;  // a disk that fills up while the workbook is written
  } cases[] = {
      {"cancelled", 0, [&] { test::WriteDayFile(day, {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})}); },
       ""},
      {"no day", -1, [&] { ::unlink(day.c_str()); }, "Не найден файл!"},
      {"a full disk", -1,
       [&] { test::WriteDayFile(day, {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})}); },
       "Не удалось записать файл отчета " + book +
           ": Ошибка записи книги: не удалось записать сжатый файл книги (код 5): Файл слишком велик (код 27)",
       2000},
      // Asked before each of the three days and the one record: the cancel comes while the
      // workbook is written.
      {"cancelled while written", 4,
       [&] { test::WriteDayFile(day, {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})}); }, ""},
      // A folder where the workbook should go: it cannot be put in place.
      {"not written", -1,
       [&] {
         test::WriteDayFile(day, {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
         ASSERT_EQ(::mkdir(book.c_str(), 0755), 0);
       },
       "Не удалось записать файл отчета " + book + ": не удалось поместить готовую книгу на место: Является каталогом (код 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(temp + "01-01-2001.xlsx", {'x'});
    c.make();
    prompt_ = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(prompt_);
    platform::Event cancel;
    test::RecordingFeedback feedback(c.cancel_after);
    ExportOutcome outcome;
    {
      platform::testing::FileSizeLimit limit(c.size_limit);
      ASSERT_TRUE(limit.ok());
      outcome = RunExportJob(WorkbookJob(tree), feedback, cancel);
    }
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.open_path, "");
    ASSERT_TRUE(test::Exists(temp + "01-01-2001.xlsx"));
    EXPECT_EQ(test::ReadBytes(temp + "01-01-2001.xlsx"), test::Bytes{'x'});
    const auto asked = prompt_->asked();
    if (c.told.empty()) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text, c.told);
    }
  }
  EXPECT_EQ(test::ListFolder(temp), (Strings{"01-01-2001.xlsx", "07-03-2008_09-03-2008.xlsx"}));
}

// A file where the temporary folder should be: the workbook cannot even start, and the user reads
// why behind the text that names the workbook program.
TEST_F(ExportFolderTest, AWorkbookThatCannotStartSaysWhy) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  test::WriteDayFile(Protocol() + "08-03-2008.log", {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
  const std::string temp = TempFolder(base());
  ASSERT_EQ(::rmdir(temp.c_str()), 0);
  test::WriteBytes(temp.substr(0, temp.size() - 1), {'x'});
  platform::Event cancel;
  test::RecordingFeedback feedback;
  const ExportOutcome outcome = RunExportJob(WorkbookJob(tree), feedback, cancel);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.open_path, "");
  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Не удалось запустить MS Excel!\nне удалось создать папку " + temp.substr(0, temp.size() - 1) +
                               ": Не является каталогом (код 20)");
  EXPECT_EQ(asked[0].caption, "Ошибка");
}

// Neither a period nor a chosen file that has no day file ends in an empty workbook shown as the
// result: the user is told, nothing is opened and nothing is left behind.
TEST_F(ExportFolderTest, AWorkbookJobThatFindsNoDayTellsTheUser) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  ExportJob by_period = WorkbookJob(tree);
  ExportJob by_file = WorkbookJob(tree);
  by_file.request.source = ExportSource::ByFile;
  by_file.request.file_name = "07-03-2008.log";
  platform::Event cancel;
  for (const ExportJob* job : {&by_period, &by_file}) {
    test::RecordingFeedback feedback;
    const ExportOutcome outcome = RunExportJob(*job, feedback, cancel);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.open_path, "");
  }
  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& box : asked) {
    EXPECT_EQ(box.text, "Не найден файл!");
    EXPECT_EQ(box.caption, "Ошибка экспортирования отчета");
    EXPECT_EQ(box.icon, platform::PromptIcon::Warning);
  }
  EXPECT_TRUE(test::ListFolder(TempFolder(base())).empty());
}

// The temporary folder is made when the document starts; one removed since then (by hand, by a
// cleaner) is made again, as the workbook does, instead of failing as if a page were held open.
TEST_F(ExportFolderTest, TheHtmlJobMakesAMissingTemporaryFolder) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  test::WriteDayFile(Protocol() + "08-03-2008.log", {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
  ASSERT_EQ(::rmdir(TempFolder(base()).c_str()), 0);
  ExportJob job = WorkbookJob(tree);
  job.request.output = ExportOutput::Browser;
  job.request.first = {2008, 3, 8};
  platform::Event cancel;
  test::RecordingFeedback feedback;
  const ExportOutcome outcome = RunExportJob(job, feedback, cancel);
  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.open_path, TempFolder(base()) + "08-03-2008.html");
  EXPECT_TRUE(test::Exists(outcome.open_path));
  EXPECT_TRUE(prompt_->asked().empty());
}

// A disk that fills up while the pages are written: the user reads why in Russian, and no page is
// opened as if the day were complete.
TEST_F(ExportFolderTest, AnHtmlPageThatCannotBeWrittenToItsEndIsReported) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  std::vector<ProtocolRecord> records;
  for (int s = 0; s < 200; ++s) records.push_back(Record(LocalTime(2008, 3, 8, 8, s / 60, s % 60), "rEAd", 1, {1, 2, 3, 4}));
  test::WriteDayFile(Protocol() + "08-03-2008.log", records);
  ExportJob job = WorkbookJob(tree);
  job.request.output = ExportOutput::Browser;
  job.request.first = {2008, 3, 8};
  platform::Event cancel;
  test::RecordingFeedback feedback;
  ExportOutcome outcome;
  {
    platform::testing::FileSizeLimit limit(2000);
    ASSERT_TRUE(limit.ok());
    outcome = RunExportJob(job, feedback, cancel);
  }
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.open_path, "");
  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Не удалось записать страницу отчета " + TempFolder(base()) +
                               "08-03-2008.html: Файл слишком велик (код 27)");
  EXPECT_EQ(asked[0].caption, "Ошибка экспортирования отчета");
}

// A day that the protocol holds but that cannot be read (its stream in the month archive is damaged,
// the month archive is no archive, the loose file cannot be opened) is no day without records: a
// page says why the file did not open, and a workbook of the other days says which days it lacks.
TEST_F(ExportFolderTest, ADayThatCannotBeReadIsReportedNotLeftOutSilently) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  test::WriteDayFile(Protocol() + "08-03-2008.log", {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
  test::Bytes damaged = test::MakeChunk(test::PseudoRandomBytes(64, 7));
  damaged[12] ^= 0xFF;
  const struct {
    const char* what;
    std::function<void()> make;
    Strings unread;  // the days of 7 to 9 March the workbook's message names
  } cases[] = {
      {"a damaged stream", [&] { test::WriteCompoundFile(Protocol() + "03-2008.var", {{"07-03-2008.log", damaged}}); },
       {"07-03-2008.log"}},
      {"no archive", [&] { test::WriteBytes(Protocol() + "03-2008.var", {1, 2, 3}); },
       {"07-03-2008.log", "09-03-2008.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ASSERT_EQ(ListRecordedDays(base()).front(), std::string(c.what) == "no archive" ? "08-03-2008.log" : "07-03-2008.log");
    platform::Event cancel;
    test::RecordingFeedback feedback;
    ExportJob page = WorkbookJob(tree);
    page.request.output = ExportOutput::Browser;
    EXPECT_FALSE(RunExportJob(page, feedback, cancel).completed);
    const ExportOutcome book = RunExportJob(WorkbookJob(tree), feedback, cancel);
    EXPECT_TRUE(book.completed);
    const auto dump = test::ReadWorkbook(book.open_path);
    ASSERT_EQ(dump.error, "");
    ASSERT_EQ(dump.sheets.size(), 1u);
    EXPECT_EQ(dump.sheets[0].name, "08-03-2008");

    const auto asked = prompt_->asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Ошибка открытия файла!");
    EXPECT_EQ(asked[0].caption, "Ошибка экспортирования отчета");
    std::string list;
    for (const auto& day : c.unread) list += "\n" + day;
    EXPECT_EQ(asked[1].text, "Ошибка открытия файла!\nЭти дни не вошли в отчет:" + list);
    EXPECT_EQ(asked[1].caption, "Ошибка экспортирования отчета");
    EXPECT_EQ(asked[1].icon, platform::PromptIcon::Warning);
    prompt_ = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(prompt_);
    ::unlink((Protocol() + "03-2008.var").c_str());
  }
  // A loose day file that cannot be opened is such a day too.
  ASSERT_EQ(::mkdir((Protocol() + "09-03-2008.log").c_str(), 0755), 0);
  platform::Event cancel;
  test::RecordingFeedback feedback;
  EXPECT_TRUE(RunExportJob(WorkbookJob(tree), feedback, cancel).completed);
  ASSERT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(prompt_->asked()[0].text, "Ошибка открытия файла!\nЭти дни не вошли в отчет:\n09-03-2008.log");
}

// A day file that opens but whose reading fails (an input/output error of the disk; here a file whose
// every read fails) is no day without records either: both outputs say that the file could not be
// read, and the workbook is not passed off as holding the whole day.
TEST_F(ExportFolderTest, ADayWhoseReadingFailsIsReported) {
  test::ExportTree tree;
  tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
  test::WriteDayFile(Protocol() + "08-03-2008.log", {Record(LocalTime(2008, 3, 8, 8, 0, 0), "rEAd", 1, {1, 2, 3, 4})});
  const std::string unreadable = Protocol() + "09-03-2008.log";
  ASSERT_EQ(::symlink("/proc/self/mem", unreadable.c_str()), 0);
  const std::string told = "Не удалось прочитать файл " + unreadable + ": Ошибка ввода-вывода (код 5)";

  platform::Event cancel;
  test::RecordingFeedback feedback;
  ExportJob page = WorkbookJob(tree);
  page.request.output = ExportOutput::Browser;
  page.request.first = {2008, 3, 9};
  EXPECT_FALSE(RunExportJob(page, feedback, cancel).completed);
  const ExportOutcome book = RunExportJob(WorkbookJob(tree), feedback, cancel);
  EXPECT_TRUE(book.completed);
  const auto dump = test::ReadWorkbook(book.open_path);
  ASSERT_EQ(dump.error, "");
  ASSERT_EQ(dump.sheets.size(), 2u);
  EXPECT_EQ(dump.sheets[0].name, "08-03-2008");

  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& box : asked) {
    EXPECT_EQ(box.text, told);
    EXPECT_EQ(box.caption, "Ошибка экспортирования отчета");
    EXPECT_EQ(box.icon, platform::PromptIcon::Warning);
  }
}

class ExportColumnTest : public ::testing::Test {
protected:
  test::ExportTree tree_;
};

TEST_F(ExportColumnTest, OnlyPolledParametersOfTheGroupInTreeOrder) {
  tree_.Add("rEAd", 0, "STORED_DOT", "a");
  tree_.Add("Set.P", 0, "STORED_DOT", "b");
  tree_.Add("READ", 1, "STORED_DOT", "c");
  tree_.Add("rEAd", 2, "STORED_DOT", "not polled", false);
  auto names = [](const std::vector<const model::Parameter*>& columns) {
    Strings out;
    for (const auto* p : columns) out.push_back(p->GetDescription());
    return out;
  };
  EXPECT_EQ(names(CollectExportColumns(tree_.root(), "")), (Strings{"a", "b", "c"}));
  EXPECT_EQ(names(CollectExportColumns(tree_.root(), "read")), (Strings{"a", "c"}));
  EXPECT_EQ(names(CollectExportColumns(tree_.root(), "r.oe")), Strings{});
  EXPECT_TRUE(CollectExportColumns(nullptr, "").empty());
}

TEST_F(ExportColumnTest, TheCounterAndTheClockHaveTheirOwnForms) {
  const auto& counter = tree_.Add("r.Cn", 0, "DEC_dot", "n");
  const auto& clock = tree_.Add("rtC", 0, "CLK_frm", "t");
  const auto& plain = tree_.Add("k", 0, "DEC_dot", "k");
  struct Case {
    const model::Parameter* column;
    ProtocolRecord record;
    CellForm form;
    std::string text;
    bool failed;
  };
  const std::vector<Case> cases{
      {&counter, Record(0, "r.Cn", 0, {5}), CellForm::Html, "'000101'", false},
      {&counter, Record(0, "r.Cn", 0, {5}), CellForm::Workbook, "'000101", false},
      {&counter, Record(0, "r.Cn", 0, {0xFF}), CellForm::Html, "'111111'", false},
      {&counter, Record(0, "r.Cn", 0, {}, true), CellForm::Html, "Таймаут при передаче данных", true},
      {&clock, Record(0, "rtC", 0, {0x00, 0x41}), CellForm::Workbook, "'01:05", false},
      {&clock, Record(0, "rtC", 0, {0x00, 0x41}), CellForm::Html, "01:05", false},
      {&plain, Record(0, "k", 0, {5}), CellForm::Workbook, "5", false},
  };
  for (const Case& c : cases) {
    const std::vector<const model::Parameter*> parameters{c.column};
    const ExportCell cell = ExportCellText(c.record, ExportColumnsOf(parameters).front(), c.form);
    EXPECT_EQ(cell.text, c.text) << c.column->Name();
    EXPECT_EQ(cell.failed, c.failed) << c.column->Name();
  }
}

TEST_F(ExportColumnTest, ARecordFindsItsColumnsByNameAndTheLowByteOfTheIndex) {
  const auto& wide = tree_.Add("rEAd", 258, "STORED_DOT", "w");
  const auto& eight = tree_.Add("ABCDEFGH", 0, "STORED_DOT", "e");
  const auto& twice = tree_.Add("READ", 2, "STORED_DOT", "the same parameter again");
  const auto& other = tree_.Add("rEAd", 1, "STORED_DOT", "o");
  const auto& unrecordable = tree_.Add("NineChars", 0, "STORED_DOT", "n");
  const std::vector<const model::Parameter*> parameters{&wide, &eight, &twice, &other, &unrecordable};
  const auto columns = ExportColumnsOf(parameters);
  const ExportColumnMap map(columns);
  struct Case {
    const char* name;
    std::uint8_t index;
    bool named;
    std::vector<std::uint32_t> columns;
  };
  const Case cases[] = {
      {"READ", 2, true, {0, 2}},  // in column order
      {"read", 1, true, {3}},
      {"rEAd", 9, true, {}},      // the name starts a row, no cell is filled
      {"abcdefgh", 0, true, {1}}, // a name filling the whole field
      {"ABCDEFG", 0, false, {}},
      {"NineChar", 0, false, {}},
      {"Set.P", 0, false, {}},
  };
  for (const Case& c : cases) {
    const auto match = map.Find(Record(0, c.name, c.index, {}));
    EXPECT_EQ(match.named, c.named) << c.name;
    EXPECT_EQ(std::vector<std::uint32_t>(match.columns.begin(), match.columns.end()), c.columns) << c.name;
  }
}

}  // namespace
}  // namespace measurement
