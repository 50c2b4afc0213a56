/*
 * Drives the export dialog by clicking its real controls, which are found by their numeric object
 * names, over a fake document and a temporary data folder. Day files are written first, then the
 * dialog is opened with a pretended amount of free disk space and an opener that only notes the
 * paths it is given. An export goes on after the click on its start button has returned, so the
 * tests that run one keep serving both Qt's events and the bridge's queue until the dialog closes.
 * The results are read from the control states, the noted paths, the files on disk and the prompts
 * that were asked.
 */
#include "measurement/qt/export_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <semaphore>
#include <string>
#include <vector>

#include "app/support/scripted_prompt_scope.h"
#include "app/support/temp_settings.h"
#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_record.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/bridge.h"

namespace measurement {
namespace {

using namespace std::chrono_literals;

// Holds a tree with a single parameter, "rEAd", the name that the records of WriteDay carry.
// `recording` and `lock` are public so that a test can watch the recording being paused and can
// hold the poll lock against the export.
class FakeDocument : public ExportDocument {
public:
  explicit FakeDocument(std::string folder) : folder_(std::move(folder)), tree_("oper", 0, 0, 0, 0) {
    // The parameter is a member of this class, so the tree must not delete it. It is also declared
    // before the tree and so outlives it.
    tree_.SetOwnsParameters(false);
    read_.SetType("STORED_DOT");
    read_.m_nLinearIndex = 1;
    read_.SetDescription("Канал 1");
    read_.CreatePollTimer();
    tree_.AddParameter(&read_);
  }
  std::string ProgramFolder() const override { return folder_; }
  const model::DescBranch* OperativeTree() const override { return &tree_; }
  bool ProtocolRecording() const override { return recording; }
  void SetProtocolRecording(bool on) override { recording = on; }
  std::binary_semaphore* PollLock() override { return &lock; }

