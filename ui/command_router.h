#pragma once
// Which commands of the main menu and the toolbar are enabled and checked. The frame asks whenever a
// menu opens, the tab or the selection changes, and once a second for the toolbar; the answer comes
// from the frame's own table for the device and mode commands, and for every other command from
// whether the active view, the document, the frame or the application handles it.
//
// Plain logic without widgets, so that the table can be checked case by case.

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace ui {

// Command ids of resource 128 (menu, toolbar) and of the views.
namespace cmd {
inline constexpr int kAutoReadMode = 134;
inline constexpr int kCheckLink = 138;
inline constexpr int kReadAll = 139;
inline constexpr int kWriteAll = 140;
inline constexpr int kSingleParameter = 141;
inline constexpr int kShowLinearIndex = 145;
inline constexpr int kForbidden = 146;
inline constexpr int kWriteFailed = 147;
inline constexpr int kReadBranchDoc = 150;
inline constexpr int kWriteBranchDoc = 151;
inline constexpr int kWriteChangedBranchDoc = 152;
inline constexpr int kCompareBranchDoc = 153;
inline constexpr int kExportHtml = 154;
inline constexpr int kWriteChanged = 256;
inline constexpr int kCompare = 257;
inline constexpr int kInitDevice = 263;
inline constexpr int kNewLevel = 264;
inline constexpr int kStructureReport = 265;
inline constexpr int kSendAply = 266;
inline constexpr int kProgramNetSettings = 268;
inline constexpr int kImmediateWrite = 271;
inline constexpr int kReadStructure = 272;
inline constexpr int kPrevProblem = 278;
inline constexpr int kNextProblem = 279;
inline constexpr int kWriteChangedBranch = 281;
inline constexpr int kCompareBranch = 282;
inline constexpr int kReadBranch = 284;
inline constexpr int kWriteBranch = 285;
inline constexpr int kExportProtocol = 288;
inline constexpr int kNoAttributes = 294;
inline constexpr int kChangePasswords = 296;
inline constexpr int kUnnamed299 = 299;  // in the frame's table, but no part of the program handles it
inline constexpr int kExportDbf = 302;
inline constexpr int kImportDbf = 303;
inline constexpr int kCalibrate = 32800;
inline constexpr int kGraph1 = 32804;
inline constexpr int kGraph2 = 32805;
inline constexpr int kConverterSemiAuto = 32810;
inline constexpr int kConverterAuto = 32811;
inline constexpr int kRegulation = 32824;
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kHelp = 57670;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
}  // namespace cmd

// The 26 commands whose state the frame's own update handler decides, in its table's order.
inline constexpr std::array<int, 26> kDeviceCommandIds = {
    285, 281, 139, 140, 256, 257, 147, 284, 282, 265, 272, 299, 32800,
    141, 138, 134, 271, 294, 268, 32810, 32811, 263, 266, 32824, 32804, 32805};

bool IsDeviceCommand(int id);

enum class ActiveView { kNone, kParameterTree, kTable };

// What the state of a command depends on, gathered by the frame at the moment of the update.
struct CommandContext {
  bool noDevice = false;  // a command-line job without a port
  bool autoRead = false;
  ActiveView activeView = ActiveView::kNone;
  bool treeControlExists = false;
  // The element of the tree view's selected item when it is a tree branch: its name.
  std::optional<std::string> selectedBranchName;
  bool hasGraph1 = false;
  bool hasGraph2 = false;
  // The check states of the three program modes and of the converter kind.
  bool showLinearIndex = false;
  bool immediateWrite = false;
  bool noAttributes = false;
  bool automaticConverter = false;
  // Whether the active view, the document, the frame or the application carries a handler of the id
  // (the class library's default for commands outside the frame's table).
  std::function<bool(int)> handled;
};

struct CommandState {
  bool enabled = false;
  std::optional<bool> checked;  // empty: the command shows no check mark
  bool radio = false;           // the check is a radio mark (one of a group)
  bool operator==(const CommandState&) const = default;
};

// The state of any command of the menu or the toolbar.
CommandState ResolveCommandState(int id, const CommandContext& context);

// The frame's own table (the 26 ids above).
CommandState DeviceCommandState(int id, const CommandContext& context);

// The two folder-write commands are refused for branches of a point (their name holds "Точка").
bool IsPointBranchName(const std::string& name);

}  // namespace ui
