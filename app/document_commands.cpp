// The device and mode commands of the main menu that the document carries.

#include <cstdio>
#include <string>

#include "app/exit_codes.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/line_work_beside_windows.h"
#include "app/structure_report.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "link/net_settings_state.h"
#include "model/app_state.h"
#include "model/branch_operations.h"
#include "model/converter_texts.h"
#include "model/net_rs485.h"
#include "model/registry_settings.h"
#include "platform/bridge.h"
#include "platform/sync.h"

namespace app {
namespace {

using platform::PromptIcon;

// Writing the failed parameters as a group exchange of the device.
class DeviceGroupWrite : public model::GroupWriteLauncher {
public:
  explicit DeviceGroupWrite(Device& device) : m_Device(device) {}
  std::vector<model::Parameter*>& GroupParameters() override { return m_Device.m_GroupParameters; }
  void SetProgressTotal(int total) override { g_ProgressTotal = total; }
  bool RunExchangeDialog(int mode) override { return RunGroupExchange(static_cast<ExchangeMode>(mode)); }

private:
  Device& m_Device;
};

}  // namespace

// --- helpers ---

bool CGVZ880Doc::HasMainWindow() const { return m_Ui.hasMainWindow && m_Ui.hasMainWindow(); }

void CGVZ880Doc::UpdateAllViews() {
  if (m_Ui.updateAllViews) m_Ui.updateAllViews();
}

void CGVZ880Doc::ShowBox(const std::string& text, PromptIcon icon, const std::string& caption) const {
  platform::ShowPrompt({caption, text, icon, platform::PromptButtons::Ok});
}

int CGVZ880Doc::Ask(const std::string& text, const std::string& caption, PromptIcon icon) const {
  return platform::ShowPrompt({caption, text, icon, platform::PromptButtons::YesNo});
}

bool CGVZ880Doc::RequireMainTree(const char* caption) {
  if (m_pMainTree) return true;
  ShowBox(doc_texts::kNoTree, PromptIcon::Error, caption);
  EndJobNotDone("the data directory gave no parameter tree for this level (" +
                (m_strMainTreePath.empty() ? std::string("none is named for it") : "\"" + m_strMainTreePath + "\"") +
                "); nothing was done");
  return false;
}

void CGVZ880Doc::EndJobNotDone(const std::string& why) {
  if (!(m_State.m_dwJobFlags & model::kJobCommandLine)) return;
  m_State.m_dwExitBits = kExitSaveFailed;
  const std::string line = "gvz880: " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Nothing ran that would end the job, so it ends here.
  if (m_State.m_hJobDoneEvent) m_State.m_hJobDoneEvent->Set();
}

bool CGVZ880Doc::PollingRefused() {
  if (!m_pOperTree || m_pOperTree->GetPollState() != model::kPollActive) return false;
  ShowBox(doc_texts::kPollingActive, PromptIcon::Error);
  return true;
}

model::DescBranch* CGVZ880Doc::SelectedDescBranch() {
  auto* branch = dynamic_cast<model::DescBranch*>(m_pSelectedBranch);
  if (!branch) ShowBox(doc_texts::kNoBranch, PromptIcon::Error, doc_texts::kImpossible);
  return branch;
}

void CGVZ880Doc::SetMenuCheck(int commandId, bool checked) {
  if (m_Ui.setMenuCheck) m_Ui.setMenuCheck(commandId, checked);
}

bool CGVZ880Doc::RefuseWriteToWrongModel() {
  if (!(m_State.m_dwJobFlags & model::kJobCommandLine) || !m_bWrongModelAnswered) return false;
  // A configuration of this model must not go into a device of another one.
  m_State.m_dwExitBits = model::kExitWrongModel;
  const std::string line = "gvz880: a device of another model answered; the configuration was not written\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (m_State.m_hJobDoneEvent) m_State.m_hJobDoneEvent->Set();
  return true;
}

// --- the commands ---

void CGVZ880Doc::OnCheckDevice() {
  if (LineWorkBesideWindowsRunning()) return;
  std::uint8_t result = 0;
  std::string errors;
  std::string information;
  // Its four reads take seconds on a slow line and over twenty on a dead one; the report comes once
  // the wait cursor is gone.
  RunLineWorkBesideWindows([&] { m_Device.CheckDevice(&result, errors, false, &information); });
  Device::ShowCheckReport(errors, information);
}

void CGVZ880Doc::OnReadAll() {
  if (!RequireMainTree(doc_texts::kImpossible)) return;
  WaitCursor wait(m_Ui);
  if (ReadFromDevice(m_pMainTree.get())) UpdateAllViews();
  else EndJobNotDone("the read could not start: there is no window for its exchange");
}

void CGVZ880Doc::OnWriteAll() {
  if (!RequireMainTree(doc_texts::kImpossible)) return;
  if (RefuseWriteToWrongModel()) return;
  if (WriteAllToDevice(m_pMainTree.get(), m_Device, true)) UpdateAllViews();
  else EndJobNotDone("the write could not start: there is no window for its exchange");
}

void CGVZ880Doc::OnWriteChanged() {
  if (!RequireMainTree(doc_texts::kImpossible)) return;
  if (RefuseWriteToWrongModel()) return;
  WaitCursor wait(m_Ui);
  if (WriteChangedToDevice(m_pMainTree.get())) UpdateAllViews();
}

void CGVZ880Doc::OnCompare() {
  if (!RequireMainTree(doc_texts::kImpossible)) return;
  WaitCursor wait(m_Ui);
  if (CompareWithDevice(m_pMainTree.get(), m_Device)) UpdateAllViews();
}

void CGVZ880Doc::OnWriteFailed() {
  if (!RequireMainTree(doc_texts::kImpossible)) return;
  if (RefuseWriteToWrongModel()) return;
  WaitCursor wait(m_Ui);
  DeviceGroupWrite launcher(m_Device);
  switch (model::WriteFailedParameters(launcher, *m_pMainTree)) {
    case model::FailedWriteResult::kNothingFailed:
      ShowBox(doc_texts::kNoFailedParameters, PromptIcon::Warning);
      break;
    case model::FailedWriteResult::kWritten:
      UpdateAllViews();
      break;
    case model::FailedWriteResult::kNotRun:
      break;
  }
}

void CGVZ880Doc::OnReadBranch() {
  model::DescBranch* branch = SelectedDescBranch();
  if (!branch) return;
  WaitCursor wait(m_Ui);
  if (ReadFromDevice(branch)) UpdateAllViews();
}

void CGVZ880Doc::OnWriteBranch() {
  model::DescBranch* branch = SelectedDescBranch();
  if (!branch || RefuseWriteToWrongModel()) return;
  if (WriteAllToDevice(branch, m_Device, true)) UpdateAllViews();
}

void CGVZ880Doc::OnWriteChangedBranch() {
  model::DescBranch* branch = SelectedDescBranch();
  if (!branch || RefuseWriteToWrongModel()) return;
  WaitCursor wait(m_Ui);
  if (WriteChangedToDevice(branch)) UpdateAllViews();
}

void CGVZ880Doc::OnCompareBranch() {
  model::DescBranch* branch = SelectedDescBranch();
  if (!branch) return;
  WaitCursor wait(m_Ui);
  if (CompareWithDevice(branch, m_Device)) UpdateAllViews();
}

void CGVZ880Doc::OnReadStructure() {
  if (!RequireMainTree(doc_texts::kImpossibleStructure)) return;
  WaitCursor wait(m_Ui);
  const bool ran = ReadStructureFromDevice(m_pMainTree.get(), m_Device);
  m_bStructureParamsRead = true;
  if (ran) UpdateAllViews();
}

void CGVZ880Doc::AutoReadStructureParams() {
  // The read runs a modal exchange, during which the views may ask again: they wait for this one. A
  // structure still being built has no transmit thread yet that could end an exchange.
  static bool reading = false;
  if (reading || !m_bStructureBuilt || ExchangeDialogOpen()) return;
  if (!m_pMainTree || m_bStructureParamsRead || !m_State.m_bAutoRead) return;
  if (!m_Ui.hasMenu || !m_Ui.hasMenu()) return;
  if (!ReportLacksData(BuildStructureReport(*this))) return;
  reading = true;
  OnReadStructure();
  reading = false;
}

void CGVZ880Doc::OnInitializeDevice() {
  if (!m_Device.m_pInitTree) {
    ShowBox(doc_texts::kNoInitTree, PromptIcon::Error, doc_texts::kImpossible);
    return;
  }
  if (PollingRefused()) return;
  if (Ask(doc_texts::kInitQuestion, doc_texts::kSureCaption, PromptIcon::Warning) != platform::IDYES) return;
  {
    WaitCursor wait(m_Ui);
    // Below the full level the launcher refuses and reports that itself; nothing ran then.
    const bool master = m_Device.m_bMasterMode;
    if (InitializeDevice(m_Device.m_pInitTree, m_Device) && master) {
      // A run that was stopped, or in which a default did not reach the device, left the device as it
      // was or half initialised: the configuration stays, the one copy the user can write back.
      const ExchangeSummary outcome = CurrentExchangeSummary();
      if (outcome.failed == 0 && !outcome.cancelled) OnNewDocument();
    }
  }
  UpdateAllViews();
}

void CGVZ880Doc::OnSendAply() {
  m_Device.m_PollLock.acquire();
  g_NetSettingsWritten = false;
  const std::uint32_t job = m_State.m_dwJobFlags;
  if (!(job & model::kJobCommandLine)) {
    if (m_Ui.runApplyDialog && m_Ui.runApplyDialog()) UpdateAllViews();
  } else if ((job & model::kJobAply) && CurrentExchangeSummary().cancelled) {
    // The write was stopped on its way (by an exit request, the user or a device that stopped
    // answering): switching the device to the settings stored so far would carry out what the run
    // was asked to leave, and could take the device away from the line it is reached on.
    const std::string line = "gvz880: the write was stopped before its end; \"APLY\" was not sent, the device "
                             "keeps the line settings it uses\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } else if (job & model::kJobAply) {
    model::Parameter aply("APLY");
    aply.SetValue("");
    WriteParameter(&aply, 1);
    if (m_Device.m_pNetBranch) {
      for (const std::string& name : model::AdoptDeviceNetworkSettings(*m_Device.m_pNetBranch, m_Device.m_ProgramSettings)) {
        const std::string line = "gvz880: the device did not take \"" + name + "\" (its write failed or was refused); "
                                 "the program keeps its own setting\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
      }
    }
    m_Device.OpenPort();
  }
  m_Device.m_PollLock.release();
}

bool CGVZ880Doc::OnNewLevel() {
  if (PollingRefused()) return false;
  if (Ask(doc_texts::kNewLevelQuestion, {}, PromptIcon::Question) != platform::IDYES) return true;
  // Cancel in the save question keeps the document, its level and its modification.
  if (IsModified() && m_Ui.saveModified && !m_Ui.saveModified()) return false;
  StopWorkerThreads();
  BuildStructure();
  SetModifiedFlag(false);
  if (m_Ui.sendNewFileCommand) m_Ui.sendNewFileCommand();
  return true;
}

void CGVZ880Doc::OnShowLinearIndex() {
  if (!m_Ui.hasMenu || !m_Ui.hasMenu()) return;
  const bool on = !m_State.m_bMenuShowLinearIndex;
  m_State.m_bMenuShowLinearIndex = on;
  SetMenuCheck(cmd::kShowLinearIndex, on);
  UpdateAllViews();
}

void CGVZ880Doc::OnImmediateWrite() {
  const bool on = !m_State.m_bMenuImmediateWrite;
  m_State.m_bMenuImmediateWrite = on;
  SetMenuCheck(cmd::kImmediateWrite, on);
  if (on) ShowBox(doc_texts::kImmediateWriteInfo, PromptIcon::Info);
}

void CGVZ880Doc::OnNoAttributes() {
  const bool on = !m_State.m_bMenuNoAttributes;
  m_State.m_bMenuNoAttributes = on;
  SetMenuCheck(cmd::kNoAttributes, on);
  if (on) ShowBox(doc_texts::kNoAttributesInfo, PromptIcon::Info);
}

void CGVZ880Doc::SelectConverter(std::uint32_t kind) {
  const std::uint32_t mode = kind != 0 ? SerialPort::kAutomatic : SerialPort::kSemiAutomatic;
  m_Device.Port().SetTransmitMode(mode);
  model::WriteRegistryDword(kConverterSetting, mode);
  SetMenuCheck(cmd::kConverterSemiAuto, mode == SerialPort::kSemiAutomatic);
  SetMenuCheck(cmd::kConverterAuto, mode == SerialPort::kAutomatic);
}

void CGVZ880Doc::OnConverterSemiAutomatic() { SelectConverter(SerialPort::kSemiAutomatic); }

void CGVZ880Doc::OnConverterAutomatic() { SelectConverter(SerialPort::kAutomatic); }

void CGVZ880Doc::OnChangePasswords() {
  if (m_State.m_nAccessLevel < model::kAccessFull) {
    ShowBox(doc_texts::kPasswordChangeRefused, PromptIcon::Error);
    return;
  }
  if (m_Ui.changePasswords) m_Ui.changePasswords();
}

void CGVZ880Doc::OnForbidden() { ShowBox(doc_texts::kForbidden, PromptIcon::Error); }

void CGVZ880Doc::OnAutoReadTick() {
  // The line is the start-up check's until it has ended, and a link check's while it runs. While a file opens, a value read would go
  // into the structure the file replaces, and it marks the document changed: a file that then does
  // not open would pass for one that half overwrote the configuration, which is started anew.
  if (!m_bStructureBuilt || ExchangeDialogOpen() || m_pStartupCheck || m_bOpening ||
      LineWorkBesideWindowsRunning())
    return;
  const bool read = m_Device.ParameterCount() > 0 && m_Device.ReadNextMissingValue();
  if (read) ++m_nAutoReadCount;
  // The views catch up every ten reads, and once nothing is left to read: the last few reads would
  // otherwise stay out of sight, their cells showing "no data" over the values held.
  if (m_nAutoReadCount > 9 || (!read && m_nAutoReadCount > 0)) {
    m_nAutoReadCount = 0;
    UpdateAllViews();
  }
}

}  // namespace app
