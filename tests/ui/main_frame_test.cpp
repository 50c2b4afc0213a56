// The main window: its commands and their states, the tabs, the title, the daily switch of the
// protocol with the monthly archives, the close and drop handling, the fixed placement and a
// screenshot of the window after a read.

#include <gtest/gtest.h>

#include <QWindow>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <optional>

#include "app/document_framework.h"
#include "app/gvz880_doc.h"
#include "measurement/protocol_archive.h"
#include "measurement/protocol_export.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_names.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "platform/error_text.h"
#include "platform/support/file_size_limit.h"
#include "sim/simulator.h"
#include "ui/main_frame_texts.h"
#include "ui/object_table_view.h"
#include "ui/param_tree_ctrl.h"
#include "ui/support/file_dialog_answer.h"
#include "ui/support/frame_fixture.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

namespace fs = std::filesystem;

class MainFrameTest : public FrameTest {
protected:
  bool Enabled(int id) {
    frame->UpdateCommandStates();
    QAction* a = frame->Action(id);
    EXPECT_NE(a, nullptr) << id;
    return a && a->isEnabled();
  }
  void WriteDayFile(const std::string& name) {
    fs::create_directories(ProtocolFolder());
    std::ofstream(ProtocolFolder() + name, std::ios::binary) << std::string(19, '\0');
  }
  // The moments recorded for a day, from its day file or from its month's archive.
  std::vector<std::time_t> RecordedTimes(const std::string& day) {
    measurement::ExportDay found(doc->m_strProgramDir, day);
    std::vector<std::time_t> out;
    if (!found.IsOpen()) return out;
    measurement::ProtocolReader reader(found.file());
    measurement::ProtocolRecord record;
    while (reader.Next(record) == measurement::RecordParse::Ok) out.push_back(record.time);
    return out;
  }
};

// The file dialogs of "Открыть" and "Сохранить как": the save completes a name typed without ".880",
// the open gives the file chosen, and a cancel gives nothing.
TEST(DocumentFileDialogsTest, TheSaveCompletesTheExtensionAndTheOpenGivesTheChosenFile) {
  TempHome home;
  app::QtFileDialogs dialogs;
  const QStringList filters{"GVZ880 Files (*.880)"};

  std::optional<std::string> saved;
  const FileDialogSeen save =
      AnswerFileDialog(home.dir() + "/cfg", [&] { saved = dialogs.AskSavePath(nullptr, "Конфигурация.880"); });
  ASSERT_TRUE(save.shown);
  EXPECT_EQ(save.filters, filters);
  EXPECT_EQ(save.suffix, "880");
  EXPECT_EQ(save.proposed.toStdString(), "Конфигурация.880");
  EXPECT_EQ(saved, home.dir() + "/cfg.880");

  const std::string file = home.dir() + "/старый.880";
  std::ofstream(file) << "x";
  std::optional<std::string> opened;
  const FileDialogSeen open = AnswerFileDialog(file, [&] { opened = dialogs.AskOpenPath(nullptr); });
  ASSERT_TRUE(open.shown);
  EXPECT_EQ(open.filters, filters);
  EXPECT_EQ(opened, file);

  for (const bool saving : {true, false}) {
    std::optional<std::string> answer = "not asked";
    const FileDialogSeen cancelled = AnswerFileDialog(
        {}, [&] { answer = saving ? dialogs.AskSavePath(nullptr, "a.880") : dialogs.AskOpenPath(nullptr); });
    EXPECT_TRUE(cancelled.shown) << saving;
    EXPECT_EQ(answer, std::nullopt) << saving;
  }
}

TEST_F(MainFrameTest, TheMenuCarriesTheCommandsWithTheirTexts) {
  Open(2, app::kStandardDevice, false);
  struct Case {
    int id;
    const char* text;
  };
  const Case cases[] = {
      {cmd::kReadAll, texts::kCmd139},         {cmd::kWriteAll, texts::kCmd140},
      {cmd::kWriteChanged, texts::kCmd256},    {cmd::kCompare, texts::kCmd257},
      {cmd::kReadBranch, texts::kCmd284},      {cmd::kWriteBranch, texts::kCmd285},
      {cmd::kWriteChangedBranch, texts::kCmd281}, {cmd::kCompareBranch, texts::kCmd282},
      {cmd::kPrevProblem, texts::kCmd278},     {cmd::kNextProblem, texts::kCmd279},
      {cmd::kAutoReadMode, texts::kCmd134},    {cmd::kImmediateWrite, texts::kCmd271},
      {cmd::kConverterAuto, texts::kCmd32811}, {cmd::kGraph1, texts::kCmd32804},
  };
  for (const Case& c : cases) {
    QAction* a = frame->Action(c.id);
    ASSERT_NE(a, nullptr) << c.id;
    EXPECT_EQ(a->text().toStdString(), c.text);
  }
  const QList<QAction*> top = frame->menuBar()->actions();
  ASSERT_GE(top.size(), 2);
  EXPECT_EQ(top[1]->text().toStdString(), texts::kMenuDevice);
  // Every toolbar button has an icon of its own.
  for (QAction* a : frame->ToolBar()->actions()) {
    if (a->isSeparator()) continue;
    EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
  }
}