  bool recording = true;
  // Starts at one, meaning free: the first acquire succeeds and the next one waits for a release.
  std::binary_semaphore lock{1};

private:
  std::string folder_;
  model::Parameter read_{"rEAd"};
  model::DescBranch tree_;
};

// Writes `records` records with rising times that start at 08:00 local time on 7 March 2008
// (tm_year counts from 1900 and tm_mon from zero). The times do not follow the file name:
// "09-03-2008.log" gets records of 7 March as well. An existing file is replaced.
void WriteDay(const std::string& path, int records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::tm tm{};
  // With tm_isdst at -1 the library decides whether summer time applies, so the hour holds in any
  // time zone.
  tm.tm_year = 108, tm.tm_mon = 2, tm.tm_mday = 7, tm.tm_hour = 8, tm.tm_isdst = -1;
  for (int i = 0; i < records; ++i) {
    const ProtocolRecord record{ProtocolTimeFromLocal(tm) + i, "rEAd", 1, false, {0x41, 0x48, 0, 0}};
    const auto bytes = EncodeProtocolRecord(record);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The scripted prompt is a member and so covers the whole test: message boxes are recorded there
// and do not wait for a user.
class ExportDialogTest : public app::testing::TempSettingsTest {
protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    // The trailing slash matters, because paths are made by plain concatenation.
    base_ = dir() + "/data/";
    ASSERT_TRUE(CreateProtocolFolders(base_));
    document_ = std::make_unique<FakeDocument>(base_);
  }
  void TearDown() override {
    document_.reset();
    TempSettingsTest::TearDown();
  }

  std::string Protocol() const { return ProtocolFolder(base_); }

  template <class T>
  static T* Control(QDialog& dialog, const char* id) {
    // A missing control is reported with its id. ASSERT_NE cannot be used here, since it returns
    // without a value and this function returns a pointer.
    T* control = dialog.findChild<T*>(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
  }

  // The default of 1,000,000,000 bytes lies well above the 400,000,000 an export needs, so only
  // tests that pass their own figure meet the limit. The opener keeps the path and starts no
  // program.
  std::unique_ptr<CExportOperDlg> MakeDialog(std::uint64_t free = 1'000'000'000) {
    auto dialog = std::make_unique<CExportOperDlg>(*document_, bridge_);
    dialog->SetFreeSpaceProbe([free](const std::string&) { return std::optional<std::uint64_t>(free); });
    dialog->SetResultOpener([this](const std::string& path) { opened_.push_back(path); });
    dialog->show();
    return dialog;
  }

  // Runs the GUI thread's events and the bridge's queue until the dialog has closed.
  bool WaitClosed(QDialog& dialog) {
    // The deadline turns an export that never ends into a failed check after a minute.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (dialog.isVisible() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      // Nothing in this fixture wakes the GUI thread for the bridge, so its queue is emptied by
      // hand. Work posted there would otherwise not run and the dialog could stay open.
      bridge_.DrainPending();
      QTest::qWait(5);
    }
    return !dialog.isVisible();
  }

  std::string base_;
  platform::UiBridge bridge_;
  std::unique_ptr<FakeDocument> document_;
  std::vector<std::string> opened_;
  app::testing::ScriptedPromptScope prompt_;
};

TEST_F(ExportDialogTest, ControlsTextsAndDefaults) {
  auto dialog = MakeDialog();
  EXPECT_EQ(dialog->windowTitle(), Q("Экспорт протокола измерений"));
  EXPECT_EQ(Control<QPushButton>(*dialog, "1370")->text(), "OK");
  EXPECT_EQ(Control<QPushButton>(*dialog, "1370")->toolTip(), Q("Начать экспорт данных"));
  EXPECT_EQ(Control<QPushButton>(*dialog, "2")->toolTip(), Q("Отменить экспорт данных"));
  EXPECT_EQ(Control<QPushButton>(*dialog, "1372")->text(), Q("Очистка"));
  EXPECT_EQ(Control<QPushButton>(*dialog, "1372")->toolTip(), Q("Очистка архива данных"));
  EXPECT_EQ(Control<QRadioButton>(*dialog, "1050")->text(), Q("Показать отчет в Internet Explorer"));
  EXPECT_EQ(Control<QLabel>(*dialog, "1383")->text(),
            Q("Укажите за какой период времени хотите просмотреть отчет измерений:"));
  EXPECT_EQ(Control<QLabel>(*dialog, "1351")->text(), Q("Выберите файл данных для экспорта:"));

  auto* filter = Control<QListWidget>(*dialog, "1365");
  ASSERT_EQ(filter->count(), 6);
  EXPECT_EQ(filter->item(5)->text(), Q("Только ВЭ (r.oe)"));
  EXPECT_EQ(filter->currentRow(), 0);

  // Excel by period: the file list is off, both dates are on.
  EXPECT_TRUE(Control<QRadioButton>(*dialog, "1051")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(*dialog, "1376")->isChecked());
  EXPECT_FALSE(Control<QComboBox>(*dialog, "1379")->isEnabled());
  EXPECT_FALSE(Control<QLabel>(*dialog, "1351")->isEnabled());
  EXPECT_TRUE(Control<QDateEdit>(*dialog, "1366")->isEnabled());
  EXPECT_TRUE(Control<QDateEdit>(*dialog, "1367")->isEnabled());
  EXPECT_EQ(Control<QDateEdit>(*dialog, "1366")->maximumDate(), QDate::currentDate());
  EXPECT_EQ(Control<QRadioButton>(*dialog, "1376")->palette().color(QPalette::WindowText), QColor(0, 0, 150));
}

TEST_F(ExportDialogTest, EveryFilterEntryIsShownWhole) {
  auto dialog = MakeDialog();
  // Lets the pending layout work finish first, since the row rectangles and the viewport width are
  // measured below.
  QCoreApplication::processEvents();
  auto* filter = Control<QListWidget>(*dialog, "1365");
  for (int row = 0; row < filter->count(); ++row) {
    // The rectangle is in viewport coordinates, so its left edge plus the width of the text gives
    // the point where the text ends. That point may not lie beyond the viewport's width.
    const QRect shown = filter->visualItemRect(filter->item(row));
    EXPECT_LE(shown.left() + filter->fontMetrics().horizontalAdvance(filter->item(row)->text()),
              filter->viewport()->width())
        << filter->item(row)->text().toStdString();
  }
  EXPECT_FALSE(filter->horizontalScrollBar()->isVisible());
}

TEST_F(ExportDialogTest, TheChoicesSwitchTheDateAndFileControls) {
  auto dialog = MakeDialog();
  auto* to = Control<QDateEdit>(*dialog, "1367");
  auto* toLabel = Control<QLabel>(*dialog, "1371");
  QTest::mouseClick(Control<QRadioButton>(*dialog, "1050"), Qt::LeftButton);
  EXPECT_FALSE(to->isEnabled()) << "the browser shows one day";
  EXPECT_FALSE(toLabel->isEnabled());
  QTest::mouseClick(Control<QRadioButton>(*dialog, "1051"), Qt::LeftButton);
  EXPECT_TRUE(to->isEnabled());
  // Clicking a radio button that is already checked still sends a click but changes no state. The
  // handler must therefore set the date controls from the choice and not flip them.
  QTest::mouseClick(Control<QRadioButton>(*dialog, "1051"), Qt::LeftButton);
  EXPECT_TRUE(to->isEnabled()) << "clicking the selected Excel radio again";
  EXPECT_EQ(dialog->m_nOutput, 1);

  QTest::mouseClick(Control<QRadioButton>(*dialog, "1378"), Qt::LeftButton);
  // Source 1 is the choice by file: the file list comes on, and both dates and their caption go
  // off.
  EXPECT_EQ(dialog->m_nSource, 1);
  EXPECT_TRUE(Control<QComboBox>(*dialog, "1379")->isEnabled());
  EXPECT_FALSE(Control<QDateEdit>(*dialog, "1366")->isEnabled());
  EXPECT_FALSE(to->isEnabled());
  EXPECT_FALSE(Control<QLabel>(*dialog, "1383")->isEnabled());
}

TEST_F(ExportDialogTest, TheLastDateStaysWithinFiftyDaysOfTheFirst) {
  auto dialog = MakeDialog();
  // Only the first date is set; the limits of the last date have to follow by themselves. 20
  // December plus 50 days is 11 days to the end of the year, 31 in January and 8 in February,
  // which gives 8 February 2008.
  Control<QDateEdit>(*dialog, "1366")->setDate(QDate(2007, 12, 20));
  auto* to = Control<QDateEdit>(*dialog, "1367");
  EXPECT_EQ(to->minimumDate(), QDate(2007, 12, 20));
  EXPECT_EQ(to->maximumDate(), QDate(2008, 2, 8));
}

TEST_F(ExportDialogTest, TheFileListShowsArchivedAndLooseDaysSorted) {
  WriteDay(Protocol() + "09-03-2008.log", 1);
  WriteDay(Protocol() + "07-03-2008.log", 1);
  WriteDay(Protocol() + "08-02-2008.log", 1);
  {
    // Two days go into the archives of their months and 9 March stays a loose file. The block
    // destroys both archive objects before the dialog looks at the folder.
    ProtocolArchive march(Protocol() + "03-2008.var", true);
    ASSERT_TRUE(march.AddFile("07-03-2008.log", Protocol() + "07-03-2008.log", true));
    ProtocolArchive february(Protocol() + "02-2008.var", true);
    ASSERT_TRUE(february.AddFile("08-02-2008.log", Protocol() + "08-02-2008.log", true));
  }
  auto dialog = MakeDialog();
  auto* files = Control<QComboBox>(*dialog, "1379");
  QStringList items;
  for (int i = 0; i < files->count(); ++i) items << files->itemText(i);
  // The order is that of the text, day first, and not of the calendar: 8 February stands between 7
  // and 9 March. Each day is listed once, wherever it is stored.
  EXPECT_EQ(items, (QStringList{"07-03-2008.log", "08-02-2008.log", "09-03-2008.log"}));
}

TEST_F(ExportDialogTest, TooLittleFreeSpaceRefusesTheExport) {
  // One byte below the limit. The browser export below runs with exactly 400,000,000, so the two
  // tests together fix the boundary.
  auto dialog = MakeDialog(399'999'999);
  QTest::mouseClick(Control<QPushButton>(*dialog, "1370"), Qt::LeftButton);
  EXPECT_FALSE(dialog->ExportRunning());
  EXPECT_TRUE(dialog->isVisible());
  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Внимание");
  EXPECT_EQ(asked[0].text, "Недостаточно свободного места на диске!\nВозможное решение: удалить ненужные архивы "
                           "данных с помощью кнопки \"Очистить\"!");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  // A refusal leaves the dialog open and ready, so the user can clear old archives and try again.
  EXPECT_TRUE(Control<QPushButton>(*dialog, "1370")->isEnabled());
}

TEST_F(ExportDialogTest, ABrowserExportByFileOpensTheFirstPageAndCloses) {
  WriteDay(Protocol() + "07-03-2008.log", 50);
  auto dialog = MakeDialog(400'000'000);
  QTest::mouseClick(Control<QRadioButton>(*dialog, "1050"), Qt::LeftButton);
  QTest::mouseClick(Control<QRadioButton>(*dialog, "1378"), Qt::LeftButton);
  Control<QComboBox>(*dialog, "1379")->setCurrentText("07-03-2008.log");
  QTest::mouseClick(Control<QPushButton>(*dialog, "1370"), Qt::LeftButton);
  // The click has returned and the export is still under way, with recording already switched off.
  // These checks have to come before WaitClosed, which lets it finish.
  EXPECT_TRUE(dialog->ExportRunning());
  EXPECT_FALSE(document_->recording) << "paused while the export reads";
  ASSERT_TRUE(WaitClosed(*dialog));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Just one path is opened, named after the chosen day and placed in the temporary folder.
  EXPECT_EQ(opened_, (std::vector<std::string>{TempFolder(base_) + "07-03-2008.html"}));
  EXPECT_TRUE(document_->recording);
  EXPECT_EQ(Control<QProgressBar>(*dialog, "1368")->value(), 100);
}

TEST_F(ExportDialogTest, AWorkbookExportOfTheFilteredPeriodOpensTheWorkbook) {
  WriteDay(Protocol() + "07-03-2008.log", 3);
  auto dialog = MakeDialog();
  // The first date goes in before the last because it moves the limits of the last: from 6 March
  // they run to 25 April 2008, so 8 March is accepted.
  Control<QDateEdit>(*dialog, "1366")->setDate(QDate(2008, 3, 6));
  Control<QDateEdit>(*dialog, "1367")->setDate(QDate(2008, 3, 8));
  Control<QListWidget>(*dialog, "1365")->setCurrentRow(1);
  QTest::mouseClick(Control<QPushButton>(*dialog, "1370"), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed(*dialog));
  // The workbook is named after the two ends of the period, although only 7 March has a data file.
  const std::string workbook = TempFolder(base_) + "06-03-2008_08-03-2008.xlsx";
  EXPECT_EQ(opened_, std::vector<std::string>{workbook});
  // The opener merely noted the path, so this shows that the file was really written and can be
  // read.
  EXPECT_EQ(::access(workbook.c_str(), R_OK), 0);
  EXPECT_EQ(Control<QProgressBar>(*dialog, "1369")->value(), 100);
}

TEST_F(ExportDialogTest, CancelClosesAtOnceWhenIdleAndStopsARunningExport) {
  {
    auto dialog = MakeDialog();
    QTest::mouseClick(Control<QPushButton>(*dialog, "2"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
  WriteDay(Protocol() + "07-03-2008.log", 5);
  // Holding the lock here keeps the export from finishing before Cancel is pressed, whatever the
  // speed of the machine.
  document_->lock.acquire();  // the export waits for the poll lock
  auto dialog = MakeDialog();
  QTest::mouseClick(Control<QPushButton>(*dialog, "1370"), Qt::LeftButton);
  ASSERT_TRUE(dialog->ExportRunning());
  EXPECT_FALSE(Control<QPushButton>(*dialog, "1370")->isEnabled());
  EXPECT_FALSE(Control<QListWidget>(*dialog, "1365")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*dialog, "1372")->isEnabled());
  auto* cancel = Control<QPushButton>(*dialog, "2");
  EXPECT_TRUE(cancel->isEnabled());
  QTest::mouseClick(cancel, Qt::LeftButton);
  // One press is enough; the button goes off while the export winds down.
  EXPECT_FALSE(cancel->isEnabled());
  // The lock is still held at this point, so the cancel has to reach an export that is waiting for
  // it. Afterwards nothing is opened, recording is on again and no message is shown.
  ASSERT_TRUE(WaitClosed(*dialog));
  EXPECT_FALSE(dialog->ExportRunning());
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(document_->recording);
  document_->lock.release();
  EXPECT_TRUE(prompt_->asked().empty());
}

TEST_F(ExportDialogTest, ClearingMarchDeletesTheMonthsUpToItAndTheirDaysFromTheList) {
  // These one-byte files only have the names of month archives. They add no days to the list,
  // which is why it holds just the two days stored below.
  for (const char* name : {"11-2007.var", "12-2007.var", "01-2008.var", "02-2008.var"}) {
    std::ofstream(Protocol() + name) << "x";
  }
  for (const char* day : {"07-03-2008.log", "08-04-2008.log"}) {
    WriteDay(Protocol() + day, 1);
    // Takes the month out of the day's name: seven characters from position 3 turn
    // "07-03-2008.log" into "03-2008".
    ProtocolArchive archive(Protocol() + std::string(day).substr(3, 7) + ".var", true);
    ASSERT_TRUE(archive.AddFile(day, Protocol() + day, true));
  }
  auto dialog = MakeDialog();
  auto* files = Control<QComboBox>(*dialog, "1379");
  ASSERT_EQ(files->count(), 2);
  files->setCurrentText("07-03-2008.log");
  bool shown = false;
  // The click on the clear button below does not return while the modal dialog is open, so the
  // answer is queued beforehand and runs in that dialog's event loop. `shown` proves that it got
  // past the check for the dialog.
  QTimer::singleShot(0, [&] {
    auto* clear = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(clear, nullptr);
    shown = true;
    EXPECT_EQ(clear->windowTitle(), Q("Очистка данных"));
    // A day in the middle of the month is enough to take the whole of March, since days are stored
    // by month.
    clear->findChild<QDateEdit*>("1381")->setDate(QDate(2008, 3, 15));
    QTest::mouseClick(clear->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  QTest::mouseClick(Control<QPushButton>(*dialog, "1372"), Qt::LeftButton);
  EXPECT_TRUE(shown);
  const auto asked = prompt_->asked();
  ASSERT_EQ(asked.size(), 1u);
  // Five archives go: November and December 2007, then January, February and March 2008. April
  // lies after the chosen month and stays.
  EXPECT_EQ(asked[0].text, Q("Количество удаленных файлов: 5.").toStdString());
  EXPECT_EQ(asked[0].caption, "Сообщение");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Info);
  EXPECT_EQ(::access((Protocol() + "04-2008.var").c_str(), F_OK), 0);
  EXPECT_NE(::access((Protocol() + "03-2008.var").c_str(), F_OK), 0);
  // The deleted day can no longer be chosen.
  ASSERT_EQ(files->count(), 1);
  EXPECT_EQ(files->itemText(0), "08-04-2008.log");
  // The deleted day was the selected one, so the selection has to move to a day that still exists.
  EXPECT_EQ(files->currentText(), "08-04-2008.log");
}

}  // namespace
}  // namespace measurement
