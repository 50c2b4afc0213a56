#pragma once
// The cells of an object table in the grid's own coordinates: row 0 and column 0 are the first fixed
// row and column, so that the table views address a cell exactly as the grid numbers it. Every cell
// holds a text, its alignment and word wrap, a text and a background colour, an image of the grid's
// image list and its item data (a number, or the parameter it shows); each column has its in-place
// editing, each row and column its size.
//
// GUI thread only. Parameters in item data are referred to, never owned.

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "model/tree_sink.h"

namespace model {
class Parameter;
}  // namespace model

namespace ui {

// How a column is edited in place.
enum class CellEditing { kNone, kEditBox, kDropDownList };

// What a cell refers to: nothing, a number (an element number, the separator mark), or a parameter.
using CellData = std::variant<std::monostate, long, model::Parameter*>;

// The alignment of a cell's text.
enum class CellAlignment { kLeft, kCentre, kRight };

struct CellFormat {
  CellAlignment alignment = CellAlignment::kLeft;
  bool wordWrap = false;
  bool operator==(const CellFormat&) const = default;
};

struct TableCell {
  QString text;
  CellFormat format;
  std::optional<model::Colour> textColour;        // unset: the window text
  std::optional<model::Colour> backgroundColour;  // unset: the window (the face colour in fixed cells)
  int image = -1;                                 // index into the image list; -1 none
  CellData data;
};

class ObjectTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kDefaultRowHeight = 22;
  static constexpr int kDefaultColumnWidth = 110;

  // The role under which a cell tells that a group separator stands at its left edge.
  static constexpr int kSeparatorRole = Qt::UserRole + 1;
  static constexpr int kWordWrapRole = Qt::UserRole + 2;
  static constexpr int kFixedRole = Qt::UserRole + 3;

  explicit ObjectTableModel(QObject* parent = nullptr);

  // --- the shape ---
  int RowCount() const { return m_nRows; }
  int ColumnCount() const { return m_nColumns; }
  void SetRowCount(int rows);
  void SetColumnCount(int columns);
  int FixedRowCount() const { return m_nFixedRows; }
  int FixedColumnCount() const { return m_nFixedColumns; }
  void SetFixedRowCount(int rows);
  void SetFixedColumnCount(int columns);
  bool IsFixed(int row, int column) const { return row < m_nFixedRows || column < m_nFixedColumns; }
  bool IsValid(int row, int column) const { return row >= 0 && row < m_nRows && column >= 0 && column < m_nColumns; }
  // Every cell back to its empty state, the shape kept.
  void DeleteAllItems();

  int RowHeight(int row) const;
  int ColumnWidth(int column) const;
  void SetRowHeight(int row, int height);
  void SetColumnWidth(int column, int width);

  CellEditing ColumnEditing(int column) const;
  void SetColumnEditing(int column, CellEditing editing);

  // --- cells (a cell outside the table reads empty and takes nothing) ---
  const TableCell* Cell(int row, int column) const;
  QString Text(int row, int column) const;
  void SetText(int row, int column, const QString& text);
  void SetFormat(int row, int column, CellFormat format);
  void SetTextColour(int row, int column, std::optional<model::Colour> colour);
  void SetBackgroundColour(int row, int column, std::optional<model::Colour> colour);
  void SetImage(int row, int column, int image);
  void SetData(int row, int column, CellData data);
  CellData Data(int row, int column) const;
  // The number in the item data; 0 when it holds none.
  long Number(int row, int column) const;
  model::Parameter* ParameterAt(int row, int column) const;
  // Empties the text and the item data (and the colours and the image) of one cell.
  void ClearCell(int row, int column);
  // Drops every parameter the cells refer to (before the parameters go away).
  void ForgetParameters();

  // Whether a group separator stands at the left edge of the column: row 0's item data is 1 there.
  bool IsSeparatorColumn(int column) const { return Number(0, column) == 1; }

  void SetImages(std::vector<QPixmap> images) { m_Images = std::move(images); }
  const std::vector<QPixmap>& Images() const { return m_Images; }

  // An edited text, called by setData; unset: the text is taken as it is.
  std::function<void(int row, int column, const QString& text)> m_TextFromEditor;

  // --- QAbstractTableModel ---
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  // A row height or a column width changed (the views follow).
  void sizesChanged();
  void fixedCountsChanged();

private:
  TableCell* MutableCell(int row, int column);
  void CellChanged(int row, int column);
  // One property of a cell takes a value; views hear of it only when it changed.
  template <typename T>
  void Change(int row, int column, T TableCell::*member, const T& value);
  std::size_t At(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nColumns) + static_cast<std::size_t>(column);
  }

  int m_nRows = 0;
  int m_nColumns = 0;
  int m_nFixedRows = 0;
  int m_nFixedColumns = 0;
  std::vector<TableCell> m_Cells;  // row-major
  std::vector<int> m_RowHeights;
  std::vector<int> m_ColumnWidths;
  std::vector<CellEditing> m_ColumnEditing;
  std::vector<QPixmap> m_Images;
};

}  // namespace ui
