// The parameter tree view against the simulated device: the demo trees after a read, in-place edits,
// the check boxes of polling and recording, polled values in the tree and in the day log, automatic
// reading, problem navigation, the column sort and the description popup.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <set>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/exchange_launchers.h"
#include "link/qt/exchange_dialog.h"
#include "link/worker_threads.h"
#include "measurement/protocol_record.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "model/exchange_context.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "platform/text.h"
#include "sim/fault_plan.h"
#include "sim/simulator.h"
#include "ui/help_popup.h"
#include "ui/main_frame_texts.h"
#include "ui/param_tree_ctrl.h"
#include "ui/support/frame_fixture.h"
#include "ui/tree_list_texts.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

constexpr char kNoData[] = "Нет данных";

class TreeViewTest : public FrameTest {
protected:
  CGVZ880TreeListView& View() { return *frame->TreeView(); }
  CParamTreeCtrl& Tree() { return View().Tree(); }

  // The item of a parameter of the main tree, its branch expanded (the main tree fills lazily).
  model::TreeItem ItemOf(model::Parameter& p) {
    if (model::TreeItem item = p.ItemIn(&Tree())) return item;
    model::DescBranch* branch = doc->m_pMainTree->FindBranchOf(&p);
    if (!branch) return nullptr;
    std::vector<model::DescBranch*> chain;
    for (model::DescBranch* b = branch; b; b = b == doc->m_pMainTree.get() ? nullptr : ParentOf(b)) chain.push_back(b);
    std::reverse(chain.begin(), chain.end());
    for (model::DescBranch* b : chain) {
      const model::TreeItem item =
          View().FindItemForParameter(View().RootItem(), "", model::TreeObject(static_cast<model::ObjectWithParameters*>(b)));
      if (QTreeWidgetItem* q = Tree().ItemFromHandle(item)) q->setExpanded(true);
    }
    return p.ItemIn(&Tree());
  }
  model::DescBranch* ParentOf(model::DescBranch* child) { return FindParent(doc->m_pMainTree.get(), child); }
  static model::DescBranch* FindParent(model::DescBranch* from, const model::DescBranch* child) {
    for (const auto& sub : from->SubBranches()) {
      if (sub.get() == child) return from;
      if (model::DescBranch* found = FindParent(sub.get(), child)) return found;
    }
    return nullptr;
  }
  std::string Text(model::TreeItem item, int column) { return Tree().GetItemColumnText(item, column); }
  // The item of the parameter once only its branch was read: an edit needs the value from the device.
  // Null when the item does not show or the read does not come.
  model::TreeItem ReadBranchOf(model::Parameter& p) {
    const model::TreeItem item = ItemOf(p);
    if (!item) return nullptr;
    Tree().SetCurrentItem(CTreeListCtrl::Handle(Tree().ItemFromHandle(item)->parent()));
    if (!frame->RouteCommand(cmd::kReadBranch)) return nullptr;
    return WaitFor([&] { return Text(item, 2) != kNoData; }) ? item : nullptr;
  }
  // The window opened with immediate writing on, and the branch of `name` (index) read: its row, null
  // (after a failure) when the demo has no such parameter or row; `parameter` is the parameter.
  model::TreeItem OpenForImmediateWriteOf(std::string_view name, int index, model::Parameter*& parameter) {
    Open();
    model::theAppState().m_bMenuImmediateWrite = true;
    parameter = Param(name, index);
    if (!parameter) {
      ADD_FAILURE() << "the demo has no " << name << ":" << index;
      return nullptr;
    }
    return ReadBranchOf(*parameter);
  }

