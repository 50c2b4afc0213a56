/*
 * Tests what a branch does with its whole subtree: exchange with the device, counting, searching,
 * polling, repeating failed writes and filling a tree control. BranchFixture builds small trees by
 * hand over parameters it keeps itself. The exchange tests run against scripted devices that log
 * their calls, so the order of the calls is checked as well as the result. NetworkNodeTest covers
 * the special write that switches a node off, writes its settings and switches it on again;
 * BranchTreeTest compares the items that a recording sink received.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/branch_operations.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/support/recording_tree_sink.h"
#include "model/support/scripted_exchange.h"
#include "model/support/tree_test_device.h"

namespace model {
namespace {

using testing::NodeWriteExchange;
using testing::RecordingTreeSink;
using testing::ScriptedExchange;
using testing::TreeTestDevice;
using Strings = std::vector<std::string>;

// A parameter with this status is left out when failed writes are repeated, as
// WriteFailedParametersReportsWhatHappened shows with B. The text has to stay letter for letter as
// it is.
constexpr char kNotInitialised[] = "Значение не записанно, так как параметер не инициализирован";

// Branches made by hand over parameters the fixture keeps.
class BranchFixture : public ::testing::Test {
protected:
  // Creates a parameter without putting it in a branch, so a test can add the same one to several
  // branches. The reference stays valid while further parameters are created, because a deque does
  // not move its elements when it grows at the end.
  Parameter& P(const std::string& name, int linearIndex = 0, const std::string& value = "1") {
    Parameter& p = params_.emplace_back(name);
    p.m_nLinearIndex = linearIndex;
    p.m_bHasIndex = true;
    p.SetValue(value);
    return p;
  }
  static DescBranch& Sub(DescBranch& parent, const std::string& name) {
    // The parent takes the new branch over; the reference returned is good for as long as the
    // parent keeps it.
    parent.AddSubBranch(std::make_unique<DescBranch>(name, 0, 0, 0, 0));
    return *parent.SubBranches().back();
  }
  static Strings Names(const std::vector<Parameter*>& list) {
    Strings names;
    for (const Parameter* p : list) names.push_back(p->Name());
    return names;
  }

  // root(A, B) -> one(C) -> deep(D); root -> two(E)
  void MakeWalkTree() {
    // The parameters are created in the order of the walk, so params_[0] to params_[4] are A to E
    // in a test that creates no others first. The tests rely on these positions.
    for (const char* n : {"A", "B"}) root.AddParameter(&P(n));
    DescBranch& one = Sub(root, "one");
    one.AddParameter(&P("C"));
    Sub(one, "deep").AddParameter(&P("D"));
    Sub(root, "two").AddParameter(&P("E"));
  }

  // Declared before `root`, so it is destroyed after it: the parameters outlive the branches that
  // point to them.
  std::deque<Parameter> params_;
  DescBranch root{"root", 0, 0, 0, 0};
};

// --- bulk operations ----------------------------------------------------------------------------------

TEST_F(BranchFixture, ACancelAlreadySetTouchesNothing) {
  MakeWalkTree();
  ScriptedExchange device;
  // Set before the first call, so not even the line that announces a branch may appear.
  device.cancel = true;
  EXPECT_EQ(root.ReadAll(device), (ExchangeCounts{0, 0}));
  EXPECT_EQ(root.CompareAll(device), (ExchangeCounts{0, 0}));
  EXPECT_EQ(root.WriteAll(device, 1), (ExchangeCounts{0, 0}));
  EXPECT_TRUE(device.calls.empty());
  EXPECT_TRUE(device.lines.empty());
}

TEST_F(BranchFixture, ReadAndCompareWalkDepthFirstAndAddUp) {
  MakeWalkTree();
  ScriptedExchange device;
  // A nonzero result is a failure. It is counted and the walk goes on: five parameters handled, C
  // among them, and one failed.
  device.results["C"] = 1;
  EXPECT_EQ(root.ReadAll(device), (ExchangeCounts{5, 1}));
  EXPECT_EQ(device.Names(), (Strings{"A", "B", "C", "D", "E"}));
  // One line for each of the four branches, in the order of the walk: root, one, deep, two. Index
  // 2 is therefore 'deep'.
  ASSERT_EQ(device.lines.size(), 4u);
  EXPECT_EQ(device.lines[0].text, "Читаем ветвь 'root'");
  EXPECT_EQ(device.lines[2].text, "Читаем ветвь 'deep'");
  device.calls.clear();
  EXPECT_EQ(root.CompareAll(device), (ExchangeCounts{5, 1}));
  EXPECT_EQ(device.Names(), (Strings{"A", "B", "C", "D", "E"}));
}

TEST_F(BranchFixture, ACancelOnTheWayStopsEveryLaterBranch) {
  MakeWalkTree();
  ScriptedExchange device;
  // C is the third call. D lies below C's branch and E in a sibling of it, so the cancel has to
  // hold both on the way down and on the way back up.
  device.cancelDuringCall = 3;  // while C is compared
  root.CompareAll(device);
  EXPECT_EQ(device.Names(), (Strings{"A", "B", "C"}));
}

TEST_F(BranchFixture, WriteChangedWritesTheChangedOnesOfTheWholeSubtree) {
  MakeWalkTree();
  params_[1].SetChangedByUser(true);  // B
  params_[3].SetChangedByUser(true);  // D
  ScriptedExchange device;
  // Mode 0 writes just the changed parameters, mode 1 in the other tests all that may be written.
  // The changed ones here lie at different depths, B in the root and D two levels down.
  EXPECT_EQ(root.WriteAll(device, 0), (ExchangeCounts{2, 0}));
  EXPECT_EQ(device.Names(), (Strings{"B", "D"}));
}

TEST_F(BranchFixture, ResetExportAndImportRunOverTheSubtree) {
  MakeWalkTree();
  // The status is set so that the reset has something to clear; compare ClearValues, which leaves
  // it alone.
  for (Parameter& p : params_) p.SetStatus("ошибка");
  root.ResetToNoData();
  for (Parameter& p : params_) {
    EXPECT_EQ(p.Value(), "Нет данных") << p.Name();
    EXPECT_EQ(p.Status(), "") << p.Name();
  }
  std::vector<ParameterDbfRecord> records;
  root.ExportDbf(records);
  EXPECT_EQ(records.size(), 5u);
  int missing = 0;
  std::string list;
  // The map is empty, so each of the five parameters looks for its record in vain and is counted
  // as missing.
  root.ImportDbf(DbfRecordMap{}, 20, missing, list);
  EXPECT_EQ(missing, 5);
}

// --- the network-node write ---------------------------------------------------------------------------

// The first network-node branch as the demo trees have it: "Node" and "Ch.At" of its own, the nodes of
// its graph in a sub-branch; the device's table holds "in.Gr" of both graphs.
class NetworkNodeTest : public ::testing::Test {
protected:
  NetworkNodeTest() {
    // The order of the Add calls fixes the places in device.table: Node 0, Ch.At 1, the two in.Gr
    // 2 and 3. AMissingGroupSettingIsSkipped uses the last two by number.
    node = &device.Add("Node", 0);
    node->SetValue("1");
    change = &device.Add("Ch.At", 0);
    change->m_bEditableTable = false;  // written only because the force-write-all flag is set
    change->SetValue("7");
    // Index 1 comes before index 0 on purpose of the check: a search by name alone would find "g1"
    // for the first node too, and the expected "in.Gr=g0" would not appear.
    device.Add("in.Gr", 1).SetValue("g1");
    device.Add("in.Gr", 0).SetValue("g0");
    absc = &device.Add("absc", 0);
    absc->SetValue("a");
    ordn = &device.Add("ordn", 0);
    ordn->SetValue("o");
    // Only Node and Ch.At belong to the branch itself; absc and ordn sit in the sub-branch, and
    // the in.Gr entries are reached through the device's table alone.
    branch.AddParameter(node);
    branch.AddParameter(change);
    branch.AddSubBranch(std::make_unique<DescBranch>("Узлы", 0, 0, 0, 0));
    branch.SubBranches()[0]->AddParameter(absc);
    branch.SubBranches()[0]->AddParameter(ordn);
    // The place in `nodes` tells which network node a branch is: 0 here, so the in.Gr with index 0
    // belongs to it.
    exchange.nodes[0] = &branch;
  }

  bool ForceWasSetForAll() const {
    for (const auto& c : exchange.calls)
      if (!c.force) return false;
    return true;
  }

  TreeTestDevice device;
  Parameter* node;
  Parameter* change;
  Parameter* absc;
  Parameter* ordn;
  DescBranch branch{"График коррекции уставки №1", 0, 0, 0, 0};
  // Holds on to `device`, so it has to be declared after it: members are built in the order of
  // their declaration.
  NodeWriteExchange exchange{device};
};

TEST_F(NetworkNodeTest, SwitchesTheNodeOffWritesGroupAndSubBranchesThenItsOwnWithTheRealNode) {
  const ExchangeCounts counts = branch.WriteAll(exchange, 1);
  // The node goes to 0 first, so that its settings change while it is off. The group setting and
  // the sub-branch follow, and only then come the branch's own parameters, with the node's real
  // value 1. Ch.At gets through although it is not editable, because the write is forced.
  EXPECT_EQ(exchange.Lines(),
            (Strings{"W Node=0", "W in.Gr=g0", "W absc=a", "W ordn=o", "W Node=1", "W Ch.At=7"}));
  EXPECT_TRUE(ForceWasSetForAll());
  // The flag must not outlast the write, or later plain writes would be forced as well.
  EXPECT_FALSE(exchange.forceWriteAll);
  // Node and Ch.At make the 2; switching off, the group setting and the sub-branch add nothing to
  // it.
  EXPECT_EQ(counts, (ExchangeCounts{2, 0}));  // only the branch's own parameters
  // The 0 was for the device only; the parameter has its own value again afterwards.
  EXPECT_EQ(node->Value(), "1");
}

TEST_F(NetworkNodeTest, TheSecondNodeWritesTheSecondGroupSetting) {
  // The branch now stands in place 1, so in.Gr with index 1 is written, "g1" in place of "g0".
  exchange.nodes = {nullptr, &branch};
  branch.WriteAll(exchange, 1);
  EXPECT_EQ(exchange.Lines().at(1), "W in.Gr=g1");
}

TEST_F(NetworkNodeTest, AMissingGroupSettingIsSkipped) {
  // Both in.Gr entries are renamed, so the search for the group setting finds nothing. The rest of
  // the sequence must stay the same.
  device.table[2].SetName("other");
  device.table[3].SetName("other");
  branch.WriteAll(exchange, 1);
  EXPECT_EQ(exchange.Lines(), (Strings{"W Node=0", "W absc=a", "W ordn=o", "W Node=1", "W Ch.At=7"}));
}

TEST_F(NetworkNodeTest, WithoutAWriteAllOperationOrForAnotherBranchTheWriteIsPlain) {
  exchange.writingAll = false;
  branch.WriteAll(exchange, 1);
  // The plain order is the other way round: the branch's own parameters first, then the
  // sub-branch, with no switching off.
  EXPECT_EQ(exchange.Lines(), (Strings{"W Node=1", "W absc=a", "W ordn=o"}));  // Ch.At is not editable
  exchange.calls.clear();
  exchange.writingAll = true;
  // Now everything is being written, but the branch is not among the network nodes. Either
  // condition missing is enough for the plain write.
  exchange.nodes = {nullptr, nullptr};
  branch.WriteAll(exchange, 1);
  EXPECT_EQ(exchange.Lines(), (Strings{"W Node=1", "W absc=a", "W ordn=o"}));
  EXPECT_FALSE(exchange.forceWriteAll);
}

// A cancel between switching the node off and switching it on again must not leave it off.
TEST_F(NetworkNodeTest, ACancelOnTheWayStillSwitchesTheNodeOnAgain) {
  // The calls up to here are Node=0, in.Gr and absc, so the cancel comes while the node is off.
  // ordn and Ch.At are given up, but the node still gets its 1.
  exchange.cancelAfterCall = 3;  // after "absc"
  const ExchangeCounts counts = branch.WriteAll(exchange, 1);
  EXPECT_EQ(exchange.Lines(), (Strings{"W Node=0", "W in.Gr=g0", "W absc=a", "X Node=1"}));
  EXPECT_EQ(counts, (ExchangeCounts{1, 0}));
  EXPECT_FALSE(exchange.forceWriteAll);
  EXPECT_EQ(node->Value(), "1");
}

TEST_F(NetworkNodeTest, AFailedFinalNodeWriteIsAttemptedAgain) {
  // The key holds the value as well, so only switching on fails; the first write, Node=0,
  // succeeds.
  exchange.results["Node=1"] = 1;
  const ExchangeCounts counts = branch.WriteAll(exchange, 1);
  // A failed node write does not stop the branch: Ch.At is still written, and the node is tried
  // once more at the very end.
  EXPECT_EQ(exchange.Lines(),
            (Strings{"W Node=0", "W in.Gr=g0", "W absc=a", "W ordn=o", "W Node=1", "W Ch.At=7", "X Node=1"}));
  // Node and Ch.At are the two, Node the failed one; the second attempt is not counted as a third.
  EXPECT_EQ(counts, (ExchangeCounts{2, 1}));
}

TEST_F(NetworkNodeTest, ANodeWithoutAValueIsNeverSwitchedOff) {
  // Neither text is a value that could be written back later, so switching the node off would
  // leave it off. The write falls back to the plain one, without force.
  for (const char* value : {"Нет данных", ""}) {
    exchange.calls.clear();
    node->SetValue(value);
    branch.WriteAll(exchange, 1);
    EXPECT_EQ(exchange.Lines(), (Strings{"W Node=" + std::string(value), "W absc=a", "W ordn=o"})) << value;
    EXPECT_FALSE(exchange.forceWriteAll);
  }
}

TEST_F(NetworkNodeTest, ABranchWithoutNodeIsWrittenPlainly) {
  // The node parameter is found by its name, so a branch without a "Node" has nothing to switch,
  // even though it is listed among the network nodes.
  node->SetName("Knot");
  branch.WriteAll(exchange, 1);
  EXPECT_EQ(exchange.Lines(), (Strings{"W Knot=1", "W absc=a", "W ordn=o"}));
}

// --- counts, values and searches ----------------------------------------------------------------------

TEST_F(BranchFixture, CountParametersByMode) {
  MakeWalkTree();
  // Three different marks on three parameters, A, C and E; D gets a default value in place of a
  // mark.
  params_[0].SetChangedByUser(true);
  params_[2].SetAccessChanged(true);
  params_[4].SetOwnerChanged(true);
  params_[3].m_strDefault = "0";
  EXPECT_EQ(root.CountParameters(1), 5);
  // Mode 0 counts a parameter with any of the three marks, so A, C and E make 3. Mode -1 finds D
  // alone, the one with a default value.
  EXPECT_EQ(root.CountParameters(0), 3);
  EXPECT_EQ(root.CountParameters(-1), 1);
  // Called on a sub-branch, the count covers that branch and what lies below it: C and D.
  EXPECT_EQ(root.SubBranches()[0]->CountParameters(1), 2);
}

TEST_F(BranchFixture, ClearValuesChangesOnlyTheValues) {
  MakeWalkTree();
  // D gets a status and a mark to show that they survive, unlike the status in ResetToNoData.
  params_[3].SetStatus("s");
  params_[3].SetChangedByUser(true);
  root.ClearValues();
  for (const Parameter& p : params_) EXPECT_EQ(p.Value(), "Нет данных");
  EXPECT_EQ(params_[3].Status(), "s");
  EXPECT_TRUE(params_[3].ChangedByUser());
}

TEST_F(BranchFixture, ABranchWithJustOneParameterStandsForIt) {
  MakeWalkTree();
  DescBranch& deep = *root.SubBranches()[0]->SubBranches()[0];
  // "deep" holds D and nothing else, so the parameter takes the branch's place.
  EXPECT_EQ(deep.GetSingleParameterOrSelf(), TreeObject(&params_[3]));
  // The cast matters: a TreeObject holds a branch as a pointer to its base class, and the
  // comparison needs the same kind of pointer on both sides.
  EXPECT_EQ(root.GetSingleParameterOrSelf(), TreeObject(static_cast<ObjectWithParameters*>(&root)));
  DescBranch& one = *root.SubBranches()[0];  // one parameter, but a sub-branch
  EXPECT_EQ(one.GetSingleParameterOrSelf(), TreeObject(static_cast<ObjectWithParameters*>(&one)));
  // A connector is content of its own, so the same branch with the same single parameter now
  // stands for itself.
  deep.AddConnector(std::make_unique<Connector>("К"));
  EXPECT_EQ(deep.GetSingleParameterOrSelf(), TreeObject(static_cast<ObjectWithParameters*>(&deep)));
}

TEST_F(BranchFixture, FindBranchAndParameterDepthFirst) {
  MakeWalkTree();
  // A second "d" with index 7, placed in the last branch, so that the walk meets D of "deep"
  // first.
  Parameter& again = P("d", 7);
  root.SubBranches()[1]->AddParameter(&again);
  DescBranch& deep = *root.SubBranches()[0]->SubBranches()[0];
  EXPECT_EQ(root.FindBranchOf(&params_[3]), &deep);
  EXPECT_EQ(root.FindBranchOf(nullptr), nullptr);
  // Never added to a branch, so the search has to go through the whole tree and come back with
  // nothing.
  Parameter stranger("X");
  EXPECT_EQ(root.FindBranchOf(&stranger), nullptr);

  DescBranch* holder = nullptr;
  EXPECT_EQ(root.FindParameterRecursive("d", -1, &holder), &params_[3]);  // case ignored, first in the walk
  EXPECT_EQ(holder, &deep);
  // The index decides here: D in "deep" has index 0 and is passed over in favour of the one with
  // index 7.
  EXPECT_EQ(root.FindParameterRecursive("D", 7, &holder), &again);
  EXPECT_EQ(holder, root.SubBranches()[1].get());
  // Cleared first, so that the check below shows whether a search without a result writes a
  // holder.
  holder = nullptr;
  EXPECT_EQ(root.FindParameterRecursive("D", 5, &holder), nullptr);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(root.FindParameterRecursive("E", 0), &params_[4]);
}

TEST(FindDeviceParameterTest, FirstEntryOfNameAndIndex) {
  TreeTestDevice device;
  device.Add("in.Gr", 1);
  device.Add("IN.GR", 0);
  device.Add("in.Gr", 0);
  // Entry 0 has the right name but index 1. Entries 1 and 2 both fit, as case does not count, and
  // the earlier one wins.
  EXPECT_EQ(FindDeviceParameter(device, "in.gr", 0), &device.table[1]);
  // Index -1 accepts any index, so the first entry of that name is taken.
  EXPECT_EQ(FindDeviceParameter(device, "in.Gr", -1), &device.table[0]);
  EXPECT_EQ(FindDeviceParameter(device, "in.Gr", 2), nullptr);
  EXPECT_EQ(FindDeviceParameter(device, "nothing", -1), nullptr);
}

TEST_F(BranchFixture, FindParametersByTextTakesIndexedNamesOnlyWithTheirIndex) {
  Parameter& ch3 = P("n.Ch", 3);
  Parameter& ch2 = P("n.Ch", 2);
  Parameter& idx = P("S.idx", 0);
  Parameter& s = P("S", 0);
  Parameter& x = P("Q", 0);  // no "q" in the text
  for (Parameter* p : {&ch3, &ch2, &idx, &s, &x}) root.AddParameter(p);
  Sub(root, "sub").AddParameter(&idx);
  std::vector<Parameter*> list;
  // n.Ch with index 2 is named with its index in the text, the one with index 3 is not. S is found
  // although it has no word of its own, because "S.idx" contains it.
  EXPECT_EQ(root.FindParametersByText(list, "n.Ch:2 S.idx "), 4);
  // S.idx is there twice, once for each branch that refers to it: the search does not remove
  // repeats, and the result 4 counts both.
  EXPECT_EQ(list, (std::vector<Parameter*>{&ch2, &idx, &s, &idx}));
}

TEST_F(BranchFixture, CollectParameterInfoMergesNamesAndJoinsTheGroupPath) {
  Parameter& p4 = P("P", 4);
  p4.SetDescription("описание");
  p4.SetType("DEC_dot");
  p4.m_nAttrPeriod = 10;
  p4.SetDecimals(2);
  p4.SetRange(-1.5, 99.0);
  root.AddParameter(&p4);
  DescBranch& channel = Sub(root, "Канал");
  // "p" differs from "P" only in case, so it joins the row of the root's parameter and does not
  // open one of its own. That row keeps the description, type and range of the first.
  channel.AddParameter(&P("p", 10));
  Parameter& q = P("Q", 1);
  q.SetCaption("подпись");
  channel.AddParameter(&q);
  DescBranch& input = Sub(channel, "Вход");
  input.AddParameter(&P("R", 2));

  std::vector<ParameterInfo> rows;
  root.CollectParameterInfo("", rows);
  // Four parameters, but P and p share a row, which leaves P, Q and R.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].groupPath, "");
  EXPECT_EQ(rows[0].name, "P");
  EXPECT_EQ(rows[0].description, "описание");
  EXPECT_EQ(rows[0].type, "DEC_dot");
  EXPECT_EQ(rows[0].groupPeriod, 10);
  EXPECT_EQ(rows[0].firstIndex, 4);
  EXPECT_EQ(rows[0].lastIndex, 10);
  // The row covers the indices 4 and 10, so the step is 10 - 4 = 6.
  EXPECT_EQ(rows[0].indexStep, 6);
  EXPECT_EQ(rows[0].decimals, 2);
  EXPECT_EQ(rows[0].lower, -1.5);
  EXPECT_EQ(rows[0].upper, 99.0);
  EXPECT_EQ(rows[1].groupPath, "Канал");
  // Q has no description, so its caption is shown in that place.
  EXPECT_EQ(rows[1].description, "подпись");
  // A single index has no distance to another one, which the constant marks.
  EXPECT_EQ(rows[1].indexStep, ParameterInfo::kNoStep);
  EXPECT_EQ(rows[2].groupPath, "Канал \\ Вход");

  // Index 7 is met after 10 in the walk, yet lies between the known ones. The step shrinks from 6
  // to 3, as 4, 7 and 10 are 3 apart, while the first and last index stay.
  input.AddParameter(&P("P", 7));
  rows.clear();
  root.CollectParameterInfo("", rows);
  EXPECT_EQ(rows[0].indexStep, 3);
  EXPECT_EQ(rows[0].firstIndex, 4);
  EXPECT_EQ(rows[0].lastIndex, 10);

  rows.clear();
  // A path handed in goes before the branch names, with the same separator as between two
  // branches.
  root.CollectParameterInfo("Верх", rows);
  EXPECT_EQ(rows[1].groupPath, "Верх \\ Канал");
}

// --- polling ----------------------------------------------------------------------------------------

TEST_F(BranchFixture, CreateParameterTimersSetsUpATwiceReferencedParameterOnce) {
  Parameter& twice = P("T", -3);  // an index in its request data, but a negative linear index
  Parameter& plain = P("U", 5);
  // Without an index in the request data the linear index decides: 5 becomes the offset of "U",
  // while the negative one of "V" gives 0.
  plain.m_bHasIndex = false;
  Parameter& none = P("V", -1);
  none.m_bHasIndex = false;
  root.AddParameter(&twice);
  root.AddParameter(&plain);
  root.AddParameter(&none);
  // The same parameter in a second branch, so the walk comes to it twice in one run.
  Sub(root, "again").AddParameter(&twice);
  root.CreateParameterTimers();
  EXPECT_TRUE(twice.HasPollTimer());
  EXPECT_TRUE(plain.HasPollTimer());
  EXPECT_TRUE(none.HasPollTimer());
  // The first pass takes the offset -3 and clears m_bHasIndex. Without a check for an existing
  // timer, the second would see no index and a negative linear index, the case of "V".
  EXPECT_EQ(twice.m_nAddressOffset, -3);  // a second pass would have made it 0
  EXPECT_FALSE(twice.m_bHasIndex);
  EXPECT_EQ(plain.m_nAddressOffset, 5);
  EXPECT_EQ(none.m_nAddressOffset, 0);
  const auto* timer = twice.PollTimer();
  // Running the whole set-up again must keep the timer object, not replace it.
  root.CreateParameterTimers();
  EXPECT_EQ(twice.PollTimer(), timer);
}

TEST_F(BranchFixture, PollStateAndPolledParameters) {
  MakeWalkTree();
  EXPECT_EQ(root.GetPollState(), kPollNone);
  params_[0].CreatePollTimer();  // A, the root's own
  EXPECT_EQ(root.GetPollState(), kPollTimersOnly);  // the last sub-branch has none
  params_[3].CreatePollTimer();                     // D, deep down
  // 0 means that the timer was started. A started timer anywhere below the branch is enough for
  // kPollActive.
  ASSERT_EQ(params_[3].StartPollTimer(), 0);
  EXPECT_EQ(root.GetPollState(), kPollActive);
  EXPECT_EQ(root.SubBranches()[1]->GetPollState(), kPollNone);
  std::vector<Parameter*> polled;
  // A has a timer that was never started and is collected all the same: having a timer is what
  // counts.
  EXPECT_EQ(root.CollectPolledParameters(polled), 2);
  EXPECT_EQ(Names(polled), (Strings{"A", "D"}));
  // Stopped by hand, so that no timer is still running when the fixture destroys its parameters.
  params_[3].StopPollTimer();
}

// --- failed parameters --------------------------------------------------------------------------------

class FakeLauncher : public GroupWriteLauncher {
public:
  // Handed out by reference, so WriteFailedParameters fills this very list and the test can look
  // at it afterwards.
  std::vector<Parameter*>& GroupParameters() override { return list; }
  void SetProgressTotal(int t) override { total = t; }
  // No dialog is shown: the call notes its mode and answers with `canRun`, which lets a test play
  // a dialog that could not run.
  bool RunExchangeDialog(int mode) override {
    modes.push_back(mode);
    return canRun;
  }
  std::vector<Parameter*> list;
  // Starts at -1, so a total that was set to 0 can be told from one that was never set.
  int total = -1;
  bool canRun = true;
  std::vector<int> modes;
};

TEST_F(BranchFixture, WriteFailedParametersReportsWhatHappened) {
  Parameter& timeout = P("A");
  timeout.SetStatus("Таймаут при передаче данных (нет связи)");
  Parameter& uninitialised = P("B");
  uninitialised.SetStatus(kNotInitialised);
  Parameter& good = P("C");
  Parameter& differs = P("D");
  // A status that reports a different value in the device counts as a failed write too, not only a
  // timeout.
  differs.SetStatus("Знач-е в приборе: '2',Ред-ый,фирм.");
  root.AddParameter(&timeout);
  root.AddParameter(&uninitialised);
  DescBranch& sub = Sub(root, "sub");
  sub.AddParameter(&good);
  // A is in both branches but may be written only once: the list is expected to be A, D.
  sub.AddParameter(&timeout);
  sub.AddParameter(&differs);

  FakeLauncher launcher;
  launcher.list.push_back(&good);  // left over from an earlier group operation
  // A leftover like the one in the list; the progress has to start from 0 again.
  g_ProgressDone = 9;
  EXPECT_EQ(WriteFailedParameters(launcher, root), FailedWriteResult::kWritten);
  EXPECT_EQ(Names(launcher.list), (Strings{"A", "D"}));
  EXPECT_EQ(launcher.total, 2);
  EXPECT_EQ(g_ProgressDone, 0);
  EXPECT_EQ(launcher.modes, (std::vector<int>{kExchangeGroupWrite}));

  launcher.canRun = false;
  // The failed parameters are still there, so the only difference from the first call is the
  // refusal of the dialog.
  EXPECT_EQ(WriteFailedParameters(launcher, root), FailedWriteResult::kNotRun);

  // This leaves B as the one parameter with a status, and B does not count. The total is still
  // set, to 0, but no dialog is started.
  timeout.SetStatus("");
  differs.SetStatus("");
  FakeLauncher onlyUninitialised;
  EXPECT_EQ(WriteFailedParameters(onlyUninitialised, root), FailedWriteResult::kNothingFailed);
  EXPECT_EQ(onlyUninitialised.total, 0);
  EXPECT_TRUE(onlyUninitialised.list.empty());
  EXPECT_TRUE(onlyUninitialised.modes.empty());
}

// --- the tree-list control ----------------------------------------------------------------------------

class BranchTreeTest : public BranchFixture {
protected:
  // Items under `parent`: "P:label" for a parameter, "B:label" for an element, "C:label|column 2"
  // for a connector.
  Strings Items(TreeItem parent) const {
    Strings out;
    for (TreeItem item : tree.Children(parent)) {
      const auto* r = tree.Find(item);
      // Column 0 is the label of any item; only connectors are checked in column 2 as well, where
      // their resolved text goes.
      const std::string label = r->columns.at(0);
      if (std::holds_alternative<Parameter*>(r->object)) out.push_back("P:" + label);
      else if (std::holds_alternative<Connector*>(r->object)) out.push_back("C:" + label + "|" + r->columns.at(2));
      else out.push_back("B:" + label);
    }
    return out;
  }
  Parameter& Described(const std::string& name, const std::string& description) {
    Parameter& p = P(name);
    // The description is what the tree shows as the label of a parameter, so the expected items
    // carry it and not the name.
    p.SetDescription(description);
    p.SetType("DEC_dot");
    return p;
  }

  RecordingTreeSink tree;
};

TEST_F(BranchTreeTest, AFreshInsertionPutsOneParameterUnderALeafAndTheRestOnExpansion) {
  DescBranch leaf("Лист", 0, 0, 3, 4);
  leaf.AddParameter(&Described("a", "первый"));
  leaf.AddParameter(&Described("b", "второй"));
  leaf.AddConnector(std::make_unique<Connector>("Ссылка", "Лист", "Вход#", "a", 1, 8));
  // A null parent puts the branch at the top level, which is why Items(nullptr) finds it.
  TreeItem item = leaf.AddBranchToTree(tree, nullptr, kInsertFresh, nullptr, false);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Items(nullptr), (Strings{"B:Лист"}));
  EXPECT_EQ(tree.Find(item)->image, 3);
  EXPECT_EQ(tree.Find(item)->selectedImage, 4);
  // One parameter is enough to give the item a child, so the control can offer to expand it. The
  // others wait for AddRemainingToTree.
  EXPECT_EQ(Items(item), (Strings{"P:первый"}));
  leaf.AddRemainingToTree(tree, item, false);
  leaf.ApplyConnectorTexts(tree, item);
  // In "Вход#" the # gives way to the number: the connector shows "Вход №1".
  EXPECT_EQ(Items(item), (Strings{"P:первый", "P:второй", "C:Ссылка|Вход №1"}));
  // Applying the texts a second time must not add the connector again: there are still three
  // children.
  leaf.ApplyConnectorTexts(tree, item);
  EXPECT_EQ(tree.Children(item).size(), 3u);
}

TEST_F(BranchTreeTest, SubBranchesComeNowAndASingleParameterBranchShowsAsItsParameter) {
  root.AddParameter(&Described("r", "корневой"));
  DescBranch& single = Sub(root, "Одиночка");
  single.AddParameter(&Described("s", "описание"));
  DescBranch& leaf = Sub(root, "Лист");
  leaf.AddParameter(&Described("l1", "один"));
  leaf.AddParameter(&Described("l2", "два"));
  TreeItem item = root.AddBranchToTree(tree, nullptr, kInsertFresh, nullptr, false);
  EXPECT_EQ(Items(item), (Strings{"P:Одиночка", "B:Лист"}));  // no own parameter: it has sub-branches
  // Since the item stands for the whole branch, the parameter takes over the branch's name as its
  // caption, in place of its description "описание".
  EXPECT_EQ(params_[1].Caption(), "Одиночка");
  EXPECT_TRUE(single.ConnectorTextsApplied());
  // "Лист" has no sub-branches and is not the branch to open, so it gets just its first parameter
  // for now.
  EXPECT_EQ(Items(tree.Children(item)[1]), (Strings{"P:один"}));
}

TEST_F(BranchTreeTest, TheBranchToOpenAndTheOperativeTreeGetEverythingWithTheirConnectors) {
  DescBranch& open = Sub(root, "Открыть");
  open.AddParameter(&Described("a", "первый"));
  open.AddParameter(&Described("b", "второй"));
  open.AddConnector(std::make_unique<Connector>("Ссылка", "Открыть", "Вход#", "a", 1, 8));
  // `open` is passed as the branch to open, so its second parameter and its connector arrive in
  // the same call, without AddRemainingToTree.
  TreeItem item = root.AddBranchToTree(tree, nullptr, kInsertFresh, &open, false);
  EXPECT_EQ(Items(tree.Children(item)[0]), (Strings{"P:первый", "P:второй", "C:Ссылка|Вход №1"}));

  // A sink of its own keeps the two trees apart. Items() reads `tree` only, so this one is asked
  // directly.
  RecordingTreeSink operative;
  DescBranch other("Оперативные", 0, 0, 0, 0);
  other.AddParameter(&Described("c", "третий"));
  other.AddParameter(&Described("d", "четвертый"));
  other.AddConnector(std::make_unique<Connector>("Ссылка", "Оперативные", "Канал", "x", 1, 8));
  // kInsertAll has the same effect without naming a branch to open: two parameters and the
  // connector at once, its text already in column 2.
  TreeItem top = other.AddBranchToTree(operative, nullptr, kInsertAll, nullptr, false);
  ASSERT_EQ(operative.Children(top).size(), 3u);
  EXPECT_EQ(operative.Find(operative.Children(top)[2])->columns.at(2), "нет");
}

TEST_F(BranchTreeTest, ARefusedItemInsertsNothingBelowIt) {
  MakeWalkTree();
  // The next insertion is that of the root's own item. With no item to hang the sub-branches on,
  // the null has to reach the caller.
  tree.RefuseNextInsert();
  EXPECT_EQ(root.AddBranchToTree(tree, nullptr, kInsertFresh, nullptr, false), nullptr);
}

}  // namespace
}  // namespace model
