// The object tables of the main window, against the demo device behind the simulator: rows and column
// groups by level, modification and owner, the end of an in-place edit (step names, values, bounds,
// immediate writing, the greying that the transition condition decides), the cell commands, the
// pop-up menu, F1, the printout, the command states on a table tab, and a screenshot of each table
// after a read.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/gvz880_doc.h"
#include "link/device.h"
#include "link/exchange_launchers.h"
#include "link/qt/exchange_dialog.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/parameter_help.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"
#include "ui/help_popup.h"
#include "ui/object_table_grid.h"
#include "ui/object_table_view.h"
#include "ui/param_tree_ctrl.h"
#include "ui/support/frame_fixture.h"
#include "ui/table_view_texts.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

namespace fs = std::filesystem;
namespace t = table_texts;

constexpr char kNoData[] = "Нет данных";
constexpr model::Colour kWhite = 0xFFFFFF;
constexpr model::Colour kGrey = 0xE4E4E4;

// A prompt that shows a real modal dialog for every box, as the program's own does: the dialog takes
// the focus from whatever had it, and closes itself.
class ModalPrompt : public platform::Prompt {
public:
  int Show(const platform::PromptRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(request);
    }
    QDialog box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(request.caption));
    QTimer::singleShot(20, &box, &QDialog::accept);
    box.exec();
    return platform::IDOK;
  }
  std::vector<platform::PromptRequest> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<platform::PromptRequest> asked_;
};

class ObjectTableTest : public FrameTest {
protected:
  // The table view of object 1 or 2, its tab shown.
  CGVZ880TableView& ShowTable(int object) {
    EXPECT_TRUE(frame->SelectTab(object == 1 ? kTabObject1Id : kTabObject2Id));
    QApplication::processEvents();
    return *frame->TableView(object - 1);
  }
  ObjectTableModel& Cells(int object) { return frame->TableView(object - 1)->Grid().Model(); }
  // The structure parameters read as the menu command reads them: the owners of the blocks follow.
  void ReadStructure() { ASSERT_TRUE(frame->RouteCommand(cmd::kReadStructure)); }
  // The first column from `from` on whose row-2 name is `name`; -1 when none.
  static int ColumnOf(const ObjectTableModel& cells, const std::string& name, int from = 3) {
    for (int c = from; c < cells.ColumnCount(); ++c)
      if (cells.Text(2, c).toStdString() == name) return c;
    return -1;
  }
  // The captions of row 0 from column 3 on, as runs of equal captions with their lengths.
  static std::vector<std::pair<std::string, int>> CaptionRuns(const ObjectTableModel& cells) {
    std::vector<std::pair<std::string, int>> runs;
    for (int c = 3; c < cells.ColumnCount(); ++c) {
      const std::string caption = cells.Text(0, c).toStdString();
      if (caption.empty()) continue;
      if (!runs.empty() && runs.back().first == caption && !cells.IsSeparatorColumn(c)) ++runs.back().second;
      else runs.emplace_back(caption, 1);
    }
    return runs;
  }
  static model::Colour Background(const ObjectTableModel& cells, int row, int column) {
    const TableCell* cell = cells.Cell(row, column);
    return cell && cell->backgroundColour ? *cell->backgroundColour : 0x123456;
  }
  static model::Colour TextColour(const ObjectTableModel& cells, int row, int column) {
    const TableCell* cell = cells.Cell(row, column);
    return cell && cell->textColour ? *cell->textColour : 0x123456;
  }
  // The in-place editor of a cell, opened as a double click opens it.
  template <typename Editor>
  Editor* OpenEditor(CGVZ880TableView& view, int row, int column) {
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    QTableView* body = view.Grid().Body();
    const QModelIndex index = view.Grid().Model().index(row, column);
    body->setFocus();
    body->setCurrentIndex(index);
    body->edit(index);
    QApplication::processEvents();
    // Editors of earlier edits are hidden until they are deleted.
    for (auto* editor : body->findChildren<Editor*>()) {
      if (!editor->isVisible()) continue;
      editor->setFocus();
      return editor;
    }
    return nullptr;
  }
  // Types a text into a cell's edit box and ends the edit with Enter.
  void TypeIntoCell(CGVZ880TableView& view, int row, int column, const QString& text) {
    auto* edit = OpenEditor<QLineEdit>(view, row, column);
    ASSERT_NE(edit, nullptr);
    // As typed over the selected old text (key events carry Latin letters only).
    edit->selectAll();
    edit->insert(text);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
  }
  // Picks an item from a cell's drop-down list, as a click on the item does.
  void ChooseInCell(CGVZ880TableView& view, int row, int column, const QString& item) {
    auto* list = OpenEditor<QComboBox>(view, row, column);
    ASSERT_NE(list, nullptr);
    const int found = list->findText(item);
    ASSERT_GE(found, 0) << item.toStdString();
    list->setCurrentIndex(found);
    emit list->activated(found);
    QApplication::processEvents();
  }
  std::string ScreenshotPath(const std::string& name) {
    const std::string dir = std::string(GVZ_BINARY_DIR) + "/screenshots";
    fs::create_directories(dir);
    return dir + "/" + name;
  }
  std::uint64_t FramesReceived() { return device->sim().GetStatistics().framesReceived; }
  std::vector<platform::PromptRequest> Boxes() {
    QApplication::processEvents();  // the boxes of an edit come after it
    return prompt->asked();
  }
};

// --- rows, groups and owners ---------------------------------------------------------------------

