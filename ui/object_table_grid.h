#pragma once
// The editable cell grid of an object table. Its cells live in an ObjectTableModel in the grid's own
// coordinates from the grid's construction on; four views, made when first needed, show them: the body
// with the scrolling cells and, over its margins, the fixed rows, the fixed columns and their corner,
// which follow the body's scrolling in their own direction only. Members that only read or change the
// cells never make the views; the reads of the focus cell and the redraw answer without them as views
// just made would. A delegate paints every cell and opens the in-place editor of a body cell by its
// column's editing: an edit box, or a drop-down list that FillInPlaceList fills.
//
// An ended edit arrives in SetTextFromEditor, which checks it, stores it in the parameter the cell
// shows and writes it to the device at once when the owner (the table view with its document)
// allows; boxes it shows wait until the edit has ended, since the editor would take a box's focus as
// the end of another edit. A click on a fixed cell selects its column, its row or everything.
//
// GUI thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bridge.h"
#include "ui/object_table_model.h"

class QComboBox;
class QPagedPaintDevice;
class QTableView;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace model {
class Parameter;
}  // namespace model

namespace ui {

class HelpPopup;
class ObjectTableBody;

// A cell of the grid.
struct GridCell {
  int row = -1;
  int column = -1;
  bool IsValid() const { return row >= 0 && column >= 0; }
  bool operator==(const GridCell&) const = default;
};

// What the grid needs of the view it lives in.
class ObjectTableOwner {
public:
  virtual ~ObjectTableOwner() = default;
  // The document whose names and parameters the grid edits; null: edits stay in the grid.
  virtual app::CGVZ880Doc* OwnerDocument() const = 0;
  // Writes an edited parameter at once (the link's immediate write): 0 written, 1000 nothing to do.
  virtual int WriteAtOnce(model::Parameter& parameter) = 0;
  // The program-table group of the active tab's object is filled again from column 3.
  virtual void RefillProgramTable() = 0;
  // An edit stored a new value in a parameter that other views may show too.
  virtual void ParameterEdited(model::Parameter& parameter) = 0;
  // The pop-up menu at a point of the screen.
  virtual void OnContextMenu(const QPoint& globalPos) = 0;
};

class CObjectTableGrid : public QWidget {
  Q_OBJECT
public:
  explicit CObjectTableGrid(QWidget* parent = nullptr);
  ~CObjectTableGrid() override;

  void SetOwner(ObjectTableOwner* owner) { m_pOwner = owner; }
  ObjectTableOwner* Owner() const { return m_pOwner; }

  ObjectTableModel& Model() { return m_Model; }
  const ObjectTableModel& Model() const { return m_Model; }
  QTableView* Body() const;
  HelpPopup& Tip();

  // --- the grid kit's operations the table relies on ---
  void SetImageList(std::vector<QPixmap> images) { m_Model.SetImages(std::move(images)); }
  int GetRowCount() const { return m_Model.RowCount(); }
  int GetColumnCount() const { return m_Model.ColumnCount(); }
  void SetRowCount(int rows) { m_Model.SetRowCount(rows); }
  void SetColumnCount(int columns) { m_Model.SetColumnCount(columns); }
  // Appends a column; its index, or -1 when it cannot be added.
  int InsertColumn();
  void SetFixedRowCount(int rows) { m_Model.SetFixedRowCount(rows); }
  void SetFixedColumnCount(int columns) { m_Model.SetFixedColumnCount(columns); }
  void SetRowHeight(int row, int height) { m_Model.SetRowHeight(row, height); }
  void SetColumnWidth(int column, int width) { m_Model.SetColumnWidth(column, width); }
  void SetColumnEditing(int column, CellEditing editing) { m_Model.SetColumnEditing(column, editing); }
  // All cells, rows and columns go; the grid is empty.
  void DeleteAllItems();

  GridCell GetFocusCell() const;
  void SetFocusCell(GridCell cell);
  // The selected cells, row by row.
  std::vector<GridCell> GetSelectedCells() const;
  void SetSelectedRange(int firstRow, int firstColumn, int lastRow, int lastColumn);
  void Redraw();

  // Prints every row and column on pages of the device; the fixed rows and columns head every page.
  // False when the device would not print (a printer that failed to start).
  bool Print(QPagedPaintDevice& device, const QString& title);

  // The centre of a cell in screen coordinates.
  QPoint CellCentreOnScreen(GridCell cell) const;
  // The body takes the keyboard focus.
  void TakeFocus();
  // Ends an in-place edit still open, as leaving its cell would: the text typed is checked, stored
  // and written at once like any other; with `onlyEdited` an editor left as it opened stays open.
  void EndEdit(bool onlyEdited);
  // Closes an in-place edit still open without storing anything.
  void DiscardEdit();

  // --- what the object tables add to the grid ---
  // An ended in-place edit of a cell with its new text: checked, stored, written at once.
  void SetTextFromEditor(int row, int column, const QString& text);
  // The items of the drop-down list of a cell of the column.
  void FillInPlaceList(int column, QComboBox& list);

  // Boxes shown after the current edit has ended.
  void ShowBoxLater(platform::PromptRequest box);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class ObjectTableBody;
  // The views, made on first need: before the first paint or by a member that works on them.
  void EnsureViews() const;
  void MakeViews();
  void SyncLayout();
  void PlaceFixedViews();
  void SelectFromFixedCell(const QModelIndex& index);
  void EndStepNameEdit(int row, const QString& text);
  void EndValueEdit(int row, int column, model::Parameter& parameter, const QString& text);

  ObjectTableModel m_Model;
  ObjectTableOwner* m_pOwner = nullptr;
  ObjectTableBody* m_pBody = nullptr;
  QTableView* m_pTop = nullptr;     // the fixed rows
  QTableView* m_pLeft = nullptr;    // the fixed columns
  QTableView* m_pCorner = nullptr;  // both
  HelpPopup* m_Tip = nullptr;
  bool m_bSyncing = false;
};

// The message that a typed value does not suit a parameter: its name, description and the value, the
// type, and the bounds when it has a range.
std::string TableValueRefusedText(const model::Parameter& parameter, const std::string& value);
// The text colour of a parameter's cell: red after a failed exchange, green for a change not yet
// written, grey for no data, else black.
model::Colour TableTextColour(const model::Parameter& parameter);

}  // namespace ui
