// The set-point graph dialog against the simulated device, in the main window as the program runs
// it: opening reads the graph, the node list and its editor, the node count, OK writing the sorted
// nodes with the number written, Cancel, the lost link, a graph the modification lacks, an input
// that is not in the tree, the drawing with its readout, and a screenshot.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/gvz880_doc.h"
#include "link/device.h"
#include "link/qt/exchange_dialog.h"
#include "link/net_protocol.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "sim/name_hash.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"
#include "support/frame_fixture.h"
#include "support/graph_writes.h"
#include "ui/graph_controls.h"
#include "ui/graph_dialog.h"
#include "ui/graph_texts.h"
#include "ui/main_frame.h"
#include "ui/service_texts_h22.h"
#include "ui/param_tree_ctrl.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr const char* kNoData = model::texts::kNoData;
constexpr int kModification10 = 9;  // "Модификация №10": no first graph, no input of the second in its tree

class GraphDialogTest : public FrameTest {
protected:
  void TearDown() override {
    dialog.reset();
    FrameTest::TearDown();
  }

  CGrafDlg& Show(int graph) {
    dialog = std::make_unique<CGrafDlg>(*doc, graph, frame.get());
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return *dialog;
  }
  CGrafDlg& OpenGraph(int graph) {
    Show(graph);
    EXPECT_TRUE(dialog->OnInitDialog());
    return *dialog;
  }
  CmyListCtrl& List() { return dialog->NodeList(); }
  std::uint64_t Frames() const { return device->sim().GetStatistics().framesReceived; }

  // Opens the editor of the cell, puts the text in and ends with Enter.
  void Type(int row, int column, const QString& text) {
    List().OnItemActivate(row, column);
    CmyEdit* editor = List().Editor();
    ASSERT_NE(editor, nullptr) << row << "," << column;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  void Click(int id) { QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton); }

