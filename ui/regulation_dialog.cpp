#include "ui/regulation_dialog.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "app/login_dialog.h"
#include "app/qt_prompt.h"
#include "link/device.h"
#include "link/exchange_operations.h"
#include "model/parameter.h"
#include "model/converter_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/param_tree_ctrl.h"
#include "ui/service_table.h"
#include "ui/service_texts_h22.h"

namespace ui {

namespace texts = service_texts;
using app::ToQt;

namespace {

QColor FromColourRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

// Types whose value is typed rather than chosen from the type string's items.
bool IsTypedValue(const std::string& type) {
  for (const char* t : {"stored_dot", "dec_dot", "clk_frm"}) {
    if (platform::text::EqualsNoCase(type, t)) return true;
  }
  return false;
}

// One line for a value cell: the reason of a failed read, or no data when there is none.
std::string FailureText(const model::Parameter& parameter) {
  std::string text = parameter.Status();
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? std::string(model::texts::kNoData) : text;
}

std::vector<std::string> SplitItems(const std::string& type) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = type.find(':', start);
    items.push_back(type.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

// The rows are drawn by the table's rules: grid lines, the focused row, the colours of the flags.
class TableDelegate : public QStyledItemDelegate {
public:
  explicit TableDelegate(CTableCtrl& table) : QStyledItemDelegate(&table), m_Table(table) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const int column = index.column();
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    const bool disabled = (m_Table.GetCellFlags(row, -1) & CTableCtrl::kDisabled) != 0;
    if (row == m_Table.currentRow() && !disabled) {
      painter->fillRect(r, FromColourRef(CTableCtrl::kFocusFill));
      painter->setPen(FromColourRef(CTableCtrl::kFocusFrame));
      painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->setPen(FromColourRef(CTableCtrl::kGridColour));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->setPen(FromColourRef(m_Table.TextColour(row, column)));
    const QRect textRect = r.adjusted(3, 0, -3, 0);
    QString text = ToQt(m_Table.DisplayText(row, column));
    if (column == 0) {
      text = option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
      painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
      painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
  }

private:
  CTableCtrl& m_Table;
};

}  // namespace

// --- CmyComboBox ---

void CmyComboBox::keyPressEvent(QKeyEvent* event) {
  // Escape closes on its release; the dialog must not see the press and close itself.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void CmyComboBox::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    emit closeRequested();
    return;
  }
  QComboBox::keyReleaseEvent(event);
}

void CmyComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The drop-down's own popup takes the focus while it is open.
  if (event->reason() != Qt::PopupFocusReason) emit closeRequested();
}

// --- CTableCtrl ---

CTableCtrl::CTableCtrl(QWidget* parent) : QTableWidget(parent) {
  SetUpServiceTable(*this, kColumns, kRowHeight);
  setItemDelegate(new TableDelegate(*this));
  connect(this, &QTableWidget::cellActivated, this, [this](int row, int column) { OnCellActivate(row, column); });
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previousRow, int) { OnCurrentCellChanged(row, previousRow); });
}

void CTableCtrl::SetRowData(int row, int column, model::Parameter* value, std::uint16_t flags) {
  if (row < 0) return;
  if (row >= static_cast<int>(m_Rows.size())) m_Rows.resize(static_cast<std::size_t>(row) + 1);
  RowRecord record;
  if (column < 0) {
    record.values.fill(value);
    record.flags.fill(flags);
  } else if (column < kColumns) {
    record.values[static_cast<std::size_t>(column)] = value;
    record.flags[static_cast<std::size_t>(column)] = flags;
  }
  m_Rows[static_cast<std::size_t>(row)] = record;
  viewport()->update();
}

model::Parameter* CTableCtrl::GetCellValue(int row, int column) const {
  if (!ValidRow(row) || column < 0 || column >= kColumns) return nullptr;
  return m_Rows[static_cast<std::size_t>(row)].values[static_cast<std::size_t>(column)];
}

void CTableCtrl::GetRowValues(int row, std::vector<model::Parameter*>& values) const {
  values.clear();
  if (!ValidRow(row)) return;
  const auto& v = m_Rows[static_cast<std::size_t>(row)].values;
  values.assign(v.begin(), v.end());
}

