#pragma once
// The dialog that starts and stops the device's regulation over the link. It polls the regulation
// state "r.st" and the two settings "r.prg" and "r.stp" in turn, sends the run command "r-s" for
// "Запустить" and "Остановить" and checks by reading "r.st" again that the device followed, with two
// further attempts. The two settings may be edited in the table and are written at once, but only
// while the regulation is stopped.
//
// GUI thread only: every read and write runs from the window timers, one request at a time.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Device;
class QLineEdit;
class QPushButton;

namespace model {
class Parameter;
}  // namespace model

namespace ui {

// The in-place list of the table: closes itself on Escape and when it loses the focus.
class CmyComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CmyComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

signals:
  void closeRequested();

protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// A table of parameters, one per row, whose value column is edited in place and written to the
// device at once. Each row keeps a record of one parameter and one flag word per column.
class CTableCtrl : public QTableWidget {
  Q_OBJECT
public:
  static constexpr int kColumns = 3;
  static constexpr int kValueColumn = 2;
  static constexpr int kIdEdit = 1001;
  static constexpr int kIdList = 1002;
  static constexpr int kRowHeight = 21;

  // Row flags.
  static constexpr std::uint16_t kDisabled = 0x01;    // grey, cannot take the focus, not editable
  static constexpr std::uint16_t kRowReadOnly = 0x02; // on any column: the whole row is not editable
  static constexpr std::uint16_t kCellReadOnly = 0x04;
  static constexpr std::uint16_t kRed = 0x08;

  // Windows colour values 0x00BBGGRR.
  static constexpr std::uint32_t kGridColour = 0xE3F4F3;
  static constexpr std::uint32_t kFocusFill = 0xD2D2D2;
  static constexpr std::uint32_t kFocusFrame = 0x646464;
  static constexpr std::uint32_t kGreyText = 0xAAAAAA;
  static constexpr std::uint32_t kRedText = 0x0000FF;
  static constexpr std::uint32_t kBlackText = 0x000000;
  static constexpr std::uint32_t kReadingText = 0x408000;

  struct RowRecord {
    std::array<model::Parameter*, kColumns> values{};
    std::array<std::uint16_t, kColumns> flags{};
  };

  explicit CTableCtrl(QWidget* parent = nullptr);

  // Column -1: every column gets the value and the flags; otherwise only that column is set.
  virtual void SetRowData(int row, int column, model::Parameter* value, std::uint16_t flags);
  virtual model::Parameter* GetCellValue(int row, int column) const;
  virtual void GetRowValues(int row, std::vector<model::Parameter*>& values) const;
  // Column -1: the OR of all columns' flags. 0 outside the table.
  virtual std::uint16_t GetCellFlags(int row, int column) const;
  virtual void BeginEdit(int row, int column);
  virtual void OnCellActivate(int row, int column);
  // Column -1: every cell of the row. Replaces the bits under the mask; redraws when anything changed.
  virtual void SetCellFlags(int row, int column, std::uint16_t bits, std::uint16_t mask);
  // Writes the text as the cell's parameter's value; `text` gets its status text. True on success.
  virtual bool WriteCell(int row, int column, std::string& text);

  // The cell's text as it is drawn ("Нет данных" as "Н/Д") and its text colour.
  std::string CellText(int row, int column) const;
  void SetCellText(int row, int column, const std::string& text);
  std::string DisplayText(int row, int column) const;
  std::uint32_t TextColour(int row, int column) const;

  QLineEdit* TextEditor() const { return m_pEdit; }
  CmyComboBox* ListEditor() const { return m_pCombo; }
  int LastFocusedRow() const { return m_nLastFocusedRow; }

signals:
  // An edited value went to the device (or failed to).
  void cellWritten();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void DestroyEditors();
  void StoreEdit(const QString& text);
  void OnCurrentCellChanged(int row, int previousRow);
  QRect CellRect(int row, int column) const;
  bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(m_Rows.size()); }

  std::vector<RowRecord> m_Rows;
  int m_nEditRow = -1;
  int m_nEditColumn = -1;
  QPointer<QLineEdit> m_pEdit;
  QPointer<CmyComboBox> m_pCombo;
  int m_nLastFocusedRow = 0;
  bool m_bMovingFocus = false;
};

class CRegulDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdStart = 4;
  static constexpr int kIdStop = 3;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdTable = 1385;
  static constexpr int kFirstPollMs = 100;
  static constexpr int kPollMs = 500;
  static constexpr int kConfirmMs = 1000;
  static constexpr int kRows = 3;

  explicit CRegulDlg(Device& device, QWidget* parent = nullptr);
  ~CRegulDlg() override;

  void OnInitDialog();
  void OnStart();
  void OnStop();
  // Timer 111: reads the next row.
  void OnPollTick();
  // Timers 109 and 110: whether the device followed the start or the stop.
  void OnStartConfirm();
  void OnStopConfirm();
  int DoModal();

  CTableCtrl& Table() { return *m_Table; }
  int PollRow() const { return m_nPollRow; }
  int Attempts() const { return m_nAttempts; }
  // A start or a stop waits for the device to follow it.
  bool AwaitingConfirmation() const { return m_StartTimer.isActive() || m_StopTimer.isActive(); }
  bool Polling() const { return m_PollTimer.isActive(); }

  void reject() override;

private:
  void BuildControls();
  void SendRunCommand(bool start);
  // Reads "r.st": true when it was read and shows the regulation stopped in `stopped`.
  bool ReadRegulationState(bool& stopped);
  bool IsStopped(const model::Parameter& state) const;
  void Confirm(bool start);
  // Polls again after the link was given up.
  void ResumePolling();
  // The failure message of a start or stop the device did not follow.
  std::string FailureMessage(bool start) const;

  CTableCtrl* m_Table = nullptr;
  std::uint8_t m_nAttempts = 0;
  std::uint8_t m_nPollRow = 0;
  Device* m_pDevice = nullptr;
  // Why the last run command or state read of a start or stop failed; empty when both succeeded.
  std::string m_strLinkFailure;
  QTimer m_PollTimer;   // 111
  QTimer m_StartTimer;  // 109
  QTimer m_StopTimer;   // 110
};

// Command 32824: the dialog on the document's device, modally.
void RunRegulationDialog(Device& device, QWidget* parent = nullptr);

}  // namespace ui