TEST_F(ObjectTableTest, RowsAndColumnGroupsFollowTheLevelAndTheOwners) {
  using Runs = std::vector<std::pair<std::string, int>>;
  struct Case {
    int level;
    int modification;
    int object;
    int rows;
    Runs runs;
  };
  const Case cases[] = {
      {0, app::kStandardDevice, 1, 5, {{t::kCaptionProgramLevel0, 6}, {"Выход 1 - уставка", 2}}},
      {0, app::kStandardDevice, 2, 5, {{t::kCaptionProgramLevel0, 6}, {"Выход 2 - уставка", 2}}},
      {1, 1, 1, 123,
       {{t::kCaptionProgramTree, 7}, {"ПВС №1 - Дерево уставок", 2}, {"Инспектор №1", 2}, {"Инспектор №2", 2},
        {"Инспектор №3", 2}, {"Инспектор №4", 2}}},
      {2, app::kStandardDevice, 1, 123,
       {{t::kCaptionProgramTree, 6}, {t::kCaptionAlarmDecision, 1}, {"ПВС №1 - Дерево уставок", 2},
        {"Коммутатор №1", 1}, {"Инспектор №1", 2}, {"Инспектор №2", 2}, {"Инспектор №3", 2}, {"Инспектор №4", 2}}},
      {2, app::kStandardDevice, 2, 123,
       {{t::kCaptionProgramTree, 6}, {t::kCaptionAlarmDecision, 1}, {"ПВС №2 - Дерево уставок", 2},
        {"Коммутатор №2", 1}, {"Инспектор №5", 2}, {"Инспектор №6", 2}, {"Инспектор №7", 2}, {"Инспектор №8", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", modification " << c.modification << ", object "
                                      << c.object);
    Open(c.level, c.modification);
    ReadStructure();
    ShowTable(c.object);
    const ObjectTableModel& cells = Cells(c.object);
    EXPECT_EQ(cells.RowCount(), c.rows);
    EXPECT_EQ(cells.Text(0, 0).toStdString(), "Объект №" + std::to_string(c.object));
    EXPECT_EQ(cells.Text(2, 0).toStdString(), t::kHeaderProgram);
    EXPECT_EQ(cells.Text(2, 1).toStdString(), t::kHeaderStep);
    EXPECT_EQ(cells.Text(2, 2).toStdString(), t::kHeaderStepName);
    // The two fixed rows end the table with their element numbers.
    EXPECT_EQ(cells.Text(c.rows - 2, 2).toStdString(), t::kRowAlarm);
    EXPECT_EQ(cells.Text(c.rows - 1, 2).toStdString(), t::kRowStop);
    EXPECT_EQ(cells.Number(c.rows - 2, 0), 118);
    EXPECT_EQ(cells.Number(c.rows - 1, 0), 119);
    EXPECT_EQ(CaptionRuns(cells), c.runs);
    // A separator stands right after each group; the alarm decisions belong to the program table.
    int column = 3;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      column += c.runs[i].second;
      const bool alarmFollows = i + 1 < c.runs.size() && c.runs[i + 1].first == t::kCaptionAlarmDecision;
      EXPECT_EQ(cells.IsSeparatorColumn(column), !alarmFollows) << column;
    }
    // At least 16 columns, and an empty one after the last group.
    EXPECT_EQ(cells.ColumnCount(), std::max(16, column + 1));
    if (c.rows == 123) {
      // Program 2, step 3 is element 12; program 12 has eight steps.
      EXPECT_EQ(cells.Text(15, 0).toStdString(), "2");
      EXPECT_EQ(cells.Text(15, 1).toStdString(), "3");
      EXPECT_EQ(cells.Number(15, 0), 12);
      EXPECT_EQ(cells.Text(120, 0).toStdString(), "12");
      EXPECT_EQ(cells.Text(120, 1).toStdString(), "8");
      EXPECT_EQ(cells.Number(120, 0), 117);
    }
    // Row 1 names the parameter without the number of its step.
    const int sensor = ColumnOf(cells, "Sn.PS");
    ASSERT_GE(sensor, 0);
    EXPECT_EQ(cells.Text(1, sensor).toStdString(), "Номер датчика шага");
    EXPECT_EQ(cells.ParameterAt(c.rows - 1, sensor), Param("Sn.PS", 120 * (c.object - 1) + 119));
    Close();
  }
}

TEST_F(ObjectTableTest, TheProgramImagesShowTheEnableParameters) {
  Open(2);
  ASSERT_TRUE(device->sim().SetValueText("Prg.E", 10, "Запретить"));
  ReadStructure();
  ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  EXPECT_EQ(cells.Cell(3, 0)->image, 0);   // program 1
  EXPECT_EQ(cells.Cell(13, 0)->image, 1);  // program 2
  EXPECT_EQ(cells.Cell(4, 0)->image, -1);  // not a program's first step
  ASSERT_EQ(cells.Images().size(), 2u);
  EXPECT_FALSE(cells.data(cells.index(13, 0), Qt::DecorationRole).isNull());
}

TEST_F(ObjectTableTest, TheSecondObjectOfAModificationIsEmptyAndComesBackForTheStandardDevice) {
  Open(2, 0);
  const int tab = frame->Tabs()->indexOf(frame->TableView(1));
  EXPECT_FALSE(frame->Tabs()->isTabEnabled(tab));
  ShowTable(2);
  EXPECT_EQ(Cells(2).RowCount(), 0);
  EXPECT_EQ(Cells(2).ColumnCount(), 0);
  ShowTable(1);
  EXPECT_GE(ColumnOf(Cells(1), "n.PS"), 0);

  // The standard device later: the emptied grid gets its shape and its cells again.
  doc->StopWorkerThreads();
  doc->DestroyStructure();
  ASSERT_TRUE(doc->SetModification(app::kStandardDevice));
  doc->BuildStructure();
  frame->TreeView()->OnInitialUpdate();
  frame->SelectTab(kTabTreesId);
  frame->UpdateTabVisibility();
  EXPECT_TRUE(frame->Tabs()->isTabEnabled(tab));
  ShowTable(2);
  const ObjectTableModel& cells = Cells(2);
  EXPECT_EQ(cells.RowCount(), 123);
  EXPECT_EQ(cells.FixedRowCount(), 3);
  EXPECT_EQ(cells.FixedColumnCount(), 2);
  EXPECT_EQ(cells.Text(0, 0).toStdString(), "Объект №2");
  const int next = ColumnOf(cells, "n.PS");
  ASSERT_GE(next, 0);
  EXPECT_EQ(cells.ParameterAt(3, next), Param("n.PS", 120));
}

TEST_F(ObjectTableTest, TheTabsOpenByLevelAndModification) {
  struct Case {
    int level;
    int modification;
    int tab;
  };
  for (const Case& c : {Case{0, app::kStandardDevice, kTabObject1Id}, Case{1, app::kStandardDevice, kTabTreesId},
                        Case{2, app::kStandardDevice, kTabTreesId}, Case{0, 0, kTabTreesId}}) {
    Open(c.level, c.modification, false);
    EXPECT_EQ(frame->ActiveTabId(), c.tab) << c.level << " " << c.modification;
    Close();
  }
}

// --- the end of an edit --------------------------------------------------------------------------

TEST_F(ObjectTableTest, RenamingAStepChangesItsObjectNameOnly) {
  Open(2);
  CGVZ880TableView& view = ShowTable(1);
  const auto before = doc->m_strObjectNames;
  TypeIntoCell(view, 15, 2, QStringLiteral("Нагрев"));  // program 2, step 3
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(doc->m_strObjectNames[i], i == 12 ? "Нагрев" : before[i]) << i;
  EXPECT_EQ(Cells(1).Text(15, 2).toStdString(), "Нагрев");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(Boxes().empty());
  // The next update shows the name from the document.
  doc->UpdateAllViews();
  EXPECT_EQ(Cells(1).Text(15, 2).toStdString(), "Нагрев");
}

TEST_F(ObjectTableTest, AStepNameTheFileCannotHoldIsRefusedAndTheSavedNamesComeBack) {
  Open(2);
  CGVZ880TableView& view = ShowTable(1);
  TypeIntoCell(view, 15, 2, QStringLiteral("Налив 5 м3"));  // program 2, step 3
  // "³" has no Windows-1251 code, in which the file keeps the names: it would be read back as "?".
  TypeIntoCell(view, 16, 2, QStringLiteral("Налив 5 м³"));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, t::kStepNameFixedCaption);
  EXPECT_EQ(boxes[0].text, t::kStepNameNotStorable);
  EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(Cells(1).Text(16, 2).toStdString(), doc->m_strObjectNames[13]);
  EXPECT_NE(doc->m_strObjectNames[13], "Налив 5 м³");

  const std::string path = home->dir() + "/names.880";
  ASSERT_TRUE(doc->OnSaveDocument(path));
  const auto saved = doc->m_strObjectNames;
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(doc->m_strObjectNames, saved);
  EXPECT_EQ(doc->m_strObjectNames[12], "Налив 5 м3");
}

TEST_F(ObjectTableTest, TheAlarmAndStopRowsKeepTheirNamesAtEveryLevel) {
  struct Case {
    int level;
    int modification;
    int alarmRow;
  };
  for (const Case& c : {Case{0, app::kStandardDevice, 3}, Case{1, 1, 121}, Case{2, app::kStandardDevice, 121}}) {
    SCOPED_TRACE(c.level);
    Open(c.level, c.modification);
    // A real modal box over the editor: one box per refused name, and the edit is over afterwards.
    auto modal = std::make_shared<ModalPrompt>();
    platform::SetPrompt(modal);
    CGVZ880TableView& view = ShowTable(1);
    const auto before = doc->m_strObjectNames;
    std::size_t expected = 0;
    for (int row : {c.alarmRow, c.alarmRow + 1}) {
      const std::string name = Cells(1).Text(row, 2).toStdString();
      TypeIntoCell(view, row, 2, QStringLiteral("Другое имя"));
      ++expected;
      ASSERT_TRUE(WaitFor([&] { return modal->asked().size() >= expected; }));
      QTest::qWait(100);  // a second box of the same edit would follow at once
      EXPECT_EQ(Cells(1).Text(row, 2).toStdString(), name);
      for (QLineEdit* edit : view.Grid().Body()->findChildren<QLineEdit*>()) EXPECT_FALSE(edit->isVisible());
    }
    const auto boxes = modal->asked();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
      EXPECT_EQ(box.caption, t::kStepNameFixedCaption);
      EXPECT_EQ(box.text, t::kStepNameFixed);
      EXPECT_EQ(box.icon, platform::PromptIcon::Error);
    }
    EXPECT_EQ(doc->m_strObjectNames, before);
    platform::SetPrompt(prompt);
    Close();
  }
}