std::uint16_t CTableCtrl::GetCellFlags(int row, int column) const {
  if (!ValidRow(row) || column >= kColumns) return 0;
  const auto& flags = m_Rows[static_cast<std::size_t>(row)].flags;
  if (column >= 0) return flags[static_cast<std::size_t>(column)];
  std::uint16_t all = 0;
  for (std::uint16_t f : flags) all |= f;
  return all;
}

void CTableCtrl::SetCellFlags(int row, int column, std::uint16_t bits, std::uint16_t mask) {
  if (!ValidRow(row) || column >= kColumns) return;
  auto& flags = m_Rows[static_cast<std::size_t>(row)].flags;
  bool changed = false;
  for (int c = 0; c < kColumns; ++c) {
    if (column >= 0 && c != column) continue;
    const auto updated = static_cast<std::uint16_t>((flags[static_cast<std::size_t>(c)] & ~mask) | (bits & mask));
    changed = changed || updated != flags[static_cast<std::size_t>(c)];
    flags[static_cast<std::size_t>(c)] = updated;
  }
  if (changed) viewport()->update();
}

std::string CTableCtrl::CellText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? FromQt(cell->text()) : std::string();
}

void CTableCtrl::SetCellText(int row, int column, const std::string& text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) return;
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    setItem(row, column, cell);
  }
  cell->setText(ToQt(text));
  // The list's info tip: the whole text of a cell too narrow for it (an elided description, a failure),
  // shown as written even where a description from the data folder looks like markup.
  cell->setToolTip(app::PlainTipText(ToQt(text)));
}

std::string CTableCtrl::DisplayText(int row, int column) const {
  const std::string text = CellText(row, column);
  return text == model::texts::kNoData ? std::string(texts::kNoDataShort) : text;
}

std::uint32_t CTableCtrl::TextColour(int row, int column) const {
  const std::uint16_t flags = GetCellFlags(row, -1);
  if (flags & kDisabled) return kGreyText;
  if (flags & kRed) return kRedText;
  if (column == kValueColumn && CellText(row, column) == texts::kReading) return kReadingText;
  return kBlackText;
}

QRect CTableCtrl::CellRect(int row, int column) const {
  // The header item's edges moved with the sideways scrolling, and the row's top and bottom.
  const int left = horizontalHeader()->sectionViewportPosition(column);
  const int width = horizontalHeader()->sectionSize(column);
  const int top = rowViewportPosition(row);
  return QRect(left, top, width, rowHeight(row));
}

void CTableCtrl::OnCellActivate(int row, int column) {
  if (column != kValueColumn) return;
  if (GetCellFlags(row, -1) & kRowReadOnly) return;
  if (GetCellFlags(row, column) & (kDisabled | kCellReadOnly)) return;
  BeginEdit(row, column);
}

void CTableCtrl::BeginEdit(int row, int column) {
  if (!ValidRow(row) || column < 0 || column >= kColumns) return;
  DestroyEditors();
  m_nEditRow = row;
  m_nEditColumn = column;
  const QRect rect = CellRect(row, column);
  std::string initial = CellText(row, column);
  if (initial == model::texts::kNoData) initial = texts::kNoDataShort;
  const model::Parameter* parameter = GetCellValue(row, column);
  const std::string type = parameter ? parameter->Type() : std::string();
  if (parameter && !IsTypedValue(type)) {
    m_pCombo = new CmyComboBox(viewport());
    app::SetControlId(m_pCombo, kIdList);
    m_pCombo->setGeometry(rect);  // the list drops down below the cell
    m_pCombo->setFont(font());
    for (const std::string& entry : SplitItems(type)) m_pCombo->addItem(ToQt(entry));
    m_pCombo->setCurrentIndex(m_pCombo->findText(ToQt(initial), Qt::MatchExactly));
    m_pCombo->show();
    m_pCombo->setFocus(Qt::OtherFocusReason);
    CmyComboBox* combo = m_pCombo;
    connect(combo, &QComboBox::activated, this, [this, combo](int) {
      if (combo == m_pCombo) StoreEdit(combo->currentText());
    });
    connect(combo, &CmyComboBox::closeRequested, this, [this, combo] {
      if (combo == m_pCombo) DestroyEditors();
    });
    return;
  }
  m_pEdit = new QLineEdit(viewport());
  app::SetControlId(m_pEdit, kIdEdit);
  m_pEdit->setGeometry(rect);
  m_pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pEdit->setFont(font());
  m_pEdit->setText(ToQt(initial));
  m_pEdit->selectAll();
  m_pEdit->show();
  m_pEdit->setFocus(Qt::OtherFocusReason);
  m_pEdit->installEventFilter(this);
  QLineEdit* edit = m_pEdit;
  connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
    if (edit == m_pEdit) StoreEdit(edit->text());
  });
}

