// The regulation start and stop dialog against the simulated demo device: its rows, the settings
// greyed while the regulation runs, the in-place editors and their writes, the device following a
// start and a stop, and the run command repeated while the network may not start or stop the device.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/device.h"
#include "link/exchange_launchers.h"
#include "link/exchange_texts.h"
#include "link/qt/exchange_dialog.h"
#include "model/parameter.h"
#include "sim/simulator.h"
#include "ui/param_tree_ctrl.h"
#include "ui/regulation_dialog.h"
#include "ui/service_texts_h22.h"
#include "ui/support/frame_fixture.h"
#include "ui/support/svc22_service_fixture.h"

namespace {

namespace texts = ui::service_texts;
using ui::CRegulDlg;
using ui::CTableCtrl;
using Clock = std::chrono::steady_clock;

// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr int kHangMs = 60'000;

class RegulationTest : public svc22::ServiceTest {
protected:
  void TearDown() override {
    dialog.reset();
    svc22::ServiceTest::TearDown();
  }
  CRegulDlg& Open() {
    dialog = std::make_unique<CRegulDlg>(device());
    dialog->show();
    dialog->OnInitDialog();
    return *dialog;
  }
  CTableCtrl& Table() { return dialog->Table(); }
  // One poll of each row.
  void PollAll() {
    for (int i = 0; i < CRegulDlg::kRows; ++i) dialog->OnPollTick();
  }
  void Click(int id) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
  }
  // Waits until the device holds `value` in the run command of object 1, then takes it back to the
  // other one (a value set from outside starts or stops nothing).
  bool AwaitRunCommand(unsigned value) {
    const bool seen = QTest::qWaitFor([&] { return SimInteger("r-s", 0) == value; }, kHangMs);
    SetSimValue("r-s", value ? "0" : "1", 0);
    return seen;
  }
  std::string State() { return Table().CellText(0, 2); }

  std::unique_ptr<CRegulDlg> dialog;
};

TEST_F(RegulationTest, ShowsTheThreeParametersAndNeverEditsTheState) {
  Open();
  ASSERT_EQ(Table().rowCount(), 3);
  const char* names[] = {"r.st", "r.prg", "r.stp"};
  const char* shownNames[] = {"r.St", "r.PrG", "r.StP"};  // as the device's table spells them
  const char* descriptions[] = {"Состояние объекта №1", "Номер активной программы объекта №1",
                                "Активный шаг объекта №1"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Table().CellText(row, 1), shownNames[row]);
    EXPECT_EQ(Table().CellText(row, 0), descriptions[row]);
    EXPECT_EQ(Table().GetCellValue(row, 2), device().FindParameter(names[row], 0));
  }
  EXPECT_EQ(Table().horizontalHeaderItem(2)->text().toStdString(), texts::kColumnValue);
  const std::string stateType = device().FindParameter("r.st", -1)->Type();
  EXPECT_EQ(stateType.rfind("Останов:Работа:Ожидание условий запуска:", 0), 0u) << "shown with blanks: " << stateType;
  EXPECT_EQ(device().FindParameter("r.stp", -1)->Type(), "DEC_dot");
  EXPECT_EQ(Table().GetCellFlags(0, -1), CTableCtrl::kCellReadOnly);
  EXPECT_EQ(Table().GetCellFlags(1, -1), 0);
  PollAll();
  EXPECT_EQ(State(), svc22::kStopped);
  EXPECT_EQ(Table().CellText(1, 2), "Программа №1");
  EXPECT_EQ(Table().CellText(2, 2), "1");
  Table().OnCellActivate(0, 2);
  EXPECT_EQ(Table().TextEditor(), nullptr);
  EXPECT_EQ(Table().ListEditor(), nullptr);
}