  // Opens the editor of the value cell as a double click in it does.
  void OpenValueEditor(model::TreeItem item) {
    Tree().scrollToItem(Tree().ItemFromHandle(item));
    const QRect row = Tree().visualItemRect(Tree().ItemFromHandle(item));
    const int x = Tree().GetColumnWidth(0) + Tree().GetColumnWidth(1) + Tree().GetColumnWidth(2) / 2 -
                  Tree().horizontalScrollBar()->value();
    Tree().SetCurrentItem(item);
    Tree().EditItem(x, row.center().y());
  }
  // Opens the editor of the value cell and types the text over its value, leaving the edit open; the
  // editor, null when none opened.
  CTreeListEdit* TypeIntoValueEditor(model::TreeItem item, const QString& text) {
    OpenValueEditor(item);
    CTreeListEdit* edit = Tree().TextEditor();
    if (!edit) return nullptr;
    edit->selectAll();
    QTest::keyClicks(edit, text);
    return edit;
  }
  // The colours of the branches above a row, nearest first; a branch is red while a parameter of its
  // own or of a sub-branch carries a failure.
  std::vector<model::Colour> BranchColours(model::TreeItem item) {
    std::vector<model::Colour> colours;
    for (QTreeWidgetItem* q = Tree().ItemFromHandle(item)->parent(); q; q = q->parent()) {
      const TreeListItem* data = Tree().GetItemData(CTreeListCtrl::Handle(q));
      if (data && dynamic_cast<model::DescBranch*>(data->GetElement()))
        colours.push_back(Tree().GetItemColor(CTreeListCtrl::Handle(q)));
    }
    return colours;
  }
  void EditValue(model::TreeItem item, const QString& text) {
    CTreeListEdit* edit = TypeIntoValueEditor(item, text);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST_F(TreeViewTest, AReadFromTheDeviceShowsTheDemoTreesWithValuesAndColours) {
  Open();
  ASSERT_NE(View().RootItem(), nullptr);
  EXPECT_EQ(Text(View().RootItem(), 0), std::string(texts::kRootPrefix) + doc->GetTitle() + ")");
  ASSERT_NE(View().MainItem(), nullptr);
  ASSERT_NE(View().OperItem(), nullptr);
  ASSERT_NE(View().ComputerItem(), nullptr);
  EXPECT_EQ(Text(View().ComputerItem(), 0), texts::kComputerParams);

  model::Parameter* limit = Param("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  const model::TreeItem item = ItemOf(*limit);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Text(item, 2), kNoData);

  ReadAll();
  EXPECT_TRUE(WaitFor([&] { return Text(item, 2) != kNoData; }));
  EXPECT_EQ(Text(item, 2), limit->Value());
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourBlack);
  EXPECT_TRUE(Text(item, 5).empty());

  // A parameter whose last exchange failed is red, and so is the branch that holds it.
  limit->SetStatus("Таймаут при передаче данных");
  frame->TreeView()->OnUpdate(nullptr, 0);
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourRed);
  QTreeWidgetItem* branch = Tree().ItemFromHandle(item)->parent();
  ASSERT_NE(branch, nullptr);
  EXPECT_EQ(Tree().GetItemColor(CTreeListCtrl::Handle(branch)), model::kColourRed);
}

// A file keeps the outcome of the last exchange: opened again, the tree is built anew, and the branches
// that hold a failed parameter are red from the start, up to the top, while the others stay black.
TEST_F(TreeViewTest, AnOpenedFileShowsTheBranchesOfAFailedParameterRed) {
  Open();
  model::Parameter* limit = Param("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  limit->SetStatus("Таймаут при передаче данных");
  const std::string path = home->dir() + "/failed.880";
  ASSERT_TRUE(doc->OnSaveDocument(path));
  limit->SetStatus("");
  ASSERT_TRUE(doc->OnOpenDocument(path));
  // Loading builds the structure anew: the parameter and its branches are new objects.
  limit = Param("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  ASSERT_EQ(limit->Status(), "Таймаут при передаче данных");
  frame->InitialUpdateFrame(*host);
  QApplication::processEvents();

  const auto itemOf = [&](model::DescBranch* b) {
    return View().FindItemForParameter(View().RootItem(), "",
                                       model::TreeObject(static_cast<model::ObjectWithParameters*>(b)));
  };
  int red = 0, black = 0;
  std::function<void(model::DescBranch*)> check = [&](model::DescBranch* b) {
    const model::TreeItem item = itemOf(b);
    ASSERT_NE(item, nullptr) << b->GetName();
    const bool holds = b->FindBranchOf(limit) != nullptr;
    EXPECT_EQ(Tree().GetItemColor(item), holds ? model::kColourRed : model::kColourBlack) << b->GetName();
    ++(holds ? red : black);
    for (const auto& sub : b->SubBranches())
      if (itemOf(sub.get())) check(sub.get());  // a branch of one parameter shows as that parameter
  };
  check(doc->m_pMainTree.get());
  EXPECT_GE(red, 2);
  EXPECT_GT(black, 0);
}

TEST_F(TreeViewTest, TheOperativeTreeHasItsHeadingAndTheProtocolSwitchOnTop) {
  Open();
  QTreeWidgetItem* oper = Tree().ItemFromHandle(View().OperItem());
  ASSERT_NE(oper, nullptr);
  ASSERT_GE(oper->childCount(), 3);
  const model::TreeItem heading = CTreeListCtrl::Handle(oper->child(0));
  EXPECT_EQ(Text(heading, 0), texts::kHeadingLabel);
  EXPECT_EQ(Text(heading, 1), texts::kHeadingPeriod);
  EXPECT_EQ(Text(heading, 2), texts::kHeadingValue);
  EXPECT_EQ(Text(heading, 5), texts::kHeadingErrors);
  EXPECT_TRUE(Tree().GetItemData(heading)->m_bBold);
  const model::TreeItem protocol = CTreeListCtrl::Handle(oper->child(1));
  EXPECT_EQ(protocol, View().ProtocolItem());
  ASSERT_NE(doc->m_pProtocolFileParam, nullptr);
  EXPECT_EQ(Text(protocol, 2), doc->m_pProtocolFileParam->Value());
  EXPECT_EQ(Tree().GetItemStateImage(protocol), model::kStateImageOff);
}

// The day file's name is the program's own: a new name is taken as typed (with ".log"), and nothing
// of it goes to the device, also while immediate writing is on.
TEST_F(TreeViewTest, ARenamedDayFileIsTheProgramsOwnAndNeverWrittenToTheDevice) {
  Open();
  const model::TreeItem protocol = View().ProtocolItem();
  ASSERT_NE(protocol, nullptr);
  model::Parameter* file = doc->m_pProtocolFileParam;
  ASSERT_NE(file, nullptr);
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate);
    model::theAppState().m_bMenuImmediateWrite = immediate;
    const std::string name = immediate ? "night" : "day";
    const std::size_t asked = prompt->asked().size();
    const std::uint64_t frames = device->sim().GetStatistics().framesReceived;
    EditValue(protocol, QString::fromStdString(name));
    EXPECT_EQ(file->Value(), name + ".log");
    EXPECT_EQ(Text(protocol, 2), name + ".log");
    EXPECT_EQ(Text(protocol, 5), "");
    EXPECT_EQ(Tree().GetItemColor(protocol), model::kColourBlack);
    EXPECT_EQ(prompt->asked().size(), asked);
    EXPECT_EQ(device->sim().GetStatistics().framesReceived, frames);
  }
}

TEST_F(TreeViewTest, AnInPlaceEditIsCheckedRefusedWithTheMessageAndWrittenAtOnce) {
  Open();
  model::AppState& state = model::theAppState();
  state.m_bMenuImmediateWrite = true;
  model::Parameter* filter = Param("F.tim", 3);
  ASSERT_NE(filter, nullptr);
  const model::TreeItem item = ReadBranchOf(*filter);
  ASSERT_NE(item, nullptr);
  const std::string before = Text(item, 2);

  // Out of the range 0..600: the message of the control, the old text back, nothing written.
  const std::size_t askedBefore = prompt->asked().size();
  EditValue(item, "700");
  ASSERT_EQ(prompt->asked().size(), askedBefore + 1);
  const platform::PromptRequest refused = prompt->asked().back();
  EXPECT_EQ(refused.caption, texts::kParameterCaption);
  EXPECT_EQ(refused.text, ValueRefusedText(*filter, "700"));
  EXPECT_EQ(Text(item, 2), before);
  EXPECT_EQ(device->Value("F.tim", 3), before);

  // A value in range goes to the device right away.
  EditValue(item, "30");
  EXPECT_EQ(filter->Value(), "30");
  EXPECT_EQ(Text(item, 2), "30");
  EXPECT_EQ(device->Value("F.tim", 3), "30");
  EXPECT_FALSE(filter->ChangedByUser());

  // Without immediate writing the value stays in the program, green.
  state.m_bMenuImmediateWrite = false;
  EditValue(item, "45");
  EXPECT_EQ(filter->Value(), "45");
  EXPECT_EQ(device->Value("F.tim", 3), "30");
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourGreen);
}