TEST_F(ObjectTableTest, ARefusedValueNamesTheBoundsOrTheTypeAndKeepsTheCell) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  struct Case {
    const char* name;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"Gr.St", "150",
       "Параметеру 'Gr.St' (Скорость уставки шага №1)\nне может быть присвоено значение '150'.\n (Значение этого "
       "параметра должно быть типа STORED_DOT и\n должно быть больше 0.000000 и меньше 100.000000)\n"},
      {"Lim.I", "abc",
       "Параметеру 'Lim.I' (Нижняя граница шага №1)\nне может быть присвоено значение 'abc'.\n (Значение этого "
       "параметра должно быть типа STORED_DOT)"},
  };
  for (const Case& c : cases) {
    const int column = ColumnOf(cells, c.name);
    ASSERT_GE(column, 0) << c.name;
    const QString old = cells.Text(3, column);
    const std::size_t asked = prompt->asked().size();
    TypeIntoCell(view, 3, column, QString::fromUtf8(c.typed));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), asked + 1) << c.name;
    EXPECT_EQ(boxes.back().caption, t::kValueRefusedCaption);
    EXPECT_EQ(boxes.back().text, c.message);
    EXPECT_EQ(boxes.back().icon, platform::PromptIcon::Error);
    EXPECT_EQ(cells.Text(3, column), old);
    EXPECT_FALSE(cells.ParameterAt(3, column)->ChangedByUser());
  }
}

TEST_F(ObjectTableTest, TheTransitionConditionGreysItsStepsCellsAtOnce) {
  Open(0);
  CGVZ880TableView& view = ShowTable(1);  // level 0 opens on it
  const ObjectTableModel& cells = Cells(1);
  const int transition = ColumnOf(cells, "LG.PS");
  ASSERT_GE(transition, 3);
  ASSERT_EQ(ColumnOf(cells, "Sn.PS"), transition + 1);
  ASSERT_EQ(ColumnOf(cells, "SP.PS"), transition + 2);
  ASSERT_EQ(ColumnOf(cells, "t.PS"), transition + 3);
  struct Case {
    const char* item;
    model::Colour sensor, setPoint, time;
  };
  const Case cases[] = {
      {"По времени", kGrey, kGrey, kWhite},
      {"Пропустить", kWhite, kWhite, kGrey},
      {"По датчику и времени", kWhite, kWhite, kWhite},
      {"По датчику", kWhite, kWhite, kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ChooseInCell(view, 3, transition, QString::fromUtf8(c.item));
    EXPECT_EQ(cells.Text(3, transition).toStdString(), c.item);
    EXPECT_EQ(Param("LG.PS", 118)->Value(), c.item);
    EXPECT_EQ(TextColour(cells, 3, transition), model::kColourGreen);  // not written: immediate writing is off
    EXPECT_EQ(Background(cells, 3, transition + 1), c.sensor);
    EXPECT_EQ(Background(cells, 3, transition + 2), c.setPoint);
    EXPECT_EQ(Background(cells, 3, transition + 3), c.time);
    // The other step keeps its look: its condition has no value yet.
    EXPECT_EQ(Background(cells, 4, transition + 1), kWhite);
    EXPECT_EQ(Background(cells, 4, transition + 3), kGrey);
  }
  // The list offers the items of the enumeration, blanks for "_".
  auto* list = OpenEditor<QComboBox>(view, 4, transition);
  ASSERT_NE(list, nullptr);
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  EXPECT_EQ(items, QStringList({"Пропустить", "По времени", "По датчику", "По датчику и времени"}));
  QTest::keyClick(list, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Param("LG.PS", 119)->Value(), kNoData);
}

TEST_F(ObjectTableTest, AnEditWrittenAtOnceShowsTheParametersColourAndAFailedOneTurnsRed) {
  Open(2);
  ReadStructure();
  ASSERT_TRUE(frame->RouteCommand(cmd::kImmediateWrite));
  ASSERT_TRUE(model::theAppState().m_bMenuImmediateWrite);
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int next = ColumnOf(cells, "n.PS");
  const std::size_t asked = Boxes().size();
  EXPECT_EQ(TextColour(cells, 3, next), 0xC4C4C4u);  // no data yet
  TypeIntoCell(view, 3, next, "5");
  EXPECT_EQ(device->Value("n.PS", 0), "5");
  EXPECT_EQ(TextColour(cells, 3, next), model::kColourBlack);  // written: a value, no longer grey
  EXPECT_FALSE(Param("n.PS", 0)->ChangedByUser());
  EXPECT_EQ(Boxes().size(), asked);

  device->sim().InjectFault({sim::FaultKind::DeviceError, 3, sim::kPersistent});
  TypeIntoCell(view, 3, next, "6");
  device->sim().ClearFault();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), asked + 1);
  EXPECT_EQ(boxes.back().caption, t::kWriteFailedCaption);
  EXPECT_EQ(boxes.back().text, Param("n.PS", 0)->Status());
  EXPECT_FALSE(boxes.back().text.empty());
  EXPECT_EQ(TextColour(cells, 3, next), model::kColourRed);
  EXPECT_EQ(cells.Text(3, next).toStdString(), Param("n.PS", 0)->Value());
  EXPECT_EQ(device->Value("n.PS", 0), "5");

  // Written at the next try: the cell no longer shows the failure that the parameter has put behind it.
  TypeIntoCell(view, 3, next, "7");
  EXPECT_EQ(Boxes().size(), asked + 1);
  EXPECT_EQ(device->Value("n.PS", 0), "7");
  EXPECT_TRUE(Param("n.PS", 0)->Status().empty());
  EXPECT_EQ(TextColour(cells, 3, next), model::kColourBlack);
}

// A list opened over a value that is none of its items (no data before a read) chooses no item: left
// without a choice it changes nothing, where it would otherwise write its first item to the device.
TEST_F(ObjectTableTest, AListLeftWithoutAChoiceOverAValueItLacksChangesNothing) {
  Open(2);
  ReadStructure();
  ASSERT_TRUE(frame->RouteCommand(cmd::kImmediateWrite));
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int transition = ColumnOf(cells, "LG.PS");
  ASSERT_GE(transition, 3);
  const std::string held = device->Value("LG.PS", 0);  // the item's index
  ASSERT_NE(held, "0");                                  // not the list's first item
  const std::size_t asked = Boxes().size();
  enum class End { kTab, kEnter, kFocusLost };
  for (const End end : {End::kTab, End::kEnter, End::kFocusLost}) {
    SCOPED_TRACE(static_cast<int>(end));
    ASSERT_EQ(Param("LG.PS", 0)->Value(), kNoData);
    auto* list = OpenEditor<QComboBox>(view, 3, transition);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), QString());
    const std::uint64_t frames = FramesReceived();
    switch (end) {
      case End::kTab: QTest::keyClick(list, Qt::Key_Tab); break;
      case End::kEnter: QTest::keyClick(list, Qt::Key_Return); break;
      case End::kFocusLost: view.Grid().Body()->setFocus(); break;
    }
    QApplication::processEvents();
    view.Grid().Body()->setFocus();  // an editor that Tab opened in the next cell ends unchanged
    QApplication::processEvents();
    EXPECT_EQ(Param("LG.PS", 0)->Value(), kNoData);
    EXPECT_FALSE(Param("LG.PS", 0)->ChangedByUser());
    EXPECT_EQ(cells.Text(3, transition).toStdString(), kNoData);
    EXPECT_EQ(FramesReceived(), frames);
    EXPECT_EQ(device->Value("LG.PS", 0), held);
    EXPECT_EQ(Boxes().size(), asked);
  }
  // An item chosen is written at once.
  ChooseInCell(view, 3, transition, "Пропустить");
  EXPECT_EQ(Param("LG.PS", 0)->Value(), "Пропустить");
  EXPECT_EQ(device->Value("LG.PS", 0), "0");
}

