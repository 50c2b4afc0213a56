// The calibration step dialog against the simulated demo device, which runs the calibration
// commands itself; a test that needs another device state gives the device its calibration plan.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/device_errors.h"
#include "platform/text.h"
#include "sim/calibration.h"
#include "sim/fault_plan.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_step_dialog.h"
#include "ui/calibration_texts.h"
#include "ui/support/calib_fixture.h"

namespace ui::testing {
namespace {

namespace texts = calib_texts;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using Plan = sim::CalibrationPlan;

std::string Text(const QString& s) { return s.toStdString(); }
// Six decimals, as the dialog writes a coefficient: 2.5f becomes "2.500000". The instruction texts
// are compared whole, so this format has to match the dialog's exactly.
std::string Shown(float value) { return platform::text::Format("%f", static_cast<double>(value)); }

// Runs the dialog on a bench that a test can replace midway. A dialog sends "CLB.A" to its device
// when it is destroyed, so a Steps object must be gone before the bench it was built on.
class StepDialogTest : public CalibTest {
protected:
  // Holds the dialog under test and notes the code it closes with. The connected lambda keeps a
  // pointer to this object, so it has to stay where it was built.
  struct Steps {
    // The input of -1 is what the type dialog passes for types 1 to 3; an input number matters for
    // type 4, which names it in its start command.
    Steps(Device& device, int type, const std::string& instruction = "Подключите датчик", int input = -1)
        : dialog(device, type, instruction, input) {
      QObject::connect(&dialog, &QDialog::finished, [this](int r) { result = r; });
    }
    // The controls carry their numeric ids as object names, so the id turned into text finds them.
    std::string Status() { return Text(dialog.findChild<QLineEdit*>(QString::number(CCalibrate2::kIdStatus))->text()); }
    std::string Instruction() {
      return Text(dialog.findChild<QLabel*>(QString::number(CCalibrate2::kIdInstruction))->text());
    }
    QPushButton* Continue() { return dialog.findChild<QPushButton*>(QString::number(CCalibrate2::kIdContinue)); }
    // Calls accept() directly instead of clicking the button, so it gets through whether or not
    // Continue is enabled. Tests that care about the button check its state separately.
    void Press() { dialog.accept(); }
    // Presses until the step is reached (at most eight presses).
    void AdvanceTo(int step) {
      // A closed dialog stops the loop as well, since further presses could not bring it to the
      // wanted step.
      for (int i = 0; i < 8 && dialog.CurrentStep() != step && result < 0; ++i) Press();
      // A failed ASSERT leaves only this helper and the calling test runs on, so the checks after
      // a failed advance may fail as a consequence.
      ASSERT_EQ(dialog.CurrentStep(), step);
    }

    CCalibrate2 dialog;
    int result = -1;  // -1 while open
  };

  // A fresh device (and the program's Device on it) for a case of its own.
  void Renew() {
    // The old bench is destroyed first. A plain assignment would build the new one while the old
    // still lives, leaving two demo devices alive at once. References obtained from demo() or
    // device() before this point dangle afterwards.
    bench.reset();
    bench = std::make_unique<CalibBench>();
  }
  DemoDevice& demo() { return bench->demo; }
  Device& device() { return bench->device; }
  void GivePlan(const Plan& plan) { demo().sim().SetCalibrationPlan(plan); }
  // A measurement that ends on its first poll, with `coefficients` found.
  static Plan Quick(std::array<float, 4> coefficients = {1.0f, 1.0f, 1.0f, 1.0f}) {
    // Fields not set here keep the plan's defaults; callers change single ones, such as refusals
    // or storeFailures, before they hand the plan to GivePlan.
    Plan plan;
    plan.pollsToFinish = 1;
    plan.coefficients = coefficients;
    return plan;
  }

