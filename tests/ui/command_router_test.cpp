// The enable and check states of the main window's commands.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/command_router.h"

namespace ui {
namespace {

// Ids that some command target handles; the frame gathers them from its view, document and itself.
CommandContext TreeContext(bool noDevice) {
  CommandContext c;
  c.noDevice = noDevice;
  c.activeView = ActiveView::kParameterTree;
  c.treeControlExists = true;
  // Every id counts as handled here, so a command that comes out disabled in a test built on this
  // context was refused by a rule of its own and not for want of a handler.
  c.handled = [](int) { return true; };
  return c;
}

TEST(CommandRouter, NoDeviceModeDisablesTheWholeTableButTheGraphsWhileTheTreesAreShown) {
  CommandContext c = TreeContext(true);
  // Both graph flags must be set, because a graph command without its node stays disabled even
  // while the tree is shown, and the expectation below would then fail for these two ids.
  c.hasGraph1 = true;
  c.hasGraph2 = true;
  for (int id : kDeviceCommandIds) {
    const bool graph = id == cmd::kGraph1 || id == cmd::kGraph2;
    EXPECT_EQ(DeviceCommandState(id, c).enabled, graph) << id;
  }
  // Only the device flag changes between the two passes, so the difference in the results comes
  // from it alone.
  c.noDevice = false;
  for (int id : kDeviceCommandIds) EXPECT_TRUE(DeviceCommandState(id, c).enabled) << id;
}

TEST(CommandRouter, GraphsFollowTheDocumentsGraphNodesOnly) {
  CommandContext c = TreeContext(false);
  c.hasGraph1 = true;
  EXPECT_TRUE(ResolveCommandState(cmd::kGraph1, c).enabled);
  // The context reports this id as handled too, yet it stays disabled: the missing graph node
  // decides.
  EXPECT_FALSE(ResolveCommandState(cmd::kGraph2, c).enabled);
}

TEST(CommandRouter, FolderWritesAreRefusedForPointBranches) {
  struct Case {
    std::optional<std::string> branch;
    bool enabled;
  };
  // The refused names carry the word "Точка" once at the start and once at the end, so its place
  // in the name must not matter; "Вход №1" lacks it and stays writable.
  const Case cases[] = {
      {std::nullopt, true},             // no selection, no element or no branch
      {"Вход №1", true},
      {"Точка 3 графика", false},
      {"Уставка: Точка", false},
  };
  for (const Case& k : cases) {
    CommandContext c = TreeContext(false);
    c.selectedBranchName = k.branch;
    for (int id : {cmd::kWriteBranch, cmd::kWriteChangedBranch})
      EXPECT_EQ(ResolveCommandState(id, c).enabled, k.enabled) << id << " " << k.branch.value_or("-");
    // Reading and comparing a point stays possible.
    EXPECT_TRUE(ResolveCommandState(cmd::kReadBranch, c).enabled);
    EXPECT_TRUE(ResolveCommandState(cmd::kCompareBranch, c).enabled);
  }
}

TEST(CommandRouter, WithATableActiveTheFolderWritesAreLeftToWhoHandlesThem) {
  CommandContext c;
  c.activeView = ActiveView::kTable;
  // One of the two folder writes is in the set and the other is not, so equal treatment of both,
  // as in the tree, would fail one of the expectations.
  const std::set<int> tableHandles = {cmd::kReadBranch, cmd::kWriteBranch};
  // The set is captured by reference and has to outlive every resolve call made with this context.
  c.handled = [&](int id) { return tableHandles.count(id) > 0; };
  EXPECT_TRUE(ResolveCommandState(cmd::kWriteBranch, c).enabled);
  EXPECT_FALSE(ResolveCommandState(cmd::kWriteChangedBranch, c).enabled);
  // Commands outside the table: enabled exactly when handled.
  EXPECT_FALSE(ResolveCommandState(cmd::kNextProblem, c).enabled);
  // Without a device the table has nothing to write its cells to, and the folder read is in the
  // frame's own table: both stay greyed whoever handles them.
  c.noDevice = true;
  EXPECT_FALSE(ResolveCommandState(cmd::kWriteBranch, c).enabled);
  EXPECT_FALSE(ResolveCommandState(cmd::kReadBranch, c).enabled);
}

TEST(CommandRouter, TheFolderCompareIsOfferedOnlyWhereSomethingComparesAFolder) {
  struct Case {
    ActiveView view;
    bool handled;
    bool noDevice;
    bool enabled;
  };
  // In the table the answer needs both a handler and a device: handled with a device gives
  // enabled, and dropping either gives disabled. In the tree the fourth row is enabled although
  // nothing handles the id, so there only the device counts.
  for (const Case& k : {Case{ActiveView::kTable, false, false, false}, Case{ActiveView::kTable, true, false, true},
                        Case{ActiveView::kTable, true, true, false}, Case{ActiveView::kParameterTree, false, false, true},
                        Case{ActiveView::kParameterTree, false, true, false}}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(k.view) << k.handled << k.noDevice);
    CommandContext c;
    c.activeView = k.view;
    c.treeControlExists = true;
    c.noDevice = k.noDevice;
    c.handled = [&](int id) { return k.handled && id == cmd::kCompareBranch; };
    EXPECT_EQ(ResolveCommandState(cmd::kCompareBranch, c).enabled, k.enabled);
  }
}

// The device is absent here as well, which would disable the write if the tree existed; without
// the tree control only the handler's answer is left.
TEST(CommandRouter, WithoutATreeControlTheFolderWritesFallBackToTheDefault) {
  CommandContext c = TreeContext(true);
  c.treeControlExists = false;
  EXPECT_TRUE(ResolveCommandState(cmd::kWriteBranch, c).enabled);
  // An empty function must be taken as "not handled"; calling it would throw
  // std::bad_function_call.
  c.handled = {};
  EXPECT_FALSE(ResolveCommandState(cmd::kWriteBranch, c).enabled);
}

TEST(CommandRouter, CheckMarksShowTheModes) {
  CommandContext c = TreeContext(false);
  // The mark is an optional, and an empty one does not equal false, so this also demands that the
  // command has a mark at all.
  EXPECT_EQ(ResolveCommandState(cmd::kAutoReadMode, c).checked, false);
  c.autoRead = true;
  c.showLinearIndex = true;
  c.noAttributes = true;
  EXPECT_EQ(ResolveCommandState(cmd::kAutoReadMode, c).checked, true);
  EXPECT_EQ(ResolveCommandState(cmd::kShowLinearIndex, c).checked, true);
  EXPECT_EQ(ResolveCommandState(cmd::kImmediateWrite, c).checked, false);
  EXPECT_EQ(ResolveCommandState(cmd::kNoAttributes, c).checked, true);
  EXPECT_FALSE(ResolveCommandState(cmd::kReadAll, c).checked.has_value());

  // One flag drives both radio entries, so in each of its states one is checked and the other is
  // not.
  const CommandState semi = ResolveCommandState(cmd::kConverterSemiAuto, c);
  const CommandState automatic = ResolveCommandState(cmd::kConverterAuto, c);
  EXPECT_TRUE(semi.radio);
  EXPECT_EQ(semi.checked, true);
  EXPECT_EQ(automatic.checked, false);
  c.automaticConverter = true;
  EXPECT_EQ(ResolveCommandState(cmd::kConverterSemiAuto, c).checked, false);
  EXPECT_EQ(ResolveCommandState(cmd::kConverterAuto, c).checked, true);
}

// The enabled state and the mark are worked out independently: losing the device must not clear
// the mode the user chose.
TEST(CommandRouter, AutomaticReadingIsGreyedWithoutADeviceButKeepsItsMark) {
  CommandContext c = TreeContext(true);
  c.autoRead = true;
  const CommandState s = ResolveCommandState(cmd::kAutoReadMode, c);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.checked, true);
}

TEST(CommandRouter, TheTableHoldsTheTwentySixIds) {
  // The set drops duplicates, so an id entered twice in place of another would bring the size
  // below 26.
  const std::set<int> ids(kDeviceCommandIds.begin(), kDeviceCommandIds.end());
  EXPECT_EQ(ids.size(), 26u);
  EXPECT_TRUE(IsDeviceCommand(cmd::kUnnamed299));
  EXPECT_FALSE(IsDeviceCommand(cmd::kShowLinearIndex));
  EXPECT_FALSE(IsDeviceCommand(cmd::kPrevProblem));
}

}  // namespace
}  // namespace ui
