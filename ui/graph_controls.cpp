/*
 * Lets the user edit the nodes of a graph in a table and draws the curve they describe. The table
 * holds the shown texts and a row of flag bits, while the values live in model parameters reached
 * through m_Params. Activating a node cell lays a line editor over it; losing the focus leads to
 * EndEdit, which checks the abscissa for duplicates, stores the value and emits nodesChanged
 * through SetCellText. The drawing widget reads the table's rows in Recalc, keeps the resulting
 * layout and paints from it, so Recalc has to run after values change.
 */
#include "ui/graph_controls.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "app/login_dialog.h"
#include "app/qt_prompt.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/graph_texts.h"
#include "ui/service_table.h"
#include "ui/service_texts_h22.h"
#include "ui/tree_list_ctrl.h"

namespace ui {

using app::ToQt;
namespace gtexts = graph_texts;

namespace {

std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The size is held at 1 or more because Qt accepts no pixel size of zero or less, and a computed
// label height can round down to 0.
QFont DialogFont(const char* face, int pixelSize) {
  QFont font(ToQt(face));
  font.setPixelSize(std::max(pixelSize, 1));
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// The rows as the list's rules draw them: white, the selected row grey, the grid lines, the texts
// in their colours 3 pixels in from the top left.
class NodeRowDelegate : public QStyledItemDelegate {
public:
  // A view does not own its delegate, so the list is made its parent and deletes it.
  explicit NodeRowDelegate(CmyListCtrl& list) : QStyledItemDelegate(&list), m_List(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const int column = index.column();
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    // A greyed row stays white even when selected. The fill comes before the grid lines and the
    // text, which would otherwise be covered.
    if ((option.state & QStyle::State_Selected) && !m_List.RowGreyed(row)) {
      painter->fillRect(r, ToQColor(CmyListCtrl::kSelectedFill));
    }
    painter->setPen(QPen(ToQColor(CmyListCtrl::kGridColour), 1));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->setPen(ToQColor(m_List.TextColour(row, column)));
    const Qt::Alignment align = (column == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop;
    painter->drawText(r.adjusted(3, 3, 0, 0), static_cast<int>(align | Qt::TextSingleLine),
                      ToQt(m_List.DisplayText(row, column)));
    painter->restore();
  }

private:
  CmyListCtrl& m_List;
};

}  // namespace

// --- CmyEdit ---

CmyEdit::CmyEdit(CmyListCtrl& list, const model::Parameter& parameter, QWidget* parent)
    : QLineEdit(parent),
      m_List(list),
      m_strTipTitle(graph::EditorTipTitle(parameter)),
      m_strTipText(graph::EditorTipText(parameter)) {
  app::SetControlId(this, kId);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Without mouse tracking a line edit gets move events only while a button is held, and event()
  // needs them to show the tip on hovering.
  setMouseTracking(true);
}

void CmyEdit::ShowTip() {
  // Both texts are escaped since the tip is rich text: a "<" in them would otherwise be read as
  // markup.
  const QString html = "<p style='max-width:" + QString::number(kTipMaxWidth) + "px'><b>" +
                       ToQt(m_strTipTitle).toHtmlEscaped() + "</b><br>" + ToQt(m_strTipText).toHtmlEscaped() +
                       "</p>";
  QToolTip::showText(mapToGlobal(rect().bottomLeft()), html, this, rect(), kTipShowMs);
}

bool CmyEdit::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The tip request of a resting mouse is the editor's: passed on, it would reach the list under it,
    // which has no tip to show and takes the editor's away.
    ShowTip();
    event->accept();
    return true;
  }
  if (event->type() == QEvent::MouseMove) ShowTip();
  return QLineEdit::event(event);
}

// The editor lives in the list's viewport, where Tab would only move the list's current cell under
// it. As in any dialog, Tab leaves for the next control, and the loss of focus ends the edit.
bool CmyEdit::focusNextPrevChild(bool next) {
  // Returning true tells Qt that the focus change is dealt with, so its own search for the next
  // widget does not run.
  m_List.FocusBeyond(next);
  return true;
}

void CmyEdit::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event->key())) {
    // The list takes the focus, and the editor's loss of it ends the edit; the dialog's default
    // button must not see the key.
    event->accept();
    m_List.setFocus(Qt::OtherFocusReason);
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // given up on its release; the dialog must not close on the press
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CmyEdit::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    // Clearing the flag sends EndEdit down its discarding path, which leaves the parameter and the
    // cell text alone. The editor is still valid when this handler returns, because CloseEditor
    // deletes it later.
    m_List.m_bEditAccepted = 0;
    m_List.EndEdit();
    return;
  }
  QLineEdit::keyReleaseEvent(event);
}

void CmyEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // This is the common end of an edit, reached by Enter, Tab or a click on another control that
  // takes the focus. When the abscissa is a duplicate, EndEdit gives the focus back to the editor.
  m_List.EndEdit();
}

// --- CmyListCtrl ---

CmyListCtrl::CmyListCtrl(QWidget* parent) : QTableWidget(parent) {
  SetUpServiceTable(*this, 3, kRowHeight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new NodeRowDelegate(*this));
  connect(this, &QTableWidget::cellActivated, this, [this](int row, int column) { OnItemActivate(row, column); });
}

void CmyListCtrl::SetupColumns() {
  setHorizontalHeaderLabels({ToQt(gtexts::kColumnNumber), ToQt(gtexts::kColumnX), ToQt(gtexts::kColumnY)});
  // The number column gets a fifth of the width less 5 pixels, the value columns two fifths each.
  // A viewport of 500 pixels gives 95, 200 and 200, which leaves 5 pixels spare. The lower bound
  // of 1 keeps the widths positive while the viewport is still tiny.
  const int w = viewport()->width();
  setColumnWidth(0, std::max(w / 5 - 5, 1));
  setColumnWidth(kColumnX, std::max(2 * w / 5, 1));
  setColumnWidth(kColumnY, std::max(2 * w / 5, 1));
}

// Adds a row with its number and X text; the Y cell starts empty. The items are filled directly
// and not through SetCellText, so that no nodesChanged goes out while the table is being built.
void CmyListCtrl::AppendRow(int number, const std::string& xText, bool greyed) {
  const int row = rowCount();
  insertRow(row);
  for (int c = 0; c < columnCount(); ++c) setItem(row, c, new QTableWidgetItem);
  item(row, 0)->setText(ToQt(platform::text::Format(gtexts::kRowFormat, number)));
  item(row, kColumnX)->setText(ToQt(xText));
  // The flags must grow before SetRowGreyed, which ignores a row beyond their end. A new row
  // starts with no bit set.
  m_RowGreyed.resize(static_cast<std::size_t>(row) + 1, 0);
  SetRowGreyed(row, greyed);
}

void CmyListCtrl::SetCellText(int column, const std::string& text, int row) {
  if (!ValidRow(row) || column < 0 || column >= columnCount()) return;
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    setItem(row, column, cell);
  }
  cell->setText(ToQt(text));
  // The signal follows each write to a node column, even when the text is the same as before.
  // Receivers must not write node cells in answer to it without a stop condition, or they would
  // call themselves again.
  if (column == kColumnX || column == kColumnY) emit nodesChanged();
}

std::string CmyListCtrl::CellText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? FromQt(cell->text()) : std::string();
}

// The short form for a missing value exists only on the screen; the cell keeps the long text,
// which TextColour compares with. The editor is filled from here too, so EndEdit recognises an
// untouched empty node by the short form.
std::string CmyListCtrl::DisplayText(int row, int column) const {
  const std::string text = CellText(row, column);
  return text == model::texts::kNoData ? std::string(service_texts::kNoDataShort) : text;
}

// The order of the tests is the priority: a greyed row overrides the rest, then the reading mark
// of the Y column, then missing or unread values.
std::uint32_t CmyListCtrl::TextColour(int row, int column) const {
  if (RowGreyed(row)) return kGreyText;
  const std::string text = CellText(row, column);
  if (column == kColumnY && text == service_texts::kReading) return kReadingText;
  return text == model::texts::kNoData || CellUnread(row, column) ? kNoDataText : kBlackText;
}

namespace {

// The number column has no bit. The 0 makes SetCellUnread ignore it and CellUnread answer false
// for it.
std::uint8_t UnreadBit(int column) {
  return column == CmyListCtrl::kColumnX ? CmyListCtrl::kUnreadXBit
         : column == CmyListCtrl::kColumnY ? CmyListCtrl::kUnreadYBit
                                           : 0;
}

}  // namespace

