/*
 * Leads the user from a calibration type through sensor and input to the step dialog that does the
 * measuring. Choosing a type fills the sensor list from the input type known to the program or
 * read from the device. Continue then checks the code, writes the chosen sensor's item to the
 * device, reads it back, closes this dialog and runs the next one. Both exchanges loop until they
 * succeed or the user declines a repeat, which rejects the dialog. Dialogs are run through one
 * replaceable runner, and the count of wrong codes is shared by all instances.
 */
#include "ui/calibrate_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "app/login_dialog.h"
#include "app/qt_prompt.h"
#include "link/device.h"
#include "link/device_errors.h"
#include "link/exchange_operations.h"
#include "model/converter_texts.h"
#include "model/my_converter.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/calibration_step_dialog.h"
#include "ui/calibration_texts.h"

namespace ui {

namespace texts = calib_texts;

namespace {

constexpr int kMaxCodeCharacters = 255;

// A function-local static is built at its first use, so the runner can be set from any start-up
// code without depending on initialisation order.
CalibrationDialogRunner& Runner() {
  static CalibrationDialogRunner runner;
  return runner;
}

// Wrong codes in a row, for the whole run of the program: every fourth one closes the dialog.
int g_nWrongCodes = 0;

QString ToQ(const char* utf8) { return QString::fromUtf8(utf8); }

std::string InputName(int input) {
  // "Вход №1" .. "Вход №8": the first name with its number replaced.
  const std::string first = texts::kFirstInputName;
  // Cuts the last byte, which works because the number is a single ASCII digit: input 2 turns
  // "Вход №1" into "Вход №" and then "Вход №3".
  return first.substr(0, first.size() - 1) + std::to_string(input + 1);
}

bool AskYesNo(const char* caption, const std::string& text) {
  platform::PromptRequest request;
  request.caption = caption;
  request.text = text;
  request.icon = platform::PromptIcon::Warning;
  request.buttons = platform::PromptButtons::YesNo;
  // Any answer other than Yes, such as a closed prompt, counts as No, and the callers then give
  // up.
  return platform::ShowPrompt(request) == platform::IDYES;
}

void ShowError(const char* text) {
  platform::PromptRequest request;
  request.caption = texts::kErrorCaption;
  request.text = text;
  request.icon = platform::PromptIcon::Error;
  request.buttons = platform::PromptButtons::Ok;
  platform::ShowPrompt(request);
}

}  // namespace

void SetCalibrationDialogRunner(CalibrationDialogRunner runner) { Runner() = std::move(runner); }

int RunCalibrationDialog(QDialog& dialog) {
  // An empty std::function tests false, so setting an empty runner brings exec back.
  if (Runner()) return Runner()(dialog);
  return dialog.exec();
}

int CalibrationAccessCode(int type) {
  // Built from parts when asked for, so that the codes never stand in the program as text.
  static constexpr std::array<std::int8_t, 5> kBase{0, 10, 20, 30, 40};
  static constexpr std::array<std::int8_t, 5> kOffset{0, 7, 9, 3, 5};
  // Checked before the tables are read, as the type is their index. Entry 0 is there only so that
  // types 1 to 4 need no shift.
  if (type < 1 || type > 4) return 0;
  return kBase[static_cast<std::size_t>(type)] + kOffset[static_cast<std::size_t>(type)];
}

// --- the up-down control -------------------------------------------------------------------------

class CodeUpDown : public QWidget {
public:
  // The buddy is held by reference and watched through an event filter, so it has to exist before
  // this control and must not be deleted while the control is in use.
  CodeUpDown(QLineEdit& buddy, int minimum, int maximum, QWidget* parent)
      : QWidget(parent), m_Buddy(buddy), m_nMinimum(minimum), m_nMaximum(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setObjectName(QStringLiteral("up"));
    down->setObjectName(QStringLiteral("down"));
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepBy(-1); });
    m_Buddy.installEventFilter(this);
  }

  // Moves from the number the buddy shows (the range's nearest end when it shows none within it).
  void StepBy(int delta) {
    const long shown = platform::text::AtoI(m_Buddy.text().toStdString());
    // Clamped before and after the step, so a number typed outside the range comes back into it.
    // With 0 to 1000, a typed 1500 and the down arrow give 1000 and then 999, while 1000 and the
    // up arrow stay at 1000.
    const long from = std::clamp<long>(shown, m_nMinimum, m_nMaximum);
    const long to = std::clamp<long>(from + delta, m_nMinimum, m_nMaximum);
    m_Buddy.setText(QString::number(to));
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sits on the edit, not on this widget, so the enabled state has to be tested by
    // hand; a disabled control leaves the arrow keys to the edit.
    if (watched == &m_Buddy && event->type() == QEvent::KeyPress && isEnabled()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        StepBy(key == Qt::Key_Up ? 1 : -1);
        // Returning true keeps the key from the edit, which would otherwise handle it as well.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

private:
  QLineEdit& m_Buddy;
  int m_nMinimum;
  int m_nMaximum;
};

// --- the dialog ----------------------------------------------------------------------------------

CCalibrate::CCalibrate(Device& device, QWidget* parent) : QDialog(parent), m_pDevice(&device) {
  setWindowTitle(ToQ(texts::kCalibrateTitle));
  BuildControls();
  for (const texts::TypeEntry& type : texts::kTypes) m_pTypeList->addItem(ToQ(type.entry));
  m_pTypeList->setCurrentIndex(0);
  // Called directly because setCurrentIndex does not emit activated, the signal that leads to
  // OnTypeChosen.
  ApplyType(0);
}

CCalibrate::~CCalibrate() = default;

void CCalibrate::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);

  grid->addWidget(new QLabel(ToQ(texts::kChooseTypeLabel), this), 0, 0);
  m_pTypeList = new QComboBox(this);
  app::SetControlId(m_pTypeList, kIdTypeList);
  grid->addWidget(m_pTypeList, 0, 1);

  m_pDescription = new QLabel(this);
  m_pDescription->setWordWrap(true);
  app::SetControlId(m_pDescription, kIdDescription);
  grid->addWidget(m_pDescription, 1, 0, 1, 2);

  m_pInputLabel = new QLabel(ToQ(texts::kInputLabel), this);
  app::SetControlId(m_pInputLabel, kIdInputLabel);
  grid->addWidget(m_pInputLabel, 2, 0);
  m_pInputList = new QComboBox(this);
  app::SetControlId(m_pInputList, kIdInputList);
  grid->addWidget(m_pInputList, 2, 1);

  m_pSensorLabel = new QLabel(ToQ(texts::kSensorLabel), this);
  app::SetControlId(m_pSensorLabel, kIdSensorLabel);
  grid->addWidget(m_pSensorLabel, 3, 0);
  m_pSensorList = new QComboBox(this);
  app::SetControlId(m_pSensorList, kIdSensorList);
  // Lets the size hint follow the entries; FillSensorList takes its minimum width from that hint.
  m_pSensorList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  grid->addWidget(m_pSensorList, 3, 1);

  grid->addWidget(new QLabel(ToQ(texts::kEnterCodeLabel), this), 4, 0);
  auto* codeRow = new QHBoxLayout;
  m_pCodeEdit = new QLineEdit(this);
  app::SetControlId(m_pCodeEdit, kIdCodeEdit);
  m_pUpDown = new CodeUpDown(*m_pCodeEdit, 0, kCodeMaximum, this);
  app::SetControlId(m_pUpDown, kIdCodeUpDown);
  codeRow->addWidget(m_pCodeEdit);
  codeRow->addWidget(m_pUpDown);
  grid->addLayout(codeRow, 4, 1);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(ToQ(texts::kContinue), this);
  auto* cancel = new QPushButton(ToQ(texts::kCancel), this);
  app::SetControlId(ok, kIdOk);
  app::SetControlId(cancel, kIdCancel);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &CCalibrate::accept);
  connect(cancel, &QPushButton::clicked, this, &CCalibrate::reject);
  // The signal activated comes only from the user's choice. With currentIndexChanged, the clearing
  // and refilling in FillSensorList would call OnInputChosen again from within itself.
  connect(m_pTypeList, &QComboBox::activated, this, [this] { OnTypeChosen(); });
  connect(m_pInputList, &QComboBox::activated, this, [this] { OnInputChosen(); });
}