// An immediate write that succeeds after one that failed shows the row as written: not red, and
// without the failure's text.
TEST_F(TreeViewTest, AnImmediateWriteAfterAFailedOneShowsTheRowAsWritten) {
  model::Parameter* filter = nullptr;
  const model::TreeItem item = OpenForImmediateWriteOf("F.tim", 3, filter);
  ASSERT_NE(item, nullptr);

  const auto branchColours = [&] { return BranchColours(item); };
  const std::vector<model::Colour> branches = branchColours();
  ASSERT_FALSE(branches.empty());
  ASSERT_EQ(branches, std::vector<model::Colour>(branches.size(), model::kColourBlack));

  device->sim().InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent});
  EditValue(item, "31");
  ASSERT_EQ(Tree().GetItemColor(item), model::kColourRed);
  ASSERT_EQ(Text(item, 5), filter->Status());
  ASSERT_FALSE(filter->Status().empty());
  EXPECT_EQ(branchColours(), std::vector<model::Colour>(branches.size(), model::kColourRed));

  device->sim().ClearFault();
  EditValue(item, "32");
  EXPECT_EQ(device->Value("F.tim", 3), "32");
  EXPECT_EQ(Text(item, 2), "32");
  EXPECT_EQ(Text(item, 5), "");
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourBlack);
  EXPECT_EQ(branchColours(), std::vector<model::Colour>(branches.size(), model::kColourBlack));
}

// An immediate write whose reply a bad line loses, delays past its time-out, doubles, cuts, damages or
// turns into another command's: the row shows it written only when the device holds the value, a failure
// is red with its reason and a message, and the next edit is answered by its own reply.
TEST_F(TreeViewTest, AnImmediateWriteOnABadLineShowsWrittenOnlyWhatTheDeviceHolds) {
  model::Parameter* filter = nullptr;
  const model::TreeItem item = OpenForImmediateWriteOf("F.tim", 3, filter);
  ASSERT_NE(item, nullptr);
  struct Case {
    const char* what;
    sim::FaultKind kind;
    int frames;  // replies hit: one, or every attempt of the request
  };
  const Case cases[] = {
      {"lost once", sim::FaultKind::Silence, 1},      {"lost", sim::FaultKind::Silence, sim::kPersistent},
      {"late once", sim::FaultKind::Late, 1},         {"late", sim::FaultKind::Late, sim::kPersistent},
      {"doubled", sim::FaultKind::Duplicate, 1},      {"cut once", sim::FaultKind::Cut, 1},
      {"cut", sim::FaultKind::Cut, sim::kPersistent}, {"damaged", sim::FaultKind::Corrupt, sim::kPersistent},
      {"foreign", sim::FaultKind::OtherHash, 1},      {"foreign always", sim::FaultKind::OtherHash, sim::kPersistent},
  };
  int value = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t asked = prompt->asked().size();
    const std::string typed = std::to_string(++value);
    device->sim().InjectFault({c.kind, 0, c.frames});
    EditValue(item, QString::fromStdString(typed));
    device->sim().ClearFault();
    if (Tree().GetItemColor(item) == model::kColourBlack) {
      EXPECT_EQ(Text(item, 5), "");
      EXPECT_EQ(device->Value("F.tim", 3), typed) << "shown written";
      EXPECT_EQ(prompt->asked().size(), asked);
      EXPECT_FALSE(filter->ChangedByUser());
    } else {
      EXPECT_EQ(Tree().GetItemColor(item), model::kColourRed);
      EXPECT_FALSE(filter->Status().empty());
      EXPECT_NE(Text(item, 5), "");  // the status on one line
      ASSERT_EQ(prompt->asked().size(), asked + 1);
      EXPECT_EQ(prompt->asked().back().text, filter->Status());
      EXPECT_TRUE(filter->ChangedByUser()) << "not written, still to be written";
    }
    EXPECT_EQ(Text(item, 2), typed);
    if (c.frames == sim::kPersistent && c.kind != sim::FaultKind::Late) {
      EXPECT_EQ(Tree().GetItemColor(item), model::kColourRed) << "no reply of its own came";
    }
    // The next edit on a clean line gets its own reply, not one left over from the faulty exchange.
    const std::string next = std::to_string(++value);
    EditValue(item, QString::fromStdString(next));
    EXPECT_EQ(device->Value("F.tim", 3), next);
    EXPECT_EQ(Text(item, 2), next);
    EXPECT_EQ(Text(item, 5), "");
    EXPECT_EQ(Tree().GetItemColor(item), model::kColourBlack);
  }
}