  // A fixed-point value with one decimal as the device's own codec keeps it.
  static Bytes Fixed(const char* text) {
    std::string error;
    const auto bytes = sim::EncodeValueText({"absc", "STORED_DOT", 1}, text, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
  }
  Bytes SimBytes(const char* name, int index) const { return device->sim().Value(name, index).value_or(Bytes{}); }
  void SetSim(const char* name, int index, const std::string& text) {
    std::string error;
    ASSERT_TRUE(device->sim().SetValueText(name, index, text, &error)) << error;
  }
  bool PromptAsked(const std::string& text) const {
    for (const platform::PromptRequest& r : prompt->asked()) {
      if (r.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Pixels of the curve's red in the graph as it is drawn now.
  int CurvePixels() { return RedPixels(dialog->Graf()); }
  // Pixels of a strong red in a control as it is drawn now.
  static int RedPixels(QWidget& control) {
    const QImage image = control.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++n;
      }
    }
    return n;
  }

  // How many requests the opening of `graph` sends before it reads `name` (with that linear index in
  // its data, unless -1): the graph is opened and cancelled. -1 when it does not read it.
  int RequestsBeforeRead(int graph, const char* name, int index = -1) {
    device->sim().ClearRequestLog();
    OpenGraph(graph);
    Click(CGrafDlg::kIdCancel);
    const std::uint16_t hash = sim::NameHash(name);
    const std::vector<sim::Frame> opening = device->sim().RequestLog();
    const auto at = std::find_if(opening.begin(), opening.end(), [&](const sim::Frame& f) {
      const bool indexed = f.data.size() >= 2 && f.data[f.data.size() - 2] * 256 + f.data.back() == index;
      return f.read && f.hash == hash && (index < 0 || indexed);
    });
    return at == opening.end() ? -1 : static_cast<int>(at - opening.begin());
  }

  std::unique_ptr<CGrafDlg> dialog;
};

TEST_F(GraphDialogTest, OpeningReadsTheGraphAndGreysTheRowsBeyondItsNodes) {
  Open();
  struct Case {
    int graph;
    int count;
    std::vector<std::string> x, y;
    const char* title;
  };
  const Case cases[] = {
      {1, 4, {"0.000", "10.000", "20.000", "30.000"}, {"0.500", "1.500", "2.500", "3.500"}, "График коррекции уставки №1"},
      // The second graph runs over time: its abscissae are read as times, "mm:ss".
      {2, 3, {"01:40", "01:50", "02:00"}, {"10.500", "11.500", "12.500"}, "График коррекции уставки №2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graph);
    OpenGraph(c.graph);
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
    EXPECT_EQ(dialog->Spin().value(), c.count);
    EXPECT_EQ(dialog->InputList().currentText().toStdString(), "Не подключен");
    EXPECT_EQ(dialog->InputList().count(), 10);
    EXPECT_FALSE(dialog->OwnInputParameter());
    ASSERT_EQ(List().rowCount(), 10);
    for (int row = 0; row < 10; ++row) {
      EXPECT_EQ(List().CellText(row, 0), std::to_string(row + 1) + ".");
      EXPECT_EQ(List().RowGreyed(row), row >= c.count) << row;
      if (row < c.count) {
        EXPECT_EQ(List().CellText(row, 1), c.x[row]);
        EXPECT_EQ(List().CellText(row, 2), c.y[row]);
        EXPECT_EQ(List().TextColour(row, 1), CmyListCtrl::kBlackText);
      } else {
        // The device refuses nodes beyond its count: they show no data, greyed.
        EXPECT_EQ(List().CellText(row, 1), kNoData) << row;
        EXPECT_EQ(List().DisplayText(row, 1), "Н/Д");
        EXPECT_EQ(List().TextColour(row, 1), CmyListCtrl::kGreyText);
      }
    }
    EXPECT_EQ(dialog->Graf().Nodes().size(), static_cast<std::size_t>(c.count));
    model::Parameter* mark = dialog->GraphBranch()->FindParameterRecursive("Ch.At", -1);
    ASSERT_NE(mark, nullptr);
    EXPECT_NE(mark->Value(), kNoData);  // read with the others
    dialog.reset();
  }
  // The first graph's curve in numbers: x in seconds for the second graph's time axis.
  OpenGraph(2);
  EXPECT_EQ(dialog->Graf().Nodes().front(), (graph::Node{100, 10.5}));
}

TEST_F(GraphDialogTest, OkWritesTheSortedNodesAndAsManyNodesAsItWrote) {
  Open();
  OpenGraph(1);
  dialog->Spin().setValue(6);  // rows 5 and 6 become active; they hold no data yet
  EXPECT_FALSE(List().RowGreyed(5));
  Type(4, 1, "-5");
  Type(4, 2, "7");
  Type(0, 1, "25");
  EXPECT_EQ(List().CellText(0, 1), "25.000");
  EXPECT_EQ(dialog->Graf().Nodes().size(), 5u);  // row 6 still holds no data: no node
  device->sim().ClearRequestLog();
  Click(CGrafDlg::kIdOk);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The graph is switched off while its nodes are written.
  EXPECT_EQ(GraphWrites(device->sim().RequestLog(), 1),
            (std::vector<std::string>{"Node=0", "in.Gr", "nodes", "Node=5", "in.Gr", "Ch.At"}));

  // Node is the number of nodes written (5), not the spin's 6: the device must not take row 6.
  EXPECT_EQ(device->Value("Node", 0), "5");
  const char* x[] = {"-5", "10", "20", "25", "30"};
  const char* y[] = {"7", "1.5", "2.5", "0.5", "3.5"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(SimBytes("absc", i), Fixed(x[i])) << i;
    EXPECT_EQ(SimBytes("ordn", i), Fixed(y[i])) << i;
  }
  EXPECT_EQ(SimBytes("absc", 5), Fixed("50"));  // never written: it held no data
  EXPECT_EQ(Param("absc", 0)->Value(), "-5.000");
  EXPECT_FALSE(Param("absc", 0)->ChangedByUser());  // written
  EXPECT_EQ(Param("Node", 0)->Value(), "5");
}

TEST_F(GraphDialogTest, CancelGivesTheNodesWhatWasReadAndWritesNothing) {
  Open();
  OpenGraph(1);
  Type(0, 1, "99");
  Type(1, 2, "8");
  EXPECT_EQ(Param("absc", 0)->Value(), "99.000");
  EXPECT_TRUE(Param("absc", 0)->ChangedByUser());
  dialog->Spin().setValue(2);
  const std::uint64_t before = Frames();
  Click(CGrafDlg::kIdCancel);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Param("absc", 0)->Value(), "0.000");
  EXPECT_FALSE(Param("absc", 0)->ChangedByUser());
  EXPECT_EQ(Param("ordn", 1)->Value(), "1.500");
  EXPECT_EQ(Param("Node", 0)->Value(), "4");
  QTest::qWait(50);
  EXPECT_EQ(Frames(), before);
  EXPECT_EQ(device->Value("Node", 0), "4");
}

// The opening reads the graph from the device into the configuration's parameters, and a cancelled
// dialog leaves the values as read, as OK leaves the values it wrote: in both cases the tree shows
// what the parameters hold, not what it showed before the dialog.
TEST_F(GraphDialogTest, TheTreeShowsWhatTheDialogLeftWhetherItEndsWithOkOrCancel) {
  Open();
  CGVZ880TreeListView& view = *frame->TreeView();
  CParamTreeCtrl& tree = view.Tree();
  model::Parameter* count = Param("Node", 0);
  model::DescBranch* branch = doc->m_pMainTree->FindBranchOf(count);
  ASSERT_NE(branch, nullptr);
  const model::TreeItem branchItem = view.FindItemForParameter(view.RootItem(), "", branch->GetSingleParameterOrSelf());
  ASSERT_NE(branchItem, nullptr);
  for (QTreeWidgetItem* q = tree.ItemFromHandle(branchItem); q; q = q->parent()) q->setExpanded(true);
  const model::TreeItem item = count->ItemIn(&tree);
  ASSERT_NE(item, nullptr);
  for (const int button : {CGrafDlg::kIdCancel, CGrafDlg::kIdOk}) {
    SCOPED_TRACE(button);
    const std::string held = button == CGrafDlg::kIdOk ? "3" : "5";
    SetSim("Node", 0, held);
    ASSERT_NE(tree.GetItemColumnText(item, 2), held);
    bool shown = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* graph = qobject_cast<CGrafDlg*>(QApplication::activeModalWidget());
      if (!graph || shown) return;
      shown = true;
      QTest::mouseClick(graph->findChild<QPushButton*>(QString::number(button)), Qt::LeftButton);
    });
    closer.start();
    ASSERT_TRUE(frame->RouteCommand(cmd::kGraph1));
    closer.stop();
    ASSERT_TRUE(shown);
    EXPECT_EQ(count->Value(), held);
    EXPECT_EQ(tree.GetItemColumnText(item, 2), held);
  }
}

