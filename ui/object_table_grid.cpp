#include "ui/object_table_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "app/gvz880_doc.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "platform/text.h"
#include "ui/help_popup.h"
#include "ui/object_table_paint.h"
#include "ui/object_table_print.h"
#include "ui/table_view_texts.h"

namespace ui {

namespace {

namespace text = platform::text;
namespace t = table_texts;

constexpr long kFirstFixedElement = 118;  // "Авария"; "Стоп" is 119
constexpr int kStepNameColumn = 2;
constexpr int kNothingWritten = 1000;
constexpr model::Colour kColourGreyText = 0xC4C4C4;
constexpr char kFilledProperty[] = "gvzEditorFilled";  // an in-place editor that shows its cell's text
constexpr char kOpeningProperty[] = "gvzEditorOpening";  // what the editor showed when it was filled

QString Qt8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The drop-down list of a cell. A click on an item of its open list is the user's choice and ends
// the edit at once; the keys and the wheel over the closed list only move through the items, and the
// one shown is taken when the edit ends (Enter, Tab, the focus elsewhere), so that passing over an
// item on the way to another writes nothing.
class InPlaceList : public QComboBox {
public:
  using QComboBox::QComboBox;
  bool Stepping() const { return m_bStepping; }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    m_bStepping = true;
    QComboBox::keyPressEvent(event);
    m_bStepping = false;
  }
  void wheelEvent(QWheelEvent* event) override {
    m_bStepping = true;
    QComboBox::wheelEvent(event);
    m_bStepping = false;
  }

private:
  bool m_bStepping = false;
};

// What an in-place editor shows: the text of a box, the index of a list's item.
QVariant EditorShows(const QWidget& editor) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(&editor)) return edit->text();
  if (const auto* list = qobject_cast<const QComboBox*>(&editor)) return list->currentIndex();
  return {};
}

// The user typed or chose something other than what the editor opened with. The cell may show a
// newer value by now (a read or an update while the editor was open), which an editor left as it
// opened must not put back.
bool EditorEdited(const QWidget& editor) { return EditorShows(editor) != editor.property(kOpeningProperty); }

// Paints every cell with the table's own look and opens the in-place editors of the body.
class CellDelegate : public QStyledItemDelegate {
public:
  CellDelegate(CObjectTableGrid& grid, QObject* parent) : QStyledItemDelegate(parent), m_Grid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CellPaintState state;
    state.selected = (option.state & QStyle::State_Selected) != 0;
    state.focused = (option.state & QStyle::State_HasFocus) != 0;
    PaintTableCell(*painter, option.rect, index, option.palette, state);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                        const QModelIndex& index) const override {
    switch (m_Grid.Model().ColumnEditing(index.column())) {
      case CellEditing::kEditBox: {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName("inPlaceEdit");
        edit->setFrame(false);
        edit->setAlignment(static_cast<Qt::Alignment>(index.data(Qt::TextAlignmentRole).toInt()));
        return edit;
      }
      case CellEditing::kDropDownList: {
        auto* list = new InPlaceList(parent);
        list->setObjectName("inPlaceList");
        m_Grid.FillInPlaceList(index.column(), *list);
        // A choice from the open list ends the edit, as the grid's own drop-down list does.
        QObject::connect(list, &QComboBox::activated, list, [this, list] {
          if (list->Stepping()) return;
          auto* self = const_cast<CellDelegate*>(this);
          emit self->commitData(list);
          emit self->closeEditor(list);
        });
        return list;
      }
      case CellEditing::kNone: break;
    }
    return nullptr;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The view asks again whenever the cell changes; an update of the table while the user types
    // must not put the cell's text back over what is typed.
    if (editor->property(kFilledProperty).toBool()) return;
    editor->setProperty(kFilledProperty, true);
    const QString current = index.data(Qt::EditRole).toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(current);
      edit->selectAll();
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
      // A value that is none of the items (no data yet) chooses none: the first item in its place
      // would be taken, and written, as the user's choice when the list is merely left.
      list->setCurrentIndex(list->findText(current));
    }
    editor->setProperty(kOpeningProperty, EditorShows(*editor));
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (!EditorEdited(*editor)) return;
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      model->setData(index, edit->text(), Qt::EditRole);
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
      // Left without a choice: the cell keeps its value.
      if (list->currentIndex() >= 0) model->setData(index, list->currentText(), Qt::EditRole);
    }
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& /*index*/) const override {
    editor->setGeometry(option.rect);
  }