// Alt and a letter opens each menu of the bar: only "Прибор" and "?" had one, so Alt+Ф, Alt+Р and
// Alt+С did nothing; the menus keep their names.
TEST_F(MainFrameTest, EveryMenuOfTheBarOpensByItsOwnLetter) {
  Open(2, app::kStandardDevice, false);
  const char* names[] = {"Файл", "Прибор", "Режимы программы", "Сервис", "?"};
  const QList<QAction*> top = frame->menuBar()->actions();
  ASSERT_EQ(top.size(), static_cast<qsizetype>(std::size(names)));
  std::set<QString> letters;
  for (qsizetype i = 0; i < top.size(); ++i) {
    SCOPED_TRACE(names[i]);
    QString shown = top[i]->text();
    EXPECT_EQ(shown.remove('&').toStdString(), names[i]);
    const QKeySequence mnemonic = QKeySequence::mnemonic(top[i]->text());
    ASSERT_FALSE(mnemonic.isEmpty());
    EXPECT_TRUE(letters.insert(mnemonic.toString()).second) << "shared by two menus";
  }
}

TEST_F(MainFrameTest, TheStatusBarShowsACommandsPromptAndThenReadyAgain) {
  Open(2, app::kStandardDevice, false);
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), texts::kStatusReady);
  QAction* read = frame->Action(cmd::kReadAll);
  ASSERT_NE(read, nullptr);
  // What a menu item or toolbar button sends while the pointer is on it, and when it leaves.
  QStatusTipEvent over(read->statusTip());
  QApplication::sendEvent(frame.get(), &over);
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), texts::kCmd139);
  QStatusTipEvent left{QString()};
  QApplication::sendEvent(frame.get(), &left);
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), texts::kStatusReady);
}

TEST_F(MainFrameTest, WithoutADeviceTheDeviceMenuAndTheTableAreGreyedButTheGraphs) {
  Open(2, app::kStandardDevice, false);
  EXPECT_FALSE(frame->menuBar()->actions()[1]->isEnabled());
  for (int id : kDeviceCommandIds) {
    if (!frame->Action(id)) continue;  // 299 has no menu entry
    const bool graph = id == cmd::kGraph1 || id == cmd::kGraph2;
    const bool hasGraph = (id == cmd::kGraph1 && doc->m_pGraphNodes[0]) || (id == cmd::kGraph2 && doc->m_pGraphNodes[1]);
    EXPECT_EQ(Enabled(id), graph && hasGraph) << id;
  }
  EXPECT_FALSE(model::theAppState().m_bAutoRead);
}

TEST_F(MainFrameTest, AutomaticReadingIsSwitchedOffInSilentAndNoDeviceRuns) {
  struct Case {
    std::uint32_t modes;
    bool stays;
  };
  for (const Case& c : {Case{0, true}, Case{model::kModeSilent, false}, Case{model::kModeNoDevice, false}}) {
    model::theAppState().m_dwModeFlags = c.modes;
    model::theAppState().m_bAutoRead = true;
    doc = MakeDoc(1);
    frame = MakeFrame(*doc);
    EXPECT_EQ(model::theAppState().m_bAutoRead.load(), c.stays) << c.modes;
    Close();
  }
}

TEST_F(MainFrameTest, TheModeCommandsToggleAndShowTheirMarks) {
  Open(2, app::kStandardDevice, false);
  model::AppState& state = model::theAppState();
  model::theAppState().m_dwModeFlags = 0;  // the modes themselves are no device commands
  const bool autoRead = state.m_bAutoRead;
  ASSERT_TRUE(frame->RouteCommand(cmd::kAutoReadMode));
  EXPECT_EQ(state.m_bAutoRead.load(), !autoRead);
  frame->UpdateCommandStates();
  EXPECT_EQ(frame->Action(cmd::kAutoReadMode)->isChecked(), !autoRead);
  ASSERT_TRUE(frame->RouteCommand(cmd::kShowLinearIndex));
  frame->UpdateCommandStates();
  EXPECT_TRUE(state.m_bMenuShowLinearIndex);
  EXPECT_TRUE(frame->Action(cmd::kShowLinearIndex)->isChecked());
}