bool CTableCtrl::eventFilter(QObject* watched, QEvent* event) {
  // The edit's own keys: Enter stores the value and goes no further, where the table took it as a new
  // activation and opened the editor again; Escape closes the edit without writing, as it closes the
  // list, where the dialog took it, closed, and the edit's loss of the focus wrote the typed text.
  if (watched == m_pEdit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      StoreEdit(m_pEdit->text());
      return true;
    }
    if (key == Qt::Key_Escape) {
      DestroyEditors();
      return true;
    }
  }
  return QTableWidget::eventFilter(watched, event);
}

void CTableCtrl::DestroyEditors() {
  // An editor hidden while it has the focus hands it on like Tab, which moved the current row on.
  const bool hadFocus = (m_pEdit && m_pEdit->hasFocus()) || (m_pCombo && m_pCombo->hasFocus());
  if (m_pEdit) m_pEdit->blockSignals(true);
  if (m_pCombo) m_pCombo->blockSignals(true);
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  if (m_pEdit) {
    m_pEdit->hide();
    m_pEdit->deleteLater();
    m_pEdit = nullptr;
  }
  if (m_pCombo) {
    m_pCombo->hide();
    m_pCombo->deleteLater();
    m_pCombo = nullptr;
  }
}

void CTableCtrl::StoreEdit(const QString& typed) {
  const int row = m_nEditRow;
  const int column = m_nEditColumn;
  std::string text = FromQt(typed);
  SetCellText(row, column, text);
  DestroyEditors();
  setFocus(Qt::OtherFocusReason);
  const bool written = WriteCell(row, column, text);
  emit cellWritten();
  if (!written) {
    platform::ShowPrompt({texts::kWriteErrorCaption, text, platform::PromptIcon::Warning, platform::PromptButtons::Ok});
  }
}

bool CTableCtrl::WriteCell(int row, int column, std::string& text) {
  model::Parameter* parameter = GetCellValue(row, column);
  if (!parameter) return false;
  // The value check of the program's other editors: sent unchecked, "1.5" or "7abc" would reach the
  // device as the number they begin with. The check alone changes no change flag here.
  const bool changed = parameter->ChangedByUser();
  if (!parameter->SetFromText(text)) {
    text = ValueRefusedText(*parameter, text);
    return false;
  }
  parameter->SetChangedByUser(changed);
  const int result = WriteParameter(parameter, 1);
  text = parameter->Status();
  return result == 0;
}

void CTableCtrl::OnCurrentCellChanged(int row, int previousRow) {
  if (m_bMovingFocus || !ValidRow(row)) return;
  if (!(GetCellFlags(row, -1) & kDisabled)) {
    m_nLastFocusedRow = row;
    viewport()->update();
    return;
  }
  const int step = row >= previousRow ? 1 : -1;
  int target = -1;
  for (int r = m_nLastFocusedRow + step; r >= 0 && r < rowCount(); r += step) {
    if (!(GetCellFlags(r, -1) & kDisabled)) {
      target = r;
      break;
    }
  }
  // Nowhere to go in that direction: the focus goes back to the row it came from.
  if (target < 0 && ValidRow(m_nLastFocusedRow) && !(GetCellFlags(m_nLastFocusedRow, -1) & kDisabled))
    target = m_nLastFocusedRow;
  m_bMovingFocus = true;
  if (target >= 0) {
    m_nLastFocusedRow = target;
    setCurrentCell(target, currentColumn() < 0 ? 0 : currentColumn());
  } else {
    setCurrentCell(-1, -1);
  }
  m_bMovingFocus = false;
  viewport()->update();
}

// --- CRegulDlg ---

