#pragma once
// The commands of the "Сервис" and "Файл" menus whose work is a dialog of the user interface: the
// single parameter, the calibration, the regulation, the set-point graphs, the structure report, the
// program's network settings, the HTML parameter list, the DBF export and import and the protocol
// export. The document carries the device commands; these need widgets, so the frame runs them for the
// active document.

#include <functional>

class QWidget;

namespace platform {
class UiBridge;
}

namespace app {
class CGVZ880Doc;
}

namespace ui {

class CGVZ880TreeListView;

// Whether `commandId` is one of these commands.
bool IsServiceCommand(int commandId);

// Runs the dialog of `commandId` for the document; false when the id is none of these commands.
// `bridge` carries a worker's reports to the user-interface thread (the protocol export's progress).
bool RunServiceCommand(int commandId, app::CGVZ880Doc& document, QWidget* parent, platform::UiBridge& bridge,
                       const std::function<CGVZ880TreeListView*()>& activeTreeView);

// The document's hook for the network-settings apply dialog (the APLY command and a job's new settings).
void InstallServiceDialogHooks(app::CGVZ880Doc& document, QWidget* parent);

}  // namespace ui