// A greyed row is no node, so its X may be typed into another row; a larger node count then makes
// it a node again beside its twin. OK refuses such a graph as the editor refuses a duplicate, and
// writes nothing, instead of sending the device two nodes with one X.
TEST_F(GraphDialogTest, ANodeCountThatBringsBackADuplicateXIsRefusedOnOk) {
  Open();
  OpenGraph(1);
  ASSERT_EQ(List().CellText(3, 1), "30.000");
  dialog->Spin().setValue(2);
  Type(0, 1, "30");  // row 3 is greyed: no duplicate yet
  ASSERT_EQ(List().Editor(), nullptr);
  ASSERT_EQ(Param("absc", 0)->Value(), "30.000");
  dialog->Spin().setValue(4);
  const std::size_t asked = prompt->asked().size();
  device->sim().ClearRequestLog();
  Click(CGrafDlg::kIdOk);
  EXPECT_TRUE(dialog->isVisible());
  const auto boxes = prompt->asked();
  ASSERT_EQ(boxes.size(), asked + 1);
  EXPECT_EQ(boxes.back().caption, graph_texts::kWarningCaption);
  EXPECT_TRUE(GraphWrites(device->sim().RequestLog(), 1).empty());
  EXPECT_EQ(device->Value("Node", 0), "4");
  // The row taken out again, OK writes the graph.
  dialog->Spin().setValue(3);
  Click(CGrafDlg::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(device->Value("Node", 0), "3");
  EXPECT_EQ(SimBytes("absc", 2), Fixed("30"));
}

TEST_F(GraphDialogTest, TheEditorExplainsItselfAndKeepsADuplicateXOpen) {
  Open();
  OpenGraph(1);
  // Nothing opens over the row number, a greyed row or with a read-only list.
  List().OnItemActivate(0, 0);
  List().OnItemActivate(6, 1);
  EXPECT_EQ(List().Editor(), nullptr);

  List().OnItemActivate(0, 1);
  CmyEdit* editor = List().Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->objectName(), "1001");
  EXPECT_EQ(editor->text().toStdString(), "0.000");
  EXPECT_EQ(editor->TipTitle(), "Абсцисса узла графика (индекс 0) \"absc\"");
  EXPECT_EQ(editor->TipText(), "Значение параметра должно быть вещественного типа, от -999.900 до 9999.900.");
  editor->selectAll();
  QTest::keyClicks(editor, "10");  // row 2's X
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_FALSE(prompt->asked().empty());
  const platform::PromptRequest warning = prompt->asked().back();
  EXPECT_EQ(warning.caption, graph_texts::kWarningCaption);
  EXPECT_EQ(warning.text, "Такое значение Х (\"absc\") уже существует. Одинаковые значения этого параметра не допустимы!");
  EXPECT_EQ(List().Editor(), editor);  // still open, its text selected
  EXPECT_EQ(editor->selectedText(), "10");
  EXPECT_EQ(Param("absc", 0)->Value(), "0.000");

  // Escape gives the edit up without closing the dialog.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(List().Editor(), nullptr);
  EXPECT_EQ(Param("absc", 0)->Value(), "0.000");
  EXPECT_TRUE(dialog->isVisible());

  struct Case {
    int row, column;
    const char* typed;
    const char* stored;
  };
  dialog->Spin().setValue(5);
  const Case cases[] = {
      {1, 2, "0.5", "0.500"},       // the same Y as row 1 is allowed
      {1, 1, "abc", "10.000"},      // refused: the value stays
      {2, 1, "10,5", "20.000"},     // refused as no number, not taken for row 2's X of 10
      {4, 1, "Н/Д", kNoData},       // the no-data mark is no value
      {4, 1, "40", "40.000"},       // row 5 showed no data: 40 is no duplicate of it
      {2, 1, "1000000", "20.000"},  // beyond the bounds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.row, c.column, QString::fromUtf8(c.typed));
    EXPECT_EQ(List().Editor(), nullptr);
    EXPECT_EQ(List().CellParameter(c.row, c.column)->Value(), c.stored);
    EXPECT_EQ(List().CellText(c.row, c.column), c.stored);
  }
  List().m_bReadOnly |= CmyListCtrl::kReadOnlyBit;
  List().OnItemActivate(0, 1);
  EXPECT_EQ(List().Editor(), nullptr);
}

