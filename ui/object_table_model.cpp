/*
 * Stores the cells in one row-major vector, beside vectors of row heights, column widths and
 * column editing that are resized with the table. Changes to the shape run between Qt's begin and
 * end calls, so attached views can follow them. Text, format, colour and image setters share
 * Change, which announces a cell only when its value differs. Views read through data and flags;
 * an editor's text comes back through setData, which passes it to m_TextFromEditor when that is
 * set. Item data has no role of its own, except that a 1 in row 0 marks a separator for the whole
 * column.
 */
#include "ui/object_table_model.h"

#include <algorithm>

#include "ui/tree_list_ctrl.h"

namespace ui {

namespace {

// The text is centred vertically in each case; only the horizontal part follows the cell.
Qt::Alignment ToQtAlignment(CellAlignment alignment) {
  switch (alignment) {
    case CellAlignment::kCentre: return Qt::AlignHCenter | Qt::AlignVCenter;
    case CellAlignment::kRight: return Qt::AlignRight | Qt::AlignVCenter;
    case CellAlignment::kLeft: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

ObjectTableModel::ObjectTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// --- the shape -----------------------------------------------------------------------------------

void ObjectTableModel::SetRowCount(int rows) {
  // A negative count is taken as 0, and an unchanged count returns before any view is told.
  rows = std::max(rows, 0);
  if (rows == m_nRows) return;
  if (rows > m_nRows) {
    beginInsertRows({}, m_nRows, rows - 1);
    m_nRows = rows;
    // Rows are added and dropped at the end of the row-major vector, so a plain resize keeps the
    // rest in place: with 3 columns, going from 2 to 4 rows grows it from 6 to 12 cells and leaves
    // cells 0 to 5 alone.
    m_Cells.resize(At(m_nRows, 0));
    m_RowHeights.resize(static_cast<std::size_t>(m_nRows), kDefaultRowHeight);
    endInsertRows();
  } else {
    beginRemoveRows({}, rows, m_nRows - 1);
    m_nRows = rows;
    m_Cells.resize(At(m_nRows, 0));
    m_RowHeights.resize(static_cast<std::size_t>(m_nRows));
    endRemoveRows();
  }
  m_nFixedRows = std::min(m_nFixedRows, m_nRows);
}

// Unlike a change of rows, this moves cells, because the column count is the stride of the vector.
// From 3 to 4 columns, cell (1, 0) goes from position 3 to position 4, so a second vector is
// filled and swapped in.
void ObjectTableModel::SetColumnCount(int columns) {
  columns = std::max(columns, 0);
  if (columns == m_nColumns) return;
  const int old = m_nColumns;
  const bool grow = columns > old;
  if (grow) beginInsertColumns({}, old, columns - 1);
  else beginRemoveColumns({}, columns, old - 1);
  // Row-major cells: every row keeps its first min(old, new) cells.
  std::vector<TableCell> cells(static_cast<std::size_t>(m_nRows) * static_cast<std::size_t>(columns));
  const int kept = std::min(old, columns);
  for (int r = 0; r < m_nRows; ++r)
    for (int c = 0; c < kept; ++c)
      cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)] =
          std::move(m_Cells[At(r, c)]);
  m_Cells = std::move(cells);
  // Must come after the move above: At multiplies by m_nColumns and has to find the cells by their
  // old stride.
  m_nColumns = columns;
  m_ColumnWidths.resize(static_cast<std::size_t>(columns), kDefaultColumnWidth);
  m_ColumnEditing.resize(static_cast<std::size_t>(columns), CellEditing::kNone);
  m_nFixedColumns = std::min(m_nFixedColumns, m_nColumns);
  if (grow) endInsertColumns();
  else endRemoveColumns();
}

void ObjectTableModel::SetFixedRowCount(int rows) {
  // Clamped to the rows present, so the row count has to be set first; on an empty table the
  // result is 0.
  m_nFixedRows = std::clamp(rows, 0, m_nRows);
  emit fixedCountsChanged();
}

void ObjectTableModel::SetFixedColumnCount(int columns) {
  m_nFixedColumns = std::clamp(columns, 0, m_nColumns);
  emit fixedCountsChanged();
}

// Row and column counts, sizes, fixed counts and column editing survive. The model reset makes
// views drop their selection and current cell.
void ObjectTableModel::DeleteAllItems() {
  beginResetModel();
  for (TableCell& cell : m_Cells) cell = TableCell();
  endResetModel();
}

int ObjectTableModel::RowHeight(int row) const {
  return row >= 0 && row < m_nRows ? m_RowHeights[static_cast<std::size_t>(row)] : 0;
}

int ObjectTableModel::ColumnWidth(int column) const {
  return column >= 0 && column < m_nColumns ? m_ColumnWidths[static_cast<std::size_t>(column)] : 0;
}

void ObjectTableModel::SetRowHeight(int row, int height) {
  if (row < 0 || row >= m_nRows) return;
  m_RowHeights[static_cast<std::size_t>(row)] = std::max(height, 0);
  emit sizesChanged();
}

void ObjectTableModel::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= m_nColumns) return;
  m_ColumnWidths[static_cast<std::size_t>(column)] = std::max(width, 0);
  emit sizesChanged();
}