// A double click on a connector row goes to the element it links to.
TEST_F(TreeViewTest, ADoubleClickOnAConnectorSelectsTheLinkedBranch) {
  Open();
  model::Parameter* converter = Param("r.OD.i", 0);
  ASSERT_NE(converter, nullptr);
  QTreeWidgetItem* branch = Tree().ItemFromHandle(ItemOf(*converter))->parent();
  Tree().SetCurrentItem(CTreeListCtrl::Handle(branch));
  ASSERT_TRUE(frame->RouteCommand(cmd::kReadBranch));
  QTreeWidgetItem* connector = nullptr;
  for (int i = 0; i < branch->childCount(); ++i) {
    const TreeListItem* data = Tree().GetItemData(CTreeListCtrl::Handle(branch->child(i)));
    if (data && data->GetConnector() && Text(CTreeListCtrl::Handle(branch->child(i)), 0) == "ПВС")
      connector = branch->child(i);
  }
  ASSERT_NE(connector, nullptr);
  ASSERT_EQ(Text(CTreeListCtrl::Handle(connector), 2), "Преобразователь сигналов №1");

  Tree().scrollToItem(connector);
  Tree().SetCurrentItem(CTreeListCtrl::Handle(connector));
  const QRect row = Tree().visualItemRect(connector);
  const QPoint at(Tree().GetColumnWidth(0) + Tree().GetColumnWidth(1) + Tree().GetColumnWidth(2) / 2 -
                      Tree().horizontalScrollBar()->value(),
                  row.center().y());
  const int scrolledBefore = Tree().verticalScrollBar()->value();
  QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
  // The target lies out of view: the jump scrolls, and another row comes under the pointer.
  EXPECT_NE(Tree().verticalScrollBar()->value(), scrolledBefore);
  const model::TreeItem current = Tree().CurrentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_NE(current, CTreeListCtrl::Handle(connector));
  std::string caption = Text(current, 0);
  caption.erase(0, caption.find_first_not_of(' '));
  EXPECT_EQ(caption, "Преобразователь сигналов №1");
  const TreeListItem* target = Tree().GetItemData(current);
  ASSERT_NE(target, nullptr);
  EXPECT_NE(dynamic_cast<model::DescBranch*>(target->GetElement()), nullptr);
  EXPECT_FALSE(Tree().TextEditor() && Tree().TextEditor()->isVisible());
  EXPECT_FALSE(Tree().ListChooser() && Tree().ListChooser()->isVisible());
}

// A connector row says which element the branch links to; the value that decides it is the branch's own.
TEST_F(TreeViewTest, AnOpenedBranchShowsItsConnectorsAndTheirLinksFollowTheValues) {
  Open();
  model::Parameter* converter = Param("r.OD.i", 0);  // of the regulator of channel 1
  ASSERT_NE(converter, nullptr);
  const model::TreeItem item = ItemOf(*converter);
  ASSERT_NE(item, nullptr);
  QTreeWidgetItem* branch = Tree().ItemFromHandle(item)->parent();
  const auto links = [&] {
    std::vector<std::pair<std::string, std::string>> shown;
    for (int i = 0; i < branch->childCount(); ++i) {
      const model::TreeItem child = CTreeListCtrl::Handle(branch->child(i));
      const TreeListItem* data = Tree().GetItemData(child);
      if (data && data->GetConnector()) shown.emplace_back(Text(child, 0), Text(child, 2));
    }
    return shown;
  };
  using Links = std::vector<std::pair<std::string, std::string>>;
  // Nothing read yet: no data, shown as "нет".
  EXPECT_EQ(links(), (Links{{"Коммутатор", "нет"}, {"ПВС", "нет"}}));

  Tree().SetCurrentItem(CTreeListCtrl::Handle(branch));
  ASSERT_TRUE(frame->RouteCommand(cmd::kReadBranch));
  ASSERT_EQ(converter->Value(), "ПВС №1");
  // "OD.tP" is "ПВС", outside the switch connector's range: it agrees on nothing and names no switch.
  EXPECT_EQ(links(), (Links{{"Коммутатор", "нет"}, {"ПВС", "Преобразователь сигналов №1"}}));

  // A value chosen in the tree: the link follows it.
  Tree().scrollToItem(Tree().ItemFromHandle(item));
  const QRect row = Tree().visualItemRect(Tree().ItemFromHandle(item));
  Tree().SetCurrentItem(item);
  Tree().EditItem(Tree().GetColumnWidth(0) + Tree().GetColumnWidth(1) + Tree().GetColumnWidth(2) / 2 -
                      Tree().horizontalScrollBar()->value(),
                  row.center().y());
  CTreeListComboBox* list = Tree().ListChooser();
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(list->findText("ПВС №2"));
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(converter->Value(), "ПВС №2");
  EXPECT_EQ(links(), (Links{{"Коммутатор", "нет"}, {"ПВС", "Преобразователь сигналов №2"}}));

  // Opened again, the branch shows each connector once.
  branch->setExpanded(false);
  branch->setExpanded(true);
  QApplication::processEvents();
  EXPECT_EQ(links(), (Links{{"Коммутатор", "нет"}, {"ПВС", "Преобразователь сигналов №2"}}));

  // A new document keeps the structure, and the tree is filled anew: the rows come again, once.
  ASSERT_TRUE(doc->OnNewDocument());
  frame->InitialUpdateFrame(*host);
  QApplication::processEvents();
  const model::TreeItem again = ItemOf(*Param("r.OD.i", 0));
  ASSERT_NE(again, nullptr);
  branch = Tree().ItemFromHandle(again)->parent();
  EXPECT_EQ(links().size(), 2u);
}

TEST_F(TreeViewTest, CheckBoxesSwitchPollingAndRecording) {
  Open();
  model::Parameter* input = Param("r.CAL", 0);
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->HasPollTimer());
  const model::TreeItem item = input->ItemIn(&Tree());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Tree().GetItemStateImage(item), model::kStateImageOff);
  ClickCheckBox(item);
  EXPECT_TRUE(input->PollActive());
  EXPECT_EQ(Tree().GetItemStateImage(item), model::kStateImageOn);
  ClickCheckBox(item);
  EXPECT_FALSE(input->PollActive());

  ClickCheckBox(View().ProtocolItem());
  EXPECT_TRUE(doc->m_bProtocolRecording);
  ClickCheckBox(View().ProtocolItem());
  EXPECT_FALSE(doc->m_bProtocolRecording);
}