// A typed value the node does not take is told, with what the editor's tip says it takes: the cell
// going back to its old value said nothing, and a decimal comma or a value beyond the bounds looked
// taken until the cell was read again. Taken values, the no-data mark and Escape ask nothing.
TEST_F(GraphDialogTest, ARefusedValueIsToldWithWhatTheNodeTakes) {
  Open();
  OpenGraph(1);
  struct Case {
    int graph, row, column;
    const char* typed;
    const char* stored;
    bool told;
  };
  const Case cases[] = {
      {1, 1, 1, "12,5", "10.000", true},  // a decimal comma
      {1, 1, 1, "", "10.000", true},
      {1, 1, 1, "   ", "10.000", true},
      {1, 1, 2, "10000", "1.500", true},      // one past the upper bound of 9999.9
      {1, 1, 2, "-1000", "1.500", true},      // one past the lower bound of -999.9
      {1, 1, 2, "9999.9", "9999.900", false},  // the bounds themselves are taken
      {1, 1, 2, "-999.9", "-999.900", false},
      {1, 1, 1, "015", "15.000", false},       // leading zeros
      {1, 1, 1, "Н/Д", "15.000", false},       // the no-data mark, left as the editor showed it
      {2, 1, 1, "6000", "01:50", true},        // the time axis: one past 99:59
      {2, 1, 1, "1:30", "1:30", false},
      {2, 1, 1, "-5", "1:30", true},
  };
  int graph = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.graph != graph) {
      graph = c.graph;
      dialog.reset();
      OpenGraph(graph);
    }
    const std::size_t before = prompt->asked().size();
    List().OnItemActivate(c.row, c.column);
    CmyEdit* editor = List().Editor();
    ASSERT_NE(editor, nullptr);
    const std::string tip = editor->TipTitle() + "\n" + editor->TipText();
    editor->selectAll();
    const QString typed = QString::fromUtf8(c.typed);
    if (typed.isEmpty()) QTest::keyClick(editor, Qt::Key_Delete);
    else if (typed.toLatin1() == typed.toUtf8()) QTest::keyClicks(editor, typed);
    else editor->insert(typed);  // the test's key clicks carry Latin letters only
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(List().Editor(), nullptr);
    EXPECT_EQ(List().CellParameter(c.row, c.column)->Value(), c.stored);
    EXPECT_EQ(List().CellText(c.row, c.column), c.stored);
    const auto asked = prompt->asked();
    ASSERT_EQ(asked.size(), before + (c.told ? 1 : 0));
    if (!c.told) continue;
    EXPECT_EQ(asked.back().caption, "Предупреждение");
    EXPECT_EQ(asked.back().text, tip);
  }
  // Given up with Escape: nothing is told, whatever was typed.
  const std::size_t before = prompt->asked().size();
  List().OnItemActivate(1, 2);
  ASSERT_NE(List().Editor(), nullptr);
  QTest::keyClicks(List().Editor(), "12,5");
  QTest::keyClick(List().Editor(), Qt::Key_Escape);
  EXPECT_EQ(List().Editor(), nullptr);
  EXPECT_EQ(prompt->asked().size(), before);
}

// The editor explains what it takes in its tip as soon as the mouse is over it. The tip request that
// follows once the mouse rests there is the editor's own: passed on to the list under it, which has no
// tips, the list's answer took the editor's tip away a moment after it came.
TEST_F(GraphDialogTest, TheEditorShowsItsTipAndKeepsTheRestingMousesRequestFromTheList) {
  Open();
  OpenGraph(1);
  List().OnItemActivate(1, 1);
  CmyEdit* editor = List().Editor();
  ASSERT_NE(editor, nullptr);
  const QPoint inside = editor->rect().center();
  const QPoint global = editor->mapToGlobal(inside);
  QMouseEvent move(QEvent::MouseMove, inside, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(editor, &move);
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains(QString::fromStdString(editor->TipTitle()).toHtmlEscaped()));
  EXPECT_TRUE(QToolTip::text().contains(QString::fromStdString(editor->TipText())));

  struct TipRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ToolTip) ++count;
      return false;
    }
  } listRequests;
  List().viewport()->installEventFilter(&listRequests);
  // As the application delivers it: to the widget under the mouse, then up to its parents until one
  // takes it.
  QHelpEvent rest(QEvent::ToolTip, inside, global);
  QApplication::sendEvent(editor, &rest);
  List().viewport()->removeEventFilter(&listRequests);
  EXPECT_TRUE(rest.isAccepted());
  EXPECT_EQ(listRequests.count, 0);
  EXPECT_TRUE(QToolTip::text().contains(QString::fromStdString(editor->TipText())));
}

