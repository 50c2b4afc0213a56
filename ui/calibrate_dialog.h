#pragma once
// The first stage of an input calibration: the user picks the calibration type, the sensor and, for
// position sensors, the input; the dialog reads and writes the input type "in-t" of that input in
// the device, checks the access code of the type and hands over to the step dialog.
//
// Everything talks to the device from the GUI thread, one request at a time; failed requests are
// repeated on the user's word through the prompt service.

#include <QDialog>

#include <deque>
#include <functional>
#include <string>

#include "model/parameter.h"

class Device;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace ui {

// How one calibration dialog shows the next one modally (QDialog::exec by default). Tests drive the
// dialogs without a nested event loop through it; an empty function restores exec.
using CalibrationDialogRunner = std::function<int(QDialog& dialog)>;
void SetCalibrationDialogRunner(CalibrationDialogRunner runner);
int RunCalibrationDialog(QDialog& dialog);

// The access code of calibration type 1 to 4; 0 for any other type (which has none).
int CalibrationAccessCode(int type);

// The up-down control of the code edit: arrow buttons and the arrow keys step the number in its
// buddy edit within a range (the typed text itself may be anything).
class CodeUpDown;

class CCalibrate : public QDialog {
public:
  static constexpr int kTemplateId = 338;
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdTypeList = 1342;
  static constexpr int kIdSensorList = 1343;
  static constexpr int kIdInputList = 1344;
  static constexpr int kIdCodeEdit = 1345;
  static constexpr int kIdCodeUpDown = 1346;
  static constexpr int kIdDescription = 1347;
  static constexpr int kIdSensorLabel = 1349;
  static constexpr int kIdInputLabel = 1350;
  static constexpr int kInputs = 8;
  static constexpr int kCodeMaximum = 1000;

  CCalibrate(Device& device, QWidget* parent = nullptr);
  ~CCalibrate() override;

  // The type list's choice (its CBN_SELENDOK): description, visibility, enabling, and for types 1, 2
  // and 4 the sensor list filled from the input type the device holds.
  void OnTypeChosen();
  // The input list's choice: the sensor list of type 4 again, for the new input.
  void OnInputChosen();
  // "Продолжить": checks the code and starts the calibration.
  void accept() override;

private:
  void BuildControls();
  void ApplyType(int type);
  void FillSensorList();
  // The item index "in-t" of the input holds, read from the device when the program has no value (or
  // always with `fromDevice`); false with the reason in `error`.
  bool ReadInputType(int input, int& item, std::string& error, bool fromDevice);
  // Writes the item into "in-t" of the input and reads it back, repeating on the user's word; false
  // when the user gave up (the dialog is closed then).
  bool WriteInputType(int item, int input);
  model::Parameter& InputTypeParameter(int input);
  int SelectedType() const;
  void StartCalibration(int type);

  Device* m_pDevice;
  QComboBox* m_pTypeList = nullptr;
  QComboBox* m_pInputList = nullptr;
  QComboBox* m_pSensorList = nullptr;
  QLabel* m_pDescription = nullptr;
  QLabel* m_pSensorLabel = nullptr;
  QLabel* m_pInputLabel = nullptr;
  CodeUpDown* m_pUpDown = nullptr;
  QLineEdit* m_pCodeEdit = nullptr;
  // Stand-ins for a parameter table that has no "in-t" of an input: the device is still asked, and
  // whatever it answers is judged as a reply of "in-t".
  std::deque<model::Parameter> m_StandIns;
};

// The calibration command: shows the dialog modally for the device; the dialog's result
// (QDialog::Accepted when the calibration was started).
int RunCalibrateDialog(Device& device, QWidget* parent);

}  // namespace ui