private:
  CObjectTableGrid& m_Grid;
};

void ConfigureView(QTableView& view, QAbstractItemModel& model, QAbstractItemDelegate& delegate) {
  view.setModel(&model);
  view.setItemDelegate(&delegate);
  view.horizontalHeader()->hide();
  view.verticalHeader()->hide();
  view.horizontalHeader()->setMinimumSectionSize(0);
  view.verticalHeader()->setMinimumSectionSize(0);
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setWordWrap(true);
  view.setShowGrid(true);
  view.setCornerButtonEnabled(false);
}

// A view of the fixed cells over one margin of the body: never focused, never selecting, never scrolled
// by its own bars.
QTableView* MakeFixedView(QWidget* parent, QAbstractItemModel& model, QAbstractItemDelegate& delegate,
                          const char* name) {
  auto* view = new QTableView(parent);
  view->setObjectName(name);
  ConfigureView(*view, model, delegate);
  view->setFocusPolicy(Qt::NoFocus);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setFrameShape(QFrame::NoFrame);
  return view;
}

int SumOfSizes(int count, const std::function<int(int)>& size) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += size(i);
  return sum;
}

}  // namespace

// The scrolling cells. Its margins hold the fixed views, which the base class would give to the
// headers on every geometry update.
class ObjectTableBody : public QTableView {
public:
  explicit ObjectTableBody(CObjectTableGrid& grid) : QTableView(&grid), m_Grid(grid) {}

  void SetMargins(int left, int top) {
    m_nLeft = left;
    m_nTop = top;
    ApplyMargins();
  }
  QMargins Margins() const { return viewportMargins(); }