  std::unique_ptr<CalibBench> bench = std::make_unique<CalibBench>();
};

// Builds the coefficient line of the instruction: label, value and tail with one space between
// them. Line breaks and any verdict after it are added by the caller, because they differ between
// types and positions.
std::string ValueLine(const char* label, const std::string& value, const char* tail) {
  return std::string(label) + " " + value + " " + tail;
}

// Type 1 shows the instruction it was given, while types 2 to 4 show their own first text.
// GivenInstruction() returns the passed text in all four cases, which a repeated calibration
// relies on.
TEST_F(StepDialogTest, OpensWithTheInstructionOfItsType) {
  struct Case {
    int type;
    std::string instruction;
  };
  for (const Case& c : {Case{1, "Подключите датчик"}, Case{2, texts::kInstructionType2},
                        Case{3, texts::kInstructionType3}, Case{4, texts::kInstructionType4Closed}}) {
    SCOPED_TRACE(c.type);
    // The rounds share one device and each leaves a request behind, so the count is compared with
    // its value at the start of the round.
    const std::size_t before = demo().Requests().size();
    {
      Steps s(device(), c.type);
      EXPECT_EQ(Text(s.dialog.windowTitle()), texts::kStepTitle);
      EXPECT_EQ(s.Status(), texts::kWelcome);
      EXPECT_EQ(s.Instruction(), c.instruction);
      EXPECT_EQ(s.dialog.GivenInstruction(), "Подключите датчик");
      EXPECT_EQ(s.dialog.CurrentStep(), 0);
      EXPECT_EQ(demo().Requests().size(), before);
    }
    // The single new request comes from the destructor: "CLB.A" goes out even though no
    // calibration was started.
    EXPECT_EQ(demo().Requests().size(), before + 1);
    EXPECT_EQ(demo().CommandNames().back(), "CLB.A") << "the dialog going away ends the calibration";
  }
}

// Follows type 1 through its steps 0, 1, 2 and 4, one press for each move, and a fourth press that
// closes the dialog. Step 5, for a wrong coefficient, is not on this path.
TEST_F(StepDialogTest, MainPathOfType1) {
  std::vector<std::string> shownWhileWaiting;
  {
    Steps s(device(), 1);
    // The hook runs inside the dialog's pauses, while Press() has not yet returned, so it catches
    // status texts that are overwritten by the time the measurement ends.
    onPause = [&](int) { shownWhileWaiting.push_back(s.Status()); };
    s.Press();
    onPause = nullptr;
    // The start command carries a single byte here, the calibration type. Type 4 puts an input
    // byte in front of it.
    EXPECT_EQ(demo().DataOf("CLB.I"), std::vector<Bytes>{{1}});
    EXPECT_FALSE(demo().Requests().front().read);
    EXPECT_EQ(demo().DataOf("CLB.S").size(), 3u) << "the demo device measures over three polls";
    // Three polls with two pauses of 1000 ms before each make six entries.
    EXPECT_EQ(pauses, std::vector<int>(6, 1000)) << "two seconds before each poll";
    ASSERT_EQ(shownWhileWaiting.size(), 6u);
    EXPECT_EQ(shownWhileWaiting[0], texts::kStatusPolling);
    // Entries 0 and 1 belong to the wait before the first poll, so entry 2 is the first to show a
    // reply: the flag byte of poll 1. Entry 4 shows that of poll 2 in the same way.
    EXPECT_EQ(shownWhileWaiting[2], "CLB.S: Флаг процесса=0x01. Ждем 2 секунд...");
    EXPECT_EQ(shownWhileWaiting[4], "CLB.S: Флаг процесса=0x02. Ждем 3 секунд...");
    EXPECT_EQ(s.dialog.CurrentStep(), 1);
    EXPECT_EQ(s.Status(), texts::kStatusMeasured);
    EXPECT_EQ(s.Instruction(), texts::kMeasurementDone);
    EXPECT_FALSE(s.Continue()->isHidden());
    EXPECT_TRUE(s.Continue()->isEnabled());

    s.Press();
    EXPECT_EQ(pauses.back(), 500);
    EXPECT_EQ(demo().DataOf("CLB.G"), std::vector<Bytes>{{1}});
    // The expected value is taken from the simulator instead of being written here, so the check
    // holds whatever coefficient the demo device works out.
    const std::vector<float> found = demo().sim().FoundCoefficients();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(s.Instruction(),
              ValueLine(texts::kValueLabel, Shown(found[0]), texts::kReadyOneBreak) + "\n\n" + texts::kAllNormal);
    EXPECT_EQ(s.Status(), texts::kStatusCheck);
    EXPECT_EQ(s.dialog.CurrentStep(), 2);

    // This press sends "CLB.P", which makes the device store the coefficient; until then it has
    // merely been measured and read.
    s.Press();
    EXPECT_EQ(Text(s.dialog.windowTitle()), texts::kFinishTitle);
    EXPECT_EQ(s.Instruction(), texts::kDoneType12);
    EXPECT_EQ(s.Status(), texts::kStatusFinish);
    EXPECT_EQ(s.dialog.CurrentStep(), 4);
    EXPECT_EQ(demo().sim().StoredCoefficients(1, 0), found) << "the device keeps what it found";

    s.Press();
    EXPECT_EQ(s.result, QDialog::Accepted);
    // One press after another: the first sends "CLB.I" and the polls, the second "CLB.T" and
    // "CLB.G", the third "CLB.P", the fourth "CLB.A". The ninth command follows from the
    // destructor once the scope ends.
    EXPECT_EQ(demo().CommandNames(), (Names{"CLB.I", "CLB.S", "CLB.S", "CLB.S", "CLB.T", "CLB.G", "CLB.P", "CLB.A"}));
  }
  EXPECT_EQ(demo().CommandNames().size(), 9u) << "and once more when it goes away";
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(shownDialogs.empty());
}

// Type 4 goes through the steps twice within one dialog, first for position 0 (closed), then for
// position 1 (open), with a store after each measurement.
TEST_F(StepDialogTest, Type4MeasuresTheClosedThenTheOpenPosition) {
  demo().SetItem(5, 26);  // a resistive position sensor on input 6
  // Answers are queued ahead because the question is asked and answered inside Press(). This one
  // waits until the last press; No then leads to the type dialog, where another input can be
  // chosen.
  prompt->QueueAnswer(platform::IDNO);  // not done: another input
  Steps s(device(), 4, texts::kConnectionInstructions[0], 5);
  s.Press();
  // The first byte is the zero-based input, 5 for input 6, and the second is the type.
  EXPECT_EQ(demo().DataOf("CLB.I"), (std::vector<Bytes>{{0x05, 4}}));
  s.Press();
  const float closed = demo().sim().FoundCoefficients().at(0);
  EXPECT_EQ(s.Instruction(), ValueLine(texts::kValueLabel, Shown(closed), texts::kReadyOneBreak) + "\n");
  // Where type 1 would finish, this press ends the first run with "CLB.A" and returns to step 0
  // for the other position, leaving the dialog open.
  s.Press();
  EXPECT_EQ(demo().CommandNames().back(), "CLB.A");
  EXPECT_EQ(s.dialog.Position(), 1);
  EXPECT_EQ(s.dialog.CurrentStep(), 0);
  EXPECT_EQ(s.Instruction(), texts::kInstructionType4Open);
  EXPECT_EQ(s.Status(), texts::kStatusOtherPosition);
  EXPECT_EQ(Text(s.dialog.windowTitle()), texts::kStepTitle);

  s.Press();
  // 0x85 is 0x80 | 0x05: the same input 5 with the position flag added.
  EXPECT_EQ(demo().DataOf("CLB.I"), (std::vector<Bytes>{{0x05, 4}, {0x85, 4}})) << "bit 7: the open position";
  s.AdvanceTo(4);
  EXPECT_EQ(s.Instruction(), texts::kDoneType4);
  // The third argument selects the position. Reading position 0 again below shows that storing the
  // open value did not overwrite the closed one.
  const auto open = demo().sim().StoredCoefficients(4, 5, 1);
  ASSERT_TRUE(open);
  EXPECT_EQ(demo().sim().StoredCoefficients(4, 5, 0), std::vector<float>{closed});
  EXPECT_GT(open->at(0), closed) << "open, the sensor gives nearly all of its range";
  s.Press();
  EXPECT_EQ(s.result, QDialog::Accepted);
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kMessageCaption);
  EXPECT_EQ(asked[0].text, texts::kLeaveQuestion);
  EXPECT_EQ(shownDialogs, Names{"CCalibrate"});
}

// Polling stops on the finish flag, on a status reported by the device or after twelve requests.
// The failed cases reach step 1 too; there the disabled Continue button and the instruction tell
// them from a finished measurement.
TEST_F(StepDialogTest, PollingEndsWithTheFinishFlagOrTheTimeout) {
  struct Case {
    const char* name;
    int pollsToFinish;
    int status;            // the measurement ends with
    bool refuseFirstPoll;  // the device refuses the first state request
    std::size_t requests;
    bool finished;
    std::string reason;  // of a failed measurement
  };
  // With pollsToFinish 0 the device does not finish, so the timeout row uses up all twelve
  // requests. The last row finishes on request 12 and still succeeds, which fixes the limit as
  // inclusive. In the refused row, request 1 fails and request 2 finishes.
  const Case cases[] = {
      {"second poll", 2, 0, false, 2, true, ""},
      {"failed poll counts", 1, 0, true, 2, true, ""},
      {"device status", 1, 7, false, 1, false, texts::kStatusTexts[7]},
      {"timeout", 0, 0, false, 12, false, texts::kPollTimeout},
      {"finished on the last poll", 12, 0, false, 12, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    Plan plan;
    plan.pollsToFinish = c.pollsToFinish;
    plan.measurementStatus = c.status;
    // The refusal's number counts requests of that command from 1, so just the first "CLB.S" gets
    // error 65 and the next is answered normally.
    if (c.refuseFirstPoll) plan.refusals = {{"CLB.S", 1, 65}};
    GivePlan(plan);
    pauses.clear();
    std::vector<std::string> shownWhileWaiting;
    auto s = std::make_unique<Steps>(device(), 2);
    onPause = [&](int) { shownWhileWaiting.push_back(s->Status()); };
    s->Press();
    onPause = nullptr;

    EXPECT_EQ(demo().DataOf("CLB.S").size(), c.requests);
    // A refused poll is waited for like any other, so the timeout row has 24 pauses for its 12
    // requests.
    EXPECT_EQ(pauses.size(), 2 * c.requests);
    EXPECT_EQ(shownWhileWaiting.front(), texts::kStatusPolling);
    // Entry 2 exists only if there was a second poll, and it shows a flag only if the first was
    // answered. Without this condition a row with one request would read past the end of its two
    // entries.
    if (!c.refuseFirstPoll && c.requests > 1) {
      EXPECT_EQ(shownWhileWaiting[2], "CLB.S: Флаг процесса=0x01. Ждем 2 секунд...");
    }
    EXPECT_EQ(s->dialog.CurrentStep(), 1);
    EXPECT_FALSE(s->Continue()->isHidden());
    EXPECT_EQ(s->Continue()->isEnabled(), c.finished);
    if (c.finished) {
      EXPECT_EQ(s->Instruction(), texts::kMeasurementDone);
    } else {
      EXPECT_EQ(s->Instruction(), texts::kMeasurementFailed + c.reason);
      EXPECT_EQ(s->Status(), texts::kStatusError);
    }
    // Converted to std::string so that the contents are compared; two const char pointers would be
    // compared by address.
    if (std::string(c.name) == "timeout") {
      EXPECT_EQ(s->dialog.LastError(), texts::kPollTimeout);
    }
    // Destroying the dialog sends "CLB.A", which needs the device that the next round's Renew()
    // takes down.
    s.reset();
  }
}

TEST_F(StepDialogTest, ASensorThatDoesNotFitTheTypeFailsTheMeasurement) {
  demo().SetItem(0, 3);  // a resistance thermometer, where type 2 needs a thermocouple
  Steps s(device(), 2);
  s.Press();
  EXPECT_EQ(s.Instruction(), texts::kMeasurementFailed + std::string(texts::kStatusTexts[10]));
  EXPECT_FALSE(s.Continue()->isEnabled());
  // The status arrives with the first reply and ends the polling at once, with no wait for the
  // timeout.
  EXPECT_EQ(demo().DataOf("CLB.S").size(), 1u);
}

// A coefficient reported as wrong leads from step 1 to step 5 instead of 2. The next press offers
// a repeat, and on Yes a new step dialog opens with the same type, instruction and input.
TEST_F(StepDialogTest, WrongCoefficientIsShownAndTheCalibrationOffered) {
  struct Case {
    int type;
    int wrong;
    const char* reasons;
  };
  for (const Case& c : {Case{3, 3, texts::kReasonsOther}, Case{2, 2, texts::kReasonsType2}}) {
    SCOPED_TRACE(c.type);
    Renew();
    // The second and third values are both 2.5, so either wrong coefficient, 2 or 3, must show
    // "2.500000". A dialog that showed coefficient 1 or 4 would print 1.000000 and fail.
    Plan plan = Quick({1.0f, 2.5f, 2.5f, 1.0f});
    plan.wrongCoefficient = c.wrong;
    GivePlan(plan);
    prompt->QueueAnswer(platform::IDYES);
    shownDialogs.clear();
    std::string repeatedInstruction;
    int repeatedType = 0, repeatedInput = 0;
    // Takes the place of running the repeated dialog and reads what it was constructed with. The
    // cast to a reference throws if a different dialog is shown.
    onDialog = [&](QDialog& dialog) {
      auto& again = dynamic_cast<CCalibrate2&>(dialog);
      repeatedInstruction = again.GivenInstruction();
      repeatedType = again.Type();
      repeatedInput = again.Input();
      return static_cast<int>(QDialog::Rejected);
    };
    {
      Steps s(device(), c.type, "Инструкция", 3);
      s.AdvanceTo(1);
      s.Press();
      // Only the wrong coefficient is requested, by its number counted from 1, even for type 3,
      // which otherwise reads four.
      EXPECT_EQ(demo().DataOf("CLB.G"), std::vector<Bytes>{{static_cast<std::uint8_t>(c.wrong)}});
      EXPECT_EQ(s.dialog.CurrentStep(), 5);
      EXPECT_EQ(s.Instruction(), ValueLine(texts::kWrongValueLabel, "2.500000", texts::kReadyTwoBreaks) + "\n\n" +
                                     texts::kWrongCoefficient + c.reasons);
      s.Press();
      EXPECT_EQ(s.result, QDialog::Accepted);
    }
    const auto asked = Asked();
    // The list of questions is not cleared between rounds, so the newest entry is the one to
    // check.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, texts::kRetryCaption);
    EXPECT_EQ(asked.back().text, texts::kRetryQuestion);
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Question);
    EXPECT_EQ(shownDialogs, Names{"CCalibrate2"});
    EXPECT_EQ(repeatedType, c.type);
    EXPECT_EQ(repeatedInstruction, "Инструкция");
    EXPECT_EQ(repeatedInput, 3);
    // The handler refers to locals of this round, so it must be removed before they go out of
    // scope.
    onDialog = nullptr;
  }
}

// A reply without a value and one of the wrong size show the same text; CalibError() and the
// status text tell them apart.
TEST_F(StepDialogTest, CoefficientReplyOfEachSize) {
  struct Case {
    Plan::CoefficientReply reply;
    const char* shown;
    bool error;
  };
  for (const Case& c : {Case{Plan::CoefficientReply::Value, "1.000000", false},
                        Case{Plan::CoefficientReply::NoValue, "Нет данных", false},
                        Case{Plan::CoefficientReply::Malformed, "Нет данных", true}}) {
    SCOPED_TRACE(static_cast<int>(c.reply));
    Renew();
    Plan plan = Quick();
    plan.coefficientReply = c.reply;
    GivePlan(plan);
    Steps s(device(), 1);
    s.AdvanceTo(2);
    EXPECT_EQ(s.Instruction(), ValueLine(texts::kValueLabel, c.shown, texts::kReadyOneBreak) + "\n\n" + texts::kAllNormal);
    EXPECT_EQ(s.dialog.CalibError(), c.error);
    if (c.error) {
      EXPECT_EQ(s.dialog.StatusCodeText(), texts::kGetBadSize);
    }
  }
}

TEST_F(StepDialogTest, Type3RepeatsAFailedCoefficientReadOnYes) {
  Plan plan = Quick();
  plan.refusals = {{"CLB.G", 2, 65}};  // busy when asked for the second coefficient
  GivePlan(plan);
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDYES);
  Steps s(device(), 3);
  s.AdvanceTo(1);
  s.Press();
  // Coefficient 2 is requested twice and coefficient 1 once: Yes repeats the failed read alone,
  // then the reading goes on with 3 and 4.
  EXPECT_EQ(demo().DataOf("CLB.G"), (std::vector<Bytes>{{1}, {2}, {2}, {3}, {4}}));
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, std::string("Ошибка ") + texts::kContextType3);
  EXPECT_EQ(asked[0].buttons, platform::PromptButtons::Ok);
  EXPECT_EQ(asked[0].text, "выполняется другая задача (Сегмент COMMON занят)");
  EXPECT_EQ(asked[1].caption, texts::kCalibrationErrorCaption);
  EXPECT_EQ(asked[1].text, texts::kRepeatOrLeave);
  EXPECT_EQ(asked[1].buttons, platform::PromptButtons::YesNo);
  const std::string k = " 1.000000\n";
  // The fourth line is spelled out because it ends in two line breaks, where k supplies one.
  EXPECT_EQ(s.Instruction(), texts::kK1Label + k + texts::kK2Label + k + texts::kK3Label + k + texts::kK4Label +
                                 " 1.000000\n\n" + texts::kReadyTwoBreaks + "\n\n" + texts::kAllNormal);
  EXPECT_EQ(s.dialog.CurrentStep(), 2);
}