CellEditing ObjectTableModel::ColumnEditing(int column) const {
  return column >= 0 && column < m_nColumns ? m_ColumnEditing[static_cast<std::size_t>(column)] : CellEditing::kNone;
}

void ObjectTableModel::SetColumnEditing(int column, CellEditing editing) {
  if (column >= 0 && column < m_nColumns) m_ColumnEditing[static_cast<std::size_t>(column)] = editing;
}

// --- cells ---------------------------------------------------------------------------------------

const TableCell* ObjectTableModel::Cell(int row, int column) const {
  // The pointer leads into m_Cells, so it must not be kept across a change of the row or column
  // count.
  return IsValid(row, column) ? &m_Cells[At(row, column)] : nullptr;
}

TableCell* ObjectTableModel::MutableCell(int row, int column) {
  return IsValid(row, column) ? &m_Cells[At(row, column)] : nullptr;
}

void ObjectTableModel::CellChanged(int row, int column) {
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i);
}

QString ObjectTableModel::Text(int row, int column) const {
  const TableCell* cell = Cell(row, column);
  return cell ? cell->text : QString();
}

// Writes through a pointer to member, so one body serves fields of different types that can be
// compared. A position outside the table is ignored.
template <typename T>
void ObjectTableModel::Change(int row, int column, T TableCell::*member, const T& value) {
  TableCell* cell = MutableCell(row, column);
  if (!cell || cell->*member == value) return;
  cell->*member = value;
  CellChanged(row, column);
}

void ObjectTableModel::SetText(int row, int column, const QString& text) { Change(row, column, &TableCell::text, text); }

void ObjectTableModel::SetFormat(int row, int column, CellFormat format) {
  Change(row, column, &TableCell::format, format);
}

void ObjectTableModel::SetTextColour(int row, int column, std::optional<model::Colour> colour) {
  Change(row, column, &TableCell::textColour, colour);
}

void ObjectTableModel::SetBackgroundColour(int row, int column, std::optional<model::Colour> colour) {
  Change(row, column, &TableCell::backgroundColour, colour);
}

void ObjectTableModel::SetImage(int row, int column, int image) { Change(row, column, &TableCell::image, image); }

void ObjectTableModel::SetData(int row, int column, CellData data) {
  TableCell* cell = MutableCell(row, column);
  if (!cell) return;
  // Taken before the store, to compare with the state after it. Replacing 0 with 1 in row 0
  // repaints the column; storing 1 over 1, or anything in a lower row, emits nothing.
  const bool separator = row == 0 && IsSeparatorColumn(column);
  cell->data = data;
  // The separator mark of row 0 is drawn down the whole column.
  if (row == 0 && separator != IsSeparatorColumn(column)) emit dataChanged(index(0, column), index(m_nRows - 1, column));
}

