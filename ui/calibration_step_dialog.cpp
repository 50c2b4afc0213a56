/*
 * Runs a calibration as a small state machine: each press of Continue performs the current step,
 * and the step sets the next one. The usual path is measure, read results, store, end; type 4 goes
 * through it twice, once for each position, and a wrong coefficient leads to an offer to start
 * again. Requests block the GUI thread, and failed ones are repeated on the user's word. Each
 * reply updates a shared status, error flag and coefficient that the following texts are built
 * from. The device is told to abort on closing, even after a successful end.
 */
#include "app/wait_cursor.h"
#include "ui/calibration_step_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <bit>
#include <initializer_list>
#include <string_view>

#include "app/login_dialog.h"
#include "link/device.h"
#include "link/device_errors.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_texts.h"

namespace ui {

namespace texts = calib_texts;

namespace {

constexpr std::uint8_t kMeasurementDoneBit = 0x80;
constexpr std::uint8_t kFiveBytes = 5;
constexpr std::uint8_t kTwoBytes = 2;

CalibrationPause& Pause() {
  static CalibrationPause pause;
  return pause;
}

// Sleeps in the GUI thread, so no clicks are handled meanwhile; the pause function, when set,
// takes the place of the sleep.
void Wait(int milliseconds) {
  if (Pause()) {
    Pause()(milliseconds);
    return;
  }
  QThread::msleep(static_cast<unsigned long>(milliseconds));
}

QString ToQ(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The wait cursor for the length of one request.
using app::WaitCursor;

int Ask(const std::string& caption, const std::string& text, platform::PromptButtons buttons,
        platform::PromptIcon icon) {
  platform::PromptRequest request;
  request.caption = caption;
  request.text = text;
  request.buttons = buttons;
  request.icon = icon;
  return platform::ShowPrompt(request);
}

bool AskYesNo(const std::string& caption, const std::string& text,
              platform::PromptIcon icon = platform::PromptIcon::Warning) {
  return Ask(caption, text, platform::PromptButtons::YesNo, icon) == platform::IDYES;
}

// The instruction formats hold "%s" for texts and "%f" for coefficient values. The values come as
// texts already (a value the device did not give shows as no data, not as a number), so both take
// the next piece; every other character is copied.
std::string FillFormat(std::string_view format, std::initializer_list<std::string_view> pieces) {
  std::string out;
  auto next = pieces.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // With "%s = %f" and the pieces "K1" and "1.5" the result is "K1 = 1.5". A percent sign before
    // any other character, or at the end, is copied as it is.
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'f')) {
      // A placeholder with no piece left is dropped, and pieces left over are ignored, so the
      // order and number of pieces must follow the format.
      if (next != pieces.end()) out += *next++;
      ++i;
      continue;
    }
    out += format[i];
  }
  return out;
}

}  // namespace

void SetCalibrationPause(CalibrationPause pause) { Pause() = std::move(pause); }

float CalibrationCoefficient::Value() const {
  // The device sends the highest byte first. Shifting builds the number the same way on any host:
  // 3F 80 00 00 becomes 0x3F800000, which is 1.0 as a float.
  const std::uint32_t bits = static_cast<std::uint32_t>(valueBytes[0]) << 24 |
                             static_cast<std::uint32_t>(valueBytes[1]) << 16 |
                             static_cast<std::uint32_t>(valueBytes[2]) << 8 | valueBytes[3];
  return std::bit_cast<float>(bits);
}

const char* CalibrationStatusText(int code) {
  // Codes that the table covers are taken from it by index. The rest go to the switch, where a
  // value without a case, a negative one for example, gives the unknown text.
  if (code >= 0 && code < static_cast<int>(texts::kStatusTexts.size()))
    return texts::kStatusTexts[static_cast<std::size_t>(code)];
  switch (code) {
    case 32: return texts::kStatus32;
    case 33: return texts::kStatus33;
    case 34: return texts::kStatus34;
    case 36: return texts::kStatus36;
    default: return texts::kStatusUnknown;
  }
}

const char* CalibrationFlagText(std::uint8_t flags) {
  // Only one text is given, that of the lowest set bit the table covers: for 0x06, bit 1 is found
  // before bit 2. No such bit gives the unknown text.
  for (std::size_t bit = 0; bit < texts::kFlagTexts.size(); ++bit)
    if (flags & (1u << bit)) return texts::kFlagTexts[bit];
  return texts::kFlagUnknown;
}

// --- construction and the texts ------------------------------------------------------------------

