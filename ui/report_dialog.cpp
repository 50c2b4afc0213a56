/*
 * Shows a text report on a document's structure in a modal dialog, with one button to close it and
 * one to read the structure again. The constructor only lays out the controls around a
 * placeholder; the report is built at the first show. Both the first fill and a reread build the
 * text from the document and put it into the same label. The document is borrowed, and a null one
 * gives the no-data text.
 */
#include "app/wait_cursor.h"
#include "ui/report_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "app/gvz880_doc.h"
#include "app/structure_report.h"
#include "app/structure_report_texts.h"
#include "model/app_state.h"
#include "ui/report_dialog_texts.h"

namespace ui {

namespace {

namespace t = report_dialog_texts;

using app::WaitCursor;

// An unset callback counts as no menu; testing it first keeps it from being called.
bool HasMenu(app::CGVZ880Doc& doc) { return doc.Ui().hasMenu && doc.Ui().hasMenu(); }

}  // namespace

CReport::CReport(app::CGVZ880Doc* doc, QWidget* parent) : QDialog(parent), m_pDoc(doc) {
  setWindowTitle(QString::fromUtf8(t::kReportCaption));
  auto* icon = new QLabel(this);
  icon->setObjectName("icon1300");
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  m_stReport = new QLabel(QString::fromUtf8(t::kReportPlaceholder), this);
  m_stReport->setObjectName(kReportTextName);
  // The owner texts carry angle brackets; they are text, not markup.
  m_stReport->setTextFormat(Qt::PlainText);
  m_stReport->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_stReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // The action role neither accepts nor rejects, so the dialog stays open and the click needs its
  // own connection.
  m_pReread = buttons->addButton(QString::fromUtf8(t::kReread), QDialogButtonBox::ActionRole);
  m_pReread->setObjectName(kRereadButtonName);
  // Otherwise this button would become the default on taking the focus, and Enter would reread
  // instead of closing.
  m_pReread->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_pReread, &QPushButton::clicked, this, [this] { OnReread(); });
  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(m_stReport, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(0, 1);
}

void CReport::showEvent(QShowEvent* event) {
  if (!m_bInitialised) {
    OnInitDialog();
    // The report took the placeholder's place: the dialog takes the report's size before the base
    // class places it over its owner, or it grows downwards from where the placeholder's size put it.
    adjustSize();
  }
  QDialog::showEvent(event);
}

void CReport::OnInitDialog() {
  if (m_bInitialised) return;
  // Set before the work, so that a call arriving during the read returns at once.
  m_bInitialised = true;
  WaitCursor wait;
  if (!m_pDoc) {
    m_stReport->setText(QString::fromUtf8(app::report_texts::kNoData));
    return;
  }
  std::string report = app::BuildStructureReport(*m_pDoc);
  // With automatic reading off or no menu, a report with gaps is shown as it stands.
  if (app::ReportLacksData(report) && HasMenu(*m_pDoc) && model::theAppState().m_bAutoRead.load()) {
    // A structure already read is not read again, but the report is still rebuilt.
    if (!m_pDoc->m_bStructureParamsRead) m_pDoc->OnReadStructure();
    report = app::BuildStructureReport(*m_pDoc);
  }
  m_stReport->setText(QString::fromStdString(report));
}

// The user asked for this read, so neither the automatic reading setting nor the already-read flag
// is consulted.
void CReport::OnReread() {
  if (!m_pDoc) return;
  WaitCursor wait;
  m_pDoc->OnReadStructure();
  m_stReport->setText(QString::fromStdString(app::BuildStructureReport(*m_pDoc)));
}

QString CReport::ReportText() const { return m_stReport->text(); }

void RunStructureReportDialog(app::CGVZ880Doc& doc, QWidget* parent) {
  CReport dialog(&doc, parent);
  dialog.exec();
}

}  // namespace ui