TEST_F(MainFrameTest, PointBranchesRefuseTheFolderWrites) {
  Open(2, app::kStandardDevice, false);
  model::theAppState().m_dwModeFlags = 0;  // the folder commands are device commands
  // The demo trees have no point branch: the first branch of the main tree becomes one.
  ASSERT_FALSE(doc->m_pMainTree->SubBranches().empty());
  model::DescBranch& point = *doc->m_pMainTree->SubBranches().front();
  point.SetName("Точка 1");
  frame->TreeView()->OnInitialUpdate();
  const model::TreeItem item = frame->TreeView()->FindItemForParameter(
      frame->TreeView()->RootItem(), "", model::TreeObject(static_cast<model::ObjectWithParameters*>(&point)));
  ASSERT_NE(item, nullptr);
  frame->TreeView()->Tree().SetCurrentItem(item);
  EXPECT_FALSE(Enabled(cmd::kWriteBranch));
  EXPECT_FALSE(Enabled(cmd::kWriteChangedBranch));
  EXPECT_TRUE(Enabled(cmd::kReadBranch));
  EXPECT_TRUE(Enabled(cmd::kCompareBranch));
  frame->TreeView()->Tree().SetCurrentItem(frame->TreeView()->MainItem());
  EXPECT_TRUE(Enabled(cmd::kWriteBranch));
  EXPECT_TRUE(Enabled(cmd::kWriteChangedBranch));
}

// On a table tab the folder commands that the table carries out on its cells stay, the ones that only
// the tree view carries out are greyed: the folder compare did nothing there when chosen.
TEST_F(MainFrameTest, OnATableTabOnlyTheFolderCommandsTheTableCarriesOutAreOffered) {
  Open(2, app::kStandardDevice, false);
  model::theAppState().m_dwModeFlags = 0;
  ASSERT_TRUE(frame->SelectTab(kTabObject1Id));
  for (int id : {cmd::kReadBranch, cmd::kWriteBranch, cmd::kWriteChangedBranch, cmd::kCompareBranch}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Enabled(id), CGVZ880TableView::HandlesCommand(id));
  }
  ASSERT_TRUE(frame->SelectTab(kTabTreesId));
  EXPECT_TRUE(Enabled(cmd::kCompareBranch));
}

TEST_F(MainFrameTest, TheTitleShowsTheLevelAndTheDocument) {
  Open(2, app::kStandardDevice, false);
  const std::string expected = std::string(texts::kFrameTitle) + doc->GetLevelCaption() + " - " + doc->GetTitle();
  EXPECT_EQ(frame->windowTitle().toStdString(), expected);
  EXPECT_EQ(frame->ActiveTabId(), kTabTreesId);
  EXPECT_EQ(frame->Tabs()->tabText(0).toStdString(), texts::kTabTrees);
  EXPECT_FALSE(frame->Tabs()->tabIcon(0).isNull());
}

// A file name may hold "[*]", which Qt would take for the place of a modified mark and drop.
TEST_F(MainFrameTest, TheTitleShowsAFileNameWithTheModifiedMarkPlaceholderAsItIs) {
  Open(2, app::kStandardDevice, false);
  frame->show();
  for (const char* name : {"смена[*]2.880", "[*][*].880", "a[*].880"}) {
    SCOPED_TRACE(name);
    host->SetPathName(home->dir() + "/" + name, false);
    frame->OnUpdateFrameTitle();
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_EQ(frame->windowHandle()->title().toStdString(),
              std::string(texts::kFrameTitle) + doc->GetLevelCaption() + " - " + host->GetTitle());
    EXPECT_NE(host->GetTitle().find("[*]"), std::string::npos) << host->GetTitle();
  }
}

TEST_F(MainFrameTest, TheDayChangeRenewsTheDayFileAndArchivesTheOlderOnes) {
  Open(2, app::kStandardDevice, false);
  ASSERT_NE(doc->m_pProtocolFileParam, nullptr);
  WriteDayFile("06-03-2026.log");
  WriteDayFile("07-03-2026.log");

  frame->OnTimer(kDayTimerId);  // the same day: nothing
  EXPECT_TRUE(fs::exists(ProtocolFolder() + "07-03-2026.log"));

  clock.now = TestClock::Date(2026, 3, 8, 0);
  frame->OnTimer(kDayTimerId);
  EXPECT_EQ(doc->m_pProtocolFileParam->Value(), "08-03-2026.log");
  EXPECT_EQ(frame->TreeView()->Tree().GetItemColumnText(frame->TreeView()->ProtocolItem(), 2), "08-03-2026.log");
  EXPECT_FALSE(fs::exists(ProtocolFolder() + "06-03-2026.log"));
  EXPECT_FALSE(fs::exists(ProtocolFolder() + "07-03-2026.log"));
  measurement::ProtocolArchive archive(ProtocolFolder() + "03-2026.var", false);
  std::vector<std::string> streams;
  ASSERT_TRUE(archive.ListStreams(streams));
  std::sort(streams.begin(), streams.end());
  EXPECT_EQ(streams, (std::vector<std::string>{"06-03-2026.log", "07-03-2026.log"}));
}