  // Ends the open in-place edit as leaving its cell would; with `onlyEdited` an editor left as it
  // opened stays open.
  void EndEdit(bool onlyEdited) {
    for (QWidget* editor : OpenEditors()) {
      if (onlyEdited && !EditorEdited(*editor)) continue;
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }
  // Closes the open in-place edit without storing anything (the view takes the delegate's watch off
  // the editor first, so that losing the focus as it goes stores nothing either).
  void DiscardEdit() {
    for (QWidget* editor : OpenEditors()) closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

protected:
  void updateGeometries() override {
    QTableView::updateGeometries();
    ApplyMargins();
    m_Grid.PlaceFixedViews();
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    const QModelIndex hit = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // The cell under the mouse joins the selection unless it is selected already.
    if (hit.isValid() && !selectionModel()->isSelected(hit)) {
      selectionModel()->setCurrentIndex(hit, QItemSelectionModel::ClearAndSelect);
    }
    if (ObjectTableOwner* owner = m_Grid.Owner()) owner->OnContextMenu(event->globalPos());
    event->accept();
  }

private:
  std::vector<QWidget*> OpenEditors() const {
    std::vector<QWidget*> open;
    // Editors of earlier edits are hidden until they are deleted.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (editor->isVisible() && editor->property(kFilledProperty).toBool()) open.push_back(editor);
    return open;
  }
  void ApplyMargins() {
    if (viewportMargins() != QMargins(m_nLeft, m_nTop, 0, 0)) setViewportMargins(m_nLeft, m_nTop, 0, 0);
  }

  CObjectTableGrid& m_Grid;
  int m_nLeft = 0;
  int m_nTop = 0;
};

// --- the grid ------------------------------------------------------------------------------------

CObjectTableGrid::CObjectTableGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("objectTableGrid");
  m_Model.m_TextFromEditor = [this](int row, int column, const QString& text) { SetTextFromEditor(row, column, text); };
}

CObjectTableGrid::~CObjectTableGrid() {
  m_Model.m_TextFromEditor = nullptr;
  if (!m_pBody) return;
  m_pBody->viewport()->removeEventFilter(this);
  m_pBody->removeEventFilter(this);
}

// The views cost a good part of the program's start, while a table tab is hidden until the user opens
// it; a grid makes them before its first paint or when a member needs them, whichever comes first.
void CObjectTableGrid::EnsureViews() const {
  if (!m_pBody) const_cast<CObjectTableGrid*>(this)->MakeViews();
}

void CObjectTableGrid::MakeViews() {
  // A delegate of its own for the body: the views it serves all hear its end of an edit.
  auto* editing = new CellDelegate(*this, this);
  auto* painting = new CellDelegate(*this, this);
  auto* body = new ObjectTableBody(*this);
  body->setObjectName("gridBody");
  ConfigureView(*body, m_Model, *editing);
  body->setSelectionMode(QAbstractItemView::ExtendedSelection);
  body->setSelectionBehavior(QAbstractItemView::SelectItems);
  body->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  m_pTop = MakeFixedView(body, m_Model, *painting, "gridFixedRows");
  m_pLeft = MakeFixedView(body, m_Model, *painting, "gridFixedColumns");
  m_pCorner = MakeFixedView(body, m_Model, *painting, "gridFixedCorner");
  // Set last: the body's own geometry updates while it is configured place the fixed views, which
  // wait until all of them exist.
  m_pBody = body;
  // The layout follows the cells' shape once the views have taken it: rows or columns that come are
  // sized after the views' headers have made their sections, which would otherwise stay at the
  // headers' default size.
  connect(&m_Model, &QAbstractItemModel::rowsInserted, this, [this] { SyncLayout(); });
  connect(&m_Model, &QAbstractItemModel::rowsRemoved, this, [this] { SyncLayout(); });
  connect(&m_Model, &QAbstractItemModel::columnsInserted, this, [this] { SyncLayout(); });
  connect(&m_Model, &QAbstractItemModel::columnsRemoved, this, [this] { SyncLayout(); });
  connect(&m_Model, &QAbstractItemModel::modelReset, this, [this] { SyncLayout(); });
  connect(&m_Model, &ObjectTableModel::sizesChanged, this, [this] { SyncLayout(); });
  connect(&m_Model, &ObjectTableModel::fixedCountsChanged, this, [this] { SyncLayout(); });

  // Each fixed view follows the body in its own direction.
  connect(m_pBody->horizontalScrollBar(), &QScrollBar::valueChanged, m_pTop->horizontalScrollBar(), &QScrollBar::setValue);
  connect(m_pBody->verticalScrollBar(), &QScrollBar::valueChanged, m_pLeft->verticalScrollBar(), &QScrollBar::setValue);
  connect(m_pTop->horizontalScrollBar(), &QScrollBar::valueChanged, m_pBody->horizontalScrollBar(), &QScrollBar::setValue);
  connect(m_pLeft->verticalScrollBar(), &QScrollBar::valueChanged, m_pBody->verticalScrollBar(), &QScrollBar::setValue);
  for (QTableView* fixed : {m_pTop, m_pLeft, m_pCorner})
    connect(fixed, &QTableView::clicked, this, [this](const QModelIndex& index) { SelectFromFixedCell(index); });

  // The description popup: shown only by F1, gone with the next release of the left button or when
  // the grid loses the focus.
  m_Tip = new HelpPopup(this);
  m_pBody->viewport()->installEventFilter(this);
  m_pBody->installEventFilter(this);

  // A child made after its parent was shown stays hidden unless shown itself.
  m_pBody->show();
  m_pBody->setGeometry(rect());
  SyncLayout();
}

QTableView* CObjectTableGrid::Body() const {
  EnsureViews();
  return m_pBody;
}

HelpPopup& CObjectTableGrid::Tip() {
  EnsureViews();
  return *m_Tip;
}

bool CObjectTableGrid::eventFilter(QObject* watched, QEvent* event) {
  const bool release = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  const bool focusLost = event->type() == QEvent::FocusOut &&
                         static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
  if ((release || focusLost) && m_Tip && m_Tip->isVisible()) m_Tip->hide();
  return QWidget::eventFilter(watched, event);
}

void CObjectTableGrid::showEvent(QShowEvent* event) {
  EnsureViews();
  QWidget::showEvent(event);
}

void CObjectTableGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_pBody) m_pBody->setGeometry(rect());
}