// No choice (index -1) counts as type 0, so the result can index kTypes unchecked.
int CCalibrate::SelectedType() const {
  const int type = m_pTypeList->currentIndex();
  return type >= 0 && type < static_cast<int>(texts::kTypes.size()) ? type : 0;
}

void CCalibrate::OnTypeChosen() { ApplyType(SelectedType()); }

void CCalibrate::OnInputChosen() {
  // Only type 4 has an input to choose; the other types work on input 0.
  if (SelectedType() == 4) FillSensorList();
}

// Type 0 is the "nothing chosen" state with the code edit disabled. Type 3 takes a code but has no
// sensor list, so choosing it causes no request to the device.
void CCalibrate::ApplyType(int type) {
  m_pDescription->setText(ToQ(texts::kTypes[static_cast<std::size_t>(type)].description));
  const bool sensors = type == 1 || type == 2 || type == 4;
  m_pSensorList->setVisible(sensors);
  m_pSensorLabel->setVisible(sensors);
  m_pInputList->setVisible(type == 4);
  m_pInputLabel->setVisible(type == 4);
  m_pCodeEdit->setEnabled(type != 0);
  m_pUpDown->setEnabled(type != 0);
  // Comes last because it may talk to the device, prompt the user and even reject the dialog.
  if (sensors) FillSensorList();
}