TEST_F(TreeViewTest, PolledValuesAppearLiveAndLandInTheDayLogWhileRecording) {
  Open();
  // Input 1 is asked for at the device's own address, input 2 at the address above it.
  model::Parameter* first = Param("r.CAL", 0);
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_TRUE(first && input);
  const model::TreeItem firstItem = first->ItemIn(&Tree());
  const model::TreeItem item = input->ItemIn(&Tree());
  ASSERT_TRUE(firstItem && item);
  ClickCheckBox(View().ProtocolItem());
  ASSERT_TRUE(doc->m_bProtocolRecording);
  const std::string dayFile = doc->m_pProtocolFileParam->Value();
  first->m_nPollPeriod = 200;
  input->m_nPollPeriod = 200;
  ClickCheckBox(firstItem);
  ClickCheckBox(item);
  ASSERT_TRUE(input->PollActive());

  EXPECT_TRUE(WaitFor([&] {
    return Text(item, 2) != kNoData && Text(firstItem, 2) != kNoData && DayRecords(dayFile).size() >= 4;
  })) << first->Status() << " / " << input->Status();
  EXPECT_EQ(Text(firstItem, 2), "10.500");
  EXPECT_EQ(Text(item, 2), "11.500");
  EXPECT_EQ(Text(item, 2), input->Value());
  EXPECT_EQ(first->Status(), "");
  EXPECT_EQ(input->Status(), "");
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourBlack);
  EXPECT_EQ(Tree().GetItemColor(firstItem), model::kColourBlack);
  const auto records = DayRecords(dayFile);
  ASSERT_FALSE(records.empty());
  const auto ofInput = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.index == 1; });
  ASSERT_NE(ofInput, records.end());
  EXPECT_EQ(ofInput->name_cp1251, "r.CAL");
  EXPECT_FALSE(ofInput->error);
  EXPECT_EQ(ofInput->data, input->RawReply());

  // A failed poll turns the row red and is recorded with the error flag. (Only input 2 is polled
  // now: the poll of input 1 would take every turn while each request waits out its time-out.)
  ClickCheckBox(firstItem);
  device->sim().InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent});
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourRed; }));
  EXPECT_TRUE(WaitFor([&] {
    const auto now = DayRecords(dayFile);
    return !now.empty() && now.back().error;
  }));
  device->sim().ClearFault();
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourBlack; }));

  // Recording off: the values still show, the file does not grow.
  ClickCheckBox(View().ProtocolItem());
  const std::size_t count = DayRecords(dayFile).size();
  QTest::qWait(700);
  EXPECT_EQ(DayRecords(dayFile).size(), count);
  ClickCheckBox(item);
}

// The tree is not refreshed while a table is shown; when its tab comes back it shows what the document
// holds now, not what it held when the tab was left.
TEST_F(TreeViewTest, ATreeShownAgainShowsWhatWasReadWhileATableWasShown) {
  Open();
  model::Parameter* limit = Param("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  const model::TreeItem item = ItemOf(*limit);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(frame->SelectTab(kTabObject1Id));
  ReadAll();
  ASSERT_NE(limit->Value(), kNoData);
  ASSERT_TRUE(frame->SelectTab(kTabTreesId));
  EXPECT_EQ(Text(item, 2), limit->Value());
}

TEST_F(TreeViewTest, TheMeasuredValueOfARunningObjectMovesWhilePolled) {
  Open();
  model::Parameter* value = Param("rEAd", 1);
  model::Parameter* state = Param("r.St", 0);
  model::Parameter* left = Param("r.tim", 0);
  ASSERT_TRUE(value && state && left);
  ASSERT_TRUE(device->sim().SetValueText("r.St", 0, "Работа"));  // object 1 runs its program
  ASSERT_TRUE(device->sim().SetValueText("r.tim", 0, "10:00"));
  for (model::Parameter* p : {value, state, left}) {
    p->m_nPollPeriod = 200;
    ClickCheckBox(p->ItemIn(&Tree()));
  }
  const model::TreeItem item = value->ItemIn(&Tree());
  ASSERT_TRUE(WaitFor([&] { return Text(item, 2) != kNoData; })) << value->Status();
  const std::string seen = Text(item, 2);
  EXPECT_TRUE(WaitFor([&] { return Text(item, 2) != seen; })) << "still " << seen;
  EXPECT_TRUE(WaitFor([&] { return Text(state->ItemIn(&Tree()), 2) == "Работа"; })) << state->Value();
  EXPECT_TRUE(WaitFor([&] { return left->Value() != kNoData && left->Value() != "10:00"; })) << left->Value();
  for (model::Parameter* p : {value, state, left}) ClickCheckBox(p->ItemIn(&Tree()));
}

TEST_F(TreeViewTest, AutomaticReadingFillsMissingValuesOneTickAtATime) {
  Open();
  auto missing = [&] {
    int n = 0;
    for (const model::Parameter& p : doc->m_Device.Parameters())
      if (p.Value() == kNoData && p.m_bAutoReadable) ++n;
    return n;
  };
  const int before = missing();
  ASSERT_GT(before, 12);
  frame->OnTimer(kAutoReadTimerId);  // off: nothing is read
  EXPECT_EQ(missing(), before);
  model::theAppState().m_bAutoRead = true;
  model::g_ProgressDone = 7;  // what the last exchange dialog counted
  for (int i = 0; i < 12; ++i) frame->OnTimer(kAutoReadTimerId);
  EXPECT_EQ(missing(), before - 12);
  // Single reads, no group's: no exchange dialog's progress moves.
  EXPECT_EQ(model::g_ProgressDone.load(), 7);
}

TEST_F(TreeViewTest, ProblemNavigationWalksTheRedItemsAndSaysWhenThereAreNoMore) {
  Open();
  model::Parameter* first = Param("Lo.L", 1);
  model::Parameter* second = Param("F.tim", 4);
  ASSERT_TRUE(first && second);
  first->SetStatus("Таймаут при передаче данных");
  second->SetStatus("Таймаут при передаче данных");
  View().OnUpdate(nullptr, 0);

  // A tree just built has no selection: the search then starts at the top of the main tree (down)
  // or at its bottom (up), and finds the red items it shows.
  std::vector<model::TreeItem> fromEnds;
  for (int command : {cmd::kNextProblem, cmd::kPrevProblem}) {
    Tree().SetCurrentItem(nullptr);
    const std::size_t asked = prompt->asked().size();
    ASSERT_TRUE(frame->RouteCommand(command));
    EXPECT_EQ(prompt->asked().size(), asked) << command;
    fromEnds.push_back(Tree().CurrentItem());
  }
  EXPECT_NE(fromEnds[0], fromEnds[1]);
  EXPECT_EQ(std::set<model::TreeItem>(fromEnds.begin(), fromEnds.end()),
            (std::set<model::TreeItem>{first->ItemIn(&Tree()), second->ItemIn(&Tree())}));

  Tree().SetCurrentItem(View().MainItem());
  // Both red leaves are reached, their collapsed branches opened on the way (they were not filled).
  std::set<model::TreeItem> found;
  std::vector<model::TreeItem> order;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(frame->RouteCommand(cmd::kNextProblem));
    order.push_back(Tree().CurrentItem());
    found.insert(Tree().CurrentItem());
  }
  EXPECT_EQ(found, (std::set<model::TreeItem>{first->ItemIn(&Tree()), second->ItemIn(&Tree())}));
  for (model::TreeItem item : order) EXPECT_TRUE(Tree().ItemFromHandle(item)->parent()->isExpanded());

  const std::size_t asked = prompt->asked().size();
  ASSERT_TRUE(frame->RouteCommand(cmd::kNextProblem));
  ASSERT_EQ(prompt->asked().size(), asked + 1);
  EXPECT_EQ(prompt->asked().back().text, texts::kNoMoreProblems);
  EXPECT_EQ(prompt->asked().back().caption, texts::kMessageCaption);
  EXPECT_EQ(Tree().CurrentItem(), order[1]);
  ASSERT_TRUE(frame->RouteCommand(cmd::kPrevProblem));
  EXPECT_EQ(Tree().CurrentItem(), order[0]);
}

