/*
 * Runs one exchange operation behind a modal dialog. The host builds the dialog on the stack and
 * blocks in exec(); the first show queues the controller's start, and from then on the controller
 * drives the widgets through the view overrides. The button, Escape and the window's close box all
 * end in the controller's OnCancel, and only after EndDialog has set m_bEnding do the close paths
 * reach QDialog. The host also passes job notices on to handlers set from outside.
 */
#include "link/qt/exchange_dialog.h"

#include <QCloseEvent>
#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "link/exchange_texts.h"

namespace {

namespace texts = exchange_texts;

QString ToQt(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// A Windows colour value 0x00BBGGRR.
QColor FromColourRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CExchangeDlg::CExchangeDlg(ExchangeMode mode, QWidget* parent) : QDialog(parent), m_Controller(*this, mode) {
  setWindowTitle(ToQt(texts::kDialogCaption));
  setModal(true);
  resize(kWidth, kHeight);

  m_pElapsed = new QLabel(this);
  m_pElapsed->setObjectName("elapsed");  // control 1100
  m_pCounter = new QLabel(this);
  m_pCounter->setObjectName("counter");  // control 1303
  m_pProgress = new QProgressBar(this);
  m_pProgress->setObjectName("progress");  // control 1302
  // An empty range shows Qt's busy indicator until SetProgressRange gives a real maximum.
  m_pProgress->setRange(0, 0);
  m_pProgress->setValue(0);
  m_pProgress->setTextVisible(false);
  m_pLog = new QTextEdit(this);
  m_pLog->setObjectName("log");  // control 1386
  m_pLog->setReadOnly(true);
  m_pLog->setLineWrapMode(QTextEdit::NoWrap);
  m_pCancel = new QPushButton(ToQt(texts::kCancelButton), this);
  m_pCancel->setObjectName("cancel");  // button 2
  // Otherwise Enter pressed in the dialog would click this button and cancel the exchange.
  m_pCancel->setAutoDefault(false);

  auto* status = new QGridLayout;
  status->addWidget(new QLabel(ToQt(texts::kElapsedLabel), this), 0, 0);
  status->addWidget(m_pElapsed, 0, 1);
  status->addWidget(new QLabel(ToQt(texts::kCounterLabel), this), 1, 0);
  status->addWidget(m_pCounter, 1, 1);
  status->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_pCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(status);
  layout->addWidget(m_pProgress);
  layout->addWidget(m_pLog, 1);
  layout->addLayout(buttons);

  connect(m_pCancel, &QPushButton::clicked, this, [this] { m_Controller.OnCancel(); });
}

CExchangeDlg::~CExchangeDlg() = default;

void CExchangeDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events can come again, after a restore for example; the operation must start once.
  if (m_bInitialised) return;
  m_bInitialised = true;
  // From the dialog's own event loop, so that the engine may end it at once.
  QTimer::singleShot(0, this, [this] { m_Controller.OnInitDialog(); });
}

void CExchangeDlg::closeEvent(QCloseEvent* event) {
  if (m_bEnding) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  m_Controller.OnCancel();
}

// The base version would end exec() at once, and the dialog would be destroyed together with its
// controller.
void CExchangeDlg::reject() {
  if (m_bEnding) {
    QDialog::reject();
    return;
  }
  m_Controller.OnCancel();
}

void CExchangeDlg::SetCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }

void CExchangeDlg::SetProgressRange(int maximum) {
  m_pProgress->setRange(0, maximum);
  m_pProgress->setValue(0);
}

void CExchangeDlg::SetProgressPosition(int position) {
  // QProgressBar ignores a value beyond its range, so 43 of 40 would leave the bar where it was;
  // clamped, it shows 40.
  m_pProgress->setValue(std::min(position, m_pProgress->maximum()));
}

void CExchangeDlg::AppendLogLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) {
  QTextCharFormat format;
  // The low byte is red: 0x000000FF gives pure red.
  format.setForeground(FromColourRef(colour));
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(italic);
  QTextCursor cursor(m_pLog->document());
  cursor.movePosition(QTextCursor::End);
  // A new document already holds one empty block, which the first line fills.
  if (m_nLogLines++ > 0) cursor.insertBlock();
  cursor.insertText(ToQt(text), format);
  m_pLog->verticalScrollBar()->setValue(m_pLog->verticalScrollBar()->maximum());
}

void CExchangeDlg::SetElapsedText(const std::string& text) { m_pElapsed->setText(ToQt(text)); }

void CExchangeDlg::SetCounterText(const std::string& text) { m_pCounter->setText(ToQt(text)); }

void CExchangeDlg::EndDialog(int result) {
  // Set before done(), so that a close arriving meanwhile is not taken for a cancel.
  m_bEnding = true;
  done(result);
}

void CExchangeDlg::CallLater(std::chrono::milliseconds delay, std::function<void()> callback) {
  // With the dialog as context, a pending callback is dropped when the dialog is destroyed.
  QTimer::singleShot(static_cast<int>(delay.count()), this, std::move(callback));
}

void QtExchangeHost::RunExchangeDialog(ExchangeMode mode) {
  CExchangeDlg dialog(mode, m_pMainWindow);
  dialog.exec();
}

void QtExchangeHost::OnJobAply() {
  // Calling an empty std::function throws, so a handler left unset makes the notice a no-op.
  if (onJobAply) onJobAply();
}

void QtExchangeHost::OnJobSave() {
  if (onJobSave) onJobSave();
}

void QtExchangeHost::SetDocumentModified() {
  if (onDocumentModified) onDocumentModified();
}