CellData ObjectTableModel::Data(int row, int column) const {
  const TableCell* cell = Cell(row, column);
  return cell ? cell->data : CellData();
}

long ObjectTableModel::Number(int row, int column) const {
  const TableCell* cell = Cell(row, column);
  const long* number = cell ? std::get_if<long>(&cell->data) : nullptr;
  // A stored 0 and a cell without a number read the same; callers who must tell them apart need
  // Data.
  return number ? *number : 0;
}

model::Parameter* ObjectTableModel::ParameterAt(int row, int column) const {
  const TableCell* cell = Cell(row, column);
  model::Parameter* const* parameter = cell ? std::get_if<model::Parameter*>(&cell->data) : nullptr;
  return parameter ? *parameter : nullptr;
}

void ObjectTableModel::ClearCell(int row, int column) {
  TableCell* cell = MutableCell(row, column);
  if (!cell) return;
  // Asked before the cell is emptied, since afterwards the mark is gone. The column-wide signal
  // includes row 0, so the cell itself needs no second one.
  const bool separator = row == 0 && IsSeparatorColumn(column);
  *cell = TableCell();
  if (separator) emit dataChanged(index(0, column), index(m_nRows - 1, column));
  else CellChanged(row, column);
}

// Numbers stay, and with them the separator marks; texts and colours stay too. No signal is
// needed, as no role shows a parameter.
void ObjectTableModel::ForgetParameters() {
  for (TableCell& cell : m_Cells)
    if (std::holds_alternative<model::Parameter*>(cell.data)) cell.data = CellData();
}

// --- QAbstractTableModel -------------------------------------------------------------------------

int ObjectTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nRows; }

int ObjectTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nColumns; }

QVariant ObjectTableModel::data(const QModelIndex& index, int role) const {
  const TableCell* cell = index.isValid() ? Cell(index.row(), index.column()) : nullptr;
  if (!cell) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cell->text;
    case Qt::TextAlignmentRole: return static_cast<int>(ToQtAlignment(cell->format.alignment));
    case Qt::ForegroundRole:
      if (cell->textColour) return ToQColor(*cell->textColour);
      // An empty variant leaves the choice of colour to whoever paints the cell.
      return {};
    case Qt::BackgroundRole:
      if (cell->backgroundColour) return ToQColor(*cell->backgroundColour);
      return {};
    case Qt::DecorationRole:
      // An index past the end of the image list shows no image, so cells may be given images
      // before the list is set.
      if (cell->image >= 0 && static_cast<std::size_t>(cell->image) < m_Images.size())
        return m_Images[static_cast<std::size_t>(cell->image)];
      return {};
    // The answer comes from row 0, whatever row is asked.
    case kSeparatorRole: return IsSeparatorColumn(index.column());
    case kWordWrapRole: return cell->format.wordWrap;
    case kFixedRole: return IsFixed(index.row(), index.column());
    default: return {};
  }
}

bool ObjectTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !IsValid(index.row(), index.column())) return false;
  // With a handler set, the cell is not written here; the handler decides what it shows. True is
  // returned either way, so it means the text was delivered, not that it was accepted.
  if (m_TextFromEditor) m_TextFromEditor(index.row(), index.column(), value.toString());
  else SetText(index.row(), index.column(), value.toString());
  return true;
}

Qt::ItemFlags ObjectTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  // Fixed cells stop here: they can be neither selected nor edited, even in a column whose editing
  // is set.
  if (IsFixed(index.row(), index.column())) return f;
  f |= Qt::ItemIsSelectable;
  if (ColumnEditing(index.column()) != CellEditing::kNone) f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace ui
