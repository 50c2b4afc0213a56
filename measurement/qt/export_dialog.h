#pragma once
// The protocol export dialog and its clearing of old archives, in Qt. Controls carry their numeric
// ids as object names ("1370", "1365", ...). The export itself runs in measurement::ExportRun; the
// dialog only reads its controls, starts the run, shows the progress and closes when the run ends.

#include <QDate>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "measurement/protocol_export.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace platform {
class UiBridge;
}  // namespace platform

namespace measurement {

class CExportOperDlg : public QDialog, private ExportObserver {
  Q_OBJECT

public:
  // Free bytes of the file system of a folder (nullopt: cannot be told, the export may start).
  using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
  // Shows a finished page or workbook (the desktop's default application unless replaced).
  using ResultOpener = std::function<void(const std::string& path)>;

  CExportOperDlg(ExportDocument& document, platform::UiBridge& bridge, QWidget* parent = nullptr);
  // A worker still running is cancelled and waited for.
  ~CExportOperDlg() override;

  void SetFreeSpaceProbe(FreeSpaceProbe probe) { m_FreeSpace = std::move(probe); }
  void SetResultOpener(ResultOpener opener) { m_Opener = std::move(opener); }
  bool ExportRunning() const { return m_Run->Running(); }

  void OnOutputChanged();
  void OnSourceChanged();
  void OnFromDateChanged();
  void OnStartExport();
  void OnClearArchive();
  // Cancel: stops a running export (the dialog closes when it has ended), else closes the dialog.
  void reject() override;

  // The members the controls are exchanged with.
  int m_nOutput = 1;  // 0 browser, 1 workbook
  int m_nSource = 0;  // 0 by period, 1 by file
  QDate m_FirstDate;
  QDate m_LastDate;

private:
  void BuildControls();
  void OnInitDialog();
  // The recorded days in the file list, the chosen one kept when it is still there.
  void FillDayList();
  void ReadControls();
  void WriteControls();
  void SetExporting();
  ExportRequest Request() const;

  // ExportObserver, on the GUI thread.
  void OnFileProgress(int percent) override;
  void OnDayProgress(int percent) override;
  void OnOpenResult(const std::string& path) override;
  void OnExportFinished(const ExportOutcome& outcome) override;

  ExportDocument& m_Document;
  FreeSpaceProbe m_FreeSpace;
  ResultOpener m_Opener;

  QPushButton* m_pStart = nullptr;        // 1370
  QPushButton* m_pCancel = nullptr;       // 2
  QListWidget* m_pFilter = nullptr;       // 1365
  QRadioButton* m_pBrowser = nullptr;     // 1050
  QRadioButton* m_pWorkbook = nullptr;    // 1051
  QLabel* m_pPeriodLabel = nullptr;       // 1383
  QLabel* m_pFromLabel = nullptr;         // 1382
  QLabel* m_pToLabel = nullptr;           // 1371
  QDateEdit* m_pFrom = nullptr;           // 1366
  QDateEdit* m_pTo = nullptr;             // 1367
  QProgressBar* m_pFileProgress = nullptr;  // 1368
  QProgressBar* m_pDayProgress = nullptr;   // 1369
  QRadioButton* m_pByPeriod = nullptr;    // 1376
  QRadioButton* m_pByFile = nullptr;      // 1378
  QLabel* m_pFileLabel = nullptr;         // 1351
  QComboBox* m_pFiles = nullptr;          // 1379
  QPushButton* m_pClear = nullptr;        // 1372
  QButtonGroup* m_pOutputGroup = nullptr;
  QButtonGroup* m_pSourceGroup = nullptr;

  // Last member: destroyed first, while the controls it reports to still exist.
  std::unique_ptr<ExportRun> m_Run;
};

// Dialog 345: deletes the month archives up to and including the chosen month.
class ClearArchiveDialog : public QDialog {
  Q_OBJECT

public:
  ClearArchiveDialog(std::string base_folder, QWidget* parent = nullptr);
  void accept() override;

private:
  std::string m_BaseFolder;
  QDateEdit* m_pMonth = nullptr;  // 1381
};

}  // namespace measurement
