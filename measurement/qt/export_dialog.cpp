/*
 * Lets the user choose what to export and for which days, then drives one export run. The
 * constructor builds the controls and fills them from the public members; the change handlers keep
 * the enabled controls and the last date's range in step with the choice. Start copies the
 * controls back to the members, packs a request and hands it to m_Run, which reports through the
 * observer methods. From then on only Cancel is usable, and OnExportFinished closes the dialog. A
 * second, smaller dialog deletes old month archives, after which the day list is read again.
 */
#include "measurement/qt/export_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "measurement/archive_cleanup.h"
#include "measurement/qt/desktop_open.h"
#include "measurement/protocol_export_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace measurement {
namespace {

namespace tx = export_texts;

QString ToQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The pickers show Russian month names and the Russian short date whatever the system's locale is.
const QLocale& RussianLocale() {
  static const QLocale locale(QLocale::Russian, QLocale::Russia);
  return locale;
}

CalendarDate DateOf(const QDate& date) { return {date.year(), date.month(), date.day()}; }

QDateEdit* MakeDatePicker(const char* id, QWidget* parent) {
  auto* picker = new QDateEdit(parent);
  picker->setObjectName(id);
  picker->setLocale(RussianLocale());
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(RussianLocale().dateFormat(QLocale::ShortFormat));
  return picker;
}

QLabel* MakeLabel(const char* id, std::string_view text, QWidget* parent) {
  auto* label = new QLabel(ToQString(text), parent);
  label->setObjectName(id);
  return label;
}

QRadioButton* MakeRadio(const char* id, std::string_view text, QWidget* parent) {
  auto* radio = new QRadioButton(ToQString(text), parent);
  radio->setObjectName(id);
  return radio;
}

QPushButton* MakeButton(const char* id, std::string_view text, QWidget* parent) {
  auto* button = new QPushButton(ToQString(text), parent);
  button->setObjectName(id);
  return button;
}

}  // namespace

CExportOperDlg::CExportOperDlg(ExportDocument& document, platform::UiBridge& bridge, QWidget* parent)
    : QDialog(parent),
      m_FirstDate(QDate::currentDate()),
      m_LastDate(QDate::currentDate()),
      m_Document(document),
      m_FreeSpace(FreeBytesAt),
      m_Opener(OpenWrittenFile),
      m_Run(std::make_unique<ExportRun>(bridge, static_cast<ExportObserver&>(*this))) {
  setObjectName("CExportOperDlg");
  setWindowTitle(ToQString(tx::kDialogTitle));
  // Must come before OnInitDialog, which uses the control pointers without checking them.
  BuildControls();
  OnInitDialog();
}

// Ends the run while this object is still a whole CExportOperDlg: its observer methods can still
// be called, and the child widgets live until the QWidget base is destroyed.
CExportOperDlg::~CExportOperDlg() { m_Run.reset(); }

