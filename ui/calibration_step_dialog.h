#pragma once
// The second stage of an input calibration: a step machine driven by "Продолжить" that starts the
// device's measurement, waits for it, reads and shows the coefficients it found, has the device store
// them, and ends the device's calibration whenever the dialog goes away. Every request goes through
// the device's frame transaction from the GUI thread; the measurement wait blocks that thread (up to
// 24 seconds) with the window painted between the polls.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "link/net_protocol.h"

class Device;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// How the step dialog waits between its requests: by default it sleeps on the GUI thread after
// painting its window. Tests replace it so that a wait takes no time; an empty function restores it.
using CalibrationPause = std::function<void(int milliseconds)>;
void SetCalibrationPause(CalibrationPause pause);

// The coefficient one "CLB.G" request gives: a value only from the five-byte reply.
struct CalibrationCoefficient {
  bool hasValue = false;
  std::array<std::uint8_t, 4> valueBytes{};  // as received, most significant first
  std::uint8_t firstByte = 0;
  float Value() const;
};

// The text of a status code of the calibration commands.
const char* CalibrationStatusText(int code);
// The text of a process-flag byte: that of its lowest set bit.
const char* CalibrationFlagText(std::uint8_t flags);

class CCalibrate2 : public QDialog {
public:
  static constexpr int kTemplateId = 339;
  static constexpr int kIdContinue = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdStatus = 1352;
  static constexpr int kIdInstruction = 1353;
  static constexpr int kPolls = 12;
  static constexpr int kPollPause = 1000;  // ms, twice before each poll
  static constexpr int kResultsPause = 500;
  static constexpr int kStoreAttempts = 4;
  // The read total constant of the port for "CLB.P": the device answers it only after writing the
  // coefficients into its EEPROM.
  static constexpr std::uint32_t kStoreReadConstantMs = 300;

  enum Step : int { kStepMeasure = 0, kStepResults = 1, kStepStore = 2, kStepEnd = 4, kStepWrongCoefficient = 5 };

  // `input`: the input 0 to 7 of a type 4 calibration, -1 when none was chosen.
  CCalibrate2(Device& device, int type, std::string instruction, int input, QWidget* parent = nullptr);
  // Ends the device's calibration ("CLB.A"), whatever the dialog ended with.
  ~CCalibrate2() override;

  // "Продолжить": performs the current step.
  void accept() override;
  // Cancel, Escape and closing the window: ends the device's calibration, then closes.
  void reject() override;

  int Type() const { return m_nType; }
  int Input() const { return m_nChannel; }
  const std::string& GivenInstruction() const { return m_szInstruction; }
  int CurrentStep() const { return m_nStep; }
  int Position() const { return m_nPosition; }
  bool CalibError() const { return m_bCalibError; }
  const std::string& StatusCodeText() const { return m_szStatusText; }
  const std::string& FlagText() const { return m_szFlagText; }
  const std::string& LastError() const { return m_strError; }

private:
  struct Reply {
    NetProtocol::ReplyData data{};
    std::uint8_t length = 0;
  };
  // What a failed request leads to when the user does not repeat it.
  enum class OnGiveUp { Close, AbortAndClose };

  void BuildControls();
  void ShowTexts();
  void SetStatus(const std::string& text);
  void SetInstruction(const std::string& text);

  // One request; false with its error text in m_strError. The port waits for the reply of "CLB.P"
  // with the store's read total constant, and its own timeouts are restored afterwards.
  bool Send(const char* command, bool read, std::span<const std::uint8_t> data, Reply& reply);
  // A request the user may repeat: the error box, then the repeat question. False when the user gave
  // up; the dialog is closed then.
  bool Request(const char* command, bool read, std::span<const std::uint8_t> data, Reply& reply,
               const std::string& context, const char* questionCaption = nullptr,
               OnGiveUp giveUp = OnGiveUp::Close);
  void Abort();
  // The flag and status texts of a reply whose flag byte and status code stand at these positions.
  void TakeStatus(const Reply& reply, std::size_t flagsAt, std::size_t statusAt);
  bool ReadCoefficient(int number, const std::string& context);
  std::string CoefficientText() const;

  void StartMeasurement();
  bool PollMeasurement();
  void ReadResults();
  bool DescribeCoefficients();
  void StoreCoefficients();
  void Finish();
  void AfterWrongCoefficient();

  int m_nStep = kStepMeasure;
  std::string m_szInstruction;  // as given; passed on when the calibration is repeated
  bool m_bCalibError = false;
  std::string m_szStatusText;
  std::string m_szFlagText;
  CalibrationCoefficient m_Coefficient;
  int m_nType;
  int m_nPosition = 0;  // type 4: 0 closed, 1 open
  int m_nChannel;
  std::string m_strError;
  Device* m_pDevice;
  QLineEdit* m_editStatus = nullptr;
  QPushButton* m_btnContinue = nullptr;
  QLabel* m_labelInstruction = nullptr;
  std::string m_strStatus;
  std::string m_strInstruction;
};

}  // namespace ui
