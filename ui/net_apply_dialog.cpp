/*
 * Lets the user confirm a switch to new network settings and then carries it out. The check boxes
 * reach the line work through the members that UpdateData fills, and the text of the new settings
 * comes from the device's network branch. OnOK runs the steps in a fixed order: APLY on the old
 * settings, adoption of the new ones, reopening of the port, link check, broadcasts. Errors are
 * collected as text on the way and shown in one prompt after the line work. The device pointer has
 * to be set between construction and DoModal.
 */
#include "ui/net_apply_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <cstdint>
#include <thread>

#include "app/gvz880_doc.h"
#include "app/line_work_beside_windows.h"
#include "app/login_dialog.h"
#include "app/qt_prompt.h"
#include "link/device.h"
#include "link/exchange_operations.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/converter_texts.h"
#include "model/net_rs485.h"
#include "platform/bridge.h"
#include "ui/service_texts_h22.h"

namespace ui {

namespace texts = service_texts;
using app::ToQt;

namespace {

// The default link check. When nobody answers, only what CheckDevice wrote to the errors is
// returned; the information text is added just when the answered bit is set and the this-model bit
// is not.
std::string DeviceLinkCheck(Device& device) {
  std::uint8_t result = 0;
  std::string errors;
  std::string information;
  device.CheckDevice(&result, errors, false, &information);
  // Someone answered at the new settings, but not this model: the device did not follow the switch and
  // the program now talks with another one. What the check found is the reason to show.
  if ((result & Device::kCheckAnswered) && !(result & Device::kCheckThisModel)) errors += information;
  return errors;
}

// Blocks the calling thread, so it belongs in the line work and not in a window handler.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(CApply::kBroadcastPauseMs)); }

}  // namespace

// The check is a replaceable member; OnOK skips it when it is empty.
CApply::CApply(QWidget* parent) : QDialog(parent), m_LinkCheck(DeviceLinkCheck) {
  setWindowTitle(ToQt(texts::kApplyCaption));
  BuildControls();
}

void CApply::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* warning = new QLabel(ToQt(texts::kApplyWarning), this);
  warning->setWordWrap(true);
  layout->addWidget(warning);

  auto* group = new QGroupBox(ToQt(texts::kNewSettingsGroup), this);
  auto* groupLayout = new QVBoxLayout(group);
  m_stNewSettings = new QLabel(ToQt(texts::kApplyTemplateText), group);
  m_stNewSettings->setWordWrap(true);
  app::SetControlId(m_stNewSettings, kIdNewSettings);
  groupLayout->addWidget(m_stNewSettings);
  layout->addWidget(group);

  m_pChangeProgramSettings = new QCheckBox(ToQt(texts::kChangeProgramSettings), this);
  app::SetControlId(m_pChangeProgramSettings, kIdChangeProgramSettings);
  m_pBroadcast = new QCheckBox(ToQt(texts::kBroadcastAply), this);
  app::SetControlId(m_pBroadcast, kIdBroadcast);
  m_btnThreeTimes = new QCheckBox(ToQt(texts::kThreeTimes), this);
  app::SetControlId(m_btnThreeTimes, kIdThreeTimes);
  m_btnThreeTimes->setEnabled(false);
  // The boxes take the members' values once, here. A member changed after construction does not
  // reach its box, and the next UpdateData overwrites it with the box's state.
  m_pChangeProgramSettings->setChecked(m_bChangeProgramSettings);
  m_pBroadcast->setChecked(m_bBroadcast);
  m_btnThreeTimes->setChecked(m_bThreeTimes);
  layout->addWidget(m_pChangeProgramSettings);
  layout->addWidget(m_pBroadcast);
  layout->addWidget(m_btnThreeTimes);