TEST_F(StepDialogTest, AStartRefusedWhileTheRegulationRunsLeftUnrepeatedClosesTheDialog) {
  // With the regulation running, the device answers "CLB.I" with its busy error. The dialog then
  // shows the error box first and the repeat question second, hence OK and No in the queue.
  ASSERT_TRUE(demo().sim().SetValueText("r.St", 0, "Работа"));
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDNO);
  {
    Steps s(device(), 1);
    s.Press();
    EXPECT_EQ(s.result, QDialog::Rejected);
    const auto asked = Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, std::string("Ошибка ") + texts::kContextStart);
    EXPECT_EQ(asked[0].text, "выполняется другая задача (Сегмент COMMON занят)");
    EXPECT_EQ(asked[1].caption, texts::kCalibrationErrorCaption);
    EXPECT_EQ(demo().CommandNames(), Names{"CLB.I"}) << "no polling after a refused start";
  }
  EXPECT_EQ(demo().CommandNames(), (Names{"CLB.I", "CLB.A"}));
}

// A status in the store's reply is retried without asking, up to four stores in total. Two
// failures therefore give three stores and no question; four failures give four stores and then
// the question. Yes opens the type dialog, and with either answer this dialog closes as rejected.
TEST_F(StepDialogTest, StoreIsRepeatedWhileTheDeviceReportsAStatus) {
  struct Case {
    int refusals;
    int answer;  // to the repeat question after four
    std::size_t stores;
    Names shown;
  };
  for (const Case& c : {Case{2, 0, 3, {}}, Case{4, platform::IDYES, 4, {"CCalibrate"}}, Case{4, platform::IDNO, 4, {}}}) {
    SCOPED_TRACE(std::to_string(c.refusals) + " " + std::to_string(c.answer));
    Renew();
    Plan plan = Quick();
    plan.storeFailures = c.refusals;
    plan.storeStatus = 4;  // coefficients too large
    GivePlan(plan);
    // Zero marks the row in which no question is expected, so nothing is queued for it.
    if (c.answer) prompt->QueueAnswer(c.answer);
    shownDialogs.clear();
    const std::size_t askedBefore = Asked().size();
    Steps s(device(), 1);
    s.AdvanceTo(2);
    s.Press();
    EXPECT_EQ(demo().DataOf("CLB.P").size(), c.stores);
    EXPECT_EQ(shownDialogs, c.shown);
    const auto asked = Asked();
    if (c.refusals < 4) {
      EXPECT_EQ(asked.size(), askedBefore);
      EXPECT_EQ(s.dialog.CurrentStep(), 4);
      EXPECT_TRUE(demo().sim().StoredCoefficients(1, 0));
    } else {
      ASSERT_EQ(asked.size(), askedBefore + 1);
      EXPECT_EQ(asked.back().caption, texts::kCalibrationErrorCaption);
      EXPECT_EQ(asked.back().text, std::string(texts::kStatusTexts[4]) + texts::kRepeatCalibration);
      EXPECT_EQ(s.result, QDialog::Rejected);
      EXPECT_EQ(demo().CommandNames().back(), "CLB.A");
      EXPECT_FALSE(demo().sim().StoredCoefficients(1, 0)) << "nothing was stored";
    }
  }
}