CRegulDlg::CRegulDlg(Device& device, QWidget* parent) : QDialog(parent), m_pDevice(&device) {
  setWindowTitle(ToQt(texts::kRegulCaption));
  BuildControls();
  // A coarse timer may fire up to 5 % early; the device is given its full second to follow each command.
  for (QTimer* t : {&m_PollTimer, &m_StartTimer, &m_StopTimer}) {
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
  }
  connect(&m_PollTimer, &QTimer::timeout, this, &CRegulDlg::OnPollTick);
  connect(&m_StartTimer, &QTimer::timeout, this, &CRegulDlg::OnStartConfirm);
  connect(&m_StopTimer, &QTimer::timeout, this, &CRegulDlg::OnStopConfirm);
  // The typed text stands in the cell until a poll shows the device's value; polls must come.
  connect(m_Table, &CTableCtrl::cellWritten, this, &CRegulDlg::ResumePolling);
}

// An editor still open ends when the table goes with the dialog's base, after this dialog's timers
// are gone: its write must not start them again.
CRegulDlg::~CRegulDlg() { m_Table->disconnect(this); }

void CRegulDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  m_Table = new CTableCtrl(this);
  app::SetControlId(m_Table, kIdTable);
  layout->addWidget(m_Table);
  auto* buttons = new QHBoxLayout;
  auto* start = new QPushButton(ToQt(texts::kRegulStart), this);
  app::SetControlId(start, kIdStart);
  auto* stop = new QPushButton(ToQt(texts::kRegulStop), this);
  app::SetControlId(stop, kIdStop);
  auto* cancel = new QPushButton(ToQt(texts::kCancel), this);
  app::SetControlId(cancel, kIdCancel);
  for (QPushButton* b : {start, stop, cancel}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  resize(510, 200);
  connect(start, &QPushButton::clicked, this, &CRegulDlg::OnStart);
  connect(stop, &QPushButton::clicked, this, &CRegulDlg::OnStop);
  connect(cancel, &QPushButton::clicked, this, &CRegulDlg::reject);
}

void CRegulDlg::OnInitDialog() {
  CTableCtrl& table = *m_Table;
  table.setHorizontalHeaderLabels({ToQt(texts::kColumnDescription), ToQt(texts::kColumnParameter),
                                   ToQt(texts::kColumnValue)});
  const int width = std::max(table.viewport()->width(), 5);
  table.setColumnWidth(0, width * 2 / 5);
  table.setColumnWidth(1, width / 5);
  table.setColumnWidth(2, width * 2 / 5);
  table.setRowCount(kRows);
  for (int row = 0; row < kRows; ++row) {
    const char* name = texts::kRegulRowNames[row];
    model::Parameter* parameter = m_pDevice->FindParameter(name, -1);
    std::uint16_t flags = row == 0 ? CTableCtrl::kCellReadOnly : 0;
    if (parameter) {
      // The items of an enumeration are shown with blanks; a type word ("STORED_DOT") keeps its
      // spelling, or the value could no longer be converted.
      if (parameter->IsListType()) {
        std::string type = parameter->Type();
        std::replace(type.begin(), type.end(), '_', ' ');
        parameter->SetType(type);
      }
      table.SetCellText(row, 0, parameter->GetDescription());
    } else {
      // A table without the parameter: the row stays, but nothing can be done with it.
      flags |= CTableCtrl::kDisabled;
      table.SetCellText(row, 0, std::string());
    }
    // The parameter's own spelling ("r.St"), as the trees and the tables show it.
    table.SetCellText(row, 1, parameter ? parameter->Name() : std::string(name));
    table.SetCellText(row, 2, std::string());
    table.SetRowData(row, -1, parameter, flags);
  }
  // A link lost before the dialog opened is no reason not to ask the device.
  m_pDevice->m_bLinkLost = false;
  m_PollTimer.start(kFirstPollMs);
}

bool CRegulDlg::IsStopped(const model::Parameter& state) const {
  return state.Value() == state.ItemTextFromIndex("0");
}

