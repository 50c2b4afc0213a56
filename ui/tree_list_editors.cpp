/*
 * Supplies the shared end-of-edit logic and the two cell editors built on it, a text box and a
 * drop-down list. Each editor passes its events through TakeEvent and its key presses through
 * TakeKey before the Qt base class sees them. Tab, Enter, Escape and a loss of focus lead to
 * SendEndNotify, which asks Finish for a report and emits endNotify only if it gets one. Finish
 * yields a report once, so a focus loss that follows a key-driven end emits nothing more. The
 * cancel and Tab flags must therefore be set before SendEndNotify is called.
 */
#include "ui/tree_list_editors.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "app/qt_prompt.h"
#include "model/parameter.h"
#include "platform/serial_ports.h"
#include "platform/text.h"

namespace ui {
namespace {

constexpr char kHideMark[] = "<hide>";
constexpr char kPortParameter[] = "port";
constexpr char kItemSeparator = ':';

bool IsEndKey(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
         key == Qt::Key_Escape || key == Qt::Key_Delete;
}
bool IsArrowKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
// Shift+Tab arrives as Key_Backtab and counts as well; with Ctrl or Alt held the key is not
// treated as the end of the edit.
bool IsTab(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
         !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The keys an editor keeps for itself, so that no shortcut of the window takes them from it.
bool KeepsKey(const QKeyEvent& key, bool withArrows) {
  // Any key pressed with Ctrl is kept, so combinations such as Ctrl+C reach the editor even when
  // the window has a shortcut on them.
  return IsEndKey(key.key()) || (withArrows && IsArrowKey(key.key())) ||
         (key.modifiers() & Qt::ControlModifier);
}

bool IsAllDigits(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// Keeps empty items: "a::b" gives "a", "" and "b", and an empty list gives one empty item. Callers
// have to skip them.
std::vector<std::string> SplitItems(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    // Without a further separator, find returns npos; the minimum turns that into the end of the
    // list, and start then passes size() and ends the loop.
    const std::size_t end = std::min(list.find(kItemSeparator, start), list.size());
    items.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string JoinItems(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += kItemSeparator;
    joined += item;
  }
  return joined;
}

int LineEditMargins(const QWidget& w) { return 2 * w.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4; }

}  // namespace

// --- what both editors share --------------------------------------------------------------------

bool EditEnd::TakeEvent(QEvent& event, bool keepsArrows) {
  // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
  // triggering the shortcut.
  if (event.type() == QEvent::ShortcutOverride && KeepsKey(static_cast<QKeyEvent&>(event), keepsArrows)) {
    event.accept();
    return true;
  }
  // Tab has to be caught here, because QWidget::event uses it to move the focus before
  // keyPressEvent would see it.
  if (event.type() == QEvent::KeyPress && IsTab(static_cast<QKeyEvent&>(event))) {
    m_bCancelled = false;
    m_bTabEnd = true;
    SendEndNotify();
    return true;
  }
  return false;
}

bool EditEnd::TakeKey(const QKeyEvent& event) {
  // Both flags are set afresh on each key, so after ordinary typing a loss of focus counts as a
  // plain commit.
  m_bTabEnd = false;
  m_bCancelled = event.key() == Qt::Key_Escape;
  if (!m_bCancelled && !IsEnter(event.key())) return false;
  SendEndNotify();
  return true;
}

std::optional<EditEndNotification> EditEnd::Finish(const QString& text, int code, bool unchanged) {
  if (m_bEnded) return std::nullopt;
  // Set before the caller emits, so that a focus loss caused by handling the report cannot produce
  // a second one.
  m_bEnded = true;
  EditEndNotification n;
  n.item = m_hItem;
  n.column = m_nColumn;
  n.text = text;
  n.code = code;
  n.cancelled = m_bCancelled;
  n.tabEnd = m_bTabEnd;
  n.unchanged = unchanged;
  return n;
}

QString SecondsToTimeText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (text.contains(':') || !IsAllDigits(trimmed)) return text;
  const auto seconds = platform::text::ScanUnsigned(trimmed.toStdString());
  if (!seconds) return text;
  // Minutes do not roll over into hours: 3700 seconds become "61:40".
  return QString::fromStdString(platform::text::Format("%02lu:%02lu", *seconds / 60, *seconds % 60));
}

void WidenToText(QWidget& editor, const QString& text, int margins) {
  const int needed = editor.fontMetrics().horizontalAdvance(text) + 5 + margins;
  if (editor.width() >= needed) return;
  // The limit is in the parent's coordinates, like x(); QRect::right() is the last pixel inside,
  // hence the + 1. An editor at x 100 that needs 150 pixels in a parent 200 wide gets 100. The
  // editor only ever grows.
  int right = editor.x() + needed;
  if (const QWidget* parent = editor.parentWidget()) right = std::min(right, parent->rect().right() + 1);
  const int width = right - editor.x();
  if (width > editor.width()) {
    editor.resize(width, editor.height());
    editor.update();
  }
}

// --- text box -------------------------------------------------------------------------------------

CTreeListEdit::CTreeListEdit(model::TreeItem item, int column, const QString& text, QWidget* parent)
    : QLineEdit(parent), EditEnd(item, column), m_strInitial(text) {
  m_strOpening = m_strInitial;
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setText(m_strInitial);
  selectAll();
  // textEdited fires for user input but not for setText, so the box keeps the size it was given
  // until something is typed.
  connect(this, &QLineEdit::textEdited, this, [this] { FitToText(); });
}

void CTreeListEdit::ShowHelp(const QString& title, const QString& text) {
  const QString help = app::PlainTipText(title + "\n" + text);
  setToolTip(help);
  QToolTip::showText(mapToGlobal(QPoint(0, height())), help, this);
}

void CTreeListEdit::FitToText() { WidenToText(*this, text(), LineEditMargins(*this)); }

bool CTreeListEdit::event(QEvent* event) { return TakeEvent(*event, false) || QLineEdit::event(event); }

void CTreeListEdit::keyPressEvent(QKeyEvent* event) {
  if (!TakeKey(*event)) QLineEdit::keyPressEvent(event);
}

void CTreeListEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A context menu or a tooltip takes the focus only for a moment.
  if (event->reason() != Qt::PopupFocusReason) SendEndNotify();
}

void CTreeListEdit::SendEndNotify() {
  // Only the reported text is converted; Edited() compares the raw text. A box opened with "90"
  // and left alone reports "01:30" with unchanged set.
  const QString typed = m_bTimeConversion ? SecondsToTimeText(text()) : text();
  if (auto n = Finish(typed, kEndEditTextCode, !Edited())) emit endNotify(*n);
}

// --- drop-down list -------------------------------------------------------------------------------

CTreeListComboBox::CTreeListComboBox(model::TreeItem item, int column, QWidget* parent)
    : QComboBox(parent), EditEnd(item, column) {
  setMaxVisibleItems(10);
  // Also fires while FillList adds and selects entries, so the box can widen before the user
  // chooses anything.
  connect(this, &QComboBox::currentIndexChanged, this, [this] { FitToText(); });
}

void CTreeListComboBox::FillList(model::Parameter* parameter, const QString& current, std::string_view itemList,
                                 const PortLister& ports) {
  clear();
  if (parameter && platform::text::EqualsNoCase(parameter->Name(), kPortParameter)) {
    const std::vector<std::string> names = ports ? ports() : platform::ListSerialPorts();
    parameter->SetType(JoinItems(names));
    for (const std::string& name : names) addItem(QString::fromStdString(name));
  } else {
    for (std::string item : SplitItems(itemList)) {
      if (item.empty() || item.find(kHideMark) != std::string::npos) continue;
      // Done before the matching below, so the current text is compared with entries in the form
      // the user sees.
      std::replace(item.begin(), item.end(), '_', ' ');
      addItem(QString::fromStdString(item));
    }
  }
  // Case is ignored and a prefix is enough: "auto" finds "Auto mode". An empty current text
  // matches the first entry, or is added as a blank one if the list is empty.
  auto firstMatch = [&]() -> int {
    for (int i = 0; i < count(); ++i)
      if (itemText(i).startsWith(current, Qt::CaseInsensitive)) return i;
    return -1;
  };
  if (firstMatch() < 0) addItem(current);
  setCurrentIndex(firstMatch());
  // Taken from the selected entry rather than from current, so completing "auto" to "Auto mode"
  // does not count as an edit by the user.
  m_strOpening = currentText();
}

void CTreeListComboBox::FitToText() {
  // Leaves room for the drop-down button beside the text.
  const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  WidenToText(*this, currentText(), arrow);
}

// Arrow keys are kept here, unlike in the text box, so that window shortcuts on them do not stop
// the user from stepping through the entries.
bool CTreeListComboBox::event(QEvent* event) { return TakeEvent(*event, true) || QComboBox::event(event); }

// Escape gives up the choice, whatever entry the typed letters or the arrows went to.
void CTreeListComboBox::keyPressEvent(QKeyEvent* event) {
  if (!TakeKey(*event)) QComboBox::keyPressEvent(event);
}

void CTreeListComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the drop-down list hands the focus to the list; the choice goes on there.
  if (event->reason() != Qt::PopupFocusReason) SendEndNotify();
}

void CTreeListComboBox::SendEndNotify() {
  if (auto n = Finish(currentText(), kEndEditListCode, !Edited())) emit endNotify(*n);
}

}  // namespace ui