TEST_F(MainFrameTest, ADayFileTheDayChangeCannotArchiveIsReportedAndKept) {
  Open(2, app::kStandardDevice, false);
  WriteDayFile("07-03-2026.log");
  fs::create_directories(ProtocolFolder() + "03-2026.var");  // no archive can be written there

  clock.now = TestClock::Date(2026, 3, 8, 0);
  ::testing::internal::CaptureStderr();
  frame->OnTimer(kDayTimerId);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("07-03-2026.log stays unarchived: "), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(ProtocolFolder() + "07-03-2026.log"));
}

// The seconds of a local date and time, as the system reads them.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t = TestClock::Date(year, month, day, hour);
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Around midnight the scan thread's values and the day timer meet: a value read after midnight
// belongs to the new day even before the timer has looked, and a clock set back over midnight (a
// time correction) writes a day anew that was archived already; no recorded second may go missing.
TEST_F(MainFrameTest, RecordsAroundMidnightStayWithTheirDayWhenTheClockStepsBack) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  clock.now = TestClock::Date(2026, 3, 6);
  frame->OnTimer(kDayTimerId);
  clock.now = TestClock::Date(2026, 3, 7, 23);
  frame->OnTimer(kDayTimerId);
  ASSERT_EQ(doc->m_pProtocolFileParam->Value(), "07-03-2026.log");
  StartRecording();
  ASSERT_TRUE(doc->m_bProtocolRecording);
  const auto polledAt = [&](std::time_t moment) { DeliverPolledAt(*input, moment); };
  const std::time_t d57 = LocalMoment(2026, 3, 7, 23, 59, 57), d58 = d57 + 1, d59 = d57 + 2;
  const std::time_t midnight = LocalMoment(2026, 3, 8, 0, 0, 0);

  for (const std::time_t t : {d57, d58, d59}) polledAt(t);
  clock.now = TestClock::Date(2026, 3, 8, 0);
  polledAt(midnight);  // the timer has not looked since midnight
  EXPECT_EQ(doc->m_pProtocolFileParam->Value(), "08-03-2026.log");
  frame->OnTimer(kDayTimerId);
  EXPECT_EQ(RecordedTimes("07-03-2026.log"), (std::vector<std::time_t>{d57, d58, d59}));
  EXPECT_EQ(RecordedTimes("08-03-2026.log"), std::vector<std::time_t>{midnight});

  // The clock goes back two seconds and records the end of the 7th once more.
  clock.now = TestClock::Date(2026, 3, 7, 23);
  frame->OnTimer(kDayTimerId);
  ASSERT_EQ(doc->m_pProtocolFileParam->Value(), "07-03-2026.log");
  polledAt(d58);
  polledAt(d59);
  clock.now = TestClock::Date(2026, 3, 8, 0);
  frame->OnTimer(kDayTimerId);
  polledAt(midnight + 1);
  EXPECT_FALSE(fs::exists(ProtocolFolder() + "07-03-2026.log"));
  EXPECT_EQ(RecordedTimes("07-03-2026.log"), (std::vector<std::time_t>{d57, d58, d59, d58, d59}));
  EXPECT_EQ(RecordedTimes("08-03-2026.log"), (std::vector<std::time_t>{midnight, midnight + 1}))
      << "archived and loose, the day is exported whole";

  clock.now = TestClock::Date(2026, 3, 9);
  frame->OnTimer(kDayTimerId);
  EXPECT_FALSE(fs::exists(ProtocolFolder() + "08-03-2026.log"));
  EXPECT_EQ(RecordedTimes("08-03-2026.log"), (std::vector<std::time_t>{midnight, midnight + 1}));
}