// A cell's tip gives its whole text; a description of the data folder's table that reads as a tag
// ("<U>", "<img ...>") is shown as it is written, not taken for markup that hides part of it.
TEST(RegulationTableTest, ACellsTipShowsATextThatLooksLikeMarkupAsItIs) {
  CTableCtrl table;
  table.setRowCount(1);
  for (const char* text : {"Состояние объекта №1", "Напряжение <U> сети", "<b>Ток</b> & <img src=\"/x.png\">"}) {
    SCOPED_TRACE(text);
    table.SetCellText(0, 0, text);
    const QString tip = table.item(0, 0)->toolTip();
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ((Qt::mightBeRichText(tip) ? shown.toPlainText() : tip).toStdString(), text);
  }
}

// The table is one control of the dialog: Tab goes on to the buttons and Shift+Tab comes back, as
// with a list in any dialog; a Tab that walked the cells never let the keyboard reach "Запустить".
TEST_F(RegulationTest, TabLeavesTheTableForTheButtonsAndComesBack) {
  Open();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  Table().setFocus(Qt::TabFocusReason);
  Table().setCurrentCell(1, 2);
  ASSERT_EQ(QApplication::focusWidget(), &Table());
  QTest::keyClick(&Table(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QPushButton*>(QString::number(CRegulDlg::kIdStart)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), &Table());
  EXPECT_EQ(Table().currentRow(), 1);
}

TEST_F(RegulationTest, SettingsTurnGreyAndLockedWhileTheRegulationRuns) {
  struct Case {
    const char* state;
    bool locked;
  };
  Open();
  for (const Case& c : {Case{svc22::kRunning, true}, Case{"Пауза", true}, Case{svc22::kStopped, false}}) {
    SCOPED_TRACE(c.state);
    ASSERT_TRUE(SetSimValue("r.St", c.state, 0));
    PollAll();
    EXPECT_EQ(State(), c.state);
    for (int row = 1; row < 3; ++row) {
      EXPECT_EQ((Table().GetCellFlags(row, -1) & CTableCtrl::kDisabled) != 0, c.locked);
      EXPECT_EQ(Table().TextColour(row, 2), c.locked ? CTableCtrl::kGreyText : CTableCtrl::kBlackText);
      Table().OnCellActivate(row, 2);
      EXPECT_EQ(Table().TextEditor() != nullptr || Table().ListEditor() != nullptr, !c.locked);
      Table().setFocus();
      QApplication::processEvents();
    }
    Table().setCurrentCell(0, 0);
    Table().setCurrentCell(2, 0);
    EXPECT_EQ(Table().currentRow(), c.locked ? 0 : 2);
  }
}

TEST_F(RegulationTest, TheEditorsFitTheTypeAndAnEscapedListWritesNothing) {
  ASSERT_TRUE(SetSimValue("r.PrG", "Программа №4", 0));
  Open();
  PollAll();
  Table().OnCellActivate(1, 2);  // "r.prg", an enumeration
  ui::CmyComboBox* list = Table().ListEditor();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->objectName(), "1002");
  EXPECT_EQ(list->count(), 12);
  EXPECT_EQ(list->currentText().toStdString(), "Программа №4");
  const std::uint64_t before = Frames();
  QTest::keyClick(list, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Table().ListEditor(), nullptr);
  EXPECT_EQ(Frames(), before);
  EXPECT_TRUE(dialog->isVisible());

  Table().OnCellActivate(2, 2);  // "r.stp", a number
  QLineEdit* edit = Table().TextEditor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->objectName(), "1001");
  EXPECT_EQ(edit->text().toStdString(), Table().CellText(2, 2));
  EXPECT_EQ(edit->selectedText(), edit->text());
}