// The arrows and the letters move through a cell's list without ending the edit: the item shown when
// the edit ends is the one taken and written, not each item passed on the way.
TEST_F(ObjectTableTest, TheKeysMoveThroughAListAndTheItemShownAtTheEndIsWritten) {
  Open(2);
  ReadStructure();
  ASSERT_TRUE(frame->RouteCommand(cmd::kImmediateWrite));
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int transition = ColumnOf(cells, "LG.PS");
  ASSERT_GE(transition, 3);
  struct Case {
    int row, index;  // of the parameter
    std::vector<Qt::Key> keys;
    Qt::Key end;
    const char* item;
    const char* held;  // the item's index in the device
  };
  const Case cases[] = {
      {3, 0, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, Qt::Key_Return, "По датчику", "2"},
      {3, 0, {Qt::Key_Up}, Qt::Key_Tab, "По времени", "1"},
      {4, 1, {Qt::Key_Down, Qt::Key_End}, Qt::Key_Return, "По датчику и времени", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto* list = OpenEditor<QComboBox>(view, c.row, transition);
    ASSERT_NE(list, nullptr);
    const QPointer<QComboBox> editor(list);
    const std::uint64_t frames = FramesReceived();
    const std::string before = Param("LG.PS", c.index)->Value();
    for (const Qt::Key key : c.keys) QTest::keyClick(list, key);
    QApplication::processEvents();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());  // still editing
    EXPECT_EQ(editor->currentText().toStdString(), c.item);
    EXPECT_EQ(Param("LG.PS", c.index)->Value(), before);
    EXPECT_EQ(FramesReceived(), frames);
    QTest::keyClick(list, c.end);
    QApplication::processEvents();
    view.Grid().Body()->setFocus();  // an editor that Tab opened in the next cell ends unchanged
    QApplication::processEvents();
    EXPECT_EQ(Param("LG.PS", c.index)->Value(), c.item);
    EXPECT_EQ(cells.Text(c.row, transition).toStdString(), c.item);
    EXPECT_EQ(device->Value("LG.PS", c.index), c.held);
  }
}

TEST_F(ObjectTableTest, AnAcceptedValueShowsWhatTheParameterHoldsAndWasWritten) {
  Open(2);
  ReadStructure();
  ASSERT_TRUE(frame->RouteCommand(cmd::kImmediateWrite));
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int setPoint = ColumnOf(cells, "SP.PS");
  ASSERT_GE(setPoint, 0);
  const std::size_t asked = Boxes().size();
  // One decimal is all the set point holds: the cell shows the rounded value, as the device has it.
  TypeIntoCell(view, 3, setPoint, "12.34");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), asked + 1);
  EXPECT_EQ(boxes.back().text, "Значение было округлено с 12.34 до 12.3");
  EXPECT_EQ(Param("SP.PS", 0)->Value(), "12.300");
  std::string error;
  const auto sent = sim::EncodeValueText({"SP.PS", "STORED_DOT", 1}, "12.3", &error);
  ASSERT_TRUE(sent) << error;
  EXPECT_EQ(device->sim().Value("SP.PS", 0), sent);
  EXPECT_EQ(cells.Text(3, setPoint).toStdString(), "12.300");
}

// A value written at once shows as the device holds it, not as it was typed, as the tree shows it.
TEST_F(ObjectTableTest, AValueWrittenAtOnceShowsAsTheDeviceHoldsIt) {
  Open(2);
  ReadStructure();
  ASSERT_TRUE(frame->RouteCommand(cmd::kImmediateWrite));
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const struct {
    const char* name;
    const char* typed;
    const char* shown;
    const char* held;  // the device's number
  } cases[] = {{"t.PS", "1:5", "01:05", "65"}, {"t.PS", "90", "01:30", "90"}, {"n.PS", "007", "7", "7"},
               {"n.PS", " 8", "8", "8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.typed + "'");
    const int column = ColumnOf(cells, c.name);
    ASSERT_GE(column, 0);
    TypeIntoCell(view, 3, column, c.typed);
    EXPECT_EQ(device->Value(c.name, 0), c.held);
    EXPECT_EQ(Param(c.name, 0)->Value(), c.shown);
    EXPECT_EQ(cells.Text(3, column).toStdString(), c.shown);
  }
}

// An update of all views (automatic reading makes one after every ten values it reads) refills the
// cells while the user may be typing into one of them.
TEST_F(ObjectTableTest, AnUpdateWhileACellIsEditedKeepsWhatIsTyped) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  ASSERT_GT(cells.ColumnCount(), CGVZ880TableView::kColumns);
  struct Case {
    const char* name;  // of the column
    int index;         // of the parameter in row 3
    const char* typed;
    const char* stored;
  };
  // The first column of the program table, and one beyond the sixteen columns every update starts with.
  for (const Case& c : {Case{"n.PS", 0, "7", "7"}, Case{"Lim.I", 0, "4.5", "4.500"}}) {
    SCOPED_TRACE(c.name);
    const int column = ColumnOf(cells, c.name);
    ASSERT_GE(column, 0);
    auto* edit = OpenEditor<QLineEdit>(view, 3, column);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert(c.typed);
    const QPointer<QLineEdit> editor(edit);
    for (int tick = 0; tick < 10; ++tick) doc->OnAutoReadTick();
    ASSERT_EQ(doc->m_nAutoReadCount, 0);  // ten values read, and the views updated
    QApplication::processEvents();
    ASSERT_FALSE(editor.isNull());
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text().toStdString(), c.typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Param(c.name, c.index)->Value(), c.stored);
    EXPECT_TRUE(Param(c.name, c.index)->ChangedByUser());
    EXPECT_EQ(cells.Text(3, column).toStdString(), c.stored);
  }
}

TEST_F(ObjectTableTest, AnUpdateKeepsTheSelectionForTheCellCommands) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  ASSERT_GT(Cells(1).ColumnCount(), 18);
  // Two rows over columns 14 to 18: across the sixteen columns every update starts with.
  view.Grid().SetSelectedRange(3, 14, 4, 18);
  const std::vector<GridCell> selected = view.Grid().GetSelectedCells();
  ASSERT_EQ(selected.size(), 10u);
  for (int tick = 0; tick < 10; ++tick) doc->OnAutoReadTick();
  ASSERT_EQ(doc->m_nAutoReadCount, 0);  // ten values read, and the views updated
  QApplication::processEvents();
  const std::vector<GridCell> after = view.Grid().GetSelectedCells();
  ASSERT_EQ(after.size(), selected.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].row, selected[i].row);
    EXPECT_EQ(after[i].column, selected[i].column);
  }
  view.DoCellCommand(CellOperation::kRead);
  EXPECT_EQ(g_ProgressTotal.load(), 10);
}

// --- cell commands -------------------------------------------------------------------------------