// --- layout --------------------------------------------------------------------------------------

void CObjectTableGrid::SyncLayout() {
  if (m_bSyncing || !m_pBody) return;
  m_bSyncing = true;
  const int rows = m_Model.RowCount();
  const int columns = m_Model.ColumnCount();
  const int fixedRows = m_Model.FixedRowCount();
  const int fixedColumns = m_Model.FixedColumnCount();
  for (QTableView* view : {static_cast<QTableView*>(m_pBody), m_pTop, m_pLeft, m_pCorner}) {
    for (int r = 0; r < rows; ++r) view->verticalHeader()->resizeSection(r, m_Model.RowHeight(r));
    for (int c = 0; c < columns; ++c) view->horizontalHeader()->resizeSection(c, m_Model.ColumnWidth(c));
  }
  // Each view shows its own part of the cells.
  for (int r = 0; r < rows; ++r) {
    const bool fixed = r < fixedRows;
    m_pBody->setRowHidden(r, fixed);
    m_pLeft->setRowHidden(r, fixed);
    m_pTop->setRowHidden(r, !fixed);
    m_pCorner->setRowHidden(r, !fixed);
  }
  for (int c = 0; c < columns; ++c) {
    const bool fixed = c < fixedColumns;
    m_pBody->setColumnHidden(c, fixed);
    m_pTop->setColumnHidden(c, fixed);
    m_pLeft->setColumnHidden(c, !fixed);
    m_pCorner->setColumnHidden(c, !fixed);
  }
  const int left = SumOfSizes(fixedColumns, [this](int c) { return m_Model.ColumnWidth(c); });
  const int top = SumOfSizes(fixedRows, [this](int r) { return m_Model.RowHeight(r); });
  m_pBody->SetMargins(left, top);
  m_bSyncing = false;
  PlaceFixedViews();
}

void CObjectTableGrid::PlaceFixedViews() {
  if (!m_pBody) return;
  const QMargins margins = m_pBody->Margins();
  const QRect port = m_pBody->viewport()->geometry();
  m_pTop->setGeometry(port.left(), port.top() - margins.top(), port.width(), margins.top());
  m_pLeft->setGeometry(port.left() - margins.left(), port.top(), margins.left(), port.height());
  m_pCorner->setGeometry(port.left() - margins.left(), port.top() - margins.top(), margins.left(), margins.top());
  m_pTop->setVisible(margins.top() > 0);
  m_pLeft->setVisible(margins.left() > 0);
  m_pCorner->setVisible(margins.top() > 0 && margins.left() > 0);
  m_pTop->horizontalScrollBar()->setValue(m_pBody->horizontalScrollBar()->value());
  m_pLeft->verticalScrollBar()->setValue(m_pBody->verticalScrollBar()->value());
}

void CObjectTableGrid::SelectFromFixedCell(const QModelIndex& index) {
  const int rows = m_Model.RowCount();
  const int columns = m_Model.ColumnCount();
  const int fixedRows = m_Model.FixedRowCount();
  const int fixedColumns = m_Model.FixedColumnCount();
  if (fixedRows >= rows || fixedColumns >= columns) return;
  const bool inFixedRows = index.row() < fixedRows;
  const bool inFixedColumns = index.column() < fixedColumns;
  int firstRow = fixedRows, lastRow = rows - 1, firstColumn = fixedColumns, lastColumn = columns - 1;
  if (inFixedRows && !inFixedColumns) firstColumn = lastColumn = index.column();  // its column
  if (inFixedColumns && !inFixedRows) firstRow = lastRow = index.row();           // its row
  SetSelectedRange(firstRow, firstColumn, lastRow, lastColumn);
  m_pBody->setFocus();
}

int CObjectTableGrid::InsertColumn() {
  const int index = m_Model.ColumnCount();
  m_Model.SetColumnCount(index + 1);
  return m_Model.ColumnCount() == index + 1 ? index : -1;
}

void CObjectTableGrid::DeleteAllItems() {
  m_Model.SetRowCount(0);
  m_Model.SetColumnCount(0);
  m_Model.SetFixedRowCount(0);
  m_Model.SetFixedColumnCount(0);
}

// --- focus and selection -------------------------------------------------------------------------