// The values of one poll cycle reach the view together: one read in the last second of a day may be
// handed over after midnight, when the day file is named anew. It stays with the day it was read in,
// so that the new day's protocol does not open with a page and a row of yesterday's last second.
TEST_F(MainFrameTest, AValueReadBeforeMidnightAndHandedOverAfterItStaysWithItsDay) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  clock.now = TestClock::Date(2026, 3, 6);
  frame->OnTimer(kDayTimerId);
  clock.now = TestClock::Date(2026, 3, 7, 23);
  frame->OnTimer(kDayTimerId);
  StartRecording();
  ASSERT_TRUE(doc->m_bProtocolRecording);
  const auto polledAt = [&](std::time_t moment) { DeliverPolledAt(*input, moment); };
  const std::time_t d58 = LocalMoment(2026, 3, 7, 23, 59, 58), d59 = d58 + 1;
  const std::time_t midnight = LocalMoment(2026, 3, 8, 0, 0, 0);
  polledAt(d58);
  clock.now = TestClock::Date(2026, 3, 8, 0);
  polledAt(d59);  // read before midnight, handed over after it
  polledAt(midnight);
  EXPECT_EQ(doc->m_pProtocolFileParam->Value(), "08-03-2026.log");
  EXPECT_EQ(RecordedTimes("07-03-2026.log"), (std::vector<std::time_t>{d58, d59}));
  EXPECT_EQ(RecordedTimes("08-03-2026.log"), std::vector<std::time_t>{midnight});
  // The next day's archiving takes the late record into the 7th's archive with the others.
  clock.now = TestClock::Date(2026, 3, 9);
  frame->OnTimer(kDayTimerId);
  EXPECT_FALSE(fs::exists(ProtocolFolder() + "07-03-2026.log"));
  EXPECT_EQ(RecordedTimes("07-03-2026.log"), (std::vector<std::time_t>{d58, d59}));
}