model::Parameter& CCalibrate::InputTypeParameter(int input) {
  if (model::Parameter* p = m_pDevice->FindParameter(texts::kInputTypeName, input)) return *p;
  for (model::Parameter& standIn : m_StandIns)
    if (standIn.m_nLinearIndex == input) return standIn;
  model::Parameter& standIn = m_StandIns.emplace_back(texts::kInputTypeName);
  standIn.m_bHasIndex = true;
  standIn.m_nLinearIndex = input;
  return standIn;
}

bool CCalibrate::ReadInputType(int input, int& item, std::string& error, bool fromDevice) {
  model::Parameter& p = InputTypeParameter(input);
  std::string value = p.Value();
  // The value held by the program is enough unless it is missing or the caller insists; this saves
  // a request each time a type or input is chosen.
  if (fromDevice || value.empty() || value == model::texts::kNoData) {
    ReadParameter(&p, 0);
    const std::string status = p.Status();
    if (!status.empty()) {
      error = status;
      return false;
    }
    // Taken in as a typed value would be, but still the device's own: no change of the user's that a
    // later "write changed" would send back.
    const bool changed = p.ChangedByUser();
    p.SetFromText(p.Value());
    p.SetChangedByUser(changed);
    value = p.Value();
  }
  const std::optional<int> found = model::FindEnumerationItem(p.Type(), value);
  if (!found) {
    error = std::string(texts::kStrangeReplyHead) + value + texts::kStrangeReplyTail;
    return false;
  }
  // Set only on success; on either failure the caller's item stays as it was and error holds the
  // reason.
  item = *found;
  return true;
}

void CCalibrate::FillSensorList() {
  const int type = SelectedType();
  // The index is taken before the input list is rebuilt below. When type 4 is chosen for the first
  // time that list is still empty, its index is -1, and max makes it input 0.
  const int input = type == 4 ? std::max(0, m_pInputList->currentIndex()) : 0;
  int item = -1;
  // A repeat asks the device: a value the program held that is no item of the type (one of a document
  // of another table, say) would otherwise be judged again as it is, and Yes would never get further.
  for (bool repeat = false;; repeat = true) {
    std::string error;
    // The first pass may use the held value; later passes set repeat and read from the device.
    if (ReadInputType(input, item, error, repeat)) break;
    if (!AskYesNo(texts::kReadProblemCaption, error + texts::kRepeatOrLeave)) {
      reject();
      return;
    }
  }

  m_pSensorList->clear();
  // Stays -1 when no entry matches the device's item. The list then shows no choice, and
  // StartCalibration returns without writing until the user picks a sensor.
  int selection = -1;
  if (type == 1 || type == 2) {
    const std::span<const texts::SensorEntry> list =
        type == 1 ? std::span<const texts::SensorEntry>(texts::kType1Sensors) : texts::kType2Sensors;
    for (std::size_t i = 0; i < list.size(); ++i) {
      m_pSensorList->addItem(ToQ(list[i].entry));
      // The first match wins, so of several entries with the same item the upper one is selected.
      if (selection < 0 && list[i].item == item) selection = static_cast<int>(i);
    }
  } else {
    m_pInputList->clear();
    for (int i = 0; i < kInputs; ++i) m_pInputList->addItem(QString::fromStdString(InputName(i)));
    // Clearing the list lost the user's choice, so the input saved above is set again.
    m_pInputList->setCurrentIndex(input);
    for (std::size_t i = 0; i < texts::kType4Sensors.size(); ++i) {
      m_pSensorList->addItem(ToQ(texts::kType4Sensors[i].entry));
      // Here selectedBy decides which entry is shown as current, while StartCalibration writes the
      // entry's item; the two fields have different jobs.
      if (selection < 0 && texts::kType4Sensors[i].selectedBy == item) selection = static_cast<int>(i);
    }
  }
  m_pSensorList->setCurrentIndex(selection);
  // Filled after the dialog was shown: the list widens the dialog to its longest entry, whose sensor
  // code at the end ("'05'") was cut off.
  m_pSensorList->setMinimumWidth(m_pSensorList->sizeHint().width());
}

// The input's index that ends the input-type write (high byte first).
constexpr std::size_t kInputIndexBytes = 2;

