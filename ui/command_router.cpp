#include "ui/command_router.h"

#include <algorithm>

#include "ui/tree_list_texts.h"

namespace ui {

namespace {

bool HandledByDefault(int id, const CommandContext& context) { return context.handled && context.handled(id); }

// The two folder-write commands while the tree view is active.
CommandState FolderWriteState(int id, const CommandContext& context) {
  CommandState state;
  if (context.activeView != ActiveView::kParameterTree || !context.treeControlExists) {
    // A table writes its cells to the device; without one a write sends nothing, and its log would
    // tell of the values written.
    state.enabled = HandledByDefault(id, context) && !(context.activeView == ActiveView::kTable && context.noDevice);
    return state;
  }
  state.enabled = !context.noDevice;
  if (context.selectedBranchName && IsPointBranchName(*context.selectedBranchName)) state.enabled = false;
  return state;
}

// The check marks the frame shows; the modes live in their check state, so the update restates them.
void AddCheck(int id, const CommandContext& context, CommandState& state) {
  switch (id) {
    case cmd::kAutoReadMode: state.checked = context.autoRead; break;
    case cmd::kShowLinearIndex: state.checked = context.showLinearIndex; break;
    case cmd::kImmediateWrite: state.checked = context.immediateWrite; break;
    case cmd::kNoAttributes: state.checked = context.noAttributes; break;
    case cmd::kConverterSemiAuto:
      state.checked = !context.automaticConverter;
      state.radio = true;
      break;
    case cmd::kConverterAuto:
      state.checked = context.automaticConverter;
      state.radio = true;
      break;
    default: break;
  }
}

}  // namespace

bool IsDeviceCommand(int id) {
  return std::find(kDeviceCommandIds.begin(), kDeviceCommandIds.end(), id) != kDeviceCommandIds.end();
}

bool IsPointBranchName(const std::string& name) { return name.find(texts::kPointBranch) != std::string::npos; }

CommandState DeviceCommandState(int id, const CommandContext& context) {
  CommandState state;
  switch (id) {
    case cmd::kWriteBranch:
    case cmd::kWriteChangedBranch: state = FolderWriteState(id, context); break;
    case cmd::kCompareBranch:
      // Only the tree view compares a folder; the table views compare their cells by a command of
      // their own, so on a table tab the menu entry did nothing at all.
      state.enabled = !context.noDevice && (context.activeView != ActiveView::kTable || HandledByDefault(id, context));
      break;
    case cmd::kGraph1: state.enabled = context.hasGraph1; break;
    case cmd::kGraph2: state.enabled = context.hasGraph2; break;
    default: state.enabled = IsDeviceCommand(id) && !context.noDevice; break;
  }
  AddCheck(id, context, state);
  return state;
}

CommandState ResolveCommandState(int id, const CommandContext& context) {
  if (IsDeviceCommand(id)) return DeviceCommandState(id, context);
  CommandState state;
  state.enabled = HandledByDefault(id, context);
  AddCheck(id, context, state);
  return state;
}

}  // namespace ui