TEST_F(StepDialogTest, StoreWaitsLongerForItsReplyAndThePortKeepsItsOwnTimeouts) {
  GivePlan(Quick());
  // The port open as the program keeps it, not only for each request.
  ASSERT_EQ(device().Port().Open(), 0);
  const SerialTiming own = device().Port().Timing();
  // Confirms the starting value, so that the comparison at the end is made against the port's
  // usual timeouts and not against ones already lengthened.
  ASSERT_EQ(own.timeouts.readTotalConstant, 200u);
  Steps s(device(), 1);
  s.AdvanceTo(2);
  // The store's reply comes a little after the port's usual wait, well within the longer one.
  const auto late = std::chrono::milliseconds(own.replyTimeout) + std::chrono::milliseconds(15);
  // The fault is injected after AdvanceTo so that it strikes the store; injected earlier, its
  // single use would be spent on the start command.
  demo().sim().InjectFault({sim::FaultKind::Delay, static_cast<int>(late.count()), 1});
  const std::size_t askedBefore = Asked().size();
  s.Press();
  EXPECT_EQ(demo().DataOf("CLB.P").size(), 1u) << "sent once, not repeated after a time-out";
  EXPECT_EQ(s.dialog.CurrentStep(), 4);
  EXPECT_EQ(Asked().size(), askedBefore);
  EXPECT_TRUE(demo().sim().StoredCoefficients(1, 0));
  const SerialTiming after = device().Port().Timing();
  EXPECT_EQ(after.timeouts.readTotalConstant, own.timeouts.readTotalConstant);
  EXPECT_EQ(after.replyTimeout, own.replyTimeout);
}