// Enter on a node of the list opens its editor, as a double click does; it neither closes the dialog
// nor writes the graph, which the dialog's default button would do.
TEST_F(GraphDialogTest, EnterOnANodeOpensItsEditorAndLeavesTheDialogOpen) {
  Open();
  OpenGraph(1);
  List().setFocus();
  List().setCurrentCell(1, CmyListCtrl::kColumnY);
  device->sim().ClearRequestLog();
  QTest::keyClick(&List(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  CmyEdit* editor = List().Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(List().EditRow(), 1);
  EXPECT_EQ(List().EditColumn(), CmyListCtrl::kColumnY);
  // The editor's own Enter ends the edit, and the list keeps the dialog open still.
  editor->selectAll();
  QTest::keyClicks(editor, "8");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(List().Editor(), nullptr);
  EXPECT_EQ(Param("ordn", 1)->Value(), "8.000");
  EXPECT_TRUE(dialog->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(device->sim().RequestLog().empty());

  // A greyed row opens nothing, and Enter there does not close the dialog either.
  List().setCurrentCell(7, CmyListCtrl::kColumnX);
  QTest::keyClick(&List(), Qt::Key_Return);
  EXPECT_EQ(List().Editor(), nullptr);
  EXPECT_TRUE(dialog->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(device->sim().RequestLog().empty());
}

// Tab and Shift+Tab in a cell's editor move on to the dialog's next or previous control, as in any
// dialog; the editor's loss of the focus ends the edit. A duplicate X keeps it open all the same.
TEST_F(GraphDialogTest, TabLeavesTheEditorForTheNextControlAndEndsTheEdit) {
  Open();
  OpenGraph(1);  // X: 0, 10, 20, 30
  struct Case {
    Qt::KeyboardModifiers modifiers;
    int row, column;
    const char* typed;
    const char* stored;
    bool duplicate;
  };
  const Case cases[] = {
      {Qt::NoModifier, 1, CmyListCtrl::kColumnX, "15", "15.000", false},
      {Qt::ShiftModifier, 2, CmyListCtrl::kColumnY, "9", "9.000", false},
      {Qt::NoModifier, 3, CmyListCtrl::kColumnX, "0", "30.000", true},  // row 1's X
  };
  device->sim().ClearRequestLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t asked = prompt->asked().size();
    List().OnItemActivate(c.row, c.column);
    CmyEdit* editor = List().Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, c.typed);
    QTest::keyClick(editor, Qt::Key_Tab, c.modifiers);
    EXPECT_EQ(List().CellParameter(c.row, c.column)->Value(), c.stored);
    EXPECT_EQ(List().CellText(c.row, c.column), c.stored);
    EXPECT_TRUE(dialog->isVisible());
    if (c.duplicate) {
      EXPECT_EQ(prompt->asked().size(), asked + 1);
      EXPECT_EQ(List().Editor(), editor);
      QTest::keyClick(editor, Qt::Key_Escape);
      continue;
    }
    EXPECT_EQ(prompt->asked().size(), asked);
    EXPECT_EQ(List().Editor(), nullptr);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(focus));
    EXPECT_NE(focus, &List());
    EXPECT_FALSE(List().isAncestorOf(focus));
  }
  QApplication::processEvents();
  EXPECT_TRUE(device->sim().RequestLog().empty());
}

// Without an editor open, Tab on the node list goes on to the dialog's buttons and Shift+Tab back to
// the node count, as with a list in any dialog: walking the cells, Tab never left the list.
TEST_F(GraphDialogTest, TabOnTheNodeListGoesOnToTheNextControl) {
  Open();
  OpenGraph(1);
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  List().setFocus(Qt::TabFocusReason);
  List().setCurrentCell(1, CmyListCtrl::kColumnX);
  ASSERT_EQ(QApplication::focusWidget(), &List());
  QTest::keyClick(&List(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QPushButton*>(QString::number(CGrafDlg::kIdOk)));
  List().setFocus(Qt::TabFocusReason);
  QTest::keyClick(&List(), Qt::Key_Backtab);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_NE(focus, &List());
  EXPECT_TRUE(dialog->isAncestorOf(focus));
  EXPECT_EQ(List().Editor(), nullptr);
}

// The abscissa holds one decimal: a typed X that rounds onto another row's X would give the device two
// nodes at one X.
TEST_F(GraphDialogTest, AnXThatRoundsOntoAnotherRowsXIsRefusedAsADuplicate) {
  Open();
  OpenGraph(1);  // X: 0, 10, 20, 30
  const std::string duplicate =
      "Такое значение Х (\"absc\") уже существует. Одинаковые значения этого параметра не допустимы!";
  List().OnItemActivate(2, 1);
  CmyEdit* editor = List().Editor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "10.04");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_FALSE(prompt->asked().empty());
  EXPECT_EQ(prompt->asked().back().text, duplicate);
  EXPECT_EQ(List().Editor(), editor);  // still open, its text selected
  EXPECT_EQ(editor->selectedText(), "10.04");
  EXPECT_EQ(Param("absc", 2)->Value(), "20.000");
  EXPECT_FALSE(Param("absc", 2)->ChangedByUser());
  EXPECT_EQ(List().CellText(2, 1), "20.000");

  // A rounded X that is no other row's is taken as rounded.
  editor->selectAll();
  QTest::keyClicks(editor, "10.16");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(List().Editor(), nullptr);
  EXPECT_EQ(Param("absc", 2)->Value(), "10.100");
  EXPECT_EQ(List().CellText(2, 1), "10.100");
  EXPECT_EQ(prompt->asked().back().text, "Значение было округлено с 10.16 до 10.1");
}

// The input is read first; a read that fails (here the device refuses it once) leaves the input the
// configuration holds, and OK must not write another one in its place.
TEST_F(GraphDialogTest, AnInputThatCouldNotBeReadKeepsTheConfigurationsChoice) {
  Open();
  SetSim("in.Gr", 0, "Вычислитель №3");
  OpenGraph(1);
  ASSERT_EQ(dialog->InputList().currentText().toStdString(), "Вычислитель №3");
  Click(CGrafDlg::kIdCancel);
  ASSERT_EQ(Param("in.Gr", 0)->Value(), "Вычислитель №3");

  device->sim().InjectFault({sim::FaultKind::DeviceError, 3, 1});
  OpenGraph(1);
  EXPECT_FALSE(Param("in.Gr", 0)->Status().empty());
  EXPECT_FALSE(doc->m_Device.m_bLinkLost);
  EXPECT_EQ(dialog->InputList().currentText().toStdString(), "Вычислитель №3");
  // The configuration's choice, not the device's: drawn as the node list draws such a value.
  EXPECT_GT(RedPixels(dialog->InputList()), 0);
  EXPECT_EQ(RedPixels(dialog->Spin()), 0);  // the node count was read
  Type(0, 1, "5");
  Click(CGrafDlg::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Param("in.Gr", 0)->Value(), "Вычислитель №3");
  EXPECT_EQ(sim::IntegerOf(SimBytes("in.Gr", 0)), 3u);
  EXPECT_EQ(SimBytes("absc", 0), Fixed("5"));
}

// The node count is read after the input. When its read fails and the configuration holds no count
// either, the dialog knows no count: it must not show one, and OK must not write "no nodes" over
// the device's graph; a count the user then chooses is written.
TEST_F(GraphDialogTest, ANodeCountThatCouldNotBeReadIsNeitherShownNorWrittenAsNoNodes) {
  Open();
  const int before = RequestsBeforeRead(2, "Node");
  ASSERT_GE(before, 0);
  ASSERT_EQ(Param("Node", 0)->Value(), kNoData);

  SetSim("in.Gr", 0, "Вычислитель №2");
  for (bool chooseCount : {false, true}) {
    SCOPED_TRACE(chooseCount);
    device->sim().InjectFault({sim::FaultKind::BadCrc, 0, 1, before});
    OpenGraph(1);
    ASSERT_FALSE(Param("Node", 0)->Status().empty());
    EXPECT_EQ(Param("Node", 0)->Value(), kNoData);
    EXPECT_EQ(dialog->Spin().text().toStdString(), "Н/Д");
    // The nodes themselves were read; their rows wait for a count.
    EXPECT_EQ(List().CellText(1, 1), "10.000");
    dialog->InputList().setCurrentIndex(3);
    if (chooseCount) {
      dialog->Spin().setValue(1);
      dialog->Spin().setValue(0);
      EXPECT_EQ(dialog->Spin().text().toStdString(), "0");  // the user's choice, not an unknown count
      dialog->Spin().setValue(2);
    }
    Click(CGrafDlg::kIdOk);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The input chosen is written either way.
    EXPECT_EQ(sim::IntegerOf(SimBytes("in.Gr", 0)), 3u);
    if (!chooseCount) {
      EXPECT_EQ(device->Value("Node", 0), "4");
      EXPECT_EQ(Param("Node", 0)->Value(), kNoData);
    } else {
      EXPECT_EQ(device->Value("Node", 0), "2");
      EXPECT_EQ(Param("Node", 0)->Value(), "2");
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SimBytes("absc", i), Fixed(std::to_string(10 * i).c_str())) << i;
    if (!chooseCount) {
      // Back to where the device was before the second pass.
      ASSERT_EQ(device->Value("Node", 0), "4");
    }
  }
}

// The same for the input, read first: when neither the device nor the configuration gives it, no
// entry is chosen, and OK does not write the first one ("not connected") in its place.
TEST_F(GraphDialogTest, AnInputThatCouldNotBeReadOnAConfigurationWithoutOneIsNotWritten) {
  Open();
  const int before = RequestsBeforeRead(2, "in.Gr");
  ASSERT_GE(before, 0);
  ASSERT_EQ(Param("in.Gr", 0)->Value(), kNoData);
  SetSim("in.Gr", 0, "Вычислитель №3");
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose);
    device->sim().InjectFault({sim::FaultKind::BadCrc, 0, 1, before});
    OpenGraph(1);
    ASSERT_FALSE(Param("in.Gr", 0)->Status().empty());
    EXPECT_EQ(dialog->InputList().currentIndex(), -1);
    EXPECT_EQ(dialog->Spin().value(), 4);  // the rest was read
    if (choose) {
      dialog->InputList().setCurrentIndex(5);
      emit dialog->InputList().activated(5);
      EXPECT_EQ(RedPixels(dialog->InputList()), 0);
    }
    Click(CGrafDlg::kIdOk);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(sim::IntegerOf(SimBytes("in.Gr", 0)), choose ? 5u : 3u);
    EXPECT_EQ(Param("in.Gr", 0)->Value(), choose ? "Вычислитель №5" : kNoData);
    EXPECT_EQ(device->Value("Node", 0), "4");
  }
}