// Closing an in-place editor gives the focus back to the table on the row that was edited (the
// editor that went while it had the focus moved the current row on to the next one); Enter in the
// edit stores its value once and closes it, Escape closes it without writing and leaves the dialog
// open.
TEST_F(RegulationTest, AnEditorClosesOnItsOwnKeysAndTheEditedRowKeepsTheFocus) {
  Open();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  PollAll();
  enum class Close { Escape, Choice, Enter };
  struct Case {
    int row;
    Close how;
    const char* typed;  // into the edit of "r.stp"
    unsigned stepAfter;
  };
  for (const Case& c : {Case{1, Close::Escape, nullptr, 1}, Case{1, Close::Choice, nullptr, 1},
                        Case{2, Close::Escape, "7", 1}, Case{2, Close::Enter, "3", 3}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " close " << static_cast<int>(c.how));
    Table().setFocus();
    Table().setCurrentCell(c.row, 2);
    Table().OnCellActivate(c.row, 2);
    QWidget* editor = c.row == 1 ? static_cast<QWidget*>(Table().ListEditor()) : Table().TextEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    if (c.typed) Table().TextEditor()->setText(c.typed);
    if (c.how == Close::Escape) {
      QTest::keyClick(editor, Qt::Key_Escape);
    } else if (c.how == Close::Choice) {
      auto* list = Table().ListEditor();
      list->setCurrentIndex(0);
      emit list->activated(0);
    } else {
      QTest::keyClick(editor, Qt::Key_Return);
    }
    QApplication::processEvents();
    EXPECT_EQ(Table().ListEditor(), nullptr);
    EXPECT_EQ(Table().TextEditor(), nullptr);
    EXPECT_EQ(Table().currentRow(), c.row);
    EXPECT_TRUE(Table().hasFocus());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(SimInteger("r.StP", 0), c.stepAfter);
    EXPECT_TRUE(prompt().asked().empty());
  }
}

TEST_F(RegulationTest, AnEditedValueIsWrittenAtOnceAndARefusalIsShown) {
  Open();
  PollAll();
  Table().OnCellActivate(1, 2);
  ui::CmyComboBox* list = Table().ListEditor();
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(2);
  emit list->activated(2);
  EXPECT_EQ(Table().ListEditor(), nullptr);
  EXPECT_EQ(SimInteger("r.PrG", 0), 2u) << "program 3";
  EXPECT_TRUE(prompt().asked().empty());

  // Started at the device itself since the last poll: it refuses to change the step while it runs.
  ASSERT_TRUE(SetSimValue("r.St", svc22::kRunning, 0));
  Table().OnCellActivate(2, 2);
  QLineEdit* edit = Table().TextEditor();
  ASSERT_NE(edit, nullptr);
  edit->setText("7");
  emit edit->editingFinished();
  EXPECT_EQ(Table().CellText(2, 2), "7");  // until the next poll shows the device's value
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kWriteErrorCaption);
  EXPECT_EQ(asked[0].text, "Недопустимое сочетание значений параметров (Изменение параметра было запрещено функцией Valid)");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Warning);
  EXPECT_EQ(SimInteger("r.StP", 0), 1u);
  dialog->OnPollTick();
  dialog->OnPollTick();
  dialog->OnPollTick();
  EXPECT_EQ(Table().CellText(2, 2), "1");
}

TEST_F(RegulationTest, ATypedValueIsCheckedBeforeItIsWritten) {
  struct Case {
    const char* typed;
    unsigned written;  // what the device holds afterwards; 1 before
    bool refused;
  };
  // Read from its start, "1.5", "7abc" and "3,9" would go out as 1, 7 and 3.
  for (const Case& c : {Case{"1.5", 1, true}, Case{"7abc", 1, true}, Case{"3,9", 1, true}, Case{"11", 1, true},
                        Case{"5", 5, false}}) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(SetSimValue("r.StP", "1", 0));
    Open();
    PollAll();
    const std::size_t shown = prompt().asked().size();
    Table().OnCellActivate(2, 2);
    QLineEdit* edit = Table().TextEditor();
    ASSERT_NE(edit, nullptr);
    edit->setText(c.typed);
    emit edit->editingFinished();
    EXPECT_EQ(SimInteger("r.StP", 0), c.written);
    const auto asked = prompt().asked();
    ASSERT_EQ(asked.size(), shown + (c.refused ? 1 : 0));
    if (c.refused) {
      EXPECT_EQ(asked.back().caption, texts::kWriteErrorCaption);
      EXPECT_EQ(asked.back().text, ui::ValueRefusedText(*device().FindParameter("r.stp", 0), c.typed));
    }
    dialog.reset();
  }
}

