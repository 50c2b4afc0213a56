#pragma once
// The controls of the set-point graph dialog: the node list with its cell editor and the graph.
// The list shows ten rows of X and Y (greyed beyond the node count) and edits a cell in place; the
// graph draws the active nodes in a 0.1 mm frame with y upwards (a QPainter transform) and reads out
// the node under the mouse. What they compute comes from ui/graph_nodes.h.
//
// GUI thread only.

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/graph_nodes.h"

class QPainter;

namespace model {
class Parameter;
}  // namespace model

namespace ui {

class CmyListCtrl;

// The cell editor: its balloon tells what the parameter takes; Enter gives the focus back to the
// list, which ends the edit; Escape gives the edit up; losing the focus ends it.
class CmyEdit : public QLineEdit {
  Q_OBJECT
public:
  static constexpr int kId = 1001;
  static constexpr int kTipMaxWidth = 250;
  static constexpr int kTipShowMs = 20000;

  CmyEdit(CmyListCtrl& list, const model::Parameter& parameter, QWidget* parent);

  const std::string& TipTitle() const { return m_strTipTitle; }
  const std::string& TipText() const { return m_strTipText; }

protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void ShowTip();

  CmyListCtrl& m_List;
  std::string m_strTipTitle;
  std::string m_strTipText;
};

class CmyListCtrl : public QTableWidget {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 18;
  static constexpr std::uint8_t kReadOnlyBit = 0x01;  // of m_bReadOnly
  static constexpr std::uint8_t kGreyedBit = 0x01;    // of a row's m_RowGreyed byte
  static constexpr std::uint8_t kUnreadXBit = 0x02;   // the X shown is not the device's: its read failed
  static constexpr std::uint8_t kUnreadYBit = 0x04;   // the same for the Y
  static constexpr int kColumnX = 1;
  static constexpr int kColumnY = 2;

  // Windows colour values 0x00BBGGRR.
  static constexpr std::uint32_t kGridColour = 0xE3F4F3;
  static constexpr std::uint32_t kSelectedFill = 0xC0C0C0;
  static constexpr std::uint32_t kGreyText = 0xAAAAAA;
  static constexpr std::uint32_t kNoDataText = 0x0000FF;
  static constexpr std::uint32_t kReadingText = 0x408000;
  static constexpr std::uint32_t kBlackText = 0x000000;

  explicit CmyListCtrl(QWidget* parent = nullptr);

  // The columns "№", "X" and "Y" over the client width, all centred.
  void SetupColumns();
  // Appends row "%i." (number) with its X text; the Y text follows with SetCellText.
  void AppendRow(int number, const std::string& xText, bool greyed);
  // The cell shows the text; a node cell makes the graph follow.
  void SetCellText(int column, const std::string& text, int row);
  std::string CellText(int row, int column) const;
  // The text as drawn ("Нет данных" as "Н/Д") and its colour.
  std::string DisplayText(int row, int column) const;
  std::uint32_t TextColour(int row, int column) const;

  void SetRowGreyed(int row, bool greyed);
  bool RowGreyed(int row) const;
  // A node cell whose value the device did not confirm is drawn in the colour of no data, until the
  // user gives it a value.
  void SetCellUnread(int row, int column, bool unread);
  bool CellUnread(int row, int column) const;
  // The rows as the computations see them.
  std::vector<graph::NodeRow> Rows() const;
  // The parameter of cell (row, column) of a node column; null otherwise.
  model::Parameter* CellParameter(int row, int column) const;

  // Activation of a cell: opens the editor over a node cell that may be edited. Returns 0.
  int OnItemActivate(int row, int column);
  // Ends the edit of the open editor: stores the text (unless cancelled or "Н/Д"), or keeps the
  // editor open when the X is another row's already.
  void EndEdit();
  // Ends an open edit; false when the editor stayed open (a duplicate X).
  bool FinishEdit();
  // The dialog's control after the list (before it when `next` is false) takes the focus, as Tab
  // gives it in a dialog; the list itself when there is none.
  void FocusBeyond(bool next);
  // Another active row with this X (single precision) than `row`.
  bool FindDuplicateX(float x, int row) const;
  // Two active rows with one X (a node count can make a greyed row active beside its twin): the
  // duplicate warning, and true.
  bool RefuseDuplicateNodes();