// Without views there is no current cell yet, as in views just made; the table asks at every update,
// which must not make them.
GridCell CObjectTableGrid::GetFocusCell() const {
  if (!m_pBody) return {};
  const QModelIndex current = m_pBody->currentIndex();
  if (!current.isValid()) return {};
  return {current.row(), current.column()};
}

void CObjectTableGrid::SetFocusCell(GridCell cell) {
  if (!m_Model.IsValid(cell.row, cell.column)) return;
  EnsureViews();
  m_pBody->selectionModel()->setCurrentIndex(m_Model.index(cell.row, cell.column), QItemSelectionModel::NoUpdate);
}

std::vector<GridCell> CObjectTableGrid::GetSelectedCells() const {
  std::vector<GridCell> cells;
  EnsureViews();
  for (const QModelIndex& i : m_pBody->selectionModel()->selectedIndexes()) cells.push_back({i.row(), i.column()});
  std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return cells;
}

void CObjectTableGrid::SetSelectedRange(int firstRow, int firstColumn, int lastRow, int lastColumn) {
  if (!m_Model.IsValid(firstRow, firstColumn) || !m_Model.IsValid(lastRow, lastColumn)) return;
  const QItemSelection range(m_Model.index(firstRow, firstColumn), m_Model.index(lastRow, lastColumn));
  EnsureViews();
  m_pBody->selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
  m_pBody->selectionModel()->setCurrentIndex(m_Model.index(firstRow, firstColumn), QItemSelectionModel::NoUpdate);
}

// Views not yet made paint the model as it is when they come.
void CObjectTableGrid::Redraw() {
  if (!m_pBody) return;
  for (QTableView* view : {static_cast<QTableView*>(m_pBody), m_pTop, m_pLeft, m_pCorner}) view->viewport()->update();
}

QPoint CObjectTableGrid::CellCentreOnScreen(GridCell cell) const {
  if (!m_Model.IsValid(cell.row, cell.column)) return {};
  EnsureViews();
  const QRect rect = m_pBody->visualRect(m_Model.index(cell.row, cell.column));
  return m_pBody->viewport()->mapToGlobal(rect.center());
}

bool CObjectTableGrid::Print(QPagedPaintDevice& device, const QString& title) {
  return PrintObjectTable(m_Model, device, title);
}

void CObjectTableGrid::EndEdit(bool onlyEdited) {
  if (m_pBody) m_pBody->EndEdit(onlyEdited);
}

void CObjectTableGrid::DiscardEdit() {
  if (m_pBody) m_pBody->DiscardEdit();
}

void CObjectTableGrid::TakeFocus() {
  EnsureViews();
  m_pBody->setFocus(Qt::OtherFocusReason);
}

void CObjectTableGrid::ShowBoxLater(platform::PromptRequest box) {
  QMetaObject::invokeMethod(this, [box = std::move(box)] { platform::ShowPrompt(box); }, Qt::QueuedConnection);
}

// --- the end of an edit --------------------------------------------------------------------------

model::Colour TableTextColour(const model::Parameter& parameter) {
  const std::string status = parameter.Status();
  if (!status.empty() && status != model::texts::kNotInitialised) return model::kColourRed;
  if (parameter.AnyChangeFlag()) return model::kColourGreen;
  if (parameter.Value() == model::texts::kNoData) return kColourGreyText;
  return model::kColourBlack;
}

std::string TableValueRefusedText(const model::Parameter& parameter, const std::string& value) {
  std::string message = std::string(t::kRefusedStart) + parameter.Name() + t::kRefusedDescription +
                        parameter.GetDescription() + t::kRefusedValue + value + t::kRefusedType;
  if (!parameter.HasRange()) return message + parameter.Type() + t::kRefusedNoRange;
  message += parameter.Type() + t::kRefusedRangeJoin;
  return text::Format(t::kRefusedRangeFormat, message.c_str(), parameter.Lower(), parameter.Upper());
}

void CObjectTableGrid::SetTextFromEditor(int row, int column, const QString& newText) {
  if (!m_Model.IsValid(row, column) || newText == m_Model.Text(row, column)) return;
  if (column == kStepNameColumn) {
    EndStepNameEdit(row, newText);
    return;
  }
  if (model::Parameter* parameter = m_Model.ParameterAt(row, column)) EndValueEdit(row, column, *parameter, newText);
}

