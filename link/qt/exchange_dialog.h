#pragma once
// Exchange dialog 135 in Qt: progress bar, counter, elapsed time, the coloured log and the cancel
// button, driven by the engine's controller. The transmit thread never touches it: the engine posts
// its lines through the bridge and ends the dialog itself; closing it by Escape or by the window's
// close button only asks the operation to stop, like "Прервать!".

#include <QDialog>

#include "link/exchange_launchers.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace platform {
class UiBridge;
}  // namespace platform

class CExchangeDlg : public QDialog, public ExchangeDialogView {
public:
  // Dialog units of the template (306 x 175) in pixels of the usual dialog font.
  static constexpr int kWidth = 459;
  static constexpr int kHeight = 284;

  explicit CExchangeDlg(ExchangeMode mode, QWidget* parent = nullptr);
  ~CExchangeDlg() override;

  // ExchangeDialogView
  void SetCaption(const std::string& caption) override;
  void SetProgressRange(int maximum) override;
  void SetProgressPosition(int position) override;
  void AppendLogLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) override;
  void SetElapsedText(const std::string& text) override;
  void SetCounterText(const std::string& text) override;
  void EndDialog(int result) override;
  void CallLater(std::chrono::milliseconds delay, std::function<void()> callback) override;

  void reject() override;  // Escape: cancel, never a silent close

  QPushButton* cancelButton() const { return m_pCancel; }
  QTextEdit* log() const { return m_pLog; }
  QProgressBar* progress() const { return m_pProgress; }
  QLabel* elapsed() const { return m_pElapsed; }
  QLabel* counter() const { return m_pCounter; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  ExchangeDialogController m_Controller;
  QPushButton* m_pCancel = nullptr;
  QLabel* m_pElapsed = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pCounter = nullptr;
  QTextEdit* m_pLog = nullptr;
  int m_nLogLines = 0;
  bool m_bInitialised = false;
  bool m_bEnding = false;
};

// The main frame's side of the engine in the Qt program: the bridge, the main window the dialog is
// run over, and the frame's handlers of the two job messages.
class QtExchangeHost : public ExchangeHost {
public:
  QtExchangeHost(platform::UiBridge& bridge, QWidget* mainWindow) : m_Bridge(bridge), m_pMainWindow(mainWindow) {}
  platform::UiBridge& Bridge() override { return m_Bridge; }
  bool HasMainWindow() const override { return m_pMainWindow != nullptr; }
  void RunExchangeDialog(ExchangeMode mode) override;
  void OnJobAply() override;
  void OnJobSave() override;
  void SetDocumentModified() override;
  void SetMainWindow(QWidget* mainWindow) { m_pMainWindow = mainWindow; }

  std::function<void()> onJobAply;
  std::function<void()> onJobSave;
  std::function<void()> onDocumentModified;

private:
  platform::UiBridge& m_Bridge;
  QWidget* m_pMainWindow;
};