void CmyListCtrl::SetCellUnread(int row, int column, bool unread) {
  const std::uint8_t bit = UnreadBit(column);
  if (row < 0 || row >= static_cast<int>(m_RowGreyed.size()) || bit == 0) return;
  // One byte per row carries the greyed bit and the two unread bits, so each setter changes its
  // own bit and keeps the others.
  std::uint8_t& bits = m_RowGreyed[static_cast<std::size_t>(row)];
  bits = static_cast<std::uint8_t>(unread ? (bits | bit) : (bits & ~bit));
  viewport()->update();
}

bool CmyListCtrl::CellUnread(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_RowGreyed.size())) return false;
  return (m_RowGreyed[static_cast<std::size_t>(row)] & UnreadBit(column)) != 0;
}

void CmyListCtrl::SetRowGreyed(int row, bool greyed) {
  if (row < 0 || row >= static_cast<int>(m_RowGreyed.size())) return;
  std::uint8_t& bits = m_RowGreyed[static_cast<std::size_t>(row)];
  bits = static_cast<std::uint8_t>(greyed ? (bits | kGreyedBit) : (bits & ~kGreyedBit));
  viewport()->update();
}

bool CmyListCtrl::RowGreyed(int row) const {
  if (row < 0 || row >= static_cast<int>(m_RowGreyed.size())) return false;
  return (m_RowGreyed[static_cast<std::size_t>(row)] & kGreyedBit) != 0;
}

// Collects the rows for the graph functions as parameter pointers, not copies: they see the
// current values, and the result must not outlive the parameters. Greyed rows are included with
// their flag, so that an index in the result equals the table row.
std::vector<graph::NodeRow> CmyListCtrl::Rows() const {
  std::vector<graph::NodeRow> rows;
  for (int r = 0; r < rowCount() && r < graph::kNodeCount; ++r) {
    rows.push_back({CellParameter(r, kColumnX), CellParameter(r, kColumnY), RowGreyed(r)});
  }
  return rows;
}

model::Parameter* CmyListCtrl::CellParameter(int row, int column) const {
  if (row < 0 || (column != kColumnX && column != kColumnY)) return nullptr;
  // The parameters lie in pairs, X before Y, row after row. With X in column 1 and Y in column 2,
  // row 0 takes the places 0 and 1, and the Y of row 3 takes 2 + 2 * 3 - 1 = 7. A place beyond the
  // end gives null.
  const std::size_t at = static_cast<std::size_t>(column + 2 * row - 1);
  return at < m_Params.size() ? m_Params[at] : nullptr;
}

QRect CmyListCtrl::CellRect(int row, int column) const {
  return QRect(horizontalHeader()->sectionViewportPosition(column), rowViewportPosition(row),
               horizontalHeader()->sectionSize(column), rowHeight(row));
}

// Opens the editor over a node cell. The number column, a read-only list, a greyed row, a cell
// without a parameter and a type that cannot be edited are passed over silently; the result is 0
// in each case.
int CmyListCtrl::OnItemActivate(int row, int column) {
  if (column <= 0 || (m_bReadOnly & kReadOnlyBit) || !ValidRow(row) || RowGreyed(row)) return 0;
  const model::Parameter* parameter = CellParameter(row, column);
  if (!parameter || !graph::IsEditableNodeType(parameter->Type())) return 0;
  // An edit still open must end first, as there is one set of edit fields. If its abscissa is a
  // duplicate it stays open, and the new cell is not entered.
  if (!FinishEdit()) return 0;
  auto* editor = new CmyEdit(*this, *parameter, viewport());
  editor->setGeometry(CellRect(row, column));
  editor->setFont(font());
  editor->setText(ToQt(DisplayText(row, column)));
  // The edit fields are set before the editor is shown and focused, so that an early loss of focus
  // already finds the right cell in EndEdit.
  m_Edit = editor;
  m_nEditRow = row;
  m_nEditColumn = column;
  m_bEditAccepted = 1;
  editor->show();
  editor->selectAll();
  editor->setFocus(Qt::OtherFocusReason);
  return 0;
}

bool CmyListCtrl::FindDuplicateX(float x, int row) const {
  const std::vector<graph::NodeRow> rows = Rows();
  return graph::FindDuplicateX(rows, x, row) >= 0;
}