TEST_F(ObjectTableTest, AReadOfASelectionWithEmptyCellsReadsAndCountsOnlyTheParameters) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int last = cells.ColumnCount() - 1;
  ASSERT_EQ(cells.ParameterAt(3, last), nullptr);  // the empty column after the last group
  std::vector<model::Parameter*> shown;
  for (int c = 2; c <= last; ++c)
    if (model::Parameter* p = cells.ParameterAt(3, c)) shown.push_back(p);
  ASSERT_EQ(shown.size(), 18u);
  view.Grid().SetSelectedRange(3, 2, 3, last);
  view.DoCellCommand(CellOperation::kRead);
  EXPECT_EQ(g_ProgressTotal.load(), 18);
  EXPECT_EQ(doc->m_Device.m_GroupParameters, shown);
  for (model::Parameter* p : shown) EXPECT_NE(p->Value(), kNoData) << p->Name();
  // The table shows what was read; the next step was not read.
  const int next = ColumnOf(cells, "n.PS");
  EXPECT_EQ(cells.Text(3, next).toStdString(), "1");
  EXPECT_EQ(cells.Text(4, next).toStdString(), kNoData);
  EXPECT_EQ(Param("n.PS", 1)->Value(), kNoData);
}

// The pop-up menu's write and comparison of cells work on the selected cells only: the write puts their
// values into the device, the comparison names a cell the device holds otherwise and is silent when
// every cell matches.
TEST_F(ObjectTableTest, WritingAndComparingCellsTakeTheSelectionToTheDevice) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int next = ColumnOf(cells, "n.PS");
  view.Grid().SetSelectedRange(3, next, 4, next);
  view.DoCellCommand(CellOperation::kRead);
  model::Parameter* first = Param("n.PS", 0);
  model::Parameter* second = Param("n.PS", 1);
  ASSERT_EQ(first->Value(), "1");
  ASSERT_EQ(second->Value(), "2");
  ASSERT_EQ(device->Value("n.PS", 2), "3");

  ASSERT_TRUE(first->SetFromText("7"));
  ASSERT_TRUE(Param("n.PS", 2)->SetFromText("9"));  // changed, but not selected
  view.OnCommand(cmd::kWriteBranch);
  EXPECT_EQ(device->Value("n.PS", 0), "7");
  EXPECT_EQ(device->Value("n.PS", 1), "2");
  EXPECT_EQ(device->Value("n.PS", 2), "3") << "only the selected cells are written";
  EXPECT_FALSE(first->AnyChangeFlag());
  EXPECT_EQ(cells.Text(3, next).toStdString(), "7");

  const std::size_t boxes = prompt->asked().size();
  view.OnCommand(cmd::kCompareCells);
  EXPECT_EQ(prompt->asked().size(), boxes) << "no differences, no box";

  ASSERT_TRUE(device->sim().SetValueText("n.PS", 1, "5"));
  view.OnCommand(cmd::kCompareCells);
  ASSERT_EQ(prompt->asked().size(), boxes + 1);
  const platform::PromptRequest box = prompt->asked().back();
  EXPECT_EQ(box.caption, "Сообщение");
  EXPECT_EQ(box.icon, platform::PromptIcon::Info);
  EXPECT_EQ(box.text.rfind("Найдены следующие различия:\n\n", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("n.PS"), std::string::npos) << box.text;
  EXPECT_EQ(second->Value(), "2") << "a comparison keeps the configuration's value";
}

TEST_F(ObjectTableTest, ClearingCellsForgetsTheirValuesWithoutAWordToTheDevice) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int next = ColumnOf(cells, "n.PS");
  view.Grid().SetSelectedRange(3, next, 4, next + 1);
  view.DoCellCommand(CellOperation::kRead);
  model::Parameter* edited = Param("LG.PS", 1);
  edited->SetFromText("По датчику");
  edited->SetStatus("ошибка");
  const std::uint64_t frames = FramesReceived();
  view.OnCommand(cmd::kClearCells);
  EXPECT_EQ(FramesReceived(), frames);
  for (int r : {3, 4})
    for (int c : {next, next + 1}) {
      model::Parameter* p = cells.ParameterAt(r, c);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Value(), kNoData);
      EXPECT_TRUE(p->Status().empty());
      EXPECT_FALSE(p->AnyChangeFlag());
      EXPECT_EQ(cells.Text(r, c).toStdString(), kNoData);
    }
}

// Automatic reading shows what it read every ten reads. The last few before nothing is missing any
// more came to no tenth read: the cells showed "Нет данных" for good over the values they held.
TEST_F(ObjectTableTest, TheLastValuesReadAutomaticallyShowWhenNothingIsLeftToRead) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int next = ColumnOf(cells, "n.PS");
  ASSERT_GE(next, 3);
  model::theAppState().m_bAutoRead = true;
  // Runs the automatic reading's steps until a step finds nothing to read; the number of reads.
  const auto readAll = [&] {
    int reads = 0;
    for (std::uint64_t frames = FramesReceived();; ++reads) {
      frame->OnTimer(kAutoReadTimerId);
      if (FramesReceived() == frames) return reads;
      frames = FramesReceived();
    }
  };
  readAll();
  for (const int cleared : {1, 3}) {
    SCOPED_TRACE(cleared);
    view.Grid().SetSelectedRange(3, next, 3 + cleared - 1, next);
    view.OnCommand(cmd::kClearCells);
    ASSERT_EQ(cells.Text(3, next).toStdString(), kNoData);
    ASSERT_EQ(readAll(), cleared);
    for (int r = 3; r < 3 + cleared; ++r) {
      const model::Parameter* p = cells.ParameterAt(r, next);
      ASSERT_NE(p, nullptr);
      ASSERT_NE(p->Value(), kNoData);
      EXPECT_EQ(cells.Text(r, next).toStdString(), p->Value()) << r;
      EXPECT_EQ(TextColour(cells, r, next), model::kColourBlack) << r;
    }
  }
}

TEST_F(ObjectTableTest, ThePopUpMenuOffersTheCellCommandsOnlyWithADevice) {
  Open(2, app::kStandardDevice, false);
  CGVZ880TableView& idle = ShowTable(1);
  EXPECT_EQ(std::unique_ptr<QMenu>(idle.CreateCellMenu(&idle)), nullptr);
  Close();

  model::theAppState().m_dwModeFlags = 0;
  Open(2);
  CGVZ880TableView& view = ShowTable(1);
  std::unique_ptr<QMenu> menu(view.CreateCellMenu(&view));
  ASSERT_NE(menu, nullptr);
  const std::vector<std::pair<std::string, int>> expected = {
      {t::kMenuGoToBranch, cmd::kGoToTreeBranch}, {t::kMenuReadCells, cmd::kReadBranch},
      {t::kMenuWriteCells, cmd::kWriteBranch},    {t::kMenuCompareCells, cmd::kCompareCells},
      {t::kMenuClearCells, cmd::kClearCells}};
  std::vector<std::pair<std::string, int>> entries;
  for (QAction* a : menu->actions()) entries.emplace_back(a->text().toStdString(), a->data().toInt());
  EXPECT_EQ(entries, expected);
}