// When daylight saving ends the clock reads 02:00 to 02:59 twice; each record keeps the moment its
// value was read, so the second pass does not lie on top of the first.
// The process's time zone for one test.
class TimeZone {
public:
  explicit TimeZone(const char* zone) {
    if (const char* saved = std::getenv("TZ")) m_Saved = saved;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (m_Saved) ::setenv("TZ", m_Saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

private:
  std::optional<std::string> m_Saved;
};

// The day file a UTC offset gives for a moment, worked out without the system's time zones.
std::string DayFileAtOffset(std::time_t moment, int offsetHours) {
  const std::time_t shifted = moment + offsetHours * 3600;
  std::tm date{};
  gmtime_r(&shifted, &date);
  return measurement::DayFileName(date);
}

// The system's time zone changed while the program runs (the user moved the computer's zone): the
// day file is named by the new zone's date from the next look of the day timer on, and the day of
// the old zone goes into its archive, instead of the old zone's date going on until a restart.
TEST_F(MainFrameTest, TheDayFileFollowsATimeZoneChangedWhileTheProgramRuns) {
  const TimeZone east("EAST-14");  // 14 hours ahead of UTC; the zone below is 12 behind it, so the
                                   // two dates always differ
  systemClock = true;
  Open(2, app::kStandardDevice, false);
  ASSERT_NE(doc->m_pProtocolFileParam, nullptr);
  const std::time_t before = std::time(nullptr);
  frame->OnTimer(kDayTimerId);
  const std::string eastDay = doc->m_pProtocolFileParam->Value();
  ASSERT_TRUE(eastDay == DayFileAtOffset(before, 14) || eastDay == DayFileAtOffset(std::time(nullptr), 14))
      << eastDay;
  WriteDayFile(eastDay);

  // Changed for the process as the system's zone changes for it: nothing in the program is told.
  ::setenv("TZ", "WEST+12", 1);
  const std::time_t changed = std::time(nullptr);
  frame->OnTimer(kDayTimerId);
  const std::string westDay = doc->m_pProtocolFileParam->Value();
  EXPECT_TRUE(westDay == DayFileAtOffset(changed, -12) || westDay == DayFileAtOffset(std::time(nullptr), -12))
      << westDay << " after " << eastDay;
  EXPECT_FALSE(fs::exists(ProtocolFolder() + eastDay)) << "the east's day is archived";
  EXPECT_EQ(RecordedTimes(eastDay).size(), 1u);
}

// When daylight saving ends the clock reads 02:00 to 02:59 twice; each record keeps the moment its
// value was read, so the second pass does not lie on top of the first.
TEST_F(MainFrameTest, RecordsOfTheRepeatedHourKeepTheirMoments) {
  const TimeZone berlin("Europe/Berlin");
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  const std::string dayFile = StartRecording();
  ASSERT_TRUE(doc->m_bProtocolRecording);
  // 26 October 2025, 00:30 UTC is 02:30 summer time; 01:00 UTC is 02:00 standard time.
  const std::time_t firstPass = 1'761'438'600;
  const std::vector<std::int64_t> moments = {firstPass, firstPass + 1799, firstPass + 1800, firstPass + 3600};
  for (const std::int64_t t : moments) DeliverPolledAt(*input, static_cast<std::time_t>(t));
  std::vector<std::int64_t> times;
  for (const auto& record : DayRecords(dayFile)) times.push_back(record.time);
  EXPECT_EQ(times, moments);
}

// A record that cannot be written is lost; while that goes on the protocol row is red and says why,
// and it is itself again once a record is written.
TEST_F(MainFrameTest, ARecordThatCannotBeWrittenMarksTheProtocolRowUntilOneIsWrittenAgain) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  const std::string dayFile = StartRecording();
  const std::string path = ProtocolFolder() + dayFile;
  CTreeListCtrl& tree = frame->TreeView()->Tree();
  const model::TreeItem row = frame->TreeView()->ProtocolItem();
  ASSERT_NE(row, nullptr);
  struct Case {
    const char* what;
    std::function<void()> spoil;  // the next record cannot be written
    std::function<void()> mend;
    std::string shown;
  };
  std::optional<platform::testing::FileSizeLimit> limit;
  const std::vector<Case> cases = {
      {"the day file's name taken by a folder",
       [&] {
         fs::rename(path, path + ".kept");
         fs::create_directory(path);
       },
       [&] {
         fs::remove(path);
         fs::rename(path + ".kept", path);
       },
       std::string(measurement::kFileOpenErrorText)},
      {"the file-size limit reached",
       [&] {
         limit.emplace(fs::file_size(path));
         ASSERT_TRUE(limit->ok());
       },
       [&] { limit.reset(); }, platform::SystemErrorText(EFBIG)},
  };
  std::time_t moment = std::time(nullptr);
  DeliverPolledAt(*input, moment);
  ASSERT_EQ(DayRecords(dayFile).size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t records = DayRecords(dayFile).size();
    c.spoil();
    DeliverPolledAt(*input, ++moment);
    DeliverPolledAt(*input, ++moment);
    EXPECT_EQ(tree.GetItemColumnText(row, 5), c.shown);
    EXPECT_EQ(tree.GetItemColor(row), model::kColourRed);
    EXPECT_EQ(tree.GetItemColumnText(row, 2), dayFile) << "the row still names its file";
    ASSERT_TRUE(frame->TreeView()->isVisible());
    frame->TreeView()->OnUpdate(nullptr, 0);  // as after any command that updates the views
    EXPECT_EQ(tree.GetItemColumnText(row, 5), c.shown) << "after the views were updated";
    EXPECT_EQ(tree.GetItemColor(row), model::kColourRed);
    c.mend();
    EXPECT_EQ(DayRecords(dayFile).size(), records) << "no record, nor a part of one, was written";
    DeliverPolledAt(*input, ++moment);
    EXPECT_EQ(tree.GetItemColumnText(row, 5), "");
    EXPECT_EQ(tree.GetItemColor(row), model::kColourBlack);
    EXPECT_EQ(DayRecords(dayFile).size(), records + 1);
  }
}

// Recording switched off lets the day file go, while polling goes on: the file stayed open for the
// rest of the run, and once the day change had archived and deleted it, its space stayed taken too.
TEST_F(MainFrameTest, RecordingSwitchedOffLetsTheDayFileGo) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  const std::string dayFile = StartRecording();
  const std::string path = fs::weakly_canonical(ProtocolFolder() + dayFile).string();
  // Descriptors of this process on the file, the deleted file (" (deleted)" after its name) too.
  const auto openOnIt = [&path] {
    int n = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(fd.path(), ec).string().rfind(path, 0) == 0) ++n;
    }
    return n;
  };
  std::time_t moment = std::time(nullptr);
  DeliverPolledAt(*input, moment);
  ASSERT_EQ(DayRecords(dayFile).size(), 1u);
  ASSERT_EQ(openOnIt(), 1) << "recording keeps its day file open";

  ClickCheckBox(frame->TreeView()->ProtocolItem());
  ASSERT_FALSE(doc->m_bProtocolRecording);
  EXPECT_EQ(openOnIt(), 0);
  DeliverPolledAt(*input, ++moment);
  clock.now = TestClock::Date(2026, 3, 8, 0);
  frame->OnTimer(kDayTimerId);
  ASSERT_FALSE(fs::exists(path)) << "the day change archived the day file";
  EXPECT_EQ(openOnIt(), 0);

  // Switched on again, the next value goes into the new day's file.
  const std::string nextDay = StartRecording();
  EXPECT_NE(nextDay, dayFile);
  DeliverPolledAt(*input, ++moment);
  EXPECT_EQ(DayRecords(nextDay).size(), 1u);
}