// Unlike a status in the reply, an error reply to the store is not retried silently: the error box
// and the question come after the first attempt. The refusal covers one request, so a silent
// repeat would have succeeded and asked nothing.
TEST_F(StepDialogTest, FailedStoreLeftUnrepeatedEndsTheCalibration) {
  Plan plan = Quick();
  plan.refusals = {{"CLB.P", 1, 72}};  // an EEPROM fault
  GivePlan(plan);
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDNO);
  Steps s(device(), 2);
  s.AdvanceTo(2);
  s.Press();
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, std::string("Ошибка ") + texts::kContextStore);
  EXPECT_EQ(asked[0].text, "Ошибка при чтении ЕЕПРОМ");
  EXPECT_EQ(asked[1].caption, texts::kStoreErrorCaption);
  EXPECT_EQ(s.result, QDialog::Rejected);
  const Names names = demo().CommandNames();
  EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"CLB.P", "CLB.A"}));
}

// The device's error reply without a code: the error box still names what came, where only the
// question to repeat was asked, with nothing to say why.
TEST_F(StepDialogTest, AnErrorReplyWithoutItsCodeIsNamed) {
  GivePlan(Quick());
  // The fault applies to one request, the start command sent by the next press; its repeat after
  // Yes is answered normally.
  demo().sim().InjectFault({sim::FaultKind::ErrorWithoutData, 0, 1});
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDYES);
  Steps s(device(), 1);
  s.Press();
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, std::string(texts::kErrorCaptionHead) + texts::kContextStart);
  EXPECT_EQ(asked[0].text, kTextErrorWithoutCode);
  EXPECT_EQ(asked[1].caption, texts::kCalibrationErrorCaption);
  EXPECT_EQ(s.dialog.CurrentStep(), 1) << "repeated on Yes and measured";
  EXPECT_EQ(demo().DataOf("CLB.I").size(), 1u) << "the refused start was not carried out; its repeat was";
}