void CObjectTableGrid::EndStepNameEdit(int row, const QString& newText) {
  const long element = m_Model.Number(row, 0);
  if (element >= kFirstFixedElement) {
    ShowBoxLater({t::kStepNameFixedCaption, t::kStepNameFixed, platform::PromptIcon::Error});
    return;
  }
  const std::string name = newText.toStdString();
  // The configuration file keeps the names in Windows-1251: a sign it lacks would come back as "?".
  bool storable = true;
  text::Utf8ToCp1251(name, &storable);
  if (!storable) {
    ShowBoxLater({t::kStepNameFixedCaption, t::kStepNameNotStorable, platform::PromptIcon::Error});
    return;
  }
  app::CGVZ880Doc* doc = m_pOwner ? m_pOwner->OwnerDocument() : nullptr;
  if (!doc || !doc->SetObjectName(static_cast<int>(element), name)) return;
  doc->SetModifiedFlag(true);
  m_Model.SetText(row, kStepNameColumn, newText);
}

void CObjectTableGrid::EndValueEdit(int row, int column, model::Parameter& parameter, const QString& newText) {
  const std::string typed = newText.toStdString();
  // A warning of the value check (a rounded number) is a box as well: it waits for the edit's end too.
  std::vector<platform::PromptRequest> warnings;
  const model::ParameterWarning previous =
      model::SetParameterWarningHandler([&warnings](const std::string& text, const std::string& caption) {
        warnings.push_back({caption, text, platform::PromptIcon::Warning});
      });
  const bool accepted = parameter.SetFromText(typed);
  model::SetParameterWarningHandler(previous);
  for (platform::PromptRequest& warning : warnings) ShowBoxLater(std::move(warning));
  if (!accepted) {
    ShowBoxLater({t::kValueRefusedCaption, TableValueRefusedText(parameter, typed), platform::PromptIcon::Error});
    return;
  }
  // What the parameter now holds, which may be the typed number rounded to its decimals.
  m_Model.SetText(row, column, Qt8(parameter.Value()));
  parameter.SetChangedByUser(true);
  app::CGVZ880Doc* doc = m_pOwner ? m_pOwner->OwnerDocument() : nullptr;
  if (!doc) {
    m_Model.SetTextColour(row, column, model::kColourGreen);
  } else {
    doc->SetModifiedFlag(true);
    const int result = m_pOwner->WriteAtOnce(parameter);
    if (result == 0) {
      // Written: the colour of an earlier failure, or of no data, is no longer the parameter's, and the
      // value is the one the write left (a time typed as 1:5 is held as 01:05 once the device has it).
      m_Model.SetText(row, column, Qt8(parameter.Value()));
      m_Model.SetTextColour(row, column, TableTextColour(parameter));
    } else if (result == kNothingWritten) {
      m_Model.SetTextColour(row, column, model::kColourGreen);
    } else {
      m_Model.SetTextColour(row, column, model::kColourRed);
      ShowBoxLater({t::kWriteFailedCaption, parameter.Status(), platform::PromptIcon::Error});
      m_Model.SetText(row, column, Qt8(parameter.Value()));
    }
  }
  if (m_pOwner) m_pOwner->ParameterEdited(parameter);
  if (m_pOwner && text::EqualsNoCase(parameter.Name(), t::kTransitionName)) m_pOwner->RefillProgramTable();
}

void CObjectTableGrid::FillInPlaceList(int column, QComboBox& list) {
  const model::Parameter* parameter = m_Model.RowCount() > 3 ? m_Model.ParameterAt(3, column) : nullptr;
  if (!parameter) return;
  const std::string type = parameter->Type();
  std::size_t start = 0;
  while (start <= type.size()) {
    const std::size_t end = std::min(type.find(':', start), type.size());
    std::string item = type.substr(start, end - start);
    // The first empty item ends the list.
    if (item.empty()) break;
    std::replace(item.begin(), item.end(), '_', ' ');
    list.addItem(Qt8(item));
    start = end + 1;
  }
}

}  // namespace ui
