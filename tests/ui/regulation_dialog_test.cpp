// The regulation start and stop dialog against the simulated device: its rows, the settings greyed
// while the regulation runs, the in-place editors and their writes, and the run command repeated
// until the device follows or the attempts are used up.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

#include "link/device.h"
#include "model/parameter.h"
#include "sim/simulator.h"
#include "ui/regulation_dialog.h"
#include "ui/service_texts_h22.h"
#include "ui/support/svc22_service_fixture.h"

namespace {

namespace texts = ui::service_texts;
using ui::CRegulDlg;
using ui::CTableCtrl;
using Clock = std::chrono::steady_clock;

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
  // Waits until the device holds `value` in "r-s", then takes it back to the other one.
  bool AwaitRunCommand(unsigned value) {
    const bool seen = QTest::qWaitFor([&] { return SimInteger("r-s") == value; }, 1600);
    SetSimValue("r-s", value ? "0" : "1");
    return seen;
  }

  std::unique_ptr<CRegulDlg> dialog;
};

TEST_F(RegulationTest, ShowsTheThreeParametersAndNeverEditsTheState) {
  Open();
  ASSERT_EQ(Table().rowCount(), 3);
  const char* names[] = {"r.st", "r.prg", "r.stp"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Table().CellText(row, 1), names[row]);
    EXPECT_EQ(Table().GetCellValue(row, 2), device().FindParameter(names[row], -1));
  }
  EXPECT_EQ(Table().CellText(0, 0), "Состояние регулирования");
  EXPECT_EQ(Table().horizontalHeaderItem(2)->text().toStdString(), texts::kColumnValue);
  EXPECT_EQ(device().FindParameter("r.st", -1)->Type(), "Стоп:Работа по программе");
  EXPECT_EQ(device().FindParameter("r.prg", -1)->Type(), "STORED_DOT");
  EXPECT_EQ(Table().GetCellFlags(0, -1), CTableCtrl::kCellReadOnly);
  EXPECT_EQ(Table().GetCellFlags(1, -1), 0);
  PollAll();
  EXPECT_EQ(Table().CellText(0, 2), svc22::kStopped);
  Table().OnCellActivate(0, 2);
  EXPECT_EQ(Table().TextEditor(), nullptr);
  EXPECT_EQ(Table().ListEditor(), nullptr);
}

TEST_F(RegulationTest, SettingsTurnGreyAndLockedWhileTheRegulationRuns) {
  struct Case {
    const char* state;
    bool locked;
  };
  Open();
  for (const Case& c : {Case{svc22::kRunning, true}, Case{svc22::kStopped, false}}) {
    SCOPED_TRACE(c.state);
    ASSERT_TRUE(SetSimValue("r.st", c.state));
    PollAll();
    EXPECT_EQ(Table().CellText(0, 2), c.state);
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
  Open();
  PollAll();
  Table().OnCellActivate(2, 2);  // "r.stp", an enumeration
  ui::CmyComboBox* list = Table().ListEditor();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->objectName(), "1002");
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentText().toStdString(), "Шаг 2");
  const std::uint64_t before = Frames();
  QTest::keyClick(list, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Table().ListEditor(), nullptr);
  EXPECT_EQ(Frames(), before);
  EXPECT_TRUE(dialog->isVisible());

  Table().OnCellActivate(1, 2);  // "r.prg", a number
  QLineEdit* edit = Table().TextEditor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->objectName(), "1001");
  EXPECT_EQ(edit->text().toStdString(), Table().CellText(1, 2));
  EXPECT_EQ(edit->selectedText(), edit->text());
}

TEST_F(RegulationTest, AnEditedValueIsWrittenAtOnceAndARefusalIsShown) {
  Open();
  PollAll();
  Table().OnCellActivate(2, 2);
  ui::CmyComboBox* list = Table().ListEditor();
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(2);
  emit list->activated(2);
  EXPECT_EQ(Table().ListEditor(), nullptr);
  EXPECT_EQ(SimInteger("r.stp"), 2u);
  EXPECT_TRUE(prompt().asked().empty());

  sim().InjectFault(sim::Fault{sim::FaultKind::DeviceError, 51, 1});
  Table().OnCellActivate(1, 2);
  QLineEdit* edit = Table().TextEditor();
  ASSERT_NE(edit, nullptr);
  edit->setText("7");
  emit edit->editingFinished();
  EXPECT_EQ(Table().CellText(1, 2), "7");  // until the next poll shows the device's value
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kWriteErrorCaption);
  EXPECT_EQ(asked[0].text, "Редактирование параметра запрещено атрибутами доступа");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Warning);
  EXPECT_EQ(SimInteger("r.prg"), 3u);
}

TEST_F(RegulationTest, AStartTheDeviceFollowsEndsQuietly) {
  Open();
  SetSimValue("r-s", "0");
  Click(CRegulDlg::kIdStart);
  EXPECT_EQ(SimInteger("r-s"), 1u);
  ASSERT_TRUE(SetSimValue("r.st", svc22::kRunning));
  QTest::qWait(2500);
  EXPECT_EQ(dialog->Attempts(), 0);
  EXPECT_EQ(SimInteger("r-s"), 1u);
  EXPECT_TRUE(prompt().asked().empty());
}

TEST_F(RegulationTest, ARunCommandTheDeviceIgnoresIsSentThreeTimesThenReported) {
  struct Case {
    int button;
    const char* state;  // the state the device keeps
    unsigned command;
    const char* message;
  };
  for (const Case& c : {Case{CRegulDlg::kIdStart, svc22::kStopped, 1, texts::kStartFailed},
                        Case{CRegulDlg::kIdStop, svc22::kRunning, 0, texts::kStopFailed}}) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(SetSimValue("r.st", c.state));
    SetSimValue("r-s", c.command ? "0" : "1");
    Open();
    const std::size_t shown = prompt().asked().size();
    const auto start = Clock::now();
    Click(c.button);
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_TRUE(AwaitRunCommand(c.command)) << attempt;
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt().asked().size() > shown; }, 2000));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
    const auto asked = prompt().asked();
    ASSERT_EQ(asked.size(), shown + 1);
    EXPECT_EQ(asked.back().caption, texts::kErrorCaption);
    EXPECT_EQ(asked.back().text, c.message);
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Warning);
    // No fourth command, and the dialog stays open.
    QTest::qWait(1300);
    EXPECT_NE(SimInteger("r-s"), c.command);
    EXPECT_TRUE(dialog->isVisible());
    dialog.reset();
  }
}

TEST_F(RegulationTest, AStateThatCannotBeReadIsNoConfirmation) {
  Open();
  sim().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
  Click(CRegulDlg::kIdStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt().asked().empty(); }, 8000));
  EXPECT_EQ(prompt().asked()[0].text, texts::kStartFailed);
}

TEST_F(RegulationTest, CancelEndsThePolling) {
  Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->PollRow() == 2; }, 2000));
  Click(CRegulDlg::kIdCancel);
  EXPECT_FALSE(dialog->isVisible());
  const std::uint64_t before = Frames();
  QTest::qWait(1200);
  EXPECT_EQ(Frames(), before);
}

}  // namespace