TEST_F(TreeViewTest, ARebuildSelectsTheSameParameterAgainInsideItsFilledBranch) {
  Open();
  model::Parameter* filter = Param("F.tim", 5);
  ASSERT_NE(filter, nullptr);
  const model::TreeItem item = ItemOf(*filter);
  ASSERT_NE(item, nullptr);
  Tree().SetCurrentItem(item);
  View().OnInitialUpdate();
  const model::TreeItem again = filter->ItemIn(&Tree());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Tree().CurrentItem(), again);
}

TEST_F(TreeViewTest, WithoutADeviceTheOperativeTreeTheProtocolRowAndThePortSettingsAreGreyed) {
  Open(2, app::kStandardDevice, false);
  EXPECT_TRUE(Tree().GetItemData(View().OperItem())->m_bGreyed);
  EXPECT_TRUE(Tree().GetItemData(View().ProtocolItem())->m_bGreyed);
  EXPECT_EQ(Tree().GetItemStateImage(View().ProtocolItem()), 0);
  const model::TreeItem port = doc->m_Device.m_ProgramSettings.Parameters().empty()
                                   ? nullptr
                                   : doc->m_Device.m_ProgramSettings.Parameters().front()->ItemIn(&Tree());
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(Tree().GetItemData(port)->m_bGreyed);
}

TEST_F(TreeViewTest, ADocumentWithoutTreesShowsTheDeviceParametersAsNotDefined) {
  Open(1, app::kStandardDevice, false);  // the middle level of the standard device has no trees
  EXPECT_EQ(Text(View().MainItem(), 0), texts::kDeviceParams);
  EXPECT_EQ(Text(View().MainItem(), 2), texts::kNotDefined);
  EXPECT_EQ(View().OperItem(), nullptr);
  EXPECT_EQ(View().ProtocolItem(), nullptr);
}

TEST_F(TreeViewTest, HeaderClicksSortUpThenDownThenUp) {
  Open(2, app::kStandardDevice, false);
  int expected[] = {0, 1, 0};
  for (int image : expected) {
    View().OnHeaderClicked(1);
    EXPECT_EQ(Tree().GetSortImage(1), image);
    EXPECT_EQ(Tree().GetSortImage(0), -1);
  }
}

TEST_F(TreeViewTest, ColumnsWiderThanTheTreeScrollSidewaysInStepsOfSixPixels) {
  Open(2, app::kStandardDevice, false);
  frame->resize(500, 400);
  QApplication::processEvents();
  QScrollBar* bar = Tree().horizontalScrollBar();
  ASSERT_GT(Tree().ColumnsWidth(), Tree().viewport()->width());
  const int limit = bar->maximum();
  ASSERT_GT(limit, 30);
  EXPECT_EQ(limit, Tree().ColumnsWidth() - Tree().viewport()->width());

  bar->setValue(0);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(bar->value(), 6);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(bar->value(), 12);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(bar->value(), 6);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bar->value(), std::min(6 + Tree().viewport()->width(), limit));

  // The thumb dragged to v goes to v rounded down to a multiple of 6, plus 6; 0 stays 0, and the
  // end of the range is never passed.
  struct {
    int dragged;
    int shown;
  } const drags[] = {{0, 0}, {1, 6}, {13, 18}, {6, 12}, {5, 6}, {limit, limit}};
  bar->setSliderDown(true);
  for (const auto& d : drags) {
    bar->setSliderPosition(d.dragged);
    EXPECT_EQ(bar->value(), d.shown) << "dragged to " << d.dragged;
  }
  // The header and the rows scroll together.
  bar->setSliderPosition(25);
  EXPECT_EQ(Tree().header()->offset(), 30);
  bar->setSliderDown(false);

  // The wheel goes back as far as it went.
  bar->setValue(30);
  const int before = bar->value();
  for (int delta : {-120, 120}) {
    QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
  }
  EXPECT_EQ(bar->value(), before);
}

TEST_F(TreeViewTest, F1ShowsTheDescriptionPopupOfTheSelectedParameter) {
  Open(2, app::kStandardDevice, false);
  model::Parameter* filter = Param("F.tim", 2);
  ASSERT_NE(filter, nullptr);
  const model::TreeItem item = ItemOf(*filter);
  ASSERT_NE(item, nullptr);
  Tree().SetCurrentItem(item);
  ASSERT_TRUE(frame->RouteCommand(cmd::kHelp));
  EXPECT_EQ(doc->m_pDescribedParameter, filter);
  const HelpPopup& popup = View().DescriptionTip();
  EXPECT_TRUE(popup.isVisible());
  EXPECT_EQ(popup.Title().toStdString(), filter->GetDescription() + " (\"F.tim\")");
  EXPECT_NE(popup.Text().toStdString().find("от 0 до 600"), std::string::npos);
  QTest::keyClick(const_cast<HelpPopup*>(&popup), Qt::Key_Escape);
  EXPECT_FALSE(popup.isVisible());
}