TEST_F(RegulationTest, TheDeviceFollowsAStartAndAStopAndTheDialogShowsIt) {
  Open();
  PollAll();
  ASSERT_EQ(State(), svc22::kStopped);
  Click(CRegulDlg::kIdStart);
  EXPECT_EQ(SimInteger("r-s", 0), 1u);
  EXPECT_EQ(SimInteger("r.St", 0), 1u) << "the device runs";
  SetSimValue("r-s", "0", 0);
  dialog->OnStartConfirm();  // timer 109, a second later
  EXPECT_EQ(dialog->Attempts(), 0);
  EXPECT_EQ(SimInteger("r-s", 0), 0u) << "no second command";
  PollAll();
  EXPECT_EQ(State(), svc22::kRunning);
  EXPECT_NE(Table().GetCellFlags(1, -1) & CTableCtrl::kDisabled, 0);
  EXPECT_NE(Table().CellText(2, 2), "");

  Click(CRegulDlg::kIdStop);
  EXPECT_EQ(SimInteger("r.St", 0), 0u);
  dialog->OnStopConfirm();
  EXPECT_EQ(dialog->Attempts(), 0);
  PollAll();
  EXPECT_EQ(State(), svc22::kStopped);
  EXPECT_EQ(Table().GetCellFlags(1, -1) & CTableCtrl::kDisabled, 0);
  EXPECT_TRUE(prompt().asked().empty());
}

TEST_F(RegulationTest, ARunCommandTheDeviceIgnoresIsSentThreeTimesThenReported) {
  struct Case {
    int button;
    const char* state;  // the state the device keeps
    unsigned command;
    const char* message;
  };
  // The network may not start or stop the device: it takes the run command and does nothing.
  ASSERT_TRUE(SetSimValue("STR.S", "Запрещено"));
  for (const Case& c : {Case{CRegulDlg::kIdStart, svc22::kStopped, 1, texts::kStartFailed},
                        Case{CRegulDlg::kIdStop, svc22::kRunning, 0, texts::kStopFailed}}) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(SetSimValue("r.St", c.state, 0));
    SetSimValue("r-s", c.command ? "0" : "1", 0);
    Open();
    const std::size_t shown = prompt().asked().size();
    const auto start = Clock::now();
    Click(c.button);
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_TRUE(AwaitRunCommand(c.command)) << attempt;
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt().asked().size() > shown; }, kHangMs));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
    const auto asked = prompt().asked();
    ASSERT_EQ(asked.size(), shown + 1);
    EXPECT_EQ(asked.back().caption, texts::kErrorCaption);
    EXPECT_EQ(asked.back().text, c.message);
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Warning);
    EXPECT_EQ(SimInteger("r.St", 0), c.command ? 0u : 1u) << "the device did not follow";
    // No fourth command, and the dialog stays open.
    QTest::qWait(1300);
    EXPECT_NE(SimInteger("r-s", 0), c.command);
    EXPECT_TRUE(dialog->isVisible());
    dialog.reset();
  }
}

// A state that cannot be read is no confirmation; and the message then tells what the line did, where
// the guess at the network's lock ("STR.S") named a cause the device never showed.
TEST_F(RegulationTest, AStateThatCannotBeReadIsNoConfirmationAndTheMessageSaysWhy) {
  struct Case {
    int button;
    sim::Fault fault;
    const char* message;
  };
  const Case cases[] = {
      {CRegulDlg::kIdStart, sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent},
       "Попытка запуска прибора по сети RS485 неудачна.\nТаймаут при передаче данных (нет связи)"},
      {CRegulDlg::kIdStop, sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent},
       "Попытка остановки прибора по сети RS485 неудачна.\nТаймаут при передаче данных (нет связи)"},
      {CRegulDlg::kIdStart, sim::Fault{sim::FaultKind::BadCrc, 0, sim::kPersistent},
       "Попытка запуска прибора по сети RS485 неудачна.\nОшибка в контрольной сумме ответа"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(SetSimValue("r.St", c.button == CRegulDlg::kIdStart ? svc22::kStopped : svc22::kRunning, 0));
    Open();
    const std::size_t shown = prompt().asked().size();
    sim().InjectFault(c.fault);
    Click(c.button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt().asked().size() > shown; }, kHangMs));
    EXPECT_EQ(prompt().asked().back().caption, texts::kErrorCaption);
    EXPECT_EQ(prompt().asked().back().text, c.message);
    dialog.reset();
    sim().ClearFault();
  }
}