CCalibrate2::CCalibrate2(Device& device, int type, std::string instruction, int input, QWidget* parent)
    : QDialog(parent),
      m_szInstruction(std::move(instruction)),
      m_nType(type),
      m_nChannel(input),
      m_pDevice(&device),
      m_strStatus(texts::kWelcome),
      m_strInstruction(m_szInstruction) {
  setWindowTitle(ToQ(texts::kStepTitle));
  BuildControls();
  // Types 2 to 4 have fixed first instructions. Only the shown text is replaced; m_szInstruction
  // keeps what the caller gave, so that a retry can pass it on.
  if (m_nType == 2) m_strInstruction = texts::kInstructionType2;
  if (m_nType == 3) m_strInstruction = texts::kInstructionType3;
  if (m_nType == 4) m_strInstruction = texts::kInstructionType4Closed;
  m_nStep = kStepMeasure;
  ShowTexts();
}

// Also runs after Finish or reject have sent their own abort, so the command may go out twice. A
// dialog that started another one is destroyed only after that one has ended. The device object
// has to outlive both.
CCalibrate2::~CCalibrate2() {
  try {
    Abort();
  } catch (...) {
    // Nothing may leave a destructor; the device ends a forgotten calibration on its own time-out.
  }
}

void CCalibrate2::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  m_editStatus = new QLineEdit(this);
  m_editStatus->setReadOnly(true);
  app::SetControlId(m_editStatus, kIdStatus);
  layout->addWidget(m_editStatus);
  m_labelInstruction = new QLabel(this);
  m_labelInstruction->setWordWrap(true);
  m_labelInstruction->setMinimumWidth(420);
  app::SetControlId(m_labelInstruction, kIdInstruction);
  layout->addWidget(m_labelInstruction, 1);

  auto* buttons = new QHBoxLayout;
  m_btnContinue = new QPushButton(ToQ(texts::kContinue), this);
  auto* cancel = new QPushButton(ToQ(texts::kCancel), this);
  app::SetControlId(m_btnContinue, kIdContinue);
  app::SetControlId(cancel, kIdCancel);
  m_btnContinue->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(m_btnContinue);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_btnContinue, &QPushButton::clicked, this, &CCalibrate2::accept);
  connect(cancel, &QPushButton::clicked, this, &CCalibrate2::reject);
}

// The step runs on the GUI thread without returning to the event loop, so the window is painted
// at once after each change.
void CCalibrate2::ShowTexts() {
  m_editStatus->setText(ToQ(m_strStatus));
  m_labelInstruction->setText(ToQ(m_strInstruction));
  // repaint draws at once, whereas update would wait for an event loop that does not run during a
  // step.
  if (isVisible()) repaint();
}

void CCalibrate2::SetStatus(const std::string& text) {
  m_strStatus = text;
  ShowTexts();
}

void CCalibrate2::SetInstruction(const std::string& text) {
  m_strInstruction = text;
  ShowTexts();
}

// --- requests ------------------------------------------------------------------------------------

bool CCalibrate2::Send(const char* command, bool read, std::span<const std::uint8_t> data, Reply& reply) {
  WaitCursor wait;
  // Emptied first, so that bytes of an earlier reply are not taken for this one when the same
  // object is used again, as in PollMeasurement.
  reply = Reply{};
  std::string error;
  int answered = 0;
  {
    // The frame transaction uses the port as it finds it; a closed one is opened for the request.
    SerialPort::Lease lease(m_pDevice->Port());
    SerialPort& port = m_pDevice->Port();
    const SerialPortTimeouts own = port.Timeouts();
    bool changed = false;
    // Only the store command gets a longer read time-out.
    if (std::string_view(command) == texts::kCmdStore) {
      SerialPortTimeouts longer = own;
      longer.readTotalConstant = kStoreReadConstantMs;
      changed = port.SetTimeouts(longer);
    }
    answered = m_pDevice->Transact(0, read, model::GetHashCode(command), data, reply.data, reply.length, error);
    // Put back while the lease is still held, and only if the longer time-outs were accepted, so
    // later requests run with the port's own values.
    if (changed) port.SetTimeouts(own);
  }
  if (!answered) {
    // The device's error reply without its code leaves the transaction's text empty.
    m_strError = error.empty() ? kTextErrorWithoutCode : error;
    return false;
  }
  return true;
}