// A node whose read fails keeps the configuration's value, so that the graph is not cut short; but
// that value is not what the device holds, and must not look as if it had just been read.
TEST_F(GraphDialogTest, ANodeThatCouldNotBeReadIsShownAsUnread) {
  Open();
  const int before = RequestsBeforeRead(1, "absc", 1);  // the configuration now holds the device's graph
  ASSERT_GE(before, 0);
  ASSERT_EQ(Param("absc", 1)->Value(), "10.000");
  SetSim("absc", 1, "15");  // changed at the device since
  device->sim().InjectFault({sim::FaultKind::BadCrc, 0, 1, before});
  OpenGraph(1);
  ASSERT_FALSE(Param("absc", 1)->Status().empty());
  EXPECT_EQ(List().CellText(1, 1), "10.000");
  EXPECT_EQ(List().TextColour(1, 1), CmyListCtrl::kNoDataText);
  EXPECT_EQ(List().TextColour(1, 2), CmyListCtrl::kBlackText);
  EXPECT_EQ(List().TextColour(0, 1), CmyListCtrl::kBlackText);
  // A value the user types is the user's: drawn as any other.
  Type(1, 1, "12");
  EXPECT_EQ(List().CellText(1, 1), "12.000");
  EXPECT_EQ(List().TextColour(1, 1), CmyListCtrl::kBlackText);
}

