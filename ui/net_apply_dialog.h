#pragma once
// The dialog that switches the device and the program over to new network settings: it sends "APLY"
// while the program still talks with the old settings, copies the device's new settings into the
// program's own port settings, reopens the port with them, checks the link and, when asked, repeats
// "APLY" as a broadcast with the new settings.
//
// GUI thread only. The caller holds the device's poll lock for the dialog's whole life, so the scan
// thread's polling cannot slip frames between the steps.

#include <QDialog>

#include <functional>
#include <string>

class Device;
class QCheckBox;
class QLabel;

namespace app {
class CGVZ880Doc;
}  // namespace app

namespace ui {

class CApply : public QDialog {
  Q_OBJECT
public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdChangeProgramSettings = 1219;
  static constexpr int kIdBroadcast = 1220;
  static constexpr int kIdThreeTimes = 1221;
  static constexpr int kIdNewSettings = 1222;
  // The pause before and after each broadcast.
  static constexpr int kBroadcastPauseMs = 100;

  explicit CApply(QWidget* parent = nullptr);

  // Shows the device's new settings (or what is missing) in the text control.
  void OnInitDialog();
  // The three-times choice matters only for the broadcast.
  void OnBroadcastClicked();
  // The apply sequence; ends the dialog with OK unless there is no device.
  void OnOK();
  // Shows the dialog modally (after OnInitDialog); QDialog::Accepted when it ended with OK.
  int DoModal();

  // Takes the check boxes' states into the members.
  void UpdateData();

  Device* m_pDevice = nullptr;
  QCheckBox* m_btnThreeTimes = nullptr;
  bool m_bChangeProgramSettings = true;  // exchanged with its box, but the settings change all the same
  bool m_bBroadcast = false;
  bool m_bThreeTimes = true;
  QLabel* m_stNewSettings = nullptr;

  // The link check after the port was reopened: its error text, empty when it found no error. The
  // device's identity check by default.
  std::function<std::string(Device&)> m_LinkCheck;

private:
  void BuildControls();
  // The device's settings for the program; the text naming those it does not hold, empty for none.
  std::string AdoptDeviceSettings(Device& device);
  void SendBroadcasts(Device& device);

  QCheckBox* m_pChangeProgramSettings = nullptr;
  QCheckBox* m_pBroadcast = nullptr;
};

// Command 266 shows it through the document's runApplyDialog hook: the dialog on the document's
// device, without a parent window; true when it ended with OK. The document holds the poll lock and
// updates its views afterwards.
bool RunApplyDialog(Device& device, QWidget* parent = nullptr);

}  // namespace ui