bool CCalibrate::WriteInputType(int item, int input) {
  // Item first, then the input as two bytes, high byte first: item 5 for input 3 is sent as 05 00
  // 03.
  const std::array<std::uint8_t, 3> data{static_cast<std::uint8_t>(item), static_cast<std::uint8_t>((input >> 8) & 0xFF),
                                         static_cast<std::uint8_t>(input & 0xFF)};
  for (;;) {
    NetProtocol::ReplyData reply{};
    std::uint8_t length = 0;
    std::string error;
    int sent = 0;
    {
      // The frame transaction uses the port as it finds it; a closed one is opened for the request.
      SerialPort::Lease lease(m_pDevice->Port());
      // The reply carries the request's layout back: only one that ends in this input's index answers it.
      sent = m_pDevice->Transact(0, false, model::GetHashCode(texts::kInputTypeName), data, reply, length, error,
                                 kInputIndexBytes);
    }
    // The device's error reply without its code leaves the transaction's text empty.
    std::string reason = error.empty() ? kTextErrorWithoutCode : error;
    if (sent) {
      model::Parameter& p = InputTypeParameter(input);
      // The device answered the write: it holds the item now, whatever becomes of the read-back. Left
      // at the old item, the configuration would put that back with its next write.
      const std::string written = p.ItemTextFromIndex(std::to_string(item));
      // The text is stored only if it converts back to the same item, so an item the parameter's
      // type does not know never ends up as its value.
      if (model::FindEnumerationItem(p.Type(), written) == item) {
        const bool changed = p.ChangedByUser();
        p.SetValue(written);
        // Storing the written item must not alter the mark for the user's own changes, so the
        // earlier state is put back.
        p.SetChangedByUser(changed);
      }
      // Success needs both the write and the read-back. If only the read-back fails, a repeat
      // starts again with the write.
      if (m_pDevice->RequestParameter(true, p) == NetProtocol::kRequestOk) return true;
      reason = p.Status();
    }
    if (!AskYesNo(texts::kWriteProblemCaption, reason + texts::kWriteRepeatOrLeave)) {
      reject();
      return false;
    }
  }
}

// Does not close the dialog by itself: missing type, wrong code and missing sensor leave it open,
// and only StartCalibration calls QDialog::accept.
void CCalibrate::accept() {
  const int type = SelectedType();
  // Has to come before the comparison, because CalibrationAccessCode gives 0 for type 0 and a
  // typed 0 would match it.
  if (type == 0) {
    ShowError(texts::kChooseTypeFirst);
    return;
  }
  const std::string typed = m_pCodeEdit->text().left(kMaxCodeCharacters).toStdString();
  if (platform::text::AtoI(typed) != CalibrationAccessCode(type)) {
    ShowError(texts::kWrongCode);
    // The count outlives the dialog: three wrong codes, Cancel, and one more wrong code in a new
    // dialog close that one at once. A right code sets it back to 0.
    if (++g_nWrongCodes % 4 == 0) {
      g_nWrongCodes = 0;
      reject();
    }
    return;
  }
  g_nWrongCodes = 0;
  StartCalibration(type);
}

void CCalibrate::StartCalibration(int type) {
  const int sensor = m_pSensorList->currentIndex();
  const int input = m_pInputList->currentIndex();
  // Only type 1 takes an instruction from its sensor entry; the others pass number 0, and the step
  // dialog replaces that text for types 2, 3 and 4.
  int instruction = 0;
  switch (type) {
    case 1:
      // With no sensor selected the method returns before anything is written, and the dialog
      // stays open.
      if (sensor < 0 || sensor >= static_cast<int>(texts::kType1Sensors.size())) return;
      if (!WriteInputType(texts::kType1Sensors[static_cast<std::size_t>(sensor)].item, 0)) return;
      instruction = texts::kType1Sensors[static_cast<std::size_t>(sensor)].instruction;
      break;
    case 2:
      if (sensor < 0 || sensor >= static_cast<int>(texts::kType2Sensors.size())) return;
      if (!WriteInputType(texts::kType2Sensors[static_cast<std::size_t>(sensor)].item, 0)) return;
      break;
    case 4:
      // The input needs its own check here, since type 4 sends it to the device; the other two
      // cases write to input 0.
      if (sensor < 0 || sensor >= static_cast<int>(texts::kType4Sensors.size()) || input < 0) return;
      if (!WriteInputType(texts::kType4Sensors[static_cast<std::size_t>(sensor)].item, input)) return;
      break;
    default:
      break;
  }
  // Closes this dialog before the next is shown and fixes its result as Accepted, whatever the
  // steps end with. The step dialog gets this one's parent, as a hidden dialog would be no use as
  // its owner.
  QDialog::accept();
  // For types 1 to 3 the input may be -1, as their input list may never have been filled. The step
  // dialog puts it into a request only for type 4.
  CCalibrate2 steps(*m_pDevice, type, texts::kConnectionInstructions[static_cast<std::size_t>(instruction)], input,
                    parentWidget());
  RunCalibrationDialog(steps);
}

int RunCalibrateDialog(Device& device, QWidget* parent) {
  CCalibrate dialog(device, parent);
  return RunCalibrationDialog(dialog);
}

}  // namespace ui