// "Остановить" pressed while a start still waits for the device: the start's confirmation found the
// device stopped and started it again, and the two fought until both reported failure.
TEST_F(RegulationTest, ALaterButtonEndsTheConfirmationOfTheEarlierOne) {
  struct Case {
    int first;
    int second;
    unsigned state;  // what the device holds in the end: the second button's
  };
  for (const Case& c : {Case{CRegulDlg::kIdStart, CRegulDlg::kIdStop, 0}, Case{CRegulDlg::kIdStop, CRegulDlg::kIdStart, 1}}) {
    SCOPED_TRACE(c.second);
    ASSERT_TRUE(SetSimValue("r.St", c.first == CRegulDlg::kIdStart ? svc22::kStopped : svc22::kRunning, 0));
    Open();
    PollAll();
    Click(c.first);
    ASSERT_TRUE(dialog->AwaitingConfirmation());
    Click(c.second);
    EXPECT_EQ(SimInteger("r.St", 0), c.state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->AwaitingConfirmation(); }, kHangMs));
    EXPECT_EQ(SimInteger("r.St", 0), c.state);
    EXPECT_EQ(SimInteger("r-s", 0), c.state) << "no command of the first button sent again";
    EXPECT_EQ(dialog->Attempts(), 0);
    EXPECT_TRUE(prompt().asked().empty());
    dialog.reset();
  }
}

// A poll the device did not answer properly must not leave the last value standing as if it had just
// been read: the cell tells why, in red, until a poll reads the row again.
TEST_F(RegulationTest, APollThatFailsShowsTheFailureInsteadOfTheLastValue) {
  Open();
  PollAll();
  ASSERT_EQ(State(), svc22::kStopped);
  ASSERT_EQ(Table().TextColour(0, 2), CTableCtrl::kBlackText);
  struct Case {
    sim::FaultKind kind;
    const char* shown;
  };
  const Case cases[] = {
      {sim::FaultKind::BadCrc, "Ошибка в контрольной сумме ответа"},
      {sim::FaultKind::DeviceError, "Редактирование параметра запрещено атрибутами доступа"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(dialog->PollRow(), 0);
    sim().InjectFault(sim::Fault{c.kind, 51, 1});
    dialog->OnPollTick();
    EXPECT_EQ(State(), c.shown);
    EXPECT_EQ(Table().TextColour(0, 2), CTableCtrl::kRedText);
    // Wider than its column: the whole text comes as the cell's tip.
    EXPECT_EQ(Table().item(0, 2)->toolTip().toStdString(), c.shown);
    // The other rows were not asked: they keep what they showed, in black.
    EXPECT_EQ(Table().TextColour(1, 2), CTableCtrl::kBlackText);
    dialog->OnPollTick();
    dialog->OnPollTick();
    EXPECT_EQ(State(), c.shown);  // until the row is read again
    dialog->OnPollTick();
    EXPECT_EQ(State(), svc22::kStopped);
    EXPECT_EQ(Table().TextColour(0, 2), CTableCtrl::kBlackText);
    dialog->OnPollTick();
    dialog->OnPollTick();
  }
}

TEST_F(RegulationTest, CancelEndsThePolling) {
  Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->PollRow() == 2; }, kHangMs));
  Click(CRegulDlg::kIdCancel);
  EXPECT_FALSE(dialog->isVisible());
  const std::uint64_t before = Frames();
  QTest::qWait(1200);
  EXPECT_EQ(Frames(), before);
}

// With the main window there, five failed reads in a row tell the user that the exchanges stop.
class RegulationOnADeadLineTest : public ui::testing::FrameTest {
protected:
  std::size_t FiveFailuresTold() const {
    std::size_t n = 0;
    for (const platform::PromptRequest& r : prompt->asked()) {
      if (r.text.rfind("Так как прошло 5 неудачных попыток", 0) == 0) ++n;
    }
    return n;
  }
};