// Without a device nothing goes on the line, so a write of the cells is one that does not happen: the
// toolbar's write button, left enabled on a table, ran it all the same, and its log said the new value
// was written and the task done.
TEST_F(ObjectTableTest, WithoutADeviceTheCellsAreNeitherOfferedForWritingNorExchanged) {
  Open(2, app::kStandardDevice, false);
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int next = ColumnOf(cells, "n.PS");
  ASSERT_GE(next, 0);
  TypeIntoCell(view, 3, next, "5");
  model::Parameter* edited = cells.ParameterAt(3, next);
  ASSERT_NE(edited, nullptr);
  ASSERT_TRUE(edited->ChangedByUser());
  view.Grid().SetSelectedRange(3, next, 3, next);

  // The logs of the exchange dialogs that show meanwhile.
  std::vector<std::string> logs;
  const CExchangeDlg* shown = nullptr;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CExchangeDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (dialog != shown) logs.emplace_back();
    shown = dialog;
    logs.back() = dialog->log()->toPlainText().toStdString();
  });
  watch.start();
  frame->UpdateCommandStates();
  EXPECT_FALSE(frame->Action(cmd::kWriteBranch)->isEnabled());
  frame->Action(cmd::kWriteBranch)->trigger();  // the toolbar's button
  frame->RouteCommand(cmd::kWriteBranch);       // the command as it comes from anywhere else
  for (CellOperation operation : {CellOperation::kRead, CellOperation::kWrite, CellOperation::kCompare})
    view.DoCellCommand(operation);
  watch.stop();
  EXPECT_TRUE(logs.empty()) << logs.front();
  EXPECT_TRUE(edited->ChangedByUser());
  EXPECT_EQ(edited->Value(), "5");
  EXPECT_TRUE(edited->Status().empty()) << edited->Status();
}

TEST_F(ObjectTableTest, GoingToTheBranchSelectsTheParameterInTheTree) {
  Open(2);
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int setPoint = ColumnOf(cells, "SP.PS");
  view.Grid().SetFocusCell({15, setPoint});
  std::unique_ptr<QMenu> menu(view.CreateCellMenu(&view));
  menu->actions().front()->trigger();
  ASSERT_EQ(frame->ActiveTabId(), kTabTreesId);
  CParamTreeCtrl& tree = frame->TreeView()->Tree();
  const TreeListItem* data = tree.GetItemData(tree.CurrentItem());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetParameter(), Param("SP.PS", 12));
  EXPECT_TRUE(tree.ItemFromHandle(tree.CurrentItem())->parent()->isExpanded());
}

// A cell and a row of the tree can show one parameter. The tree is hidden while the table is edited;
// once its tab is back it shows what the table left in the parameter, not the value it showed before.
TEST_F(ObjectTableTest, AValueEditedInTheTableIsWhatTheTreeShowsWhenItsTabIsBack) {
  Open(2);
  ReadStructure();
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate);
    if (immediate) {
      ASSERT_TRUE(frame->RouteCommand(cmd::kImmediateWrite));
    }
    ASSERT_EQ(model::theAppState().m_bMenuImmediateWrite, immediate);
    CGVZ880TableView& view = ShowTable(1);
    const int next = ColumnOf(Cells(1), "n.PS");
    ASSERT_GE(next, 3);
    view.Grid().SetFocusCell({3, next});
    ASSERT_TRUE(view.OnCommand(cmd::kGoToTreeBranch));  // the tree fills the parameter's row
    ASSERT_EQ(frame->ActiveTabId(), kTabTreesId);
    CParamTreeCtrl& tree = frame->TreeView()->Tree();
    model::Parameter* p = Param("n.PS", 0);
    const model::TreeItem item = p->ItemIn(&tree);
    ASSERT_NE(item, nullptr);
    const std::string typed = immediate ? "6" : "5";
    ASSERT_NE(tree.GetItemColumnText(item, 2), typed);

    ShowTable(1);
    TypeIntoCell(view, 3, next, QString::fromStdString(typed));
    ASSERT_EQ(p->Value(), typed);
    ASSERT_TRUE(frame->SelectTab(kTabTreesId));
    QApplication::processEvents();
    EXPECT_EQ(tree.GetItemColumnText(item, 2), typed);
    // Not written yet: green; written at once: the colour of a value the device holds.
    EXPECT_EQ(tree.GetItemData(item)->m_crText, immediate ? model::kColourBlack : model::kColourGreen);
    if (immediate) {
      EXPECT_EQ(device->Value("n.PS", 0), typed);
    }
  }
}

TEST_F(ObjectTableTest, F1DescribesTheFocusedParameterAtItsCell) {
  Open(2);
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int column = ColumnOf(cells, "LG.PS");
  view.Grid().SetFocusCell({3, column});
  ASSERT_TRUE(frame->RouteCommand(cmd::kHelp));
  model::Parameter* p = Param("LG.PS", 0);
  EXPECT_EQ(doc->m_pDescribedParameter, p);
  HelpPopup& tip = view.Grid().Tip();
  EXPECT_TRUE(tip.isVisible());
  const model::ParameterHelpText help = model::BuildParameterHelp(*p, doc->m_strTooltipFile, "");
  EXPECT_EQ(tip.Title().toStdString(), help.title);
  // Its corner stands at the cell's centre (kept on the screen).
  const QPoint centre = view.Grid().CellCentreOnScreen({3, column});
  EXPECT_LE((tip.pos() - centre).manhattanLength(), 1) << tip.pos().x() << "," << tip.pos().y();
  // A click in the grid takes it away.
  QTest::mouseClick(view.Grid().Body()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(tip.isVisible());
}

// --- the frame around the tables -----------------------------------------------------------------

TEST_F(ObjectTableTest, OnATableTabTheTableWritesButNoFolderIsWrittenChanged) {
  for (bool withDevice : {true, false}) {
    SCOPED_TRACE(withDevice);
    Open(2, app::kStandardDevice, withDevice);
    ShowTable(1);
    frame->UpdateCommandStates();
    EXPECT_EQ(frame->Action(cmd::kWriteBranch)->isEnabled(), withDevice);
    EXPECT_FALSE(frame->Action(cmd::kWriteChangedBranch)->isEnabled());
    EXPECT_EQ(frame->Action(cmd::kReadBranch)->isEnabled(), withDevice);
    EXPECT_TRUE(frame->Action(cmd::kFilePrint)->isEnabled());
    frame->SelectTab(kTabTreesId);
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->Action(cmd::kFilePrint)->isEnabled());
    Close();
  }
}

TEST_F(ObjectTableTest, ShowingATableReadsTheStructureOnceWhileAutomaticReadingIsOn) {
  model::theAppState().m_bAutoRead = true;
  Open(2);
  ASSERT_EQ(frame->ActiveTabId(), kTabTreesId);
  EXPECT_FALSE(doc->m_bStructureParamsRead);
  ShowTable(1);
  EXPECT_TRUE(doc->m_bStructureParamsRead);
  EXPECT_NE(Param("in.PS", 0)->Value(), kNoData);
  EXPECT_GE(ColumnOf(Cells(1), "SP.St"), 0);  // the set-point tree of the owned converter
  // Read again, the converter's input would take its set points out of the table.
  ASSERT_TRUE(device->sim().SetValueText("in.PS", 0, "Не подключен"));
  frame->SelectTab(kTabTreesId);
  ShowTable(1);
  EXPECT_NE(Param("in.PS", 0)->Value(), "Не подключен");
  EXPECT_GE(ColumnOf(Cells(1), "SP.St"), 0);
}

TEST_F(ObjectTableTest, ALevelSwitchThatOpensATableReadsNothingWhileTheStructureIsBuilt) {
  Open(2);
  model::AppState& state = model::theAppState();
  state.m_bAutoRead = true;
  state.m_nAccessLevel = model::kAccessMinimal;  // the rebuild takes the level as it stands
  prompt->QueueAnswer(platform::IDYES);
  // The minimal level opens on the table; its threads are stopped until the new document starts
  // them, so an exchange now would never end.
  frame->RouteCommand(cmd::kNewLevel);
  state.m_bAutoRead = false;
  EXPECT_FALSE(ExchangeDialogOpen());
  EXPECT_EQ(frame->ActiveTabId(), kTabObject1Id);
  const ObjectTableModel& cells = Cells(1);
  EXPECT_EQ(cells.RowCount(), 5);
  const int next = ColumnOf(cells, "n.PS");
  ASSERT_GE(next, 0);
  EXPECT_EQ(cells.ParameterAt(3, next), Param("n.PS", 118));  // a parameter of the new structure
}