// Recording is switched on in the tree; polling goes on while a table tab is shown, and so does the
// protocol: the day file has every polled value, whichever tab the user looks at meanwhile, and the
// tree shows the last one when its tab comes back.
TEST_F(MainFrameTest, TheProtocolGoesOnWhileATableTabIsShown) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  const std::string dayFile = StartRecording();
  ASSERT_TRUE(doc->m_bProtocolRecording);
  const std::time_t start = std::time(nullptr);
  DeliverPolledAt(*input, start, "1.0");
  ASSERT_TRUE(frame->SelectTab(kTabObject1Id));
  DeliverPolledAt(*input, start + 1, "2.0");
  ASSERT_TRUE(frame->SelectTab(kTabObject2Id));
  DeliverPolledAt(*input, start + 2, "3.0");
  ASSERT_TRUE(frame->SelectTab(kTabTreesId));
  std::vector<std::int64_t> times;
  for (const auto& record : DayRecords(dayFile)) times.push_back(record.time);
  EXPECT_EQ(times, (std::vector<std::int64_t>{start, start + 1, start + 2}));
  const model::TreeItem item = input->ItemIn(&frame->TreeView()->Tree());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(frame->TreeView()->Tree().GetItemColumnText(item, 2), "3.0");
}

TEST_F(MainFrameTest, TheSameDayAYearLaterIsANewDayToo) {
  Open(2, app::kStandardDevice, false);
  clock.now = TestClock::Date(2027, 3, 7);
  frame->OnTimer(kDayTimerId);
  EXPECT_EQ(doc->m_pProtocolFileParam->Value(), "07-03-2027.log");
  EXPECT_EQ(frame->LastDay().tm_year, 127);
}

TEST_F(MainFrameTest, TheDayChangeWithoutAnOperativeTreeStillArchives) {
  Open(1, app::kStandardDevice, false);
  ASSERT_EQ(doc->m_pProtocolFileParam, nullptr);
  WriteDayFile("07-03-2026.log");
  clock.now = TestClock::Date(2026, 3, 8);
  frame->OnTimer(kDayTimerId);
  EXPECT_FALSE(fs::exists(ProtocolFolder() + "07-03-2026.log"));
  EXPECT_TRUE(fs::exists(ProtocolFolder() + "03-2026.var"));
}

TEST_F(MainFrameTest, CloseGoesToTheApplicationAndDropsOpenDocumentFilesOnly) {
  int closes = 0;
  std::vector<std::string> dropped;
  model::theAppState().m_dwModeFlags = model::kModeNoDevice;
  doc = MakeDoc(1);
  host = std::make_unique<TestDocumentHost>(*doc);
  app::FrameContext context;
  context.document = host.get();
  context.requestClose = [&] { ++closes; };
  context.openDroppedFile = [&](const std::string& path) { dropped.push_back(path); };
  FrameServices services;
  services.configuration = [this](app::CDocument*) { return doc.get(); };
  frame = std::make_unique<CMainFrame>(context, services);
  frame->show();
  frame->DragAcceptFiles(true);
  EXPECT_TRUE(frame->acceptDrops());
  frame->close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(frame->isVisible());

  const std::string file = home->dir() + "/config.880";
  std::ofstream(file) << "x";
  const std::string other = home->dir() + "/notes.txt";
  std::ofstream(other) << "x";
  for (const std::string& path : {other, file}) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window, as the platform's drop lands there.
    static_cast<QObject*>(frame.get())->event(&drop);
  }
  QApplication::processEvents();
  EXPECT_EQ(dropped, std::vector<std::string>{file});
}

// The start shows the window maximised (or normal) without a size of its own, as the frame factory makes
// it: the size it restores to must be one to work in, not the few hundred pixels its contents ask for.
TEST_F(MainFrameTest, AWindowShownWithoutASizeGetsMostOfTheScreen) {
  doc = MakeDoc(1);
  host = std::make_unique<TestDocumentHost>(*doc);
  app::FrameContext context;
  context.document = host.get();
  FrameServices services;
  services.configuration = [this](app::CDocument*) { return doc.get(); };
  for (const app::FrameShow how : {app::FrameShow::Maximized, app::FrameShow::Normal}) {
    SCOPED_TRACE(static_cast<int>(how));
    frame = std::make_unique<CMainFrame>(context, services);
    frame->ShowWindow(how);
    frame->InitialUpdateFrame(*host);
    const QRect area = frame->screen()->availableGeometry();
    const QRect restored = frame->normalGeometry();
    EXPECT_GE(restored.width(), area.width() / 2);
    EXPECT_GE(restored.height(), area.height() / 2);
    EXPECT_TRUE(area.contains(restored));
    frame.reset();
  }
  // A size given on the command line stays as it was given.
  frame = std::make_unique<CMainFrame>(context, services);
  frame->MoveWindow(10, 20, 300, 200);
  frame->ShowWindow(app::FrameShow::Normal);
  EXPECT_EQ(frame->normalGeometry().size(), QSize(300, 200));
}

