#pragma once
// The structure report dialog: the report text of the document, and "Перечитать", which reads the
// structure parameters from the device and builds the report again.

#include <QDialog>

class QLabel;
class QPushButton;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace ui {

inline constexpr char kReportTextName[] = "text1304";
inline constexpr char kRereadButtonName[] = "button1002";

class CReport : public QDialog {
  Q_OBJECT
public:
  explicit CReport(app::CGVZ880Doc* doc, QWidget* parent = nullptr);

  // The report, with the structure parameters read first when it lacks values, the main window has
  // a menu, automatic reading is on and they were not read since the last new document. Runs once,
  // when the dialog is first shown.
  void OnInitDialog();
  // "Перечитать": the structure parameters read again and the report built anew.
  void OnReread();

  QString ReportText() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QLabel* m_stReport;
  app::CGVZ880Doc* m_pDoc;
  QPushButton* m_pReread;
  bool m_bInitialised = false;
};

// Command 265 "Отчет по структуре конфигурации": the dialog, modal over `parent`.
void RunStructureReportDialog(app::CGVZ880Doc& doc, QWidget* parent);

}  // namespace ui