TEST_F(ObjectTableTest, EveryUpdateSetsEachColumnsEditingAfresh) {
  Open(2);
  ReadStructure();
  ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int setPoint = ColumnOf(cells, "SP.St");
  const int lastLimit = cells.ColumnCount() - 2;
  ASSERT_EQ(cells.ColumnEditing(setPoint), CellEditing::kEditBox);
  ASSERT_EQ(cells.ColumnEditing(lastLimit), CellEditing::kEditBox);
  // The converter leaves the object: the switch moves into its columns, the inspectors follow.
  ASSERT_TRUE(device->sim().SetValueText("in.PS", 0, "Не подключен"));
  ReadStructure();
  EXPECT_EQ(ColumnOf(cells, "SP.St"), -1);
  EXPECT_EQ(ColumnOf(cells, "Sw.PS"), setPoint);
  EXPECT_EQ(cells.ColumnEditing(setPoint), CellEditing::kDropDownList);
  EXPECT_EQ(cells.ColumnCount(), lastLimit);
  EXPECT_EQ(cells.ParameterAt(3, lastLimit - 1), nullptr);
  EXPECT_EQ(cells.ColumnEditing(lastLimit - 1), CellEditing::kNone);
}

TEST_F(ObjectTableTest, TheFixedRowsAndColumnsStayInViewAndSelectTheirColumnOrRow) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  CObjectTableGrid& grid = view.Grid();
  QTableView* body = grid.Body();
  auto* top = grid.findChild<QTableView*>("gridFixedRows");
  auto* left = grid.findChild<QTableView*>("gridFixedColumns");
  auto* corner = grid.findChild<QTableView*>("gridFixedCorner");
  ASSERT_TRUE(top && left && corner);
  body->horizontalScrollBar()->setValue(body->horizontalScrollBar()->maximum());
  body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
  QApplication::processEvents();
  ASSERT_GT(body->horizontalScrollBar()->value(), 0);
  ASSERT_GT(body->verticalScrollBar()->value(), 0);
  EXPECT_EQ(top->horizontalScrollBar()->value(), body->horizontalScrollBar()->value());
  EXPECT_EQ(left->verticalScrollBar()->value(), body->verticalScrollBar()->value());
  // The corner and the fixed rows still show rows 0 to 2 right above the body's cells.
  const QRect port = body->viewport()->geometry();
  EXPECT_EQ(top->geometry().bottom() + 1, port.top());
  EXPECT_EQ(left->geometry().right() + 1, port.left());
  EXPECT_EQ(corner->geometry().topLeft(), QPoint(left->geometry().left(), top->geometry().top()));
  EXPECT_EQ(top->rowAt(0), 0);
  EXPECT_EQ(corner->indexAt(QPoint(2, 2)), grid.Model().index(0, 0));
  // A click on a column's name selects the column's steps.
  const int column = ColumnOf(grid.Model(), "t.PS");
  body->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  const QRect name = top->visualRect(grid.Model().index(2, column));
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, name.center());
  const std::vector<GridCell> selected = grid.GetSelectedCells();
  ASSERT_EQ(selected.size(), 120u);
  EXPECT_EQ(selected.front(), (GridCell{3, column}));
  EXPECT_EQ(selected.back(), (GridCell{122, column}));
}

