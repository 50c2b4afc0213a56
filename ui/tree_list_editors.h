#pragma once
// The two in-place editors of the tree-list control: a text box and a drop-down list. Each opens over
// a cell with the focus, widens itself while the user types, and reports the end of the edit once,
// as an EditEndNotification, to the control that opened it.

#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/tree_sink.h"

namespace model {
class Parameter;
}  // namespace model

namespace ui {

// The notification codes, as the host windows know them.
inline constexpr int kEndEditTextCode = -106;  // from the text box
inline constexpr int kEndEditListCode = -101;  // from the drop-down list

// What an editor reports when its edit ends.
struct EditEndNotification {
  model::TreeItem item = nullptr;
  int column = 0;
  QString text;  // the editor's final text
  bool hasText = true;
  int code = kEndEditTextCode;
  bool cancelled = false;  // ended by Escape: the cell keeps its text
  bool tabEnd = false;     // ended by Tab
  // The editor ends with the text it opened with: nothing was typed or chosen. The cell may show a
  // newer value by now (a read or a refresh while the editor was open), which such an end keeps.
  bool unchanged = false;
};

// The names of the computer's serial ports, offered for the program's port setting.
using PortLister = std::function<std::vector<std::string>()>;

// A whole number of seconds typed without ":" as "mm:ss" (125 becomes "02:05"); any other text,
// including one that is no number at all, unchanged, so that the value check sees what was typed.
QString SecondsToTimeText(const QString& text);

// What both in-place editors keep of their edit, and the keys that end it alike: Tab ends it and
// moves on, Enter commits, Escape gives up whatever the editor shows.
class EditEnd {
public:
  EditEnd(model::TreeItem item, int column) : m_hItem(item), m_nColumn(column) {}
  virtual ~EditEnd() = default;

  // Reports the end of the edit; does nothing after the first report or after Discard.
  virtual void SendEndNotify() = 0;
  // The editor goes away without a report.
  void Discard() { m_bEnded = true; }
  // The user typed or chose something other than what the editor opened with.
  virtual bool Edited() const = 0;

  bool m_bTabEnd = false;
  bool m_bCancelled = false;
  // What the editor showed when it opened.
  QString m_strOpening;
  model::TreeItem m_hItem;
  int m_nColumn;

protected:
  // From the editor's event(): true when the event was taken (a key the editor keeps, or Tab).
  bool TakeEvent(QEvent& event, bool keepsArrows);
  // From the editor's keyPressEvent(): true when Enter or Escape ended the edit.
  bool TakeKey(const QKeyEvent& event);
  // The report of the edit's end, once; null when it was reported or discarded already.
  std::optional<EditEndNotification> Finish(const QString& text, int code, bool unchanged);

private:
  bool m_bEnded = false;
};

class CTreeListEdit : public QLineEdit, public EditEnd {
  Q_OBJECT
public:
  CTreeListEdit(model::TreeItem item, int column, const QString& text, QWidget* parent);

  // Whether the typed text is the value of a time parameter and a plain number means seconds.
  void SetTimeConversion(bool on) { m_bTimeConversion = on; }
  // The help of the edited parameter, shown as a tooltip while the editor is open.
  void ShowHelp(const QString& title, const QString& text);

  void SendEndNotify() override;
  bool Edited() const override { return text() != m_strOpening; }

  QString m_strInitial;

signals:
  void endNotify(const ui::EditEndNotification& notification);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void FitToText();

  bool m_bTimeConversion = false;
};

class CTreeListComboBox : public QComboBox, public EditEnd {
  Q_OBJECT
public:
  CTreeListComboBox(model::TreeItem item, int column, QWidget* parent);

  // Fills the list: the items of `itemList` (":"-separated; empty items and those marked "<hide>"
  // left out, "_" shown as a blank), or for the parameter "port" the computer's serial ports, which
  // also become the parameter's type string. The current text is added when no entry begins with it;
  // the first entry that begins with it is selected.
  void FillList(model::Parameter* parameter, const QString& current, std::string_view itemList,
                const PortLister& ports = {});

  void SendEndNotify() override;
  bool Edited() const override { return currentText() != m_strOpening; }

signals:
  void endNotify(const ui::EditEndNotification& notification);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void FitToText();
};

// Widens an editor to its text plus 5 pixels (and its own margins), never past its parent's right edge.
void WidenToText(QWidget& editor, const QString& text, int margins);

}  // namespace ui
