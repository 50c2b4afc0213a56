#pragma once
// The first tab of the main window: one tree with columns that shows the device's main parameter
// tree, the tree of operative (polled) parameters with the switch of the measurement protocol, and
// the program's own parameters. It rebuilds the tree for every new or opened document and starts the
// device's worker threads, refreshes the texts when the document changes, shows each polled value and
// appends it to the day's protocol while recording is on, moves the selection between problem
// parameters, hands the folder commands to the document and shows a parameter's description on F1.
//
// The header, the sideways scrolling and the column widths are those of the tree-list control itself
// (a QTreeWidget); the view adds the column sort by a header click and scrolls sideways in steps of 6
// pixels.
//
// GUI thread only. Item handles are valid from one rebuild to the next.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/exchange_session.h"
#include "measurement/protocol_file.h"
#include "model/tree_sink.h"

class QLabel;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace model {
class DescBranch;
class ObjectWithParameters;
class Parameter;
}  // namespace model

namespace ui {

class CParamTreeCtrl;
class HelpPopup;

// Item images of the fixed rows.
inline constexpr int kImageRoot = 25;
inline constexpr int kImageDeviceParameters = 1;
inline constexpr int kImageComputer = 2;
inline constexpr int kImageProtocolRow = 42;
inline constexpr int kImageHeading = 49;

// Where a dragged thumb of the sideways scroll bar stops: 0 at 0, else the position rounded down to
// a step of 6 pixels plus one step, never past the end of the range (`limit`).
int SidewaysThumbPosition(int position, int limit);

// The grid lines of the view: light grey.
inline constexpr model::Colour kViewGridColour = 0xC8C8C8;

class CGVZ880TreeListView : public QWidget {
  Q_OBJECT
public:
  explicit CGVZ880TreeListView(QWidget* parent = nullptr);
  ~CGVZ880TreeListView() override;

  void SetDocument(app::CGVZ880Doc* document);
  app::CGVZ880Doc* GetDocument() const { return m_pDocument; }

  // Whether a command-line job runs (no wait window then) and whether the program has a main
  // window (refreshes wait for one); the frame installs both.
  std::function<bool()> m_IsCommandLineJob;
  std::function<bool()> m_HasMainWindow;
  // Starts the device's worker threads, each only when it is not running (the operative tree is the
  // scan thread's source; null: no scan thread). Unset: the device's own start.
  std::function<void(model::DescBranch* operTree)> m_StartWorkerThreads;

  // --- the document's updates ---
  // The rebuild for a new or opened document.
  void OnInitialUpdate();
  // The refresh after a change of the document; `sender` is the view that caused it (or null).
  void OnUpdate(const void* sender, long hint);
  void RefreshItems(model::TreeItem item, bool showLinearIndex);
  // Deletes every item (before the document frees the structure the items show).
  void ClearTree();

  // A polled value handed over by the scan thread (through the frame to its active view); returns 0.
  // The values of one poll cycle come one after another in one turn of the event loop, so that the
  // tree repaints once for all of them.
  int OnParameterPolled(const PolledValue& value);

  // --- commands ---
  // Whether the view carries a handler of the command (problem navigation, folder commands, help).
  static bool HandlesCommand(int id);
  bool OnCommand(int id);
  void OnProblemNavigation(bool down);
  void OnFolderCommand(int id);
  void OnHelp();
  // The document's selected branch := the selected item's element when it is a tree branch.
  void SetSelectedBranch();

  // --- searches ---
  // Depth first over the descendants of `start` (each child before its own children): the first item
  // showing `element` (any when monostate) whose column-0 text equals `text` (any when empty).
  model::TreeItem FindItemForParameter(model::TreeItem start, const std::string& text,
                                       const model::TreeObject& element) const;
  model::TreeItem FindProblemItem(model::TreeItem item, bool down, bool first);
  // The first problem item of the main tree in the direction, searched from its first (down) or last
  // (up) branch.
  model::TreeItem FindProblemFromEnd(bool down);

  // Sorts the children of `first` and of each following sibling that has children, and so on down
  // to the leaves; `flag` 1 ascending.
  void SortItems(int column, bool flag, model::TreeItem first);
  // A click on a column header: the first click sorts ascending, each further click reverses.
  void OnHeaderClicked(int column);

  // The name of the selected item's element when it is a tree branch.
  std::optional<std::string> SelectedBranchName() const;

  CParamTreeCtrl& Tree() { return *m_pTree; }
  const CParamTreeCtrl& Tree() const { return *m_pTree; }
  HelpPopup& DescriptionTip() { return *m_pDescriptionTip; }
  model::TreeItem RootItem() const { return m_hRootItem; }
  model::TreeItem MainItem() const { return m_hMainItem; }
  model::TreeItem OperItem() const { return m_hOperItem; }
  model::TreeItem ComputerItem() const { return m_hComputerItem; }
  model::TreeItem ProtocolItem() const { return m_hProtocolItem; }

signals:
  // The selected item changed (the frame refreshes its command states).
  void selectionChanged();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  class DocumentLink;
  struct Selection;

  void CreateColumns();
  Selection RememberSelection();
  void InsertDocumentTrees(bool showLinearIndex);
  void InsertMainTree(bool showLinearIndex);
  void InsertOperativeTree(bool showLinearIndex);
  void InsertProtocolRows();
  void InsertComputerItems(bool showLinearIndex);
  void StartWorkerThreads();
  void RefreshItem(model::TreeItem item, bool showLinearIndex);
  void RecordPolledValue(const PolledValue& value);
  measurement::ProtocolRecord ProtocolRecordOf(const PolledValue& value) const;
public:
  // Writes the values kept back while recording was paused (when it is on again), else drops them.
  void WriteHeldRecords();
private:
  void ShowPolledValue(const PolledValue& value);
  void ShowRecordingProblem();
  model::TreeItem SearchSiblings(model::TreeItem start, bool down);
  void SortChildrenDeep(model::TreeItem item, int column, bool flag);
  bool IsRed(model::TreeItem item) const;
  bool NoDeviceMode() const;
  bool ShowLinearIndex() const;
  std::string RootCaption() const;
  void ShowWaitWindow(bool show);

  app::CGVZ880Doc* m_pDocument = nullptr;
  std::unique_ptr<DocumentLink> m_pDocumentLink;
  CParamTreeCtrl* m_pTree = nullptr;
  HelpPopup* m_pDescriptionTip = nullptr;
  QWidget* m_pWaitWindow = nullptr;

  model::TreeItem m_hRootItem = nullptr;
  model::TreeItem m_hMainItem = nullptr;
  model::TreeItem m_hOperItem = nullptr;
  model::TreeItem m_hComputerItem = nullptr;
  model::TreeItem m_hProtocolItem = nullptr;
  const model::DescBranch* m_pOpenBranch = nullptr;
  // A refresh came while the tab was not shown: the items still show what was before it.
  bool m_bRefreshPending = false;
  // Keeps the day file open from one polled value to the next.
  measurement::ProtocolRecorder m_Recorder;
  std::string m_strRecordingProblem;  // what the protocol row shows of the last failed record
  // Polled while recording was paused, with the day file each belongs to.
  std::vector<std::pair<std::string, measurement::ProtocolRecord>> m_HeldRecords;
};

}  // namespace ui