bool CCalibrate2::Request(const char* command, bool read, std::span<const std::uint8_t> data, Reply& reply,
                          const std::string& context, const char* questionCaption, OnGiveUp giveUp) {
  // Ends in one of two ways: true with a reply, or false with the dialog already closed. Callers
  // must return at once on false and not touch the step or the texts.
  for (;;) {
    if (Send(command, read, data, reply)) return true;
    if (!m_strError.empty()) {
      Ask(std::string(texts::kErrorCaptionHead) + context, m_strError, platform::PromptButtons::Ok,
          platform::PromptIcon::Error);
    }
    const char* caption = questionCaption ? questionCaption : texts::kCalibrationErrorCaption;
    // The reason has been shown in its own box; this second prompt only asks whether to repeat.
    if (AskYesNo(caption, texts::kRepeatOrLeave)) continue;
    if (giveUp == OnGiveUp::AbortAndClose) Abort();
    // Uses done and not reject, as reject would send an abort of its own whatever giveUp says.
    done(QDialog::Rejected);
    return false;
  }
}

void CCalibrate2::Abort() {
  Reply reply;
  // The result is ignored on purpose: the abort is sent while closing and from the destructor,
  // where no prompt may appear. A failed one still overwrites m_strError.
  Send(texts::kCmdAbort, false, {}, reply);
}

// A reply too short to carry its status code is no success: it counts as an unknown status.
void CCalibrate2::TakeStatus(const Reply& reply, std::size_t flagsAt, std::size_t statusAt) {
  // The positions differ by command: start, state and store replies have flags at 0 and status at
  // 1, while the test reply has a coefficient number first, so they move to 1 and 2.
  const std::uint8_t flags = reply.length > flagsAt ? reply.data[flagsAt] : 0;
  m_szFlagText = CalibrationFlagText(flags);
  if (reply.length > statusAt) {
    const int status = reply.data[statusAt];
    m_szStatusText = CalibrationStatusText(status);
    m_bCalibError = status != 0;
  } else {
    m_szStatusText = texts::kStatusUnknown;
    m_bCalibError = true;
  }
}

// False means only that the user gave up the request. A reply of an unexpected length still
// returns true, but sets the error flag and leaves the coefficient without a value.
bool CCalibrate2::ReadCoefficient(int number, const std::string& context) {
  const std::uint8_t data[1] = {static_cast<std::uint8_t>(number)};
  Reply reply;
  if (!Request(texts::kCmdGet, true, data, reply, context)) return false;
  // Cleared for every request, so that an earlier coefficient is never shown as this one.
  m_Coefficient = CalibrationCoefficient{};
  // The first byte is followed by the four bytes of the float.
  if (reply.length == kFiveBytes) {
    m_Coefficient.hasValue = true;
    m_Coefficient.firstByte = reply.data[0];
    for (std::size_t i = 0; i < m_Coefficient.valueBytes.size(); ++i) m_Coefficient.valueBytes[i] = reply.data[i + 1];
  } else if (reply.length == kTwoBytes) {
    // Such a reply has no room for a float, so hasValue stays false and CoefficientText shows the
    // no-data text.
    m_Coefficient.firstByte = reply.data[0];
  } else {
    m_bCalibError = true;
    m_szStatusText = texts::kGetBadSize;
  }
  return true;
}

std::string CCalibrate2::CoefficientText() const {
  if (!m_Coefficient.hasValue) return model::texts::kNoData;
  return platform::text::Format("%f", static_cast<double>(m_Coefficient.Value()));
}

// --- the steps -----------------------------------------------------------------------------------

void CCalibrate2::accept() {
  // Each step method sets m_nStep itself when it gets through; one that returns early after a
  // failed request has closed the dialog.
  switch (m_nStep) {
    case kStepMeasure: StartMeasurement(); break;
    case kStepResults: ReadResults(); break;
    case kStepStore: StoreCoefficients(); break;
    case kStepEnd: Finish(); break;
    case kStepWrongCoefficient: AfterWrongCoefficient(); break;
    default: break;
  }
}

// Cancel, Escape and the window's close button all arrive here, so the device is told before the
// dialog goes.
void CCalibrate2::reject() {
  Abort();
  QDialog::reject();
}