// A new document shapes a shown table anew (a few rows, then the steps): the rows and columns that come
// back are as high and as wide as the table's cells say, as they were before, in the body and in the
// fixed views beside it.
TEST_F(ObjectTableTest, RowsAndColumnsThatComeBackWithANewDocumentKeepTheirSizes) {
  Open(2);
  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  CObjectTableGrid& grid = view.Grid();
  // As the framework makes a new document.
  ASSERT_TRUE(doc->OnNewDocument());
  frame->InitialUpdateFrame(*host);
  QApplication::processEvents();
  const ObjectTableModel& cells = grid.Model();
  ASSERT_EQ(cells.RowCount(), 123);
  auto* body = grid.Body();
  auto* top = grid.findChild<QTableView*>("gridFixedRows");
  auto* left = grid.findChild<QTableView*>("gridFixedColumns");
  ASSERT_TRUE(top && left);
  for (int r = cells.FixedRowCount(); r < cells.RowCount(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(body->rowHeight(r), cells.RowHeight(r));
    EXPECT_EQ(left->rowHeight(r), cells.RowHeight(r));
  }
  for (int c = cells.FixedColumnCount(); c < cells.ColumnCount(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(body->columnWidth(c), cells.ColumnWidth(c));
    EXPECT_EQ(top->columnWidth(c), cells.ColumnWidth(c));
  }
}

// The main window starts on the tree tab: the grids of the hidden tables hold their cells, shaped by the
// initial update, but make their views only when their tab is shown or a member needs them.
TEST_F(ObjectTableTest, AHiddenTablesGridMakesItsViewsWhenShownOrAskedAndShowsItsCells) {
  Open(2);
  for (int object : {1, 2}) {
    SCOPED_TRACE(object);
    CObjectTableGrid& grid = frame->TableView(object - 1)->Grid();
    EXPECT_FALSE(grid.isVisible());
    EXPECT_TRUE(grid.findChildren<QTableView*>().isEmpty());
    EXPECT_GT(grid.Model().RowCount(), grid.Model().FixedRowCount());
    EXPECT_GT(grid.Model().ColumnCount(), grid.Model().FixedColumnCount());
    EXPECT_GT(grid.Model().FixedRowCount(), 0);
  }
  // A selection made before the first show is the one the shown table has.
  CObjectTableGrid& second = frame->TableView(1)->Grid();
  const int column = second.Model().FixedColumnCount();
  second.SetSelectedRange(3, column, 4, column + 1);
  EXPECT_EQ(second.findChildren<QTableView*>().size(), 4);
  ShowTable(2);
  const std::vector<GridCell> expected = {{3, column}, {3, column + 1}, {4, column}, {4, column + 1}};
  EXPECT_EQ(second.GetSelectedCells(), expected);
  EXPECT_EQ(second.GetFocusCell(), (GridCell{3, column}));

  ReadStructure();
  CGVZ880TableView& view = ShowTable(1);
  CObjectTableGrid& grid = view.Grid();
  const ObjectTableModel& cells = grid.Model();
  QTableView* body = grid.findChild<QTableView*>("gridBody");
  auto* top = grid.findChild<QTableView*>("gridFixedRows");
  auto* left = grid.findChild<QTableView*>("gridFixedColumns");
  ASSERT_TRUE(body && top && left);
  EXPECT_EQ(grid.Body(), body);
  ASSERT_EQ(body->model()->rowCount(), cells.RowCount());
  ASSERT_EQ(body->model()->columnCount(), cells.ColumnCount());
  const int sensor = ColumnOf(cells, "Sn.PS");
  ASSERT_GE(sensor, 0);
  for (const GridCell& cell : {GridCell{2, 0}, GridCell{15, 1}, GridCell{2, sensor}, GridCell{15, sensor}}) {
    EXPECT_EQ(body->model()->index(cell.row, cell.column).data().toString(), cells.Text(cell.row, cell.column));
  }
  // Laid out for the cells as they were when the views came: the body fills the grid, the fixed rows
  // and columns stand over its margins at their sizes, each view showing only its own part.
  EXPECT_EQ(body->geometry(), grid.rect());
  EXPECT_TRUE(body->isVisible() && top->isVisible() && left->isVisible());
  const QRect port = body->viewport()->geometry();
  EXPECT_EQ(top->geometry().bottom() + 1, port.top());
  EXPECT_EQ(left->geometry().right() + 1, port.left());
  int fixedHeight = 0;
  for (int r = 0; r < cells.FixedRowCount(); ++r) fixedHeight += cells.RowHeight(r);
  EXPECT_EQ(top->height(), fixedHeight);
  EXPECT_EQ(body->columnWidth(sensor), cells.ColumnWidth(sensor));
  EXPECT_TRUE(body->isRowHidden(0));
  EXPECT_FALSE(body->isRowHidden(cells.FixedRowCount()));
  EXPECT_TRUE(top->isRowHidden(cells.FixedRowCount()));
}

// --- what a person sees --------------------------------------------------------------------------

TEST_F(ObjectTableTest, ScreenshotsAndAPrintoutOfTheTablesAfterARead) {
  Open(2);
  doc->SetTitle("Имя не задано");
  host->SetTitle(doc->GetTitle());
  ReadStructure();
  for (int object = 1; object <= 2; ++object) {
    CGVZ880TableView& view = ShowTable(object);
    const ObjectTableModel& cells = Cells(object);
    // Programs 1 and 2 and the two last rows are read; the rest shows that it holds no data yet.
    view.Grid().SetSelectedRange(3, 3, 22, cells.ColumnCount() - 1);
    view.DoCellCommand(CellOperation::kRead);
    view.Grid().SetSelectedRange(121, 3, 122, cells.ColumnCount() - 1);
    view.DoCellCommand(CellOperation::kRead);
    view.Grid().SetSelectedRange(5, 4, 6, 6);
    view.Grid().Body()->scrollToTop();
    QApplication::processEvents();
    const std::string png = ScreenshotPath("object_table_" + std::to_string(object) + ".png");
    ASSERT_TRUE(frame->grab().save(QString::fromStdString(png)));
    EXPECT_GT(fs::file_size(png), 1000u);
  }
  const std::string pdf = ScreenshotPath("object_table_1.pdf");
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(300);
    ShowTable(1);
    ASSERT_TRUE(frame->TableView(0)->PrintTo(writer));
  }
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString content = QString::fromLatin1(file.readAll());
  // Three bands of columns, five pages of rows each.
  EXPECT_EQ(content.count(QRegularExpression("/Type /Page\\b(?!s)")), 15);
}

// --- an edit open when an operation or a close starts -----------------------------------------------

// A value typed into a cell and not ended when the window goes: closed by the user, the edit ends
// first, as leaving the cell would, so that it is written while the window still shows what happens
// and the save question knows of it; destroyed without a question (an exit request) the edit goes
// unended. The tree's edits ended before the question, the table's only as the window went.
TEST_F(ObjectTableTest, AValueBeingTypedInACellWhenTheWindowGoesIsEndedBeforeTheCloseOrNotAtAll) {
  struct Case {
    const char* what;
    bool closedByUser;
  };
  for (const Case& c : {Case{"closed by the user", true}, Case{"destroyed without a question", false}}) {
    SCOPED_TRACE(c.what);
    Open(2);
    ReadStructure();
    model::theAppState().m_bMenuImmediateWrite = true;
    CGVZ880TableView& view = ShowTable(1);
    const int column = ColumnOf(Cells(1), "n.PS");
    ASSERT_GE(column, 0);
    model::Parameter* next = Param("n.PS", 0);
    ASSERT_NE(next, nullptr);
    const std::string before = device->Value("n.PS", 0);
    const QString typed = before == "7" ? "8" : "7";
    auto* edit = OpenEditor<QLineEdit>(view, 3, column);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert(typed);
    doc->SetModifiedFlag(false);

    if (c.closedByUser) {
      const SeenAtClose seen = CloseAsTheUser("n.PS", 0);
      ASSERT_TRUE(seen.device.has_value()) << "the close did not reach the application";
      EXPECT_EQ(*seen.device, typed.toStdString()) << "the value typed was not written before the close";
      EXPECT_TRUE(seen.modified) << "the save question would not ask about the value typed";
    }
    const std::string valueBeforeDestruction = next->Value();
    frame.reset();
    QApplication::processEvents();
    EXPECT_EQ(next->Value(), valueBeforeDestruction) << "the destruction ended the edit into the configuration";
    EXPECT_EQ(device->Value("n.PS", 0), c.closedByUser ? typed.toStdString() : before);
    Close();
    device.reset();
  }
}

// A value being typed into a cell when an exchange operation starts from the menu or the toolbar
// (which leave the focus in the editor) ends before the operation, and is written before it; an
// editor left as it opened stays open over the operation and, ended afterwards, changes nothing: the
// cell keeps the value read meanwhile, where the editor's old text went back and was written.
TEST_F(ObjectTableTest, AnEditOpenWhenAnExchangeStartsIsWrittenBeforeItOrChangesNothing) {
  Open(2);
  ReadStructure();
  model::theAppState().m_bMenuImmediateWrite = true;
  CGVZ880TableView& view = ShowTable(1);
  const ObjectTableModel& cells = Cells(1);
  const int column = ColumnOf(cells, "n.PS");
  ASSERT_GE(column, 0);
  model::Parameter* next = Param("n.PS", 0);
  ASSERT_NE(next, nullptr);

  // The editor opened as a double click opens it; the command comes from a menu or the toolbar, which
  // leave the focus where it is.
  const auto openEditor = [&]() -> QLineEdit* {
    QTableView* body = view.Grid().Body();
    const QModelIndex index = cells.index(3, column);
    body->setCurrentIndex(index);
    body->edit(index);
    QApplication::processEvents();
    for (auto* edit : body->findChildren<QLineEdit*>())
      if (edit->isVisible()) return edit;
    return nullptr;
  };
  {
    SCOPED_TRACE("a value typed");
    auto* edit = openEditor();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert("5");
    const QPointer<QLineEdit> editor(edit);
    const SeenInExchange seen = RouteWatchingTheExchange(cmd::kReadStructure, "n.PS", 0,
                                                         [&] { return !editor.isNull() && editor->isVisible(); });
    ASSERT_TRUE(seen.routed);
    ASSERT_TRUE(seen.deviceWhenShown.has_value()) << "no exchange dialog ran";
    EXPECT_FALSE(seen.editorOpenWhenShown);
    EXPECT_EQ(*seen.deviceWhenShown, "5") << "the value typed was not written before the operation";
    EXPECT_FALSE(seen.log.empty());
    EXPECT_EQ(seen.log.find(" n.PS"), std::string::npos) << seen.log;
    EXPECT_EQ(cells.Text(3, column).toStdString(), "5");
  }
  {
    SCOPED_TRACE("left as it opened");
    auto* edit = openEditor();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->text().toStdString(), "5");
    const QPointer<QLineEdit> editor(edit);
    ASSERT_TRUE(device->sim().SetValueText("n.PS", 0, "9"));
    // The cell's read from the menu (the editor's cell is the one selected).
    ASSERT_TRUE(frame->RouteCommand(cmd::kReadBranch));
    ASSERT_TRUE(WaitFor([&] { return cells.Text(3, column).toStdString() == "9"; }));
    ASSERT_FALSE(editor.isNull());
    ASSERT_TRUE(editor->isVisible()) << "the read closed the editor";
    device->sim().ClearRequestLog();
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(next->Value(), "9");
    EXPECT_FALSE(next->ChangedByUser());
    EXPECT_EQ(cells.Text(3, column).toStdString(), "9");
    EXPECT_EQ(device->Value("n.PS", 0), "9");
    const std::vector<sim::Frame> requests = device->sim().RequestLog();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const sim::Frame& f) { return !f.read; }), 0);
  }
}

}  // namespace
}  // namespace ui::testing