  CmyEdit* Editor() const { return m_Edit; }
  int EditRow() const { return m_nEditRow; }
  int EditColumn() const { return m_nEditColumn; }

  std::uint8_t m_bReadOnly = 0;
  std::array<model::Parameter*, graph::kNodeParameters> m_Params{};
  std::vector<std::uint8_t> m_RowGreyed;
  std::uint8_t m_bEditAccepted = 0;

signals:
  // A node's value changed: the graph is to be laid out again.
  void nodesChanged();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class CmyEdit;
  void CloseEditor();
  QRect CellRect(int row, int column) const;
  bool ValidRow(int row) const { return row >= 0 && row < rowCount(); }
  void WarnDuplicate();
  // The warning on a duplicate X; the editor stays open with its text selected.
  void KeepDuplicateOpen();

  QPointer<CmyEdit> m_Edit;
  int m_nEditRow = -1;
  int m_nEditColumn = -1;
  bool m_bEnding = false;
};

class CmyGraf : public QWidget {
  Q_OBJECT
public:
  // Windows colour values 0x00BBGGRR.
  static constexpr std::uint32_t kTitleColour = 0x640000;
  static constexpr std::uint32_t kGridColour = 0xC3C3C3;
  static constexpr std::uint32_t kCurveColour = 200;
  static constexpr int kCurveWidth = 5;    // units
  static constexpr int kLabelHeight = 32;  // units
  static constexpr int kTitleHeight = 14;  // pixels
  static constexpr int kTitleRightGap = 5;  // pixels
  static constexpr int kOriginShift = 7;    // pixels right of the client area's left edge
  static constexpr int kTipMaxWidth = 250;

  explicit CmyGraf(QWidget* parent = nullptr);

  // The list the nodes come from and the graph's number.
  void SetSource(const CmyListCtrl* list, int graphNumber);
  // Takes the active nodes of the list, lays them out in the client area and redraws.
  void Recalc();
  // Draws the whole graph (the paint event's work).
  void Draw(QPainter& painter);
  void OnMouseMove(const QPoint& position);

  const graph::Layout& Layout() const { return m_Layout; }
  const std::vector<graph::Node>& Nodes() const { return m_Layout.nodes; }
  const std::vector<graph::Point>& Points() const { return m_Layout.points; }
  // The labels of the last drawing: X minimum, X maximum, Y minimum, Y maximum; empty without a curve.
  const std::vector<std::string>& Labels() const { return m_Labels; }
  bool TipShown() const { return m_bTipShown != 0; }
  int TipNode() const { return m_nTipNode; }
  const std::string& TipText() const { return m_strTipText; }

  // The drawing frame (origin kOriginShift pixels right of the bottom-left corner, units of 0.1 mm,
  // y upwards) to widget pixels, and back.
  QTransform DrawingTransform() const;
  graph::Point ToDrawingFrame(const QPoint& pixel) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Area {
    int left, bottom, right, top;
  };
  Area DrawingArea() const;
  void DrawTitle(QPainter& painter);
  void DrawAxes(QPainter& painter, const Area& a);
  void DrawCurve(QPainter& painter, const Area& plot);
  void DrawLabels(QPainter& painter, const Area& plot, const Area& a);
  void DrawText(QPainter& painter, const QFont& font, int x, int y, const std::string& text);

  const CmyListCtrl* m_pList = nullptr;
  int m_nGraph = 0;
  graph::Layout m_Layout;
  std::vector<std::string> m_Labels;
  std::uint8_t m_bTipShown = 0;
  int m_nTipNode = -1;
  std::string m_strTipText;
};

}  // namespace ui
