#pragma once
// The second and third tabs of the main window: the program table of one control object. Its rows
// are the program steps (12 programs of 10 steps, the last of 8) and the rows "Авария" and "Стоп";
// its columns, in groups, the per-step parameters of the object's program table, of the set-point
// trees, the switches and the inspectors that belong to the object. The cells show the parameters of
// the device's slot tables and are edited in place; a pop-up menu reads, writes, compares or clears
// the selected cells or jumps to a parameter in the tree; F1 describes a parameter; the table prints.
//
// Both views show the object of the tab that is active (tab 3: object 1, tab 4: object 2).
//
// GUI thread only. Cells refer to the device's parameters, valid until the structure is torn down;
// the frame has the views forget them before that and refills them afterwards.

#include <QPixmap>

#include <functional>
#include <string>
#include <vector>

#include "ui/object_table_grid.h"
#include "ui/summary_table_view.h"

class QMenu;
class QPagedPaintDevice;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace model {
class Parameter;
}  // namespace model

namespace ui {

class CGVZ880TreeListView;

// The cell commands of the pop-up menu (the ids of the menu commands).
enum class CellOperation { kRead = 1, kWrite = 2, kCompare = 3, kGoToBranch = 4 };

class CGVZ880TableView : public CSummaryTableView, public ObjectTableOwner {
  Q_OBJECT
public:
  // The row count at the minimal level and otherwise.
  static constexpr int kRowsMinimal = 5;
  static constexpr int kRowsFull = 123;
  static constexpr int kColumns = 16;
  static constexpr int kFixedRows = 3;
  static constexpr int kFixedColumns = 2;
  static constexpr int kHeaderRowHeight = 40;
  static constexpr int kStepNameWidth = 100;
  static constexpr int kNumberWidth = 56;  // the program and step numbers

  explicit CGVZ880TableView(QWidget* parent = nullptr);
  ~CGVZ880TableView() override;

  void SetDocument(app::CGVZ880Doc* document) { m_pDocument = document; }
  app::CGVZ880Doc* GetDocument() const { return m_pDocument; }

  // What the frame installs: the id of the tab shown (0 when none), the switch to the parameter-tree
  // tab (the tree view that tab shows, null when it shows none), and whether a main window exists.
  std::function<int()> m_ActiveTabId;
  std::function<CGVZ880TreeListView*()> m_ShowTreeTab;
  std::function<bool()> m_HasMainWindow;
  // The other views of the document hear of a value edited in this table (the frame routes it).
  std::function<void(const void* sender)> m_UpdateOtherViews;

  // 1 or 2 for the tab shown, 0 when the tab shown is no table.
  int GetActiveObject() const;

  // --- the document's updates ---
  void OnInitialUpdate() override;
  void OnUpdate(const void* sender, long hint) override;
  // The tab of the view was shown (or hidden).
  void OnActivateView(bool activate);
  // Every cell forgets the parameter it shows (the structure is going away).
  void ForgetParameters();

  // --- commands ---
  static bool HandlesCommand(int id);
  bool OnCommand(int id);
  void DoCellCommand(CellOperation operation);
  void OnClearCells();
  void OnHelp();
  // The print dialog, then the printout.
  void OnPrint();
  bool PrintTo(QPagedPaintDevice& device);
  // Menu 283 for the selected cells; null in no-device mode. The caller owns it.
  QMenu* CreateCellMenu(QWidget* parent);

  // --- ObjectTableOwner ---
  app::CGVZ880Doc* OwnerDocument() const override { return m_pDocument; }
  int WriteAtOnce(model::Parameter& parameter) override;
  void RefillProgramTable() override;
  void ParameterEdited(model::Parameter& parameter) override;
  void OnContextMenu(const QPoint& globalPos) override;

  // The write of an edited value; unset: the link's immediate write.
  std::function<int(model::Parameter&)> m_AutoWriteParameter;

private:
  void ApplyGridShape();
  void ClearCells();
  void FillRows(int object);
  // Returns the number of columns the groups need.
  int FillGroups(int object);
  // One column group of slot table `table` (1 to 5) for element `element`, from the column cursor on,
  // captioned `caption`.
  void FillCells(int table, int element, int entries, int& cursor, const std::string& caption);
  void FillParameterCell(int row, int column, model::Parameter& parameter, bool greying);
  void ColourCell(int row, int column, const model::Parameter& parameter, bool greying);
  void SetGroupCaption(const std::string& text, int count, int& cursor);
  std::string ProgramTableCaption() const;
  void FillProgramTable(int object, int& cursor);
  void MarkSeparator(int column);
  void GoToBranch();
  bool NoDeviceMode() const;

  app::CGVZ880Doc* m_pDocument = nullptr;
  std::vector<QPixmap> m_Images;  // bitmap 298: 0 an enabled program, 1 a disabled one
};

}  // namespace ui