  // Made without a parent; addLayout below hands it to the dialog's layout, which then owns it.
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  app::SetControlId(ok, kIdOk);
  ok->setDefault(true);
  auto* cancel = new QPushButton(ToQt(texts::kCancel), this);
  app::SetControlId(cancel, kIdCancel);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // Clicked comes from the user and not from setChecked, so code that ticks the box itself has to
  // enable the three-times box too.
  connect(m_pBroadcast, &QCheckBox::clicked, this, [this] { OnBroadcastClicked(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CApply::UpdateData() {
  m_bChangeProgramSettings = m_pChangeProgramSettings->isChecked();
  m_bBroadcast = m_pBroadcast->isChecked();
  m_bThreeTimes = m_btnThreeTimes->isChecked();
}

// The device is tested before its branch, since the branch is read through the device pointer.
void CApply::OnInitDialog() {
  if (!m_pDevice) {
    m_stNewSettings->setText(ToQt(texts::kApplyNoDevice));
  } else if (!m_pDevice->m_pNetBranch) {
    m_stNewSettings->setText(ToQt(texts::kApplyNoNetBranch));
  } else {
    m_stNewSettings->setText(ToQt(m_pDevice->m_pNetBranch->GetNetworkDescription()));
  }
}

void CApply::OnBroadcastClicked() {
  UpdateData();
  m_btnThreeTimes->setEnabled(m_bBroadcast);
}

// Reads through the network branch without a test, so the caller has to make sure there is one.
// Two settings A and B that were not taken come back as the fixed text followed by "A, B".
std::string CApply::AdoptDeviceSettings(Device& device) {
  const std::vector<std::string> kept = model::AdoptDeviceNetworkSettings(*device.m_pNetBranch, device.m_ProgramSettings);
  if (kept.empty()) return {};
  std::string names;
  for (const std::string& name : kept) names += (names.empty() ? "" : ", ") + name;
  return texts::kSettingsNotTaken + names;
}

void CApply::SendBroadcasts(Device& device) {
  model::Parameter aply(texts::kAplyName);
  aply.SetValue("");
  aply.m_nAddressOffset = -1;
  // Each round pauses before and after its request, so two broadcasts lie at least 200 ms apart
  // and three rounds spend at least 600 ms in pauses.
  const int count = m_bThreeTimes ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    Pause();
    device.RequestParameter(false, aply);
    Pause();
  }
}

void CApply::OnOK() {
  model::Parameter aply(texts::kAplyName);
  aply.SetValue("");
  std::string error;
  // Without a device the dialog stays open and nothing is sent.
  if (!m_pDevice) return;
  Device& device = *m_pDevice;
  UpdateData();
  std::string notTaken;
  // The switch, the link check on the new settings and the broadcasts take seconds, on a dead line
  // half a minute.
  app::RunLineWorkBesideWindows([&] {
    // Sent while the port still has the old settings; the exchange layer records its own failures.
    WriteParameter(&aply, 1);
    // Adoption comes before OpenPort, because the port is reopened with the settings just copied.
    // Without a network branch all three steps are left out, yet the broadcasts below still go out
    // if asked for.
    if (device.m_pNetBranch) {
      notTaken = AdoptDeviceSettings(device);
      device.OpenPort();
      if (m_LinkCheck) error = m_LinkCheck(device);
    }
    // Does not depend on the link check: a failed check leaves its text in the error and the
    // broadcasts are sent all the same.
    if (m_bBroadcast) SendBroadcasts(device);
  });
  // Both strings are filled inside the line work, which must have ended by now. The link error
  // comes first, then a blank line and the settings not taken; either one alone stands without the
  // blank line.
  if (!notTaken.empty()) error = error.empty() ? notTaken : error + "\n\n" + notTaken;
  if (!error.empty()) {
    platform::ShowPrompt({texts::kApplyErrorCaption, error, platform::PromptIcon::Error, platform::PromptButtons::Ok});
  }
  // Reached after an error prompt too, so Accepted means that the sequence was run, not that it
  // succeeded.
  accept();
}

int CApply::DoModal() {
  // The text is filled here and not in the constructor, which runs before the device pointer is
  // set.
  OnInitDialog();
  return exec();
}

bool RunApplyDialog(Device& device, QWidget* parent) {
  CApply dialog(parent);
  dialog.m_pDevice = &device;
  return dialog.DoModal() == QDialog::Accepted;
}

}  // namespace ui