// Checks the whole table and warns once, at the first active row whose X occurs again; true means
// that the caller should not go on. Greyed rows and rows without a usable X are not tested
// themselves.
bool CmyListCtrl::RefuseDuplicateNodes() {
  const std::vector<graph::NodeRow> rows = Rows();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const graph::NodeRow& row = rows[static_cast<std::size_t>(r)];
    if (row.greyed || !row.x) continue;
    const auto x = graph::NodeValue(*row.x);
    // The row's own number goes along so that a node is not taken for its own duplicate.
    if (!x || graph::FindDuplicateX(rows, static_cast<float>(*x), r) < 0) continue;
    WarnDuplicate();
    return true;
  }
  return false;
}

void CmyListCtrl::WarnDuplicate() {
  const std::string text = std::string(gtexts::kDuplicateStart) + "\"" + gtexts::kAbscissaName + "\"" + gtexts::kDuplicateEnd;
  platform::ShowPrompt({gtexts::kWarningCaption, text, platform::PromptIcon::Info, platform::PromptButtons::Ok});
}

// Ends the edit in one of four ways: discarded, kept open for a duplicate abscissa, stored, or
// refused by the parameter. m_bEnding is set throughout the checks and has to be cleared on each
// way out, otherwise no later edit could end.
void CmyListCtrl::EndEdit() {
  // The warning's box takes the focus from the editor; that must not end the edit a second time.
  if (!m_Edit || m_bEnding) return;
  m_bEnding = true;
  const std::string typed = FromQt(m_Edit->text());
  model::Parameter* parameter = CellParameter(m_nEditRow, m_nEditColumn);
  // An unchanged "no data" text is not a value to store, so it closes the editor like Escape does.
  // A cell without a parameter has nowhere to store to.
  if (typed == service_texts::kNoDataShort || !m_bEditAccepted || !parameter) {
    CloseEditor();
    m_bEnding = false;
    return;
  }
  const bool abscissa = m_nEditColumn == kColumnX;
  if (abscissa) {
    // The typed number is tested before anything is stored. A text that gives no number passes
    // here and is left to SetFromText to refuse.
    const auto x = graph::NumberOfText(*parameter, typed);
    if (x && FindDuplicateX(static_cast<float>(*x), m_nEditRow)) {
      KeepDuplicateOpen();
      return;
    }
  }
  // Both are remembered for the way back, should the stored X turn out to be a duplicate.
  const std::string before = parameter->Value();
  const bool changedBefore = parameter->ChangedByUser();
  const bool taken = parameter->SetFromText(typed);  // a refused text leaves the value as it was
  // The stored X is the typed one rounded to the parameter's decimals, which may be another row's X.
  if (abscissa && parameter->Value() != before) {
    const auto x = graph::NodeValue(*parameter);
    if (x && FindDuplicateX(static_cast<float>(*x), m_nEditRow)) {
      // With two decimals and a node at 1.25 elsewhere, a typed 1.254 can pass the first test and
      // then be stored as 1.25. The old value and the old changed mark both return, so the refused
      // X does not count as a user's change.
      parameter->SetValue(before);
      parameter->SetChangedByUser(changedBefore);
      KeepDuplicateOpen();
      return;
    }
  }
  // CloseEditor resets the edit position to -1 and drops the editor, so the position and the tip
  // texts are copied before it.
  const int row = m_nEditRow;
  const int column = m_nEditColumn;
  // Told with what the editor's tip says the node takes: the cell only going back to its old value
  // looked as if a decimal comma or a value beyond the bounds had been taken.
  const std::string refusal = taken ? std::string() : m_Edit->TipTitle() + "\n" + m_Edit->TipText();
  CloseEditor();
  if (taken) SetCellUnread(row, column, false);
  // The cell shows the parameter's own text, not the typed one: the rounded value after a success,
  // the old value after a refusal.
  SetCellText(column, parameter->Value(), row);
  m_bEnding = false;
  if (!taken)
    platform::ShowPrompt({gtexts::kWarningCaption, refusal, platform::PromptIcon::Info, platform::PromptButtons::Ok});
}

// Expects m_bEnding to be still set, so that the focus lost to the warning's box does not start
// EndEdit again. The flag is cleared last, after the editor has the focus back and the next loss
// of it counts.
void CmyListCtrl::KeepDuplicateOpen() {
  WarnDuplicate();
  if (m_Edit) {
    m_Edit->selectAll();
    m_Edit->setFocus(Qt::OtherFocusReason);
  }
  m_bEnding = false;
}