// The start shows its window while the device check still has the line; the new document's opening
// of the port (and its reset of the values) then follow the check. What the user is left with is what
// the start gave when the document waited for the check: its result taken, the values it read, and a
// port open for the first command.
TEST_F(MainFrameTest, TheStartUpCheckBesideTheWindowEndsAsIfTheNewDocumentHadWaitedForIt) {
  device = std::make_unique<SimulatedDevice>();
  ASSERT_TRUE(device->sim().SetValueText("dev", -1, "gvz881"));
  // A late first reply keeps the check on the line while the window is made.
  device->sim().InjectFault(sim::Fault{sim::FaultKind::Delay, 300, 1});
  model::theAppState().m_nAccessLevel = 2;
  app::DocumentUi ui;
  ui.checkBesideWindow = true;
  doc = std::make_unique<app::CGVZ880Doc>(ui);
  ASSERT_TRUE(doc->OnNewDocument());
  frame = MakeFrame(*doc);
  doc->OnFirstWindowShown();

  EXPECT_TRUE(doc->m_bWrongModelAnswered);
  EXPECT_TRUE(doc->m_Device.Port().IsOpen());
  EXPECT_EQ(doc->m_Device.FindParameter("dev", -1)->Value(), "gvz881");
  for (const char* name : {"n.Err", "mod.v", "ver"}) {
    const model::Parameter* p = doc->m_Device.FindParameter(name, -1);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->Status(), "") << name;
    EXPECT_NE(p->Value(), model::texts::kNoData) << name;
  }
  ReadAll();
  EXPECT_TRUE(WaitFor([&] {
    model::Parameter* p = Param("Hi.L", 0);
    return p && p->Value() != model::texts::kNoData && p->Status().empty();
  }));
}

TEST_F(MainFrameTest, AFixedPlacementDropsTheMinimiseAndMaximiseButtons) {
  Open(1, app::kStandardDevice, false);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
  frame->MoveWindow(10, 20, 800, 600);
  frame->SetFixedPlacement(true);
  EXPECT_TRUE(frame->FixedPlacement());
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frame->isVisible());
  frame->SetFixedPlacement(false);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainFrameTest, DestroyingTheWindowStopsTheJobThreadsAndLeavesTheEngineWithoutAHost) {
  model::theAppState().m_dwModeFlags = model::kModeNoDevice;
  doc = MakeDoc(1);
  host = std::make_unique<TestDocumentHost>(*doc);
  app::FrameContext context;
  context.document = host.get();
  int stops = 0;
  ExchangeHost* window = nullptr;
  FrameServices services;
  services.configuration = [this](app::CDocument*) { return doc.get(); };
  services.stopJobThreads = [&] {
    ++stops;
    // Still the host while the threads are stopped: work they send can still run.
    EXPECT_EQ(GetExchangeHost(), window);
  };
  frame = std::make_unique<CMainFrame>(context, services);
  window = frame.get();
  EXPECT_EQ(GetExchangeHost(), window);
  frame.reset();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(GetExchangeHost(), nullptr);
}

TEST_F(MainFrameTest, PolledValuesGoOnlyToTheTreeView) {
  Open(2, app::kStandardDevice, false);
  model::Parameter* input = Param("r.CAL", 2);
  ASSERT_NE(input, nullptr);
  const model::TreeItem item = input->ItemIn(&frame->TreeView()->Tree());
  ASSERT_NE(item, nullptr);
  input->SetValue("12.5");
  EXPECT_EQ(frame->DeliverPolledValue(PolledValue::Of(*input)), 0);
  EXPECT_EQ(frame->TreeView()->Tree().GetItemColumnText(item, 2), "12.5");
}

TEST_F(MainFrameTest, ScreenshotOfTheDemoTreesAfterARead) {
  Open();
  doc->SetTitle("Имя не задано");
  host->SetTitle(doc->GetTitle());
  ReadAll();
  CGVZ880TreeListView& view = *frame->TreeView();
  ASSERT_TRUE(WaitFor([&] {
    model::Parameter* p = Param("Hi.L", 0);
    return p && p->Value() != "Нет данных";
  }));
  QTreeWidgetItem* main = view.Tree().ItemFromHandle(view.MainItem());
  ASSERT_NE(main, nullptr);
  for (int i = 0; i < main->childCount() && i < 3; ++i) main->child(i)->setExpanded(true);
  if (main->childCount() > 0 && main->child(0)->childCount() > 0) main->child(0)->child(0)->setExpanded(true);
  QApplication::processEvents();
  const std::string dir = std::string(GVZ_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  const QString path = QString::fromStdString(dir + "/main_window.png");
  ASSERT_TRUE(frame->grab().save(path));
  EXPECT_GT(fs::file_size(path.toStdString()), 1000u);
}

}  // namespace
}  // namespace ui::testing
