// The demo as a newcomer meets it: the main window on the simulated demo device, polling operative
// values, every calibration type run to its end, and the regulation started and stopped. With the
// environment variable GVZ_SCREENSHOTS naming a folder, each stage is also saved there as a PNG (run
// under a real X server with QT_QPA_PLATFORM=xcb to see what a user sees).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstdlib>
#include <string>
#include <vector>

#include "link/exchange_operations.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "sim/simulator.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_step_dialog.h"
#include "ui/calibration_texts.h"
#include "ui/param_tree_ctrl.h"
#include "ui/regulation_dialog.h"
#include "ui/support/frame_fixture.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

namespace texts = calib_texts;

// Does nothing when the variable is unset or empty, so ordinary runs write no files. Pending
// events are processed first so that the picture shows the latest layout and texts. The folder
// must already exist, as saving does not create it; a failed save fails the test but lets it go
// on.
void Save(QWidget& widget, const std::string& name) {
  const char* folder = std::getenv("GVZ_SCREENSHOTS");
  if (!folder || !*folder) return;
  QApplication::processEvents();
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png")));
}

class DemoWalkthrough : public FrameTest {
protected:
  // Both hooks are set through free functions and outlive a test, and the dialog runner refers to
  // locals of the test body. They are cleared here, which also happens after a failed assertion,
  // so that no later test calls into variables that are gone.
  void TearDown() override {
    SetCalibrationPause(nullptr);
    SetCalibrationDialogRunner(nullptr);
    FrameTest::TearDown();
  }
  CParamTreeCtrl& Tree() { return frame->TreeView()->Tree(); }
  // Reads the text of the tree row, which is what the user sees, and not the value held by the
  // parameter.
  std::string Shown(model::Parameter& p) { return Tree().GetItemColumnText(p.ItemIn(&Tree()), 2); }
};

TEST_F(DemoWalkthrough, PollingShowsLiveValues) {
  Open();
  ASSERT_TRUE(device->sim().SetValueText("r.St", 0, "Работа"));  // object 1 runs: its values move
  std::vector<model::Parameter*> polled;
  for (int i = 0; i < 2; ++i) polled.push_back(Param("r.CAL", i));
  for (int i = 0; i < 4; ++i) polled.push_back(Param("rEAd", i));
  polled.push_back(Param("r.St", 0));
  polled.push_back(Param("r.tim", 0));
  for (model::Parameter* p : polled) {
    ASSERT_NE(p, nullptr);
    ClickCheckBox(p->ItemIn(&Tree()));
  }
  Tree().scrollToItem(Tree().ItemFromHandle(frame->TreeView()->OperItem()), QAbstractItemView::PositionAtTop);
  // The reference text below may be taken only after real data has arrived; otherwise the step
  // from "Нет данных" to the first reading would pass for a moving value.
  ASSERT_TRUE(WaitFor([&] {
    for (model::Parameter* p : polled)
      if (p->Value() == "Нет данных") return false;
    return true;
  }));
  const std::string before = Shown(*Param("rEAd", 0));
  EXPECT_TRUE(WaitFor([&] { return Shown(*Param("rEAd", 0)) != before; })) << "a running object's value moves";
  for (model::Parameter* p : polled) {
    EXPECT_EQ(p->Status(), "") << p->Name() << p->m_nLinearIndex;
    EXPECT_EQ(Tree().GetItemColor(p->ItemIn(&Tree())), model::kColourBlack) << p->Name() << p->m_nLinearIndex;
  }
  EXPECT_TRUE(WaitFor([&] { return Shown(*Param("r.St", 0)) == "Работа"; }));
  Save(*frame, "polling");
  // The second click on each box takes back the first one.
  for (model::Parameter* p : polled) ClickCheckBox(p->ItemIn(&Tree()));
}

