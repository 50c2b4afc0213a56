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

#include "app/command_ids.h"

namespace ui {

// Command ids: the one list of the program.
namespace cmd = app::cmd;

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