TEST_F(GraphDialogTest, TheNodeCountGreysRowsAndTheGraphDrawsOnlyACurveOfTwoNodes) {
  Open();
  OpenGraph(1);
  dialog->resize(760, 430);
  QApplication::processEvents();
  struct Case {
    int count;
    std::size_t nodes;
    bool curve;
  };
  // No nodes: no curve and no labels; a single node: axes and title only.
  for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{4, 4, true}, Case{10, 4, true}}) {
    SCOPED_TRACE(c.count);
    dialog->Spin().setValue(c.count);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(List().RowGreyed(row), row >= c.count) << row;
    EXPECT_EQ(dialog->Graf().Nodes().size(), c.nodes);
    const int red = CurvePixels();
    EXPECT_EQ(red > 0, c.curve) << red;
    EXPECT_EQ(dialog->Graf().Labels().empty(), !c.curve);
  }
  EXPECT_EQ(dialog->Graf().Labels(), (std::vector<std::string>{"0.000", "30.00", "0.500", "3.500"}));

  // The readout names the node under the mouse, within 2 mm of it.
  CmyGraf& graf = dialog->Graf();
  const graph::Point p = graf.Points()[1];
  const QPoint pixel = graf.DrawingTransform().map(QPoint(p.x, p.y));
  graf.OnMouseMove(pixel);
  EXPECT_TRUE(graf.TipShown());
  EXPECT_EQ(graf.TipNode(), 1);
  EXPECT_EQ(graf.TipText(), "X = 10.000\nY = 1.500");
  graf.OnMouseMove(graf.DrawingTransform().map(QPoint(p.x + 60, p.y + 60)));
  EXPECT_FALSE(graf.TipShown());
}

TEST_F(GraphDialogTest, FiveFailedReadsStopReadingAndOkStoresInMemoryOnly) {
  Open();
  OpenGraph(1);  // the configuration now holds the device's graph
  Click(CGrafDlg::kIdCancel);
  ASSERT_EQ(Param("absc", 1)->Value(), "10.000");
  device->sim().InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent});
  const std::uint64_t before = Frames();
  OpenGraph(1);
  EXPECT_TRUE(doc->m_Device.m_bLinkLost);
  EXPECT_TRUE(PromptAsked("Так как прошло 5 неудачных попыток чтения параметров подряд"));
  // Five requests (with their repeats), then nothing more is asked of the device.
  EXPECT_GE(Frames() - before, 5u);
  EXPECT_LE(Frames() - before, 5u * (NetProtocol::kTimeoutRetries + 1));
  // The configuration's graph stays as it was, rather than being wiped by the reads that failed.
  EXPECT_EQ(dialog->Spin().value(), 4);
  EXPECT_EQ(List().CellText(1, 1), "10.000");
  EXPECT_EQ(List().CellText(3, 2), "3.500");
  EXPECT_EQ(List().TextColour(3, 2), CmyListCtrl::kNoDataText);  // not the device's: nothing was read
  EXPECT_GT(RedPixels(dialog->Spin()), 0);
  EXPECT_GT(RedPixels(dialog->InputList()), 0);
  EXPECT_EQ(dialog->Graf().Nodes().size(), 4u);

  Type(0, 1, "35");
  const std::uint64_t atOk = Frames();
  Click(CGrafDlg::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  QTest::qWait(50);
  EXPECT_EQ(Frames(), atOk);
  EXPECT_EQ(Param("absc", 3)->Value(), "35.000");  // sorted in memory
  EXPECT_TRUE(Param("absc", 3)->ChangedByUser());  // so that writing the changed values sends it
  EXPECT_EQ(Param("Node", 0)->Value(), "4");
  device->sim().ClearFault();
  EXPECT_EQ(SimBytes("absc", 3), Fixed("30"));
}

TEST_F(GraphDialogTest, AGraphTheModificationLacksIsRefusedAndNothingIsTouched) {
  Open(1, kModification10);
  ASSERT_NE(doc->m_pMainTree, nullptr);
  frame->UpdateCommandStates();
  EXPECT_FALSE(frame->Action(cmd::kGraph1)->isEnabled());
  EXPECT_TRUE(frame->Action(cmd::kGraph2)->isEnabled());

  model::Parameter* node = Param("absc", 0);
  ASSERT_NE(node, nullptr);  // the table has the nodes, the tree has no graph for them
  node->SetValue("12.300");
  const std::uint64_t before = Frames();
  const std::size_t asked = prompt->asked().size();
  Show(1);
  EXPECT_FALSE(dialog->OnInitDialog());
  ASSERT_EQ(prompt->asked().size(), asked + 1);
  const platform::PromptRequest message = prompt->asked().back();
  EXPECT_EQ(message.caption, "Сообщение");
  EXPECT_EQ(message.text, "В данной модификации график не реализован!");
  EXPECT_EQ(message.icon, platform::PromptIcon::Info);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  dialog->reject();  // a second end changes nothing either
  EXPECT_EQ(node->Value(), "12.300");
  EXPECT_EQ(Frames(), before);
}