void CCalibrate2::StartMeasurement() {
  if (m_nType == 4) {
    m_strInstruction = m_nPosition == 0 ? texts::kMeasuringClosed : texts::kMeasuringOpen;
  } else {
    m_strInstruction = platform::text::Format(texts::kMeasuringType, m_nType);
  }
  m_strStatus = texts::kStatusStart;
  // Hidden while the measurement runs and shown again after polling. If the user gives up the
  // start request it stays hidden, but the dialog is closed then.
  m_btnContinue->hide();
  ShowTexts();

  std::vector<std::uint8_t> data;
  // Type 4 puts a byte with the position in the top bit and the input in the lower seven in front
  // of the type: input 2 gives 02 04 for the first position and 82 04 for the second.
  if (m_nType == 4) data.push_back(static_cast<std::uint8_t>((m_nPosition << 7) | (m_nChannel & 0x7F)));
  data.push_back(static_cast<std::uint8_t>(m_nType));
  Reply reply;
  if (!Request(texts::kCmdStart, false, data, reply, texts::kContextStart)) return;
  TakeStatus(reply, 0, 1);

  SetStatus(texts::kStatusPolling);
  const bool finished = PollMeasurement();
  m_btnContinue->show();
  // Both conditions are needed: a measurement may end in time with an error status, or never
  // report its end.
  if (m_bCalibError || !finished) {
    m_strInstruction = std::string(texts::kMeasurementFailed) + (finished ? m_szStatusText : texts::kPollTimeout);
    // After a failed measurement only Cancel is left, so the results step set below cannot be
    // reached with the button.
    m_btnContinue->setEnabled(false);
    m_strStatus = texts::kStatusError;
  } else {
    m_strInstruction = texts::kMeasurementDone;
    m_strStatus = texts::kStatusMeasured;
  }
  ShowTexts();
  m_nStep = kStepResults;
}

// Up to twelve polls two seconds apart; true when the device reported the measurement finished.
// The last reply's texts are taken whatever it held.
bool CCalibrate2::PollMeasurement() {
  Reply reply;
  for (int poll = 1; poll <= kPolls; ++poll) {
    Wait(kPollPause);
    Wait(kPollPause);
    // A failed poll is not reported and asks nothing; with an empty reply the flags are 0 and the
    // loop simply goes on to the next poll.
    Send(texts::kCmdState, true, {}, reply);
    const std::uint8_t flags = reply.length > 0 ? reply.data[0] : 0;
    const bool done = (flags & kMeasurementDoneBit) != 0;
    // Announces the next poll, hence poll + 1; the last one has no successor and is followed by
    // the time-out text.
    if (poll < kPolls) SetStatus(platform::text::Format(texts::kStatusPoll, static_cast<unsigned>(flags), poll + 1));
    if (done) {
      TakeStatus(reply, 0, 1);
      return true;
    }
  }
  // Nothing finished in time. An empty last reply gives the unknown status and sets the error
  // flag.
  TakeStatus(reply, 0, 1);
  m_strError = texts::kPollTimeout;
  SetStatus(texts::kPollTimeout);
  return false;
}

void CCalibrate2::ReadResults() {
  SetStatus(texts::kStatusReceiving);
  Wait(kResultsPause);
  SetInstruction("");

  Reply reply;
  if (!Request(texts::kCmdTest, true, {}, reply, texts::kContextTest)) return;
  // The first byte names the wrong coefficient; 0, or an empty reply, means that none was named.
  const int wrong = reply.length > 0 ? reply.data[0] : 0;
  TakeStatus(reply, 1, 2);

  if (wrong != 0) {
    // Reads just the named coefficient, to show its value together with the possible reasons.
    if (!ReadCoefficient(wrong, texts::kContextWrongValue)) return;
    std::string text = FillFormat(texts::kFormatWrongValue,
                                  {texts::kWrongValueLabel, CoefficientText(), texts::kReadyTwoBreaks});
    text += texts::kWrongCoefficient;
    text += m_nType == 2 ? texts::kReasonsType2 : texts::kReasonsOther;
    SetInstruction(text);
    // Continue now leads to AfterWrongCoefficient, so these coefficients are not stored.
    m_nStep = kStepWrongCoefficient;
    return;
  }
  if (!DescribeCoefficients()) return;
  SetStatus(texts::kStatusCheck);
  m_nStep = kStepStore;
}

