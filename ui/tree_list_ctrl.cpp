/*
 * Implements a multi-column tree whose rows carry their own data (texts, images, colour, flags and
 * a model object) and are drawn by a delegate from that data. Callers hold opaque item handles,
 * which ItemFromHandle checks against the set of live items before use. A double click sets
 * m_hCurItem and calls EditItem, which may lay a text editor or a list over the cell; the end
 * notification goes to outside listeners first and then to OnEndNotify, which closes the editor
 * and stores the text. Editors must be ended before items are deleted or rows scroll.
 */
#include "ui/tree_list_ctrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>

#include "model/app_state.h"
#include "model/connector.h"
#include "model/converter_texts.h"
#include "model/net_rs485.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/icons.h"
#include "ui/natural_compare.h"
#include "ui/tree_list_texts.h"

namespace ui {
namespace {

// Columns beyond this come from no caller; a bad column number must not grow the texts without end.
constexpr int kMaxColumns = 64;
constexpr int kStateImageGap = 2;
constexpr int kLabelGap = 4;
constexpr int kComboExtraHeight = 4;

// Column() returns a reference, so its answer for an absent column has to be an object that
// outlives the call.
const std::string kEmpty;

// Used both for painting and for StateIconRect's hit test, so the clickable area matches the drawn
// icon. A row 4 pixels taller than the image gets 2 pixels above it.
QRect StateRectInCell(const QRect& cell) {
  return QRect(cell.left() + 1, cell.top() + (cell.height() - kImageSize) / 2, kImageSize, kImageSize);
}

Qt::Alignment QtAlignment(int alignment) {
  switch (alignment) {
    case kAlignRight: return Qt::AlignRight | Qt::AlignVCenter;
    case kAlignCentre: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// --- the header ---------------------------------------------------------------------------------

CTreeListHeader::CTreeListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // As the tree view's own header starts.
  setSectionsMovable(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Calls the base class's version to obtain the full caption and then shortens it as the override
// below does, so the result is the text as painted.
QString CTreeListHeader::SectionCaption(int logicalIndex) const {
  QStyleOptionHeader option;
  QHeaderView::initStyleOptionForIndex(&option, logicalIndex);
  return Elided(option, logicalIndex);
}

QString CTreeListHeader::Elided(const QStyleOptionHeader& option, int logicalIndex) const {
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
  // With a section of 100, a margin of 4 and a sort mark of 16, the room is 92 without the mark
  // and 72 with it. A narrow section can make it negative, hence the clamp to 0 below.
  int room = sectionSize(logicalIndex) - 2 * margin;
  if (option.sortIndicator != QStyleOptionHeader::None) {
    room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, this) + margin;
  }
  return fontMetrics().elidedText(option.text, Qt::ElideRight, std::max(room, 0));
}

void CTreeListHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  option->text = Elided(*option, logicalIndex);
}

// The red component is in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
QColor ToQColor(model::Colour colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// Shortens from the end until the text fits into width - 8, then gives up one more character for
// the ellipsis. At 10 pixels a character and a width of 48, "abcdef" is cut to "abcd" (40 fits)
// and returned as "abc" plus the ellipsis. If nothing fits, the ellipsis alone remains; a text
// that fits comes back unchanged.
QString FitCellText(const QString& text, const QFontMetrics& metrics, int width) {
  QString fitted = text;
  bool dropped = false;
  auto dropLast = [&fitted] {
    // A character outside the basic plane takes two UTF-16 units; dropping just one would leave
    // half a surrogate pair.
    fitted.chop(fitted.size() >= 2 && fitted.back().isLowSurrogate() ? 2 : 1);
  };
  while (!fitted.isEmpty() && metrics.horizontalAdvance(fitted) > width - 8) {
    dropLast();
    dropped = true;
  }
  if (!dropped) return fitted;
  if (!fitted.isEmpty()) dropLast();
  return fitted + QString::fromUtf8(texts::kEllipsis);
}

// --- item data ------------------------------------------------------------------------------------

const std::string& TreeListItem::Column(int column) const {
  // Columns never set read as empty, so callers need not know how many texts a row has.
  if (column < 0 || static_cast<std::size_t>(column) >= m_Columns.size()) return kEmpty;
  return m_Columns[static_cast<std::size_t>(column)];
}

void TreeListItem::SetColumn(int column, std::string_view text) {
  if (column < 0) return;
  const auto index = static_cast<std::size_t>(column);
  // Grows on demand: setting column 4 on a row with two texts leaves five, with 2 and 3 empty. No
  // upper limit is checked here; SetItemText does that for its callers.
  if (index >= m_Columns.size()) m_Columns.resize(index + 1);
  m_Columns[index] = text;
}

// The row's object is a variant, so at most one of these three getters gives a non-null pointer; a
// row without a model object gives null from each.
model::Parameter* TreeListItem::GetParameter() const {
  const auto* p = std::get_if<model::Parameter*>(&m_pObject);
  return p ? *p : nullptr;
}
model::ObjectWithParameters* TreeListItem::GetElement() const {
  const auto* p = std::get_if<model::ObjectWithParameters*>(&m_pObject);
  return p ? *p : nullptr;
}
model::Connector* TreeListItem::GetConnector() const {
  const auto* p = std::get_if<model::Connector*>(&m_pObject);
  return p ? *p : nullptr;
}

// The tree widget's item with the control's data; its texts are the data's texts.
class TreeListWidgetItem : public QTreeWidgetItem {
public:
  TreeListWidgetItem() : QTreeWidgetItem(UserType) {}

  QVariant data(int column, int role) const override {
    // The displayed text comes from m_Data, not from Qt's own item storage. A text set through
    // QTreeWidgetItem::setText would therefore not appear.
    if (role == Qt::DisplayRole) return ToQString(m_Data.Column(column));
    return QTreeWidgetItem::data(column, role);
  }
  // Qt passes no column here, so it is taken from m_nSortColumn, which SortChildren sets
  // beforehand. The comparison is always ascending because Qt applies the descending order itself;
  // reversing here as well would cancel it out. An item outside such a control falls back to Qt's
  // comparison.
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto* ctrl = dynamic_cast<const CTreeListCtrl*>(treeWidget());
    const auto* theirs = dynamic_cast<const TreeListWidgetItem*>(&other);
    if (!ctrl || !theirs) return QTreeWidgetItem::operator<(other);
    return CTreeListCtrl::CompareNatural(&m_Data, &theirs->m_Data, ctrl->m_nSortColumn, true) < 0;
  }
  // emitDataChanged is protected in Qt; this opens it to the control, which has to call it after
  // writing to m_Data directly, or the view would not learn of the change.
  void Changed() { emitDataChanged(); }

  TreeListItem m_Data;
};

// --- painting -------------------------------------------------------------------------------------

class TreeListDelegate : public QStyledItemDelegate {
public:
  explicit TreeListDelegate(CTreeListCtrl* ctrl) : QStyledItemDelegate(ctrl), ctrl_(ctrl) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Rows someone added past the control's own insertion have no data to paint.
    const auto* item = dynamic_cast<TreeListWidgetItem*>(ctrl_->itemFromIndex(index));
    if (!item) return;
    const TreeListItem& d = item->m_Data;
    const int column = index.column();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;

    painter->save();
    painter->fillRect(cell, selected ? option.palette.highlight().color() : ToQColor(ctrl_->m_crBack));

    QFont font = option.font;
    font.setBold(d.m_bBold);
    painter->setFont(font);
    const std::string& text = d.Column(column);
    painter->setPen(TextColour(d, text, selected, option.palette));

    int left = cell.left();
    if (column == 0) {
      const QPixmap state = StateImage(d.m_nStateImage);
      if (!state.isNull()) painter->drawPixmap(StateRectInCell(cell), state);
      // Works back from the label's left edge so that image and text stay in step: without a state
      // image this is cell.left() + 2, with one it moves right by the state image and its gap.
      const int imageLeft = CTreeListCtrl::LabelLeft(cell, d.m_nStateImage) - kImageSize - kLabelGap + 1;
      painter->drawPixmap(imageLeft, cell.top() + (cell.height() - kImageSize) / 2,
                          TreeImage(selected ? d.m_nSelectedImage : d.m_nImage));
      left = CTreeListCtrl::LabelLeft(cell, d.m_nStateImage);
    }
    // QRect::right() is left + width - 1, hence the + 1. A cell at 0 with width 100 and left at 0
    // gives a text box from 2 with width 98.
    DrawCellText(*painter, ToQString(text), QRect(left + 2, cell.top(), cell.right() + 1 - left - 2, cell.height()),
                 ctrl_->GetColumnAlign(column));

    // Each cell draws its top and right edge, so neighbouring cells do not draw a shared line
    // twice. Selected rows go without lines.
    if (ctrl_->m_bGridLines && !selected) {
      painter->setPen(QPen(ToQColor(ctrl_->m_crGrid), 1, Qt::DotLine));
      painter->drawLine(cell.topLeft(), cell.topRight());
      painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
  }

  // Leaves at least 2 pixels above and below the image, even with a small font.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), kImageSize + 4));
    return size;
  }

private:
  // Red marks an exchange error and stays red on a selected or greyed row.
  static QColor TextColour(const TreeListItem& d, const std::string& text, bool selected, const QPalette& palette) {
    const bool red = d.m_crText == model::kColourRed;
    if (selected) return red ? ToQColor(model::kColourRed) : palette.highlightedText().color();
    if (red) return ToQColor(model::kColourRed);
    // The no-data text greys just its own cell, while m_bGreyed applies to the whole row. Both
    // come after the test for red, so an error colour wins over them.
    if (d.m_bGreyed || text == model::texts::kNoData) return palette.color(QPalette::Disabled, QPalette::Text);
    return ToQColor(d.m_crText);
  }

  static void DrawCellText(QPainter& painter, const QString& text, const QRect& rect, int alignment) {
    const QString fitted = FitCellText(text, painter.fontMetrics(), rect.width());
    QRect box = rect;
    box.setRight(rect.left() + rect.width() - 4 - 1);
    if (fitted.isEmpty() || box.width() <= 0) return;
    painter.drawText(box, QtAlignment(alignment) | Qt::TextSingleLine, fitted);
  }

  CTreeListCtrl* ctrl_;
};

// --- the control ----------------------------------------------------------------------------------

CTreeListCtrl::CTreeListCtrl(QWidget* parent) : QTreeWidget(parent) {
  // Item handles travel in signals, also queued ones.
  qRegisterMetaType<model::TreeItem>("model::TreeItem");
  qRegisterMetaType<ui::EditEndNotification>("ui::EditEndNotification");
  // Has to come before the calls on header() below: they and the connections must reach this
  // header, not the one the tree view created for itself.
  setHeader(new CTreeListHeader(this));
  // A QTreeWidget starts with one column; from zero, InsertColumn's numbers agree with the
  // header's sections.
  setColumnCount(0);
  setHeaderHidden(false);
  header()->setStretchLastSection(false);
  // A QHeaderView made by hand is not clickable, and without this sectionPressed would not be
  // emitted.
  header()->setSectionsClickable(true);
  header()->setTextElideMode(Qt::ElideRight);
  setItemDelegate(new TreeListDelegate(this));
  // Qt's own item editors stay out of the way; editing starts through EditItem.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setIconSize(QSize(kImageSize, kImageSize));
  setExpandsOnDoubleClick(true);
  QPalette pal = palette();
  // The area below the last row is painted from the palette, not by the delegate, so it needs the
  // same background colour.
  pal.setColor(QPalette::Base, ToQColor(m_crBack));
  setPalette(pal);
  // Pressing a header item ends editing in the tree below it.
  connect(header(), &QHeaderView::sectionPressed, this, [this] { EndEdit(); });
  connect(header(), &QHeaderView::sectionResized, this, [this] { RecalcColumnsWidth(); });
}

CTreeListCtrl::~CTreeListCtrl() {
  // Done while the members still exist: the editors are children of the viewport and are destroyed
  // later, by the base class, when their notifications would have no control to go to.
  if (m_pEdit) m_pEdit->Discard();
  if (m_pCombo) m_pCombo->Discard();
  ForgetAllItems();
}

// --- columns ---

int CTreeListCtrl::InsertColumn(const QString& caption, int width, int alignment) {
  const int column = m_nColumns++;
  setColumnCount(m_nColumns);
  headerItem()->setText(column, caption);
  headerItem()->setTextAlignment(column, QtAlignment(alignment));
  // Kept in step with the column numbers: the entry at index n belongs to column n.
  m_Align.push_back(alignment);
  header()->resizeSection(column, width);
  // Called directly because sectionResized is not emitted when the new width equals the section's
  // current one.
  RecalcColumnsWidth();
  return column;
}

int CTreeListCtrl::GetColumnWidth(int column) const {
  if (column < 0 || column >= m_nColumns) return 0;
  return header()->sectionSize(column);
}

int CTreeListCtrl::GetColumnAlign(int column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= m_Align.size()) return kAlignLeft;
  return m_Align[static_cast<std::size_t>(column)];
}

void CTreeListCtrl::RecalcColumnsWidth() {
  int total = 0;
  for (int i = 0; i < m_nColumns; ++i) total += GetColumnWidth(i);
  m_nColumnsWidth = total;
}

// Image 0 shows the ascending mark and 1 the descending one; another value takes the mark away,
// but only if it stands on this column. Qt has one mark for the whole header, while m_SortImage
// remembers a number per column. Rows are not sorted here.
void CTreeListCtrl::SetSortImage(int column, int image) {
  m_SortImage[column] = image;
  if (image == 0 || image == 1) {
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, image == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  } else if (header()->sortIndicatorSection() == column) {
    header()->setSortIndicatorShown(false);
  }
  header()->viewport()->update();
}

// -1 means that no image was ever set for the column.
int CTreeListCtrl::GetSortImage(int column) const {
  const auto it = m_SortImage.find(column);
  return it == m_SortImage.end() ? -1 : it->second;
}

// --- items ---

QTreeWidgetItem* CTreeListCtrl::ItemFromHandle(model::TreeItem item) const {
  auto* q = static_cast<QTreeWidgetItem*>(item);
  return q && m_LiveItems.contains(q) ? q : nullptr;
}

TreeListItem* CTreeListCtrl::GetItemData(model::TreeItem item) const {
  QTreeWidgetItem* q = ItemFromHandle(item);
  // The static_cast holds because Insert, which fills m_LiveItems, puts only TreeListWidgetItem
  // objects there.
  return q ? &static_cast<TreeListWidgetItem*>(q)->m_Data : nullptr;
}

void CTreeListCtrl::Changed(model::TreeItem item) {
  if (QTreeWidgetItem* q = ItemFromHandle(item)) static_cast<TreeListWidgetItem*>(q)->Changed();
}

// A null parent means the top level, whereas a parent handle that is no longer live shows an error
// prompt under the caller's caption and returns null. Callers must be ready for that null. Values
// of `where` other than First append.
model::TreeItem CTreeListCtrl::Insert(const model::TreeObject& object, std::string_view text, int image,
                                      int selectedImage, bool editText, bool editList, model::TreeItem parent,
                                      model::InsertAt where, const char* failureCaption) {
  ++m_nItems;
  QTreeWidgetItem* parentItem = parent ? ItemFromHandle(parent) : invisibleRootItem();
  if (!parentItem) {
    // A handle of an item that is gone: nothing can be hung under it.
    platform::PromptRequest request;
    request.caption = failureCaption;
    request.text = std::string(texts::kInsertFailedStart) + std::string(text) + texts::kInsertFailedEnd;
    request.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(request);
    return nullptr;
  }
  auto* item = new TreeListWidgetItem;
  // The data is filled in before the item joins the tree, so the view never sees a half-made row
  // and no change signal is needed.
  TreeListItem& d = item->m_Data;
  d.m_pObject = object;
  d.SetColumn(0, text);
  d.SetEditFlags(editText, editList);
  d.m_nImage = image;
  d.m_nSelectedImage = selectedImage;
  m_LiveItems.insert(item);
  if (where == model::InsertAt::First) parentItem->insertChild(0, item);
  else parentItem->addChild(item);
  return item;
}

model::TreeItem CTreeListCtrl::InsertItemFast(const model::TreeObject& object, std::string_view text, int image,
                                              int selectedImage, bool editText, bool editList,
                                              model::TreeItem parent, model::InsertAt where) {
  return Insert(object, text, image, selectedImage, editText, editList, parent, where, texts::kInsertFastCaption);
}

model::TreeItem CTreeListCtrl::InsertItem(std::string_view text, int image, int selectedImage, bool editText,
                                          bool editList, model::TreeItem parent, model::InsertAt where) {
  return Insert(model::TreeObject(), text, image, selectedImage, editText, editList, parent, where,
                texts::kInsertCaption);
}

// Returns false, changing nothing, for a dead handle or a column outside 0 to kMaxColumns - 1.
// Columns below that limit are accepted even if the header does not show them.
bool CTreeListCtrl::SetItemText(model::TreeItem item, int column, std::string_view text) {
  TreeListItem* d = GetItemData(item);
  if (!d || column < 0 || column >= kMaxColumns) return false;
  d->SetColumn(column, text);
  Changed(item);
  return true;
}

// Sets columns 1 to 5 and the colour with a single change signal. The tree column, 0, is left
// alone.
bool CTreeListCtrl::SetItemTexts(model::TreeItem item, std::string_view text1, std::string_view text2,
                                 std::string_view text3, std::string_view text4, std::string_view text5,
                                 model::Colour colour) {
  TreeListItem* d = GetItemData(item);
  if (!d) return false;
  d->SetColumn(5, text5);
  d->SetColumn(4, text4);
  d->SetColumn(3, text3);
  d->SetColumn(2, text2);
  // The rows of the program's own port settings keep their column 1.
  const TreeListItem* parent = GetItemData(ItemFromHandle(item)->parent());
  // A top-level item has a null parent(), which GetItemData turns into null; element is then null
  // too, the cast fails and column 1 is written as usual.
  const auto* element = parent ? parent->GetElement() : nullptr;
  if (!dynamic_cast<const model::NetRS485prg*>(element)) d->SetColumn(1, text1);
  d->m_crText = colour;
  Changed(item);
  return true;
}

bool CTreeListCtrl::SetItemColor(model::TreeItem item, model::Colour colour, bool redraw) {
  TreeListItem* d = GetItemData(item);
  if (!d) return false;
  d->m_crText = colour;
  Changed(item);
  if (redraw) viewport()->update();
  return true;
}

bool CTreeListCtrl::SetItemStateImage(model::TreeItem item, int stateImage) {
  TreeListItem* d = GetItemData(item);
  if (!d) return false;
  d->m_nStateImage = stateImage;
  Changed(item);
  return true;
}

// With `recurse` the whole subtree gets the same flag. The inner calls pass redraw as false, so a
// large branch asks for one viewport update at the end instead of one per item.
bool CTreeListCtrl::SetItemGreyed(model::TreeItem item, bool greyed, bool redraw, bool recurse) {
  QTreeWidgetItem* q = ItemFromHandle(item);
  if (!q) return false;
  static_cast<TreeListWidgetItem*>(q)->m_Data.m_bGreyed = greyed;
  Changed(item);
  if (recurse) {
    for (int i = 0; i < q->childCount(); ++i) SetItemGreyed(q->child(i), greyed, false, true);
  }
  if (redraw) viewport()->update();
  return true;
}

bool CTreeListCtrl::SetItemBold(model::TreeItem item, bool bold) {
  TreeListItem* d = GetItemData(item);
  if (!d) return false;
  d->m_bBold = bold;
  Changed(item);
  return true;
}

std::string CTreeListCtrl::GetItemColumnText(model::TreeItem item, int column) const {
  const TreeListItem* d = GetItemData(item);
  return d ? d->Column(column) : std::string();
}

// A dead handle reads as black, so a caller cannot tell it from a black row.
model::Colour CTreeListCtrl::GetItemColor(model::TreeItem item) const {
  const TreeListItem* d = GetItemData(item);
  return d ? d->m_crText : model::kColourBlack;
}

int CTreeListCtrl::GetItemStateImage(model::TreeItem item) const {
  const TreeListItem* d = GetItemData(item);
  return d ? d->m_nStateImage : 0;
}

// The order matters. Editors are committed first, while their items still exist to take the text.
// The live set is emptied before clear(), so code that runs during the deletion already gets null
// for the old handles.
bool CTreeListCtrl::DeleteAllItems() {
  CommitEditors();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  m_hCurItem = nullptr;
  m_LiveItems.clear();
  clear();
  ForgetAllItems();
  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  return true;
}

int CTreeListCtrl::CompareNatural(const TreeListItem* item1, const TreeListItem* item2, int column,
                                  bool ascending) {
  // A missing side counts as equal.
  if (!item1 || !item2) return 0;
  return ui::CompareNatural(item1->Column(column), item2->Column(column), ascending);
}

// Sorts the direct children of `parent` only; deeper levels keep their order. A null parent sorts
// the top level.
bool CTreeListCtrl::SortChildren(model::TreeItem parent, int column, bool ascending) {
  QTreeWidgetItem* p = parent ? ItemFromHandle(parent) : invisibleRootItem();
  if (!p) return false;
  // Must precede sortChildren, since the items' operator< reads the column from here.
  m_nSortColumn = column;
  p->sortChildren(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  return true;
}

// Depth first, testing a child after its whole subtree: if an object hangs on an item and also on
// a descendant, the descendant is returned. `start` itself is not tested.
model::TreeItem CTreeListCtrl::FindItemForObject(const model::TreeObject& object, model::TreeItem start) const {
  const QTreeWidgetItem* from = start ? ItemFromHandle(start) : invisibleRootItem();
  if (!from) return nullptr;
  for (int i = 0; i < from->childCount(); ++i) {
    QTreeWidgetItem* child = from->child(i);
    if (model::TreeItem found = FindItemForObject(object, child)) return found;
    const auto* ours = dynamic_cast<const TreeListWidgetItem*>(child);
    if (ours && ours->m_Data.m_pObject == object) return child;
  }
  return nullptr;
}

// Asking for the last child also expands the item, asking for the first does not. The count is
// taken after expanding, so children added in response to the expansion are included.
model::TreeItem CTreeListCtrl::GetFirstOrLastChild(model::TreeItem item, bool first) {
  QTreeWidgetItem* q = ItemFromHandle(item);
  if (!q) return nullptr;
  if (first) return q->childCount() > 0 ? q->child(0) : nullptr;
  q->setExpanded(true);
  return q->childCount() > 0 ? q->child(q->childCount() - 1) : nullptr;
}

// A dead or null handle clears m_hCurItem, which EditItem works on, but leaves Qt's current item
// where it was.
void CTreeListCtrl::SetCurrentItem(model::TreeItem item) {
  QTreeWidgetItem* q = ItemFromHandle(item);
  m_hCurItem = q;
  if (q) setCurrentItem(q);
}

QRect CTreeListCtrl::StateIconRect(model::TreeItem item) const {
  QTreeWidgetItem* q = ItemFromHandle(item);
  // The empty rectangle contains no point, so mousePressEvent sees no icon click on a row without
  // a state image.
  if (!q || static_cast<TreeListWidgetItem*>(q)->m_Data.m_nStateImage <= 0) return {};
  return StateRectInCell(visualRect(indexFromItem(q, 0)));
}

// Left edge of the text in the tree column, from the cell's left: 1 pixel, then the state image
// and its 2-pixel gap if there is one, then the item image and 4 pixels.
int CTreeListCtrl::LabelLeft(const QRect& cell, int stateImage) {
  int left = cell.left() + 1;
  if (stateImage > 0) left += kImageSize + kStateImageGap;
  return left + kImageSize + kLabelGap;
}

int CTreeListCtrl::ColumnAt(int x) const {
  // This is the logical number, so it still names the right column after the user has dragged
  // sections around. Beyond the last section Qt gives -1, which passes through.
  const int column = header()->logicalIndexAt(x);
  return column < m_nColumns ? column : -1;
}

// --- editing ---

void CTreeListCtrl::EditItem(int x, int /*y*/) {
  EndEdit();
  QTreeWidgetItem* q = ItemFromHandle(m_hCurItem);
  if (!q) return;
  const TreeListItem& d = static_cast<TreeListWidgetItem*>(q)->m_Data;
  if (d.m_bGreyed || !(d.m_bEditText || d.m_bEditList)) return;
  model::Parameter* parameter = d.GetParameter();
  const int column = ColumnAt(x);
  if (column < 0) return;
  QRect rect = visualRect(indexFromItem(q, column));
  if (column == 0) rect.setLeft(LabelLeft(rect, d.m_nStateImage));
  // The list box is taller than a row and is centred on it: a cell at top 40 with height 20 gives
  // a box at 38 with height 24.
  const QRect listRect(rect.left(), rect.top() - 2, rect.width(), rect.height() + kComboExtraHeight);

  // A parameter with a poll timer is editable in column 1 only; the return keeps it from the rules
  // for the other columns.
  if (parameter && parameter->HasPollTimer()) {
    if (column == 1) OpenTextEditor(q, column, rect);
    return;
  }
  if (column == 2) {
    if (d.m_bEditList) {
      CTreeListComboBox* combo = OpenListChooser(q, column, listRect);
      combo->FillList(parameter, ToQString(d.Column(column)), parameter ? parameter->Type() : std::string(),
                      m_PortLister);
    } else {
      CTreeListEdit* edit = OpenTextEditor(q, column, rect);
      // Only a value of a time parameter is typed in seconds.
      edit->SetTimeConversion(parameter && platform::text::EqualsNoCase(parameter->Type(), model::texts::kTypeClock));
    }
    return;
  }
  // The test for zero has to come first, as it guards the remainder below. With a period of 8,
  // linear indexes 0, 8 and 16 pass and 9 does not. Full access is needed as well.
  if (column == 3 && parameter && parameter->m_nAttrPeriod != 0 &&
      parameter->m_nLinearIndex % parameter->m_nAttrPeriod == 0 &&
      model::theAppState().m_nAccessLevel == model::kAccessFull) {
    const std::string other = parameter->Access() ? model::texts::kNotEditable : model::texts::kEditable;
    CTreeListComboBox* combo = OpenListChooser(q, column, listRect);
    // The list consists of the current text and its opposite, joined by a colon, in the place
    // where column 2 passes the parameter's type.
    combo->FillList(nullptr, ToQString(d.Column(column)), d.Column(column) + ":" + other);
  }
}

// Expects that no text editor is open, which EditItem ensures through EndEdit; otherwise m_pEdit
// would lose track of the earlier one.
CTreeListEdit* CTreeListCtrl::OpenTextEditor(QTreeWidgetItem* item, int column, const QRect& rect) {
  const TreeListItem& d = static_cast<TreeListWidgetItem*>(item)->m_Data;
  auto* edit = new CTreeListEdit(item, column, ToQString(d.Column(column)), viewport());
  edit->setGeometry(rect);
  connect(edit, &CTreeListEdit::endNotify, this, [this](const EditEndNotification& n) {
    // Listeners hear of the end before OnEndNotify does, so the control has not yet closed the
    // editor or stored the new text.
    emit editEndNotified(n);
    OnEndNotify(n);
  });
  m_pEdit = edit;
  edit->show();
  edit->setFocus();
  if (m_HelpProvider && d.GetParameter()) {
    const auto [title, text] = m_HelpProvider(*d.GetParameter());
    edit->ShowHelp(title, text);
  }
  return edit;
}

CTreeListComboBox* CTreeListCtrl::OpenListChooser(QTreeWidgetItem* item, int column, const QRect& rect) {
  auto* combo = new CTreeListComboBox(item, column, viewport());
  combo->setGeometry(rect);
  connect(combo, &CTreeListComboBox::endNotify, this, [this](const EditEndNotification& n) {
    emit editEndNotified(n);
    OnEndNotify(n);
  });
  m_pCombo = combo;
  combo->show();
  combo->setFocus();
  return combo;
}

template <typename Editor>
void CTreeListCtrl::CloseEditor(QPointer<Editor>& editor) {
  Editor* e = editor;
  // Cleared first: hiding the editor or moving the focus may raise another end notification, and
  // OnEditEnd or OnListEnd then finds no editor and returns.
  editor = nullptr;
  if (!e) return;
  e->Discard();
  if (e->hasFocus()) setFocus();
  e->hide();
  // The call can come from a slot of the editor's own signal, so the object must survive until
  // control is back in the event loop.
  e->deleteLater();
}

// Drops what was typed; CommitEditors is the way that keeps it.
void CTreeListCtrl::EndEdit() {
  CloseEditor(m_pEdit);
  CloseEditor(m_pCombo);
}

// Asks the open editors to report their end, which leads through the connected lambdas to
// OnEndNotify.
void CTreeListCtrl::CommitEditors() {
  if (m_pEdit) m_pEdit->SendEndNotify();
  if (m_pCombo) m_pCombo->SendEndNotify();
}

// As CommitEditors, but an editor the user has not changed is left open.
void CTreeListCtrl::CommitEditedEditors() {
  if (m_pEdit && m_pEdit->Edited()) m_pEdit->SendEndNotify();
  if (m_pCombo && m_pCombo->Edited()) m_pCombo->SendEndNotify();
}

void CTreeListCtrl::OnEndNotify(const EditEndNotification& notification) {
  // Any code other than the list's is treated as the end of the text editor.
  if (notification.code == kEndEditListCode) OnListEnd(notification);
  else OnEditEnd(notification);
}

// True means that an editor was closed, not that a text was stored: a cancelled, unchanged or
// textless end leaves the item as it was.
bool CTreeListCtrl::OnEditEnd(const EditEndNotification& notification) {
  if (!m_pEdit) return false;
  // Item and cancel flag are read before CloseEditor, which sets m_pEdit to null.
  const model::TreeItem item = m_pEdit->m_hItem;
  const bool cancelled = notification.cancelled || m_pEdit->m_bCancelled;
  CloseEditor(m_pEdit);
  if (notification.hasText && !cancelled && !notification.unchanged)
    SetItemText(item, notification.column, notification.text.toStdString());
  return true;
}

bool CTreeListCtrl::OnListEnd(const EditEndNotification& notification) {
  if (!m_pCombo) return false;
  const model::TreeItem item = m_pCombo->m_hItem;
  const bool cancelled = notification.cancelled || m_pCombo->m_bCancelled;
  CloseEditor(m_pCombo);
  if (notification.hasText && !cancelled && !notification.unchanged)
    SetItemText(item, notification.column, notification.text.toStdString());
  return true;
}

void CTreeListCtrl::OnStateIconToggle(model::TreeItem /*item*/) {}

// --- mouse and keys ---

void CTreeListCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  QTreeWidgetItem* hit = itemAt(pos);
  m_hCurItem = hit;
  // Tested before the base class handles the press, because that may scroll or expand the tree and
  // so move the icon away from the click position.
  const bool onStateIcon = hit && event->button() == Qt::LeftButton && StateIconRect(hit).contains(pos);
  QTreeWidget::mousePressEvent(event);
  if (!onStateIcon) return;
  emit stateIconClicked(hit);
  // Delivered once the click is over, as the platform's click notification is.
  QMetaObject::invokeMethod(this, [this, item = Handle(hit)] { OnStateIconToggle(item); }, Qt::QueuedConnection);
}

void CTreeListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // In viewport coordinates, so horizontal scrolling counts: a tree column 200 wide, scrolled by
  // 50, ends at 150.
  const int column0Right = header()->sectionViewportPosition(0) + header()->sectionSize(0);
  // Right of the tree column a double click only edits; it neither expands nor collapses.
  if (m_nColumns == 0 || pos.x() < column0Right) QTreeWidget::mouseDoubleClickEvent(event);
  // Must come before EditItem, which gives the focus to the new editor; afterwards it would take
  // it away again.
  setFocus();
  m_hCurItem = itemAt(pos);
  if (m_hCurItem) EditItem(pos.x(), pos.y());
}

void CTreeListCtrl::keyPressEvent(QKeyEvent* event) {
  QTreeWidget::keyPressEvent(event);
  // Read after the base class has handled the key, so that m_hCurItem follows the arrow keys to
  // the new row.
  m_hCurItem = currentItem();
}

void CTreeListCtrl::scrollContentsBy(int dx, int dy) {
  // An editor's geometry was fixed when it opened, so it is ended before the rows move under it.
  // Scrolling thus keeps the typed text, whereas pressing a header section discards it.
  CommitEditors();
  QTreeWidget::scrollContentsBy(dx, dy);
}

}  // namespace ui