TEST_F(StepDialogTest, CancelAtAnyStepEndsTheCalibration) {
  GivePlan(Quick());
  // These are the steps a type 1 calibration passes through when its coefficient is right.
  for (int step : {0, 1, 2, 4}) {
    SCOPED_TRACE(step);
    // Declared outside the inner scope because the count is needed again after the dialog is gone:
    // reject() adds one "CLB.A" and the destructor a second.
    std::size_t aborts = 0;
    {
      Steps s(device(), 1);
      s.AdvanceTo(step);
      aborts = demo().DataOf("CLB.A").size();
      s.dialog.reject();
      EXPECT_EQ(s.result, QDialog::Rejected);
      EXPECT_EQ(demo().DataOf("CLB.A").size(), aborts + 1);
      EXPECT_EQ(demo().CommandNames().back(), "CLB.A");
    }
    EXPECT_EQ(demo().DataOf("CLB.A").size(), aborts + 2);
  }
}

TEST(CalibrationTexts, StatusCodesAndFlagBytes) {
  struct Code {
    int code;
    const char* text;
  };
  // The codes sit on the edges of the known ranges: 0 to 15 come from the table, 32 and 36 have
  // texts of their own, and their neighbours 16, 31, 35 and 37 fall back to the unknown text, as
  // does 255.
  for (const Code& c : {Code{0, texts::kStatusTexts[0]}, Code{15, texts::kStatusTexts[15]},
                        Code{16, texts::kStatusUnknown}, Code{31, texts::kStatusUnknown}, Code{32, texts::kStatus32},
                        Code{35, texts::kStatusUnknown}, Code{36, texts::kStatus36}, Code{37, texts::kStatusUnknown},
                        Code{255, texts::kStatusUnknown}}) {
    EXPECT_STREQ(CalibrationStatusText(c.code), c.text) << c.code;
  }
  struct Flag {
    std::uint8_t flags;
    const char* text;
  };
  // The lowest set bit picks the text: 0x03 has bits 0 and 1 and gives entry 0, 0x60 has bits 5
  // and 6 and gives entry 5. With no bit set the text is the unknown one.
  for (const Flag& f : {Flag{0x00, texts::kFlagUnknown}, Flag{0x02, texts::kFlagTexts[1]},
                        Flag{0x03, texts::kFlagTexts[0]}, Flag{0x60, texts::kFlagTexts[5]},
                        Flag{0x80, texts::kFlagTexts[7]}}) {
    // Printed as int, since a std::uint8_t would go into the failure message as a character.
    EXPECT_STREQ(CalibrationFlagText(f.flags), f.text) << int(f.flags);
  }
}

}  // namespace
}  // namespace ui::testing