// The coefficients of the type, read one by one and shown; false when the user gave up a read.
// A calibration the device flagged keeps the note that the wrong coefficient is unknown in front.
bool CCalibrate2::DescribeCoefficients() {
  // Decided before the coefficients are read, since ReadCoefficient can set the error flag too; a
  // bad reply length there does not add this note.
  const std::string head = m_bCalibError ? texts::kWrongUndetermined : "";
  if (m_bCalibError) SetInstruction(head);
  std::string text;
  if (m_nType == 1 || m_nType == 4) {
    if (!ReadCoefficient(1, m_nType == 1 ? texts::kContextType1 : texts::kContextType4)) return false;
    if (m_nType == 1) {
      text = FillFormat(texts::kFormatType1, {texts::kValueLabel, CoefficientText(), texts::kReadyOneBreak});
      text += texts::kAllNormal;
    } else {
      text = FillFormat(texts::kFormatType4, {texts::kValueLabel, CoefficientText(), texts::kReadyOneBreak});
    }
  } else if (m_nType == 2) {
    if (!ReadCoefficient(1, texts::kContextType2)) return false;
    // Has to be copied to text now: the next read clears m_Coefficient.
    const std::string first = CoefficientText();
    if (!ReadCoefficient(2, texts::kContextType2)) return false;
    text = FillFormat(texts::kFormatType2, {texts::kFirstValueLabel, first, texts::kSecondValueLabel,
                                            CoefficientText(), texts::kReadyOneBreak});
    text += texts::kAllNormal;
  } else if (m_nType == 3) {
    std::array<std::string, 4> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The device counts coefficients from 1, the array from 0: index 0 holds K1 and index 3
      // holds K4.
      if (!ReadCoefficient(static_cast<int>(i) + 1, texts::kContextType3)) return false;
      values[i] = CoefficientText();
    }
    text = FillFormat(texts::kFormatType3, {texts::kK1Label, values[0], texts::kK2Label, values[1], texts::kK3Label,
                                            values[2], texts::kK4Label, values[3], texts::kReadyTwoBreaks});
    text += texts::kAllNormal;
  }
  SetInstruction(head + text);
  return true;
}

void CCalibrate2::StoreCoefficients() {
  if (m_nType != 4) setWindowTitle(ToQ(texts::kFinishTitle));
  // Two kinds of repeat meet here. Request repeats a failed exchange on the user's word, while
  // this loop silently sends the command again when the device answers with an error status, up to
  // kStoreAttempts times.
  for (int attempt = 1;; ++attempt) {
    Reply reply;
    if (!Request(texts::kCmdStore, false, {}, reply, texts::kContextStore, texts::kStoreErrorCaption,
                 OnGiveUp::AbortAndClose)) {
      return;
    }
    TakeStatus(reply, 0, 1);
    if (!m_bCalibError) break;
    if (attempt < kStoreAttempts) continue;
    const bool again = AskYesNo(texts::kCalibrationErrorCaption, m_szStatusText + texts::kRepeatCalibration);
    // The calibration is ended and this dialog closed before a new one starts, so two calibrations
    // are never open on the device together.
    Abort();
    done(QDialog::Rejected);
    if (again) {
      // Starts again from the choice of type, as a child of this dialog's parent.
      CCalibrate restart(*m_pDevice, parentWidget());
      RunCalibrationDialog(restart);
    }
    return;
  }

  if (m_nType == 4 && m_nPosition == 0) {
    // Each position is a calibration of its own for the device: the first is ended here, and the
    // next press of Continue sends a new start with position 1 in the top bit.
    Abort();
    m_strInstruction = texts::kInstructionType4Open;
    m_strStatus = texts::kStatusOtherPosition;
    ShowTexts();
    m_nPosition = 1;
    m_nStep = kStepMeasure;
    return;
  }
  if (m_nType == 1 || m_nType == 2) m_strInstruction = texts::kDoneType12;
  if (m_nType == 3) m_strInstruction = texts::kDoneType3;
  if (m_nType == 4) m_strInstruction = texts::kDoneType4;
  m_strStatus = texts::kStatusFinish;
  ShowTexts();
  m_nStep = kStepEnd;
}

void CCalibrate2::Finish() {
  Abort();
  // The result is set before any question, so starting another calibration does not change it.
  done(QDialog::Accepted);
  if (m_nType != 4) return;
  // The question is about leaving, so No is the answer that opens the selection dialog for another
  // input.
  if (!AskYesNo(texts::kMessageCaption, texts::kLeaveQuestion, platform::PromptIcon::Question)) {
    CCalibrate next(*m_pDevice, parentWidget());
    RunCalibrationDialog(next);
  }
}

void CCalibrate2::AfterWrongCoefficient() {
  Abort();
  done(QDialog::Accepted);
  if (AskYesNo(texts::kRetryCaption, texts::kRetryQuestion, platform::PromptIcon::Question)) {
    // Repeats the same type and input without asking for the code or writing the input type again.
    // It passes m_szInstruction, because m_strInstruction now holds the text about the wrong
    // coefficient.
    CCalibrate2 again(*m_pDevice, m_nType, m_szInstruction, m_nChannel, parentWidget());
    RunCalibrationDialog(again);
  }
}

}  // namespace ui