TEST_F(TreeViewTest, FolderCommandsActOnTheSelectedBranch) {
  Open();
  model::Parameter* limit = Param("Hi.L", 4);
  ASSERT_NE(limit, nullptr);
  const model::TreeItem item = ItemOf(*limit);
  ASSERT_NE(item, nullptr);
  QTreeWidgetItem* branchItem = Tree().ItemFromHandle(item)->parent();
  Tree().SetCurrentItem(CTreeListCtrl::Handle(branchItem));
  ASSERT_TRUE(frame->RouteCommand(cmd::kReadBranch));
  EXPECT_EQ(doc->m_pSelectedBranch, Tree().GetItemData(CTreeListCtrl::Handle(branchItem))->GetElement());
  EXPECT_TRUE(WaitFor([&] { return limit->Value() != kNoData; }));
  // Another branch was not read.
  model::Parameter* other = Param("t.Stp", 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Value(), kNoData);
}

TEST_F(TreeViewTest, TheDeviceNetworkBranchRefusesAnAddressTheProgramSettingsRefuse) {
  Open();
  model::theAppState().m_bMenuImmediateWrite = true;
  model::DescBranch* net = doc->m_Device.m_pNetBranch;
  ASSERT_NE(net, nullptr);  // the branch of the demo's main tree, as the tree reader bound it
  model::Parameter* address = net->FindParameter("Addr");
  ASSERT_NE(address, nullptr);
  const model::TreeItem item = ItemOf(*address);
  ASSERT_NE(item, nullptr);
  Tree().SetCurrentItem(CTreeListCtrl::Handle(Tree().ItemFromHandle(item)->parent()));
  ASSERT_TRUE(frame->RouteCommand(cmd::kReadBranch));
  ASSERT_TRUE(WaitFor([&] { return net->GetValue("A.Len") == "8" && Text(item, 2) != kNoData; }));
  const std::string before = Text(item, 2);
  const std::string stored = device->Value("Addr");

  // 512 does not fit an 8-bit address: refused as in the program's own settings, nothing sent.
  const std::uint64_t lines = device->sim().GetStatistics().linesReceived;
  const std::size_t asked = prompt->asked().size();
  EditValue(item, "512");
  ASSERT_EQ(prompt->asked().size(), asked + 1);
  EXPECT_EQ(prompt->asked().back().text, texts::kAddressTooLong);
  EXPECT_EQ(Text(item, 2), before);
  EXPECT_EQ(address->Value(), before);
  EXPECT_EQ(device->sim().GetStatistics().linesReceived, lines);
  EXPECT_EQ(device->Value("Addr"), stored);
}