void CExportOperDlg::BuildControls() {
  m_pFilter = new QListWidget(this);
  m_pFilter->setObjectName("1365");
  m_pBrowser = MakeRadio("1050", tx::kOutputBrowserText, this);
  m_pWorkbook = MakeRadio("1051", tx::kOutputWorkbookText, this);
  // All four radio buttons share one parent, where Qt would let only one of them be checked. The
  // two groups make output and source separate choices.
  m_pOutputGroup = new QButtonGroup(this);
  m_pOutputGroup->addButton(m_pBrowser, 0);
  m_pOutputGroup->addButton(m_pWorkbook, 1);

  m_pByPeriod = MakeRadio("1376", tx::kSourcePeriodText, this);
  m_pByFile = MakeRadio("1378", tx::kSourceFileText, this);
  m_pSourceGroup = new QButtonGroup(this);
  m_pSourceGroup->addButton(m_pByPeriod, 0);
  m_pSourceGroup->addButton(m_pByFile, 1);
  for (QRadioButton* radio : {m_pByPeriod, m_pByFile}) {
    QPalette palette = radio->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 150));
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 150));
    radio->setPalette(palette);
  }

  m_pPeriodLabel = MakeLabel("1383", tx::kPeriodLabelText, this);
  m_pPeriodLabel->setWordWrap(true);
  m_pFromLabel = MakeLabel("1382", tx::kFromText, this);
  m_pToLabel = MakeLabel("1371", tx::kToText, this);
  m_pFrom = MakeDatePicker("1366", this);
  m_pTo = MakeDatePicker("1367", this);
  m_pFileLabel = MakeLabel("1351", tx::kFileLabelText, this);
  m_pFiles = new QComboBox(this);
  m_pFiles->setObjectName("1379");
  m_pFiles->setEditable(false);

  m_pFileProgress = new QProgressBar(this);
  m_pFileProgress->setObjectName("1368");
  m_pDayProgress = new QProgressBar(this);
  m_pDayProgress->setObjectName("1369");
  for (QProgressBar* bar : {m_pFileProgress, m_pDayProgress}) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }

  m_pStart = MakeButton("1370", tx::kOkText, this);
  m_pStart->setToolTip(ToQString(tx::kStartTip));
  // Start is the default button; Cancel and Clear give up auto-default so that focusing them does
  // not take that role away.
  m_pStart->setDefault(true);
  m_pCancel = MakeButton("2", tx::kCancelText, this);
  m_pCancel->setToolTip(ToQString(tx::kCancelTip));
  m_pCancel->setAutoDefault(false);
  m_pClear = MakeButton("1372", tx::kClearText, this);
  m_pClear->setToolTip(ToQString(tx::kClearTip));
  m_pClear->setAutoDefault(false);

  auto* period = new QGridLayout;
  period->addWidget(m_pPeriodLabel, 0, 0, 1, 4);
  period->addWidget(m_pFromLabel, 1, 0);
  period->addWidget(m_pFrom, 1, 1);
  period->addWidget(m_pToLabel, 1, 2);
  period->addWidget(m_pTo, 1, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pClear);
  buttons->addStretch();
  buttons->addWidget(m_pStart);
  buttons->addWidget(m_pCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pFilter);
  // The radio buttons are as wide as their texts: a click beside a text chooses nothing.
  layout->addWidget(m_pBrowser, 0, Qt::AlignLeft);
  layout->addWidget(m_pWorkbook, 0, Qt::AlignLeft);
  layout->addWidget(m_pByPeriod, 0, Qt::AlignLeft);
  layout->addLayout(period);
  layout->addWidget(m_pByFile, 0, Qt::AlignLeft);
  layout->addWidget(m_pFileLabel);
  layout->addWidget(m_pFiles);
  layout->addWidget(m_pFileProgress);
  layout->addWidget(m_pDayProgress);
  layout->addLayout(buttons);

  // clicked is sent for a click and not for setChecked, so WriteControls can set the radio buttons
  // without calling these handlers again. dateChanged below does follow setDate, and WriteControls
  // relies on that.
  connect(m_pBrowser, &QRadioButton::clicked, this, [this] { OnOutputChanged(); });
  connect(m_pWorkbook, &QRadioButton::clicked, this, [this] { OnOutputChanged(); });
  connect(m_pByPeriod, &QRadioButton::clicked, this, [this] { OnSourceChanged(); });
  connect(m_pByFile, &QRadioButton::clicked, this, [this] { OnSourceChanged(); });
  connect(m_pFrom, &QDateEdit::dateChanged, this, [this] { OnFromDateChanged(); });
  connect(m_pStart, &QPushButton::clicked, this, [this] { OnStartExport(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_pClear, &QPushButton::clicked, this, [this] { OnClearArchive(); });
}

void CExportOperDlg::OnInitDialog() {
  // The rows keep the order of ExportFilterEntries, because Request passes the row number on as
  // the filter position. Sorting the list would select other filters.
  for (const ExportFilterEntry& entry : ExportFilterEntries()) m_pFilter->addItem(ToQString(entry.text));
  m_pFilter->setCurrentRow(0);
  // As wide as its longest entry: a cut entry hides which parameters the export takes.
  m_pFilter->setMinimumWidth(m_pFilter->sizeHintForColumn(0) + 2 * m_pFilter->frameWidth() +
                             m_pFilter->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // The first date cannot lie in the future; it has no lower limit.
  m_pFrom->setMaximumDate(m_FirstDate);
  WriteControls();
  // The last date's range follows the first date from the start, so that a period never spans more
  // than 51 days nor ends before it begins.
  OnFromDateChanged();
  OnSourceChanged();
  FillDayList();
}

// clear() drops the selection, so the chosen text is saved first and looked up again afterwards.
// If it is gone, the combo box stays on the first day, or on nothing when the list is empty.
void CExportOperDlg::FillDayList() {
  const QString chosen = m_pFiles->currentText();
  m_pFiles->clear();
  for (const std::string& day : ListRecordedDays(m_Document.ProgramFolder())) m_pFiles->addItem(ToQString(day));
  const int kept = m_pFiles->findText(chosen);
  if (kept >= 0) m_pFiles->setCurrentIndex(kept);
}

void CExportOperDlg::ReadControls() {
  m_nOutput = m_pWorkbook->isChecked() ? 1 : 0;
  m_nSource = m_pByFile->isChecked() ? 1 : 0;
  m_FirstDate = m_pFrom->date();
  m_LastDate = m_pTo->date();
}

void CExportOperDlg::WriteControls() {
  (m_nOutput == 1 ? m_pWorkbook : m_pBrowser)->setChecked(true);
  (m_nSource == 1 ? m_pByFile : m_pByPeriod)->setChecked(true);
  // The first date goes in before the last: its dateChanged signal moves the range of m_pTo. The
  // other way round, the last date could be clamped to the range of the old first date.
  m_pFrom->setDate(m_FirstDate);
  m_pTo->setDate(m_LastDate);
}

void CExportOperDlg::OnSourceChanged() {
  ReadControls();
  const bool byFile = m_nSource == 1;
  m_pFileLabel->setEnabled(byFile);
  m_pFiles->setEnabled(byFile);
  m_pPeriodLabel->setEnabled(!byFile);
  m_pFromLabel->setEnabled(!byFile);
  m_pFrom->setEnabled(!byFile);
  // The last date can be edited only for a workbook by period. With browser output or a chosen
  // file it is greyed out, yet Request still passes its value.
  m_pToLabel->setEnabled(!byFile && m_nOutput == 1);
  m_pTo->setEnabled(!byFile && m_nOutput == 1);
  WriteControls();
}

// Only the last date depends on both choices, so nothing else is switched here. The condition must
// stay the same as in OnSourceChanged.
void CExportOperDlg::OnOutputChanged() {
  ReadControls();
  const bool lastDate = m_nOutput == 1 && m_nSource == 0;
  m_pToLabel->setEnabled(lastDate);
  m_pTo->setEnabled(lastDate);
}

void CExportOperDlg::OnFromDateChanged() {
  const QDate first = m_pFrom->date();
  // Both ends count as days of the period, hence the minus one: with 51 days, a first date of 1
  // March allows 1 March to 20 April. Qt moves a last date outside the new range to its nearest
  // end.
  m_pTo->setDateRange(first, first.addDays(kMaxPeriodDays - 1));
}

// Takes output, source and dates from the members, so ReadControls has to run first. The file name
// is filled in for a period export too and is empty when no day is listed.
ExportRequest CExportOperDlg::Request() const {
  ExportRequest request;
  request.output = m_nOutput == 1 ? ExportOutput::Workbook : ExportOutput::Browser;
  request.source = m_nSource == 1 ? ExportSource::ByFile : ExportSource::ByPeriod;
  request.first = DateOf(m_FirstDate);
  request.last = DateOf(m_LastDate);
  request.file_name = m_pFiles->currentText().toStdString();
  request.filter_position = m_pFilter->currentRow();
  return request;
}

void CExportOperDlg::OnStartExport() {
  if (m_Run->Running()) return;
  // An unset probe or an unknown size does not block the export; only a known and insufficient
  // size does.
  const auto free = m_FreeSpace ? m_FreeSpace(m_Document.ProgramFolder()) : std::nullopt;
  if (free && !EnoughFreeSpace(*free)) {
    platform::ShowPrompt({std::string(tx::kNoSpaceCaption), std::string(tx::kNoSpaceText), platform::PromptIcon::Error,
                          platform::PromptButtons::Ok});
    return;
  }
  ReadControls();
  if (!m_Run->Start(m_Document, Request())) return;
  SetExporting();
}

// Nothing enables the controls again, since the end of the run closes the dialog. Cancel has to
// remain a direct child of the dialog: inside a disabled container it would be disabled too.
void CExportOperDlg::SetExporting() {
  for (QWidget* control : findChildren<QWidget*>()) {
    if (control != m_pCancel) control->setEnabled(false);
  }
  m_pCancel->setEnabled(true);
}

// The Cancel button, Esc and closing the window all come here. During a run this only asks it to
// stop and keeps the dialog open; OnExportFinished closes it, so a cancelled export ends the
// dialog as accepted as well.
void CExportOperDlg::reject() {
  if (m_Run->Running()) {
    m_Run->Cancel();
    m_pCancel->setEnabled(false);
    return;
  }
  QDialog::reject();
}

void CExportOperDlg::OnClearArchive() {
  ClearArchiveDialog dialog(m_Document.ProgramFolder(), this);
  // The deleted days are no longer offered.
  if (dialog.exec() == QDialog::Accepted) FillDayList();
}

void CExportOperDlg::OnFileProgress(int percent) { m_pFileProgress->setValue(percent); }
void CExportOperDlg::OnDayProgress(int percent) { m_pDayProgress->setValue(percent); }

// With an empty opener the result is not shown. The bool of OpenWrittenFile is dropped, as it has
// already told the user of a failure.
void CExportOperDlg::OnOpenResult(const std::string& path) {
  if (m_Opener) m_Opener(path);
}

// The outcome is not looked at: success, failure and cancellation all close the dialog as
// accepted. The members are read once more so that they match the controls for the caller.
void CExportOperDlg::OnExportFinished(const ExportOutcome&) {
  ReadControls();
  QDialog::accept();
}

// --- dialog 345 --------------------------------------------------------------------------------------
ClearArchiveDialog::ClearArchiveDialog(std::string base_folder, QWidget* parent)
    : QDialog(parent), m_BaseFolder(std::move(base_folder)) {
  setObjectName("345");
  setWindowTitle(ToQString(tx::kClearDialogTitle));
  auto* text = MakeLabel("-1", tx::kClearDialogText, this);
  text->setWordWrap(true);
  m_pMonth = new QDateEdit(QDate::currentDate(), this);
  m_pMonth->setObjectName("1381");
  m_pMonth->setLocale(RussianLocale());
  m_pMonth->setCalendarPopup(true);
  // The month and the year, as "MMMM yyyг." shows them; Qt spells the four-digit year "yyyy".
  m_pMonth->setDisplayFormat(QString::fromUtf8("MMMM yyyyг."));
  auto* ok = MakeButton("1", tx::kOkText, this);
  ok->setDefault(true);
  auto* cancel = MakeButton("2", tx::kCancelText, this);
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(m_pMonth);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &ClearArchiveDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ClearArchiveDialog::reject);
}

// Deletes first, then reports the number. It accepts even when nothing was deleted, so
// OnClearArchive refills the day list in that case too.
void ClearArchiveDialog::accept() {
  const QDate chosen = m_pMonth->date();
  // Month before year: any day in March 2024 gives {3, 2024}.
  const int count = ClearArchivesUpTo(m_BaseFolder, {chosen.month(), chosen.year()});
  platform::ShowPrompt({std::string(tx::kDeletedCountCaption), platform::text::Format(tx::kDeletedCountFormat, count),
                        platform::PromptIcon::Info, platform::PromptButtons::Ok});
  QDialog::accept();
}

}  // namespace measurement
