#include "ui/service_commands.h"

#include <QDialog>

#include "app/dbf_exchange.h"
#include "app/gvz880_doc.h"
#include "app/parameter_list_html.h"
#include "measurement/qt/export_dialog.h"
#include "model/app_state.h"
#include "platform/sync.h"
#include "ui/block_properties_dialog.h"
#include "ui/calibrate_dialog.h"
#include "ui/command_router.h"
#include "ui/graph_dialog.h"
#include "ui/net_apply_dialog.h"
#include "ui/regulation_dialog.h"
#include "ui/report_dialog.h"
#include "ui/single_point_dialog.h"

namespace ui {
namespace {

// What the protocol export needs of the document.
class DocumentExportSource : public measurement::ExportDocument {
public:
  explicit DocumentExportSource(app::CGVZ880Doc& doc) : m_Doc(doc) {}
  std::string ProgramFolder() const override { return m_Doc.m_strProgramDir; }
  const model::DescBranch* OperativeTree() const override { return m_Doc.m_pOperTree.get(); }
  bool ProtocolRecording() const override { return m_Doc.m_bProtocolRecording; }
  // The export pauses recording while it reads the day files and then puts it back. Polling goes on
  // meanwhile: its values are kept back and written once the export is over, so that the protocol
  // has no gap as long as the export.
  void SetProtocolRecording(bool recording) override {
    const bool pause = !recording && m_Doc.m_bProtocolRecording;
    m_Doc.m_bProtocolRecording = recording;
    m_Doc.m_bProtocolHeldBack = pause;
    if (!pause && m_Doc.Ui().protocolResumed) m_Doc.Ui().protocolResumed();
  }
  std::binary_semaphore* PollLock() override { return &m_Doc.m_Device.m_PollLock; }

private:
  app::CGVZ880Doc& m_Doc;
};

void RunCalibration(app::CGVZ880Doc& doc, QWidget* parent) {
  // Given up or not, the dialog may have read the input's type into the configuration, or written a
  // new one whose read-back then failed: the views show what the configuration holds now.
  RunCalibrateDialog(doc.m_Device, parent);
  doc.UpdateAllViews();
  // The end of the dialog ends a "calibrate" job.
  if (platform::Event* done = model::theAppState().m_hJobDoneEvent) done->Set();
}

void RunProtocolExport(app::CGVZ880Doc& doc, QWidget* parent, platform::UiBridge& bridge) {
  DocumentExportSource source(doc);
  measurement::CExportOperDlg dialog(source, bridge, parent);
  dialog.exec();
}

constexpr int kServiceCommands[] = {cmd::kSingleParameter, cmd::kCalibrate,       cmd::kRegulation,
                                   cmd::kStructureReport, cmd::kProgramNetSettings, cmd::kExportHtml,
                                   cmd::kExportDbf,       cmd::kImportDbf,          cmd::kExportProtocol,
                                   cmd::kGraph1,          cmd::kGraph2};

}  // namespace

bool IsServiceCommand(int commandId) {
  for (int id : kServiceCommands) {
    if (id == commandId) return true;
  }
  return false;
}

bool RunServiceCommand(int commandId, app::CGVZ880Doc& doc, QWidget* parent, platform::UiBridge& bridge,
                       const std::function<CGVZ880TreeListView*()>& activeTreeView) {
  switch (commandId) {
    case cmd::kSingleParameter: RunSinglePointDialog(doc, parent, activeTreeView); return true;
    case cmd::kCalibrate: RunCalibration(doc, parent); return true;
    case cmd::kRegulation:
      // Its polls and writes went into the configuration's own parameters.
      RunRegulationDialog(doc.m_Device, parent);
      doc.UpdateAllViews();
      return true;
    case cmd::kStructureReport: RunStructureReportDialog(doc, parent); return true;
    case cmd::kProgramNetSettings: RunProgramNetSettingsDialog(doc, parent); return true;
    case cmd::kExportHtml: app::RunExportHtml(doc, parent); return true;
    case cmd::kExportDbf: app::RunExportDbf(doc, parent); return true;
    case cmd::kImportDbf: app::RunImportDbf(doc, parent); return true;
    case cmd::kExportProtocol: RunProtocolExport(doc, parent, bridge); return true;
    case cmd::kGraph1: RunGrafDialog(doc, 1, parent); return true;
    case cmd::kGraph2: RunGrafDialog(doc, 2, parent); return true;
    default: return false;
  }
}

void InstallServiceDialogHooks(app::CGVZ880Doc& doc, QWidget* parent) {
  doc.Ui().runApplyDialog = [&doc, parent] { return RunApplyDialog(doc.m_Device, parent); };
}

}  // namespace ui