// The polling stops with that message, where it went on asking a dead device and brought the message
// up again every few seconds; a start or a stop asks the device again.
TEST_F(RegulationOnADeadLineTest, FiveFailedReadsStopThePollingUntilAStartOrAStop) {
  Open();
  CRegulDlg dialog(doc->m_Device, frame.get());
  dialog.show();
  dialog.OnInitDialog();
  ASSERT_TRUE(WaitFor([&] { return dialog.Table().CellText(0, 2) == svc22::kStopped; }, kHangMs));
  device->sim().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
  ASSERT_TRUE(WaitFor([&] { return FiveFailuresTold() > 0; }, kHangMs));
  EXPECT_FALSE(dialog.Polling());
  EXPECT_EQ(FiveFailuresTold(), 1u);
  EXPECT_EQ(dialog.Table().TextColour(0, 2), CTableCtrl::kRedText) << "the rows show why";

  // A value typed into the dead line stands in its cell until a poll shows the device's: polls come.
  dialog.Table().OnCellActivate(2, 2);
  QLineEdit* edit = dialog.Table().TextEditor();
  ASSERT_NE(edit, nullptr);
  edit->setText("3");
  emit edit->editingFinished();
  EXPECT_EQ(prompt->asked().back().caption, texts::kWriteErrorCaption);
  EXPECT_TRUE(dialog.Polling());
  ASSERT_TRUE(WaitFor([&] { return dialog.Table().CellText(2, 2) != "3"; }, kHangMs));
  EXPECT_EQ(dialog.Table().TextColour(2, 2), CTableCtrl::kRedText);
  ASSERT_TRUE(WaitFor([&] { return !dialog.Polling(); }, kHangMs)) << "given up again after five more";

  device->sim().ClearFault();
  QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CRegulDlg::kIdStop)), Qt::LeftButton);
  EXPECT_TRUE(dialog.Polling());
  ASSERT_TRUE(WaitFor([&] { return dialog.Table().TextColour(0, 2) == CTableCtrl::kBlackText; }, kHangMs));
  EXPECT_EQ(dialog.Table().CellText(0, 2), svc22::kStopped);
  dialog.reject();
}

// "Прервать!" pressed as a finished read closes by itself (the click reaches the window after the
// read ended its dialog) has no operation left to stop: the exchanges after it, here the polling of
// the regulation dialog, still reach the device.
class RegulationAfterAnExchangeTest : public ui::testing::FrameTest {};

TEST_F(RegulationAfterAnExchangeTest, ACancelPressedAsAFinishedReadClosesLeavesTheNextExchangesToTheDevice) {
  Open();
  bool pressedAfterTheEnd = false;
  auto* watch = new QTimer(frame.get());
  QObject::connect(watch, &QTimer::timeout, watch, [&pressedAfterTheEnd, watch] {
    auto* exchange = dynamic_cast<CExchangeDlg*>(QApplication::activeModalWidget());
    if (!exchange || !exchange->log()->toPlainText().contains(QString::fromUtf8(exchange_texts::kTaskDone))) return;
    watch->stop();
    // The window is busy while the closing pause runs out and the read ends its dialog; the click
    // waits for the window, and the dialog's end comes after it.
    const auto limit = Clock::now() + std::chrono::milliseconds(kHangMs);
    while (ExchangeDialogOpen() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pressedAfterTheEnd = !ExchangeDialogOpen();
    QTest::mouseClick(exchange->cancelButton(), Qt::LeftButton);
  });
  watch->start(20);
  ReadAll();
  ASSERT_TRUE(pressedAfterTheEnd);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  CRegulDlg dialog(doc->m_Device, frame.get());
  dialog.show();
  dialog.OnInitDialog();
  EXPECT_TRUE(WaitFor([&] { return dialog.Table().CellText(0, 2) == svc22::kStopped; }, 10'000))
      << dialog.Table().CellText(0, 2);
  EXPECT_EQ(dialog.Table().TextColour(0, 2), CTableCtrl::kBlackText);
  dialog.reject();
}

}  // namespace