// True when no editor is left, also when there was none. False means that a duplicate keeps it
// open or that an edit is just being ended.
bool CmyListCtrl::FinishEdit() {
  EndEdit();
  return !m_Edit;
}

// The focus chain is a ring, so the walk ends when it comes back to the list. Widgets inside the
// list, the editor among them, and those of other windows are skipped. If nothing else takes Tab,
// the list takes the focus itself, which ends the edit as well.
void CmyListCtrl::FocusBeyond(bool next) {
  const auto step = [next](QWidget* w) { return next ? w->nextInFocusChain() : w->previousInFocusChain(); };
  for (QWidget* w = step(this); w && w != this; w = step(w)) {
    if (isAncestorOf(w) || w->window() != window()) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
  setFocus(Qt::OtherFocusReason);
}

void CmyListCtrl::CloseEditor() {
  CmyEdit* editor = m_Edit;
  // The pointer is cleared before the editor is hidden: hiding a focused widget sends it a
  // focus-out, and the EndEdit called from there must find no editor.
  m_Edit = nullptr;
  m_nEditRow = -1;
  m_nEditColumn = -1;
  if (!editor) return;
  const bool hadFocus = editor->hasFocus();
  editor->blockSignals(true);
  editor->hide();
  // The call often comes from one of the editor's own event handlers, so an immediate delete would
  // destroy the object while its code is running.
  editor->deleteLater();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

void CmyListCtrl::keyPressEvent(QKeyEvent* event) {
  // Enter activates the current node, as a double click does. The view would also pass the key on to
  // the dialog, whose default button would then close it and write the graph under the new editor.
  if (IsEnter(event->key())) {
    event->accept();
    const QModelIndex current = currentIndex();
    if (current.isValid()) OnItemActivate(current.row(), current.column());
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void CmyListCtrl::scrollContentsBy(int dx, int dy) {
  // The editor was placed over the cell's rectangle at the time of activation, so the edit is
  // ended before the rows move.
  FinishEdit();
  QTableWidget::scrollContentsBy(dx, dy);
}

void CmyListCtrl::wheelEvent(QWheelEvent* event) {
  FinishEdit();
  QTableWidget::wheelEvent(event);
}

void CmyListCtrl::resizeEvent(QResizeEvent* event) {
  FinishEdit();
  QTableWidget::resizeEvent(event);
  // Column widths follow the viewport, but are left alone until the header has items.
  if (horizontalHeaderItem(0)) SetupColumns();
}

// --- CmyGraf ---

CmyGraf::CmyGraf(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // This promises Qt that the widget paints all its pixels, so the background is not erased first.
  // Draw keeps the promise by filling the whole rectangle with white.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only notes the source; the picture stays as it was until the next Recalc.
void CmyGraf::SetSource(const CmyListCtrl* list, int graphNumber) {
  m_pList = list;
  m_nGraph = graphNumber;
}

// Maps the drawing frame, in 0.1 mm with y upwards, to pixels with y downwards. At 96 dpi and a
// height of 200 pixels, y = 0 lands on 200 and y = 254, one inch, on 200 - 96 = 104. The x origin
// is moved by kOriginShift pixels.
QTransform CmyGraf::DrawingTransform() const {
  const double sx = logicalDpiX() / static_cast<double>(graph::kUnitsPerInch);
  const double sy = logicalDpiY() / static_cast<double>(graph::kUnitsPerInch);
  return QTransform(sx, 0, 0, -sy, kOriginShift, height());
}

graph::Point CmyGraf::ToDrawingFrame(const QPoint& pixel) const {
  const QPointF p = DrawingTransform().inverted().map(QPointF(pixel));
  return {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
}

// The widget's corners in the drawing frame. The bottom is 0, since the transform puts y = 0 on
// the lower edge; the left is the unit position of pixel 0, which differs from 0 by the origin
// shift.
CmyGraf::Area CmyGraf::DrawingArea() const {
  const QTransform back = DrawingTransform().inverted();
  const QPointF bottomLeft = back.map(QPointF(0, height()));
  const QPointF topRight = back.map(QPointF(width(), 0));
  return {static_cast<int>(std::lround(bottomLeft.x())), static_cast<int>(std::lround(bottomLeft.y())),
          static_cast<int>(std::lround(topRight.x())), static_cast<int>(std::lround(topRight.y()))};
}

void CmyGraf::Recalc() {
  std::vector<graph::NodeRow> rows;
  const model::Parameter* firstX = nullptr;
  const model::Parameter* firstY = nullptr;
  if (m_pList) {
    rows = m_pList->Rows();
    firstX = m_pList->m_Params[0];
    firstY = m_pList->m_Params[1];
  }
  std::vector<graph::Node> nodes = graph::ActiveNodes(rows);
  // The ranges are taken before the nodes are moved into the layout, as the vector must not be
  // read afterwards.
  const graph::Ranges ranges = graph::NodeRanges(nodes, firstX, firstY);
  // The client area in 0.1 mm with the origin at its bottom-left corner.
  const double unitsX = graph::kUnitsPerInch / static_cast<double>(logicalDpiX());
  const double unitsY = graph::kUnitsPerInch / static_cast<double>(logicalDpiY());
  const int w = static_cast<int>(std::lround(width() * unitsX));
  const int h = static_cast<int>(std::lround(height() * unitsY));
  m_Layout = graph::ComputeLayout(std::move(nodes), ranges, w, h);
  update();
}

void CmyGraf::Draw(QPainter& painter) {
  painter.fillRect(rect(), Qt::white);
  // The title is placed in pixels and therefore comes before the transform is set.
  DrawTitle(painter);
  painter.save();
  painter.setTransform(DrawingTransform());
  const Area a = DrawingArea();
  DrawAxes(painter, a);
  const Area plot{a.left + m_Layout.marginX, m_Layout.marginY, a.right - m_Layout.marginX, a.top - m_Layout.marginY};
  // The labels of an earlier picture must not survive when fewer than two points are left. The
  // curve needs two points for its end segments; the axes are drawn regardless.
  m_Labels.clear();
  if (m_Layout.points.size() >= 2) {
    DrawCurve(painter, plot);
    DrawLabels(painter, plot, a);
  }
  painter.restore();
}

void CmyGraf::DrawTitle(QPainter& painter) {
  QFont font = DialogFont(gtexts::kGraphFontFace, kTitleHeight);
  font.setUnderline(true);
  painter.setFont(font);
  painter.setPen(ToQColor(kTitleColour));
  const QRect box(0, 0, width() - kTitleRightGap, QFontMetrics(font).height());
  painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                   ToQt(platform::text::Format(gtexts::kGraphTitleFormat, m_nGraph)));
}

void CmyGraf::DrawAxes(QPainter& painter, const Area& a) {
  // A pen of width 0 is cosmetic: it stays one pixel wide whatever the scale of the transform.
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::black);
  const int x0 = a.left + m_Layout.marginX;
  const int y0 = m_Layout.marginY;
  const int xEnd = a.right - m_Layout.marginX;
  const int yEnd = a.top - m_Layout.marginY;
  painter.drawLine(x0, y0, xEnd, y0);
  painter.drawPolygon(QPolygon({QPoint(xEnd, y0), QPoint(xEnd, y0 - 7), QPoint(xEnd + 40, y0), QPoint(xEnd, y0 + 6)}));
  painter.drawLine(x0, y0, x0, yEnd);
  painter.drawPolygon(QPolygon({QPoint(x0, yEnd), QPoint(x0 - 6, yEnd), QPoint(x0, yEnd + 40), QPoint(x0 + 6, yEnd)}));
  painter.setBrush(Qt::NoBrush);
}

void CmyGraf::DrawCurve(QPainter& painter, const Area& plot) {
  const std::vector<graph::Point>& pts = m_Layout.points;
  painter.save();
  // The rectangle is normalized because y grows upwards here and a very small widget can turn the
  // plot's edges round. The clip also cuts off extensions that leave the plot.
  painter.setClipRect(QRect(QPoint(plot.left, plot.bottom), QPoint(plot.right, plot.top)).normalized());
  painter.setPen(QPen(ToQColor(kGridColour), 0, Qt::DotLine));
  for (const graph::Point& p : pts) {
    painter.drawLine(plot.left, p.y, plot.right, p.y);
    painter.drawLine(p.x, plot.bottom, p.x, plot.top);
  }
  QPolygon curve;
  for (const graph::Point& p : pts) curve << QPoint(p.x, p.y);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(ToQColor(kCurveColour), kCurveWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(curve);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(ToQColor(kCurveColour), 0, Qt::DotLine));
  const std::size_t n = pts.size();
  // Continues the curve in dots from an end node to the plot's edge, at the height ExtensionY
  // gives for the two outermost nodes there. With just two nodes both ends use the same pair.
  const auto segment = [&](graph::Point a, graph::Point b, int edge, graph::Point end) {
    painter.drawLine(edge, graph::ExtensionY(a, b, edge), end.x, end.y);
  };
  segment(pts[0], pts[1], plot.left, pts[0]);
  segment(pts[n - 2], pts[n - 1], plot.right, pts[n - 1]);
  painter.restore();
}

void CmyGraf::DrawLabels(QPainter& painter, const Area& plot, const Area& a) {
  const graph::Ranges& r = m_Layout.ranges;
  m_Labels = {graph::FormatAxisValue(r.minX), graph::FormatAxisValue(r.maxX), graph::FormatAxisValue(r.minY),
              graph::FormatAxisValue(r.maxY)};
  const double unitsPerPixelX = graph::kUnitsPerInch / static_cast<double>(logicalDpiX());
  const double unitsPerPixelY = graph::kUnitsPerInch / static_cast<double>(logicalDpiY());
  // The label height is given in frame units, but a font needs pixels; at 96 dpi a pixel is about
  // 2.65 units. The measured sizes are converted back, since the positions are in units.
  const QFont font = DialogFont(gtexts::kGraphFontFace, static_cast<int>(std::lround(kLabelHeight / unitsPerPixelY)));
  const QFontMetrics metrics(font);
  const double averageChar = metrics.averageCharWidth() * unitsPerPixelX;
  const int halfFirst =
      static_cast<int>(platform::text::Utf8Length(m_Labels[0]) * averageChar / 2);
  const int textHeight = static_cast<int>(metrics.height() * unitsPerPixelY);
  const graph::Point& first = m_Layout.points.front();
  const graph::Point& last = m_Layout.points.back();
  painter.save();
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  painter.setPen(Qt::black);
  // The X labels hang 10 units, or 1 mm, below the axis, because y grows upwards. They are moved
  // left by half a label's estimated width.
  DrawText(painter, font, first.x - halfFirst, plot.bottom - 10, m_Labels[0]);
  DrawText(painter, font, last.x - halfFirst, plot.bottom - 10, m_Labels[1]);
  // Left of the Y axis, but never left of the client area, where the labels would be cut off.
  const int yLabelX = std::max(plot.left - m_Layout.marginX - 15, a.left);
  const int yMinTop = plot.bottom + m_Layout.marginY + textHeight / 2;
  DrawText(painter, font, yLabelX, yMinTop, m_Labels[2]);
  // scaleY is the value per unit, so the division gives the distance between the lowest and the
  // highest node: a range of 10 at 0.05 per unit is 200 units.
  DrawText(painter, font, yLabelX, yMinTop + static_cast<int>((r.maxY - r.minY) / m_Layout.scaleY), m_Labels[3]);
  painter.restore();
}

void CmyGraf::DrawText(QPainter& painter, const QFont& font, int x, int y, const std::string& text) {
  // Text is drawn upright in pixels at the point the frame gives for its top-left corner.
  const QPointF at = painter.transform().map(QPointF(x, y));
  painter.save();
  painter.resetTransform();
  painter.setClipping(false);
  painter.setFont(font);
  const QString s = ToQt(text);
  const QRectF box(at, QSizeF(QFontMetricsF(font).horizontalAdvance(s) + 1, QFontMetricsF(font).height()));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
  painter.restore();
}

// The tip is renewed only when the pointer reaches another node, so that moving about on one node
// does not make it flicker. A hit indexes both points and nodes, which have to run in parallel.
void CmyGraf::OnMouseMove(const QPoint& position) {
  const int hit = graph::HitNode(m_Layout.points, ToDrawingFrame(position));
  if (hit >= 0) {
    if (!m_bTipShown || m_nTipNode != hit) {
      m_nTipNode = hit;
      const graph::Node& n = m_Layout.nodes[static_cast<std::size_t>(hit)];
      m_strTipText = platform::text::Format(gtexts::kReadoutFormat, n.x, n.y);
      QToolTip::showText(mapToGlobal(position), ToQt(m_strTipText), this);
    }
    m_bTipShown = 1;
  } else if (m_bTipShown) {
    QToolTip::hideText();
    m_bTipShown = 0;
  }
}

void CmyGraf::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void CmyGraf::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void CmyGraf::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout is computed for one widget size, so a new size needs a new one.
  Recalc();
}

}  // namespace ui