TEST_F(GraphDialogTest, AnInputThatIsNotInTheTreeIsWrittenWithTheGraph) {
  Open(1, kModification10);
  SetSim("in.Gr", 1, "Время шага");
  OpenGraph(2);
  ASSERT_TRUE(dialog->OwnInputParameter());
  EXPECT_EQ(dialog->InputList().currentText().toStdString(), "Время шага");  // read from the device
  dialog->InputList().setCurrentIndex(3);
  EXPECT_EQ(dialog->InputList().currentText().toStdString(), "Вычислитель №3");
  // The time axis: a node typed as a time is stored and written as one.
  Type(0, 1, "2:30");
  EXPECT_EQ(dialog->Graf().Nodes().back(), (graph::Node{150, 10.5}));
  Click(CGrafDlg::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  EXPECT_EQ(sim::IntegerOf(SimBytes("in.Gr", 1)), 3u);
  EXPECT_EQ(Param("in.Gr", 1)->Value(), "Вычислитель №3");
  EXPECT_EQ(device->Value("Node", 10), "3");
  const unsigned seconds[] = {110, 120, 150};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sim::IntegerOf(SimBytes("absc", 10 + i)), seconds[i]) << i;
  EXPECT_EQ(SimBytes("ordn", 12), Fixed("10.5"));
  EXPECT_EQ(Param("absc", 12)->Value(), "02:30");
}

// The input that the tree lacks goes to the device after the graph's branch. When the user stopped that
// write, or the device stopped answering and the write gave up, nothing more goes out after it: the
// input stays the configuration's change, to be written with the others.
TEST_F(GraphDialogTest, AStoppedWriteOfTheGraphIsNotFollowedByAWriteOfItsInput) {
  Open(1, kModification10);
  constexpr int kAttempts = 4;  // a write that goes unanswered is sent four times
  struct Case {
    const char* what;
    bool pressCancel;
    int silentFrames;
    int entry;  // the input chosen
  };
  const Case cases[] = {
      // Pressed while the switch-off of the graph waits for its answer: the switch-on follows.
      {"the user pressed the exchange's cancel", true, 2 * kAttempts, 3},
      {"five writes went unanswered", false, sim::kPersistent, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSim("in.Gr", 1, "Время шага");
    const std::string deviceInput = device->Value("in.Gr", 1);
    OpenGraph(2);
    ASSERT_TRUE(dialog->OwnInputParameter());
    dialog->InputList().setCurrentIndex(c.entry);
    const std::string chosen = dialog->InputList().currentText().toStdString();
    device->sim().ClearRequestLog();
    device->sim().InjectFault({sim::FaultKind::Silence, 0, c.silentFrames, 0});
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
      auto* exchange = dynamic_cast<CExchangeDlg*>(QApplication::activeModalWidget());
      if (!c.pressCancel || pressed || !exchange || device->sim().RequestLog().empty()) return;
      pressed = true;
      QTest::mouseClick(exchange->cancelButton(), Qt::LeftButton);
    });
    watch.start(5);
    const std::size_t promptsBefore = prompt->asked().size();
    Click(CGrafDlg::kIdOk);
    watch.stop();
    device->sim().ClearFault();
    EXPECT_EQ(pressed, c.pressCancel);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const std::vector<std::string> writes = GraphWrites(device->sim().RequestLog(), 2);
    std::string sent;
    for (const std::string& w : writes) sent += w + " ";
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().rfind("Node=", 0), 0u) << sent;
    EXPECT_EQ(device->Value("in.Gr", 1), deviceInput) << sent;
    for (std::size_t i = promptsBefore; i < prompt->asked().size(); ++i)
      EXPECT_NE(prompt->asked()[i].caption, service_texts::kWriteErrorCaption) << prompt->asked()[i].text;
    EXPECT_EQ(Param("in.Gr", 1)->Value(), chosen);
    EXPECT_TRUE(Param("in.Gr", 1)->ChangedByUser());
    dialog.reset();
  }
}

TEST_F(GraphDialogTest, AScreenshotOfTheDialogWithACurve) {
  Open();
  const char* x[] = {"0", "15", "30", "45", "60", "80"};
  const char* y[] = {"2", "9", "14", "12.5", "6", "4"};
  SetSim("Node", 0, "6");
  for (int i = 0; i < 6; ++i) {
    SetSim("absc", i, x[i]);
    SetSim("ordn", i, y[i]);
  }
  OpenGraph(1);
  dialog->resize(760, 430);
  QApplication::processEvents();
  ASSERT_EQ(dialog->Graf().Nodes().size(), 6u);
  List().selectRow(2);
  const QImage shot = dialog->grab().toImage();
  EXPECT_GT(CurvePixels(), 100);
  EXPECT_EQ(dialog->Graf().Labels(), (std::vector<std::string>{"0.000", "80.00", "2.000", "14.00"}));
  EXPECT_TRUE(shot.save(QString::fromUtf8(GVZ_BINARY_DIR "/graph_dialog.png")));
}

}  // namespace
}  // namespace ui::testing