void CRegulDlg::OnPollTick() {
  m_PollTimer.stop();
  model::Parameter* parameter = m_Table->GetCellValue(m_nPollRow, 0);
  if (parameter) {
    const int result = ReadParameter(parameter, 0);
    // A failed read leaves the last value in the parameter: shown as it is, it would pass for what the
    // device holds now. The cell tells why instead, in red, until a read of the row succeeds.
    const std::string shown = result == 0 ? parameter->Value() : FailureText(*parameter);
    m_Table->SetCellText(m_nPollRow, CTableCtrl::kValueColumn, shown);
    m_Table->SetCellFlags(m_nPollRow, -1, result == 0 ? 0 : CTableCtrl::kRed, CTableCtrl::kRed);
    // A failed read tells nothing about the state: the rows keep what the last good read gave them.
    if (m_nPollRow == 0 && result == 0) {
      const std::uint16_t bits = IsStopped(*parameter) ? 0 : CTableCtrl::kDisabled;
      for (int row = 1; row < kRows; ++row) {
        if (m_Table->GetCellValue(row, 0)) m_Table->SetCellFlags(row, -1, bits, CTableCtrl::kDisabled);
      }
    }
  }
  m_nPollRow = static_cast<std::uint8_t>(m_nPollRow >= kRows - 1 ? 0 : m_nPollRow + 1);
  // Five failed reads in a row told the user that the exchanges stop: the polling does, where it went
  // on and brought the same message up again every few seconds. A start, a stop or an edited value
  // asks again.
  if (m_pDevice->m_bLinkLost) return;
  m_PollTimer.start(kPollMs);
}

void CRegulDlg::ResumePolling() {
  m_pDevice->m_bLinkLost = false;
  if (!m_PollTimer.isActive()) m_PollTimer.start(kPollMs);
}

void CRegulDlg::SendRunCommand(bool start) {
  model::Parameter* command = m_pDevice->FindParameter(texts::kRunCommandName, -1);
  if (!command) return;
  command->SetValue(start ? "1" : "0");
  m_strLinkFailure = WriteParameter(command, 1) == 0 ? std::string() : FailureText(*command);
}

bool CRegulDlg::ReadRegulationState(bool& stopped) {
  model::Parameter* state = m_Table->GetCellValue(0, 0);
  if (!state) return false;
  if (ReadParameter(state, 0) != 0) {
    m_strLinkFailure = FailureText(*state);
    return false;
  }
  stopped = IsStopped(*state);
  return true;
}

// The two buttons undo each other: the confirmation of the earlier one would send its command again
// and take back what the user asked for last.
void CRegulDlg::OnStart() {
  ResumePolling();
  m_StopTimer.stop();
  m_nAttempts = 0;
  SendRunCommand(true);
  m_StartTimer.start(kConfirmMs);
}

void CRegulDlg::OnStop() {
  ResumePolling();
  m_StartTimer.stop();
  m_nAttempts = 0;
  SendRunCommand(false);
  m_StopTimer.start(kConfirmMs);
}

// The network's lock ("STR.S") is the cause only when the device took the command and told its state.
// When it did not answer or refused, the message tells what happened on the line instead.
std::string CRegulDlg::FailureMessage(bool start) const {
  const std::string message = start ? texts::kStartFailed : texts::kStopFailed;
  if (m_strLinkFailure.empty()) return message;
  std::string head = message.substr(0, message.find(texts::kRegulLockGuess));
  while (!head.empty() && (head.back() == ' ' || head.back() == '\n')) head.pop_back();
  return head + "\n" + m_strLinkFailure;
}

void CRegulDlg::Confirm(bool start) {
  QTimer& timer = start ? m_StartTimer : m_StopTimer;
  timer.stop();
  bool stopped = false;
  // Only a state that was read counts: a failed read is no proof that the device followed.
  const bool read = ReadRegulationState(stopped);
  if (read && stopped != start) return;
  if (m_nAttempts > 1) {
    platform::ShowPrompt({texts::kErrorCaption, FailureMessage(start), platform::PromptIcon::Warning,
                          platform::PromptButtons::Ok});
    return;
  }
  SendRunCommand(start);
  ++m_nAttempts;
  timer.start(kConfirmMs);
}

void CRegulDlg::OnStartConfirm() { Confirm(true); }
void CRegulDlg::OnStopConfirm() { Confirm(false); }

void CRegulDlg::reject() {
  m_PollTimer.stop();
  m_StartTimer.stop();
  m_StopTimer.stop();
  QDialog::reject();
}

int CRegulDlg::DoModal() {
  // The dialog is shown before its first reads; modality must be set before it becomes visible, as
  // exec() cannot make a visible window modal.
  setWindowModality(Qt::ApplicationModal);
  show();
  OnInitDialog();
  return exec();
}

void RunRegulationDialog(Device& device, QWidget* parent) {
  CRegulDlg dialog(device, parent);
  dialog.DoModal();
}

}  // namespace ui