TEST_F(DemoWalkthrough, AnObjectShowsItsNameLabelProgramAndStep) {
  Open();
  // Filled by the search with the branch that holds the parameter, so the loop below can read
  // everything in it.
  model::DescBranch* object = nullptr;
  ASSERT_NE(doc->m_pMainTree->FindParameterRecursive("Obj.t", 0, &object), nullptr);
  for (model::Parameter* p : object->Parameters()) EXPECT_EQ(ReadParameter(p, 0), 0) << p->Name();
  EXPECT_EQ(Param("Obj.t", 0)->Value(), "Obj0") << "the text without its index in front";
  EXPECT_EQ(Param("n.nAm", 0)->Value(), "OB.0 ");
  EXPECT_EQ(Param("r.PrG", 0)->Value(), "Программа №1");
  EXPECT_EQ(Param("r.StP", 0)->Value(), "1");
  const model::TreeItem item = frame->TreeView()->FindItemForParameter(
      frame->TreeView()->RootItem(), "", model::TreeObject(static_cast<model::ObjectWithParameters*>(object)));
  ASSERT_NE(item, nullptr);
  Tree().ItemFromHandle(item)->setExpanded(true);
  // The values were read directly and not through the poll, so the view is updated by hand before
  // the row's text is compared.
  frame->TreeView()->OnUpdate(nullptr, 0);
  Tree().scrollToItem(Tree().ItemFromHandle(item), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(Shown(*Param("Obj.t", 0)), "Obj0");
  Save(*frame, "object-branch");
}

TEST_F(DemoWalkthrough, EveryCalibrationTypeRunsToItsEnd) {
  Open();
  // Replaces every pause by 10 ms, whatever length is asked for, while the event loop keeps
  // running.
  SetCalibrationPause([](int) { QTest::qWait(10); });
  struct Run {
    int type;
    int input;  // chosen for type 4
    std::vector<std::string> shots;
  };
  Run run;
  // Each step dialog is shown and driven by "Продолжить" to its end.
  SetCalibrationDialogRunner([&](QDialog& dialog) {
    auto* steps = dynamic_cast<CCalibrate2*>(&dialog);
    if (!steps) return static_cast<int>(QDialog::Rejected);  // no calibration again
    // Minus one is neither Accepted nor Rejected and means that the dialog has not finished yet.
    int result = -1;
    QObject::connect(steps, &QDialog::finished, [&](int r) { result = r; });
    steps->show();
    const std::string name = "calibration-type" + std::to_string(run.type);
    // The limit of ten presses keeps a dialog that never finishes from hanging the test: the
    // result then stays at -1 and the expectation after the loop fails.
    for (int press = 0; press < 10 && result < 0; ++press) {
      if (steps->CurrentStep() == 4) Save(*steps, name + "-end");
      // The picture is taken before the press, which moves the dialog on. A nonzero position adds
      // "-open", so the second set of coefficients does not overwrite the first picture.
      if (steps->CurrentStep() == 2) Save(*steps, name + "-coefficients" + (steps->Position() ? "-open" : ""));
      steps->accept();
    }
    EXPECT_EQ(result, QDialog::Accepted) << name;
    return result;
  });
  for (const int type : {1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    // Must be set before the choice is accepted, because the runner reads it by reference to name
    // its pictures.
    run = {type, 6, {}};
    const std::size_t stored = device->sim().CalibrationLog().size();
    CCalibrate choice(doc->m_Device, frame.get());
    choice.show();
    auto* types = choice.findChild<QComboBox*>(QString::number(CCalibrate::kIdTypeList));
    types->setCurrentIndex(type);
    // Qt sends this signal only for a choice made by the user, so after setting the index in code
    // it has to be emitted by hand.
    emit types->activated(type);
    if (type == 4) {
      auto* inputs = choice.findChild<QComboBox*>(QString::number(CCalibrate::kIdInputList));
      inputs->setCurrentIndex(run.input);
      emit inputs->activated(run.input);
    }
    choice.findChild<QLineEdit*>(QString::number(CCalibrate::kIdCodeEdit))
        ->setText(QString::number(CalibrationAccessCode(type)));
    Save(choice, "calibration-type" + std::to_string(type) + "-choice");
    choice.accept();
    EXPECT_EQ(choice.result(), QDialog::Accepted);
    const auto log = device->sim().CalibrationLog();
    // The log has to grow in each pass; otherwise its last entry could be left over from the type
    // before.
    ASSERT_GT(log.size(), stored);
    EXPECT_EQ(log.back().command, "CLB.A");
    // Only type 4 has its input chosen, here 6; the coefficients of the other types are looked up
    // under input 0.
    const int input = type == 4 ? run.input : 0;
    EXPECT_TRUE(device->sim().StoredCoefficients(type, input)) << "the device keeps the coefficients";
  }
  EXPECT_TRUE(device->sim().StoredCoefficients(4, 6, 1)) << "and those of the open valve";
  EXPECT_TRUE(prompt->asked().size() <= 1u) << "at most the question after type 4";
}

TEST_F(DemoWalkthrough, TheRegulationDialogStartsAndStopsTheObject) {
  Open();
  CRegulDlg dialog(doc->m_Device, frame.get());
  dialog.show();
  dialog.OnInitDialog();
  // Runs the poll tick by hand, once for each table row, so the checks do not depend on a timer.
  const auto pollAll = [&] {
    for (int i = 0; i < CRegulDlg::kRows; ++i) dialog.OnPollTick();
  };
  pollAll();
  EXPECT_EQ(dialog.Table().CellText(0, 2), "Останов");
  Save(dialog, "regulation-stopped");
  QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CRegulDlg::kIdStart)), Qt::LeftButton);
  dialog.OnStartConfirm();
  // The start alone is not enough for the check: the table is polled again before its state cell
  // is compared.
  pollAll();
  EXPECT_EQ(dialog.Table().CellText(0, 2), "Работа");
  EXPECT_EQ(dialog.Table().TextColour(2, 2), CTableCtrl::kGreyText);
  Save(dialog, "regulation-running");
  QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CRegulDlg::kIdStop)), Qt::LeftButton);
  dialog.OnStopConfirm();
  pollAll();
  EXPECT_EQ(dialog.Table().CellText(0, 2), "Останов");
  // The cell that was greyed while the object ran must turn black again after the stop, so the
  // grey is tied to the running state.
  EXPECT_EQ(dialog.Table().TextColour(2, 2), CTableCtrl::kBlackText);
  Save(dialog, "regulation-stopped-again");
  EXPECT_TRUE(prompt->asked().empty());
}

}  // namespace
}  // namespace ui::testing