// An editor stays open while a read or a refresh of the document changes the row under it. Left as it
// opened it changes nothing: the old text it still shows is neither stored nor written over the new one.
TEST_F(TreeViewTest, AnEditorLeftAsItOpenedKeepsTheValueReadWhileItWasOpen) {
  Open();
  model::theAppState().m_bMenuImmediateWrite = true;
  struct Case {
    const char* name;
    int index;
    const char* deviceValue;  // what the device holds by the time the branch is read again
    const char* typed;        // null: the editor is left as it opened
    const char* shown;        // the row, the parameter and the device afterwards
  };
  const Case cases[] = {
      {"F.tim", 3, "50", nullptr, "50"},
      {"F.tim", 3, "55", "40", "40"},
      {"rEGL", 0, "Отключен", nullptr, "Отключен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.typed ? c.typed : "(nothing typed)"));
    model::Parameter* p = Param(c.name, c.index);
    ASSERT_NE(p, nullptr);
    const model::TreeItem item = ReadBranchOf(*p);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(Text(item, 2), c.deviceValue);
    OpenValueEditor(item);
    QWidget* editor = Tree().TextEditor() ? static_cast<QWidget*>(Tree().TextEditor()) : Tree().ListChooser();
    ASSERT_NE(editor, nullptr);

    ASSERT_TRUE(device->sim().SetValueText(c.name, c.index, c.deviceValue));
    Tree().SetCurrentItem(CTreeListCtrl::Handle(Tree().ItemFromHandle(item)->parent()));
    ASSERT_TRUE(frame->RouteCommand(cmd::kReadBranch));
    ASSERT_TRUE(WaitFor([&] { return Text(item, 2) == c.deviceValue; }));
    ASSERT_TRUE(Tree().TextEditor() || Tree().ListChooser()) << "the read closed the editor";

    device->sim().ClearRequestLog();
    if (c.typed) {
      Tree().TextEditor()->selectAll();
      QTest::keyClicks(Tree().TextEditor(), QString::fromUtf8(c.typed));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Tree().TextEditor(), nullptr);
    EXPECT_EQ(Tree().ListChooser(), nullptr);
    EXPECT_EQ(Text(item, 2), c.shown);
    EXPECT_EQ(p->Value(), c.shown);
    const std::vector<sim::Frame> requests = device->sim().RequestLog();
    const auto writes = std::count_if(requests.begin(), requests.end(), [](const sim::Frame& f) { return !f.read; });
    EXPECT_EQ(writes, c.typed ? 1 : 0);
    if (c.typed) {
      EXPECT_EQ(device->Value(c.name, c.index), c.shown);
    }
  }
}

// With immediate writing the row shows the value as the parameter holds it once written.
TEST_F(TreeViewTest, ATimeValueIsShownAsItIsHeldOnceWritten) {
  model::Parameter* step = nullptr;
  const model::TreeItem item = OpenForImmediateWriteOf("t.Stp", 0, step);
  ASSERT_NE(item, nullptr);
  struct Case {
    const char* typed;
    const char* held;
    const char* device;  // the device's value in seconds
  };
  for (const Case& c : {Case{"125", "02:05", "125"}, Case{"1:30", "01:30", "90"}, Case{"5999", "99:59", "5999"},
                        Case{"6000", "99:59", "5999"}}) {
    SCOPED_TRACE(c.typed);
    EditValue(item, QString::fromUtf8(c.typed));
    EXPECT_EQ(step->Value(), c.held);
    EXPECT_EQ(Text(item, 2), c.held);
    EXPECT_EQ(device->Value("t.Stp", 0), c.device);
  }
}

// A value typed into a cell and not ended when the window goes: closed by the user, the edit ends
// first, as a click elsewhere would end it, so that the value is written while the window still shows
// what happens and the save question knows of it; destroyed without a question (an exit request) the
// edit goes unended. The editor ended only while the window was destroyed, after any question, and
// wrote to the device from the window being torn down.
TEST_F(TreeViewTest, AValueBeingTypedWhenTheWindowGoesIsEndedBeforeTheCloseOrNotAtAll) {
  struct Case {
    const char* what;
    bool closedByUser;
  };
  for (const Case& c : {Case{"closed by the user", true}, Case{"destroyed without a question", false}}) {
    SCOPED_TRACE(c.what);
    model::Parameter* filter = nullptr;
    const model::TreeItem item = OpenForImmediateWriteOf("F.tim", 3, filter);
    ASSERT_NE(item, nullptr);
    const std::string before = device->Value("F.tim", 3);
    const QString typed = before == "37" ? "38" : "37";
    ASSERT_NE(TypeIntoValueEditor(item, typed), nullptr);

    const std::size_t boxes = prompt->asked().size();
    if (c.closedByUser) {
      const SeenAtClose seen = CloseAsTheUser("F.tim", 3);
      ASSERT_TRUE(seen.device.has_value()) << "the close did not reach the application";
      EXPECT_EQ(*seen.device, typed.toStdString()) << "the value typed was not written before the close";
      EXPECT_TRUE(seen.modified) << "the save question would not ask about the value typed";
    }
    const std::string valueBeforeDestruction = filter->Value();
    frame.reset();
    EXPECT_EQ(prompt->asked().size(), boxes) << "a box while the window was destroyed";
    EXPECT_EQ(filter->Value(), valueBeforeDestruction) << "the destruction ended the edit into the configuration";
    EXPECT_EQ(device->Value("F.tim", 3), c.closedByUser ? typed.toStdString() : before);
    Close();
    device.reset();
  }
}

// A value being typed when an exchange operation starts from the menu or the toolbar (which leave the
// focus in the editor) ends before the operation starts, as a click elsewhere would end it. Under a
// window system the exchange dialog took the editor's focus only once the operation ran, and the
// edit's immediate write went on the line beside the operation and into its log.
TEST_F(TreeViewTest, AValueBeingTypedWhenAnExchangeStartsIsWrittenBeforeIt) {
  model::Parameter* filter = nullptr;
  const model::TreeItem item = OpenForImmediateWriteOf("F.tim", 3, filter);
  ASSERT_NE(item, nullptr);
  const QString typed = device->Value("F.tim", 3) == "37" ? "38" : "37";
  ASSERT_NE(TypeIntoValueEditor(item, typed), nullptr);

  // What the dialog shows while it runs, and what the device held when it showed first.
  const SeenInExchange seen =
      RouteWatchingTheExchange(cmd::kReadStructure, "F.tim", 3, [&] { return Tree().TextEditor() != nullptr; });
  ASSERT_TRUE(seen.routed);
  ASSERT_TRUE(seen.deviceWhenShown.has_value()) << "no exchange dialog ran";
  EXPECT_FALSE(seen.editorOpenWhenShown);
  EXPECT_EQ(*seen.deviceWhenShown, typed.toStdString()) << "the value typed was not written before the operation";
  EXPECT_FALSE(seen.log.empty());
  EXPECT_EQ(seen.log.find("F.tim"), std::string::npos) << seen.log;
  EXPECT_EQ(Text(item, 2), typed.toStdString());
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourBlack);
}

// An edit that still ends while an operation runs (the dialog takes the focus of an editor left as
// it opened, or a value is ended then) puts nothing on the line beside the operation: an editor left
// as it opened changes nothing, and a value typed stays changed, to be written with the changed ones.
TEST_F(TreeViewTest, AnEditEndedWhileAnExchangeRunsWritesNothingBesideIt) {
  struct Case {
    const char* what;
    bool typed;  // else the editor is left as it opened
  };
  for (const Case& c : {Case{"left as it opened", false}, Case{"a value typed", true}}) {
    SCOPED_TRACE(c.what);
    model::Parameter* filter = nullptr;
    const model::TreeItem item = OpenForImmediateWriteOf("F.tim", 3, filter);
    ASSERT_NE(item, nullptr);
    const std::string before = device->Value("F.tim", 3);
    const QString typed = before == "37" ? "38" : "37";
    if (!c.typed) OpenValueEditor(item);
    device->sim().ClearRequestLog();

    bool ended = false;
    std::string log;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<CExchangeDlg*>(QApplication::activeModalWidget());
      if (!dialog || !ExchangeDialogOpen()) return;
      log = dialog->log()->toPlainText().toStdString();
      if (ended) return;
      ended = true;
      if (c.typed) {
        CTreeListEdit* edit = TypeIntoValueEditor(item, typed);
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Return);
      } else {
        ASSERT_NE(Tree().TextEditor(), nullptr) << "the editor ended before the operation";
        // What a window system sends as the dialog takes the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(Tree().TextEditor(), &out);
      }
    });
    watch.start();
    ASSERT_TRUE(frame->RouteCommand(cmd::kReadStructure));
    watch.stop();
    QApplication::processEvents();

    ASSERT_TRUE(ended) << "no operation ran";
    EXPECT_EQ(Tree().TextEditor(), nullptr);
    const std::vector<sim::Frame> requests = device->sim().RequestLog();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const sim::Frame& f) { return !f.read; }), 0);
    EXPECT_EQ(log.find("F.tim"), std::string::npos) << log;
    EXPECT_EQ(device->Value("F.tim", 3), before);
    EXPECT_EQ(filter->ChangedByUser(), c.typed);
    EXPECT_EQ(filter->Value(), c.typed ? typed.toStdString() : before);
    EXPECT_EQ(Text(item, 2), filter->Value());
    EXPECT_EQ(Tree().GetItemColor(item), c.typed ? model::kColourGreen : model::kColourBlack);
    Close();
    device.reset();
  }
}

}  // namespace
}  // namespace ui::testing
