// The calibration step dialog against a device that answers the calibration commands from scripts.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "link/device.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_step_dialog.h"
#include "ui/calibration_texts.h"
#include "ui/support/calib_fixture.h"

namespace ui::testing {
namespace {

namespace texts = calib_texts;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

std::string Text(const QString& s) { return s.toStdString(); }

class StepDialogTest : public CalibTest {
protected:
  StepDialogTest() { AimDevicePort(device, CalibDevice::kComNumber, CalibDevice::kAddress); }

  struct Steps {
    Steps(Device& device, int type, const std::string& instruction = "Подключите датчик", int input = -1)
        : dialog(device, type, instruction, input) {
      QObject::connect(&dialog, &QDialog::finished, [this](int r) { result = r; });
    }
    std::string Status() { return Text(dialog.findChild<QLineEdit*>(QString::number(CCalibrate2::kIdStatus))->text()); }
    std::string Instruction() {
      return Text(dialog.findChild<QLabel*>(QString::number(CCalibrate2::kIdInstruction))->text());
    }
    QPushButton* Continue() { return dialog.findChild<QPushButton*>(QString::number(CCalibrate2::kIdContinue)); }
    void Press() { dialog.accept(); }
    // Presses until the step is reached (at most eight presses).
    void AdvanceTo(int step) {
      for (int i = 0; i < 8 && dialog.CurrentStep() != step && result < 0; ++i) Press();
      ASSERT_EQ(dialog.CurrentStep(), step);
    }

    CCalibrate2 dialog;
    int result = -1;  // -1 while open
  };

  std::vector<Bytes> DataOf(const char* command) const {
    std::vector<Bytes> out;
    for (const CalibRequest& r : peer.RequestsOf(command)) out.push_back(r.data);
    return out;
  }

  CalibDevice peer;
  Device device;
};

std::string ValueLine(const char* label, const char* value, const char* tail) {
  return std::string(label) + " " + value + " " + tail;
}

TEST_F(StepDialogTest, OpensWithTheInstructionOfItsType) {
  struct Case {
    int type;
    std::string instruction;
  };
  for (const Case& c : {Case{1, "Подключите датчик"}, Case{2, texts::kInstructionType2},
                        Case{3, texts::kInstructionType3}, Case{4, texts::kInstructionType4Closed}}) {
    SCOPED_TRACE(c.type);
    const std::size_t before = peer.Requests().size();
    {
      Steps s(device, c.type);
      EXPECT_EQ(Text(s.dialog.windowTitle()), texts::kStepTitle);
      EXPECT_EQ(s.Status(), texts::kWelcome);
      EXPECT_EQ(s.Instruction(), c.instruction);
      EXPECT_EQ(s.dialog.GivenInstruction(), "Подключите датчик");
      EXPECT_EQ(s.dialog.CurrentStep(), 0);
      EXPECT_EQ(peer.Requests().size(), before);
    }
    EXPECT_EQ(peer.Requests().size(), before + 1);
    EXPECT_EQ(peer.CommandNames().back(), "CLB.A") << "the dialog going away ends the calibration";
  }
}

TEST_F(StepDialogTest, MainPathOfType1) {
  {
    Steps s(device, 1);
    s.Press();
    EXPECT_EQ(DataOf("CLB.I"), std::vector<Bytes>{{1}});
    EXPECT_FALSE(peer.RequestsOf("CLB.I").front().read);
    EXPECT_EQ(pauses, (std::vector<int>{1000, 1000})) << "finished on the first poll: two seconds";
    EXPECT_EQ(s.dialog.CurrentStep(), 1);
    EXPECT_EQ(s.Status(), texts::kStatusMeasured);
    EXPECT_EQ(s.Instruction(), texts::kMeasurementDone);
    EXPECT_FALSE(s.Continue()->isHidden());
    EXPECT_TRUE(s.Continue()->isEnabled());

    s.Press();
    EXPECT_EQ(pauses.back(), 500);
    EXPECT_EQ(DataOf("CLB.G"), std::vector<Bytes>{{1}});
    EXPECT_EQ(s.Instruction(),
              ValueLine(texts::kValueLabel, "1.000000", texts::kReadyOneBreak) + "\n\n" + texts::kAllNormal);
    EXPECT_EQ(s.Status(), texts::kStatusCheck);
    EXPECT_EQ(s.dialog.CurrentStep(), 2);

    s.Press();
    EXPECT_EQ(Text(s.dialog.windowTitle()), texts::kFinishTitle);
    EXPECT_EQ(s.Instruction(), texts::kDoneType12);
    EXPECT_EQ(s.Status(), texts::kStatusFinish);
    EXPECT_EQ(s.dialog.CurrentStep(), 4);

    s.Press();
    EXPECT_EQ(s.result, QDialog::Accepted);
    EXPECT_EQ(peer.CommandNames(), (Names{"CLB.I", "CLB.S", "CLB.T", "CLB.G", "CLB.P", "CLB.A"}));
  }
  EXPECT_EQ(peer.CommandNames().size(), 7u) << "and once more when it goes away";
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(StepDialogTest, Type4MeasuresTheClosedThenTheOpenPosition) {
  prompt->QueueAnswer(platform::IDNO);  // not done: another input
  Steps s(device, 4, texts::kConnectionInstructions[0], 5);
  s.Press();
  EXPECT_EQ(DataOf("CLB.I"), (std::vector<Bytes>{{0x05, 4}}));
  s.Press();
  EXPECT_EQ(s.Instruction(), ValueLine(texts::kValueLabel, "1.000000", texts::kReadyOneBreak) + "\n");
  s.Press();
  EXPECT_EQ(peer.CommandNames().back(), "CLB.A");
  EXPECT_EQ(s.dialog.Position(), 1);
  EXPECT_EQ(s.dialog.CurrentStep(), 0);
  EXPECT_EQ(s.Instruction(), texts::kInstructionType4Open);
  EXPECT_EQ(s.Status(), texts::kStatusOtherPosition);
  EXPECT_EQ(Text(s.dialog.windowTitle()), texts::kStepTitle);

  s.Press();
  EXPECT_EQ(DataOf("CLB.I"), (std::vector<Bytes>{{0x05, 4}, {0x85, 4}})) << "bit 7: the open position";
  s.AdvanceTo(4);
  EXPECT_EQ(s.Instruction(), texts::kDoneType4);
  s.Press();
  EXPECT_EQ(s.result, QDialog::Accepted);
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kMessageCaption);
  EXPECT_EQ(asked[0].text, texts::kLeaveQuestion);
  EXPECT_EQ(shownDialogs, Names{"CCalibrate"});
}

TEST_F(StepDialogTest, PollingEndsWithTheFinishFlagOrTheTimeout) {
  using A = CalibDevice::Answer;
  struct Case {
    const char* name;
    std::vector<A> polls;
    std::size_t requests;
    bool finished;
    std::string reason;  // of a failed measurement
  };
  std::vector<A> noFlag(12, CalibDevice::Reply({0x01, 0}));
  std::vector<A> lastFlag(11, CalibDevice::Reply({0x01, 0}));
  lastFlag.push_back(CalibDevice::Reply({0x80, 0}));
  const Case cases[] = {
      {"second poll", {CalibDevice::Reply({0x01, 0}), CalibDevice::Reply({0x81, 0})}, 2, true, ""},
      {"failed poll counts", {CalibDevice::Error(40), CalibDevice::Reply({0x80, 0})}, 2, true, ""},
      {"device status", {CalibDevice::Reply({0x80, 7})}, 1, false, texts::kStatusTexts[7]},
      {"timeout", noFlag, 12, false, texts::kPollTimeout},
      {"finished on the last poll", lastFlag, 12, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalibDevice own;  // a fresh script each time
    pauses.clear();
    std::vector<std::string> shownWhileWaiting;
    auto s = std::make_unique<Steps>(device, 2);
    onPause = [&](int) { shownWhileWaiting.push_back(s->Status()); };
    own.Queue("CLB.S", c.polls);
    AimDevicePort(device, CalibDevice::kComNumber, CalibDevice::kAddress);
    s->Press();
    onPause = nullptr;

    EXPECT_EQ(own.RequestsOf("CLB.S").size(), c.requests);
    EXPECT_EQ(pauses.size(), 2 * c.requests);
    EXPECT_EQ(shownWhileWaiting.front(), texts::kStatusPolling);
    if (c.polls.front().kind == CalibDevice::Answer::Data && c.requests > 1) {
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
    if (std::string(c.name) == "timeout") {
      EXPECT_EQ(s->dialog.LastError(), texts::kPollTimeout);
    }
    s.reset();
  }
}

TEST_F(StepDialogTest, WrongCoefficientIsShownAndTheCalibrationOffered) {
  struct Case {
    int type;
    const char* reasons;
  };
  for (const Case& c : {Case{1, texts::kReasonsOther}, Case{2, texts::kReasonsType2}}) {
    SCOPED_TRACE(c.type);
    CalibDevice own;
    AimDevicePort(device, CalibDevice::kComNumber, CalibDevice::kAddress);
    own.Queue("CLB.T", {CalibDevice::Reply({3, 0x80, 0})});
    own.Queue("CLB.G", {CalibDevice::Reply({0, 0x40, 0x20, 0x00, 0x00})});
    prompt->QueueAnswer(platform::IDYES);
    shownDialogs.clear();
    std::string repeatedInstruction;
    int repeatedType = 0, repeatedInput = 0;
    onDialog = [&](QDialog& dialog) {
      auto& again = dynamic_cast<CCalibrate2&>(dialog);
      repeatedInstruction = again.GivenInstruction();
      repeatedType = again.Type();
      repeatedInput = again.Input();
      return static_cast<int>(QDialog::Rejected);
    };
    {
      Steps s(device, c.type, "Инструкция", 3);
      s.AdvanceTo(1);
      s.Press();
      std::vector<Bytes> gets;
      for (const CalibRequest& r : own.RequestsOf("CLB.G")) gets.push_back(r.data);
      EXPECT_EQ(gets, std::vector<Bytes>{{3}});
      EXPECT_EQ(s.dialog.CurrentStep(), 5);
      EXPECT_EQ(s.Instruction(), ValueLine(texts::kWrongValueLabel, "2.500000", texts::kReadyTwoBreaks) + "\n\n" +
                                     texts::kWrongCoefficient + c.reasons);
      s.Press();
      EXPECT_EQ(s.result, QDialog::Accepted);
    }
    const auto asked = Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, texts::kRetryCaption);
    EXPECT_EQ(asked.back().text, texts::kRetryQuestion);
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Question);
    EXPECT_EQ(shownDialogs, Names{"CCalibrate2"});
    EXPECT_EQ(repeatedType, c.type);
    EXPECT_EQ(repeatedInstruction, "Инструкция");
    EXPECT_EQ(repeatedInput, 3);
    onDialog = nullptr;
  }
}

TEST_F(StepDialogTest, CoefficientReplyOfEachSize) {
  struct Case {
    Bytes reply;
    const char* shown;
    bool error;
  };
  for (const Case& c : {Case{{9, 0x3F, 0x80, 0x00, 0x00}, "1.000000", false},
                        Case{{9, 0}, "Нет данных", false},
                        Case{{9, 0, 0}, "Нет данных", true}}) {
    SCOPED_TRACE(c.reply.size());
    CalibDevice own;
    AimDevicePort(device, CalibDevice::kComNumber, CalibDevice::kAddress);
    own.Queue("CLB.G", {CalibDevice::Reply(c.reply)});
    Steps s(device, 1);
    s.AdvanceTo(2);
    EXPECT_EQ(s.Instruction(), ValueLine(texts::kValueLabel, c.shown, texts::kReadyOneBreak) + "\n\n" + texts::kAllNormal);
    EXPECT_EQ(s.dialog.CalibError(), c.error);
    if (c.error) {
      EXPECT_EQ(s.dialog.StatusCodeText(), texts::kGetBadSize);
    }
  }
}

TEST_F(StepDialogTest, Type3RepeatsAFailedCoefficientReadOnYes) {
  peer.Queue("CLB.G", {CalibDevice::Reply({0, 0x3F, 0x80, 0, 0}), CalibDevice::Error(40)});
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDYES);
  Steps s(device, 3);
  s.AdvanceTo(1);
  s.Press();
  EXPECT_EQ(DataOf("CLB.G"), (std::vector<Bytes>{{1}, {2}, {2}, {3}, {4}}));
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, std::string("Ошибка ") + texts::kContextType3);
  EXPECT_EQ(asked[0].buttons, platform::PromptButtons::Ok);
  EXPECT_FALSE(asked[0].text.empty());
  EXPECT_EQ(asked[1].caption, texts::kCalibrationErrorCaption);
  EXPECT_EQ(asked[1].text, texts::kRepeatOrLeave);
  EXPECT_EQ(asked[1].buttons, platform::PromptButtons::YesNo);
  const std::string k = " 1.000000\n";
  EXPECT_EQ(s.Instruction(), texts::kK1Label + k + texts::kK2Label + k + texts::kK3Label + k + texts::kK4Label +
                                 " 1.000000\n\n" + texts::kReadyTwoBreaks + "\n\n" + texts::kAllNormal);
  EXPECT_EQ(s.dialog.CurrentStep(), 2);
}

TEST_F(StepDialogTest, RefusedStartLeftUnrepeatedClosesTheDialog) {
  peer.Queue("CLB.I", {CalibDevice::Error(40)});
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDNO);
  {
    Steps s(device, 1);
    s.Press();
    EXPECT_EQ(s.result, QDialog::Rejected);
    const auto asked = Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, std::string("Ошибка ") + texts::kContextStart);
    EXPECT_EQ(asked[1].caption, texts::kCalibrationErrorCaption);
    EXPECT_EQ(peer.CommandNames(), Names{"CLB.I"}) << "no polling after a refused start";
  }
  EXPECT_EQ(peer.CommandNames(), (Names{"CLB.I", "CLB.A"}));
}

TEST_F(StepDialogTest, StoreIsRepeatedWhileTheDeviceReportsAStatus) {
  struct Case {
    int refusals;
    int answer;  // to the repeat question after four
    std::size_t stores;
    Names shown;
  };
  for (const Case& c : {Case{2, 0, 3, {}}, Case{4, platform::IDYES, 4, {"CCalibrate"}}, Case{4, platform::IDNO, 4, {}}}) {
    SCOPED_TRACE(std::to_string(c.refusals) + " " + std::to_string(c.answer));
    CalibDevice own;
    AimDevicePort(device, CalibDevice::kComNumber, CalibDevice::kAddress);
    own.Queue("CLB.P", std::vector<CalibDevice::Answer>(static_cast<std::size_t>(c.refusals),
                                                         CalibDevice::Reply({0, 4})));
    if (c.answer) prompt->QueueAnswer(c.answer);
    shownDialogs.clear();
    const std::size_t askedBefore = Asked().size();
    Steps s(device, 1);
    s.AdvanceTo(2);
    s.Press();
    EXPECT_EQ(own.RequestsOf("CLB.P").size(), c.stores);
    EXPECT_EQ(shownDialogs, c.shown);
    const auto asked = Asked();
    if (c.refusals < 4) {
      EXPECT_EQ(asked.size(), askedBefore);
      EXPECT_EQ(s.dialog.CurrentStep(), 4);
    } else {
      ASSERT_EQ(asked.size(), askedBefore + 1);
      EXPECT_EQ(asked.back().caption, texts::kCalibrationErrorCaption);
      EXPECT_EQ(asked.back().text, std::string(texts::kStatusTexts[4]) + texts::kRepeatCalibration);
      EXPECT_EQ(s.result, QDialog::Rejected);
      EXPECT_EQ(own.CommandNames().back(), "CLB.A");
    }
  }
}

TEST_F(StepDialogTest, FailedStoreLeftUnrepeatedEndsTheCalibration) {
  peer.Queue("CLB.P", {CalibDevice::Error(40)});
  prompt->QueueAnswer(platform::IDOK);
  prompt->QueueAnswer(platform::IDNO);
  Steps s(device, 2);
  s.AdvanceTo(2);
  s.Press();
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, std::string("Ошибка ") + texts::kContextStore);
  EXPECT_EQ(asked[1].caption, texts::kStoreErrorCaption);
  EXPECT_EQ(s.result, QDialog::Rejected);
  const Names names = peer.CommandNames();
  EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"CLB.P", "CLB.A"}));
}

TEST_F(StepDialogTest, CancelAtAnyStepEndsTheCalibration) {
  for (int step : {0, 1, 2, 4}) {
    SCOPED_TRACE(step);
    std::size_t aborts = 0;
    {
      Steps s(device, 1);
      s.AdvanceTo(step);
      aborts = peer.RequestsOf("CLB.A").size();
      s.dialog.reject();
      EXPECT_EQ(s.result, QDialog::Rejected);
      EXPECT_EQ(peer.RequestsOf("CLB.A").size(), aborts + 1);
      EXPECT_EQ(peer.CommandNames().back(), "CLB.A");
    }
    EXPECT_EQ(peer.RequestsOf("CLB.A").size(), aborts + 2);
  }
}

TEST(CalibrationTexts, StatusCodesAndFlagBytes) {
  struct Code {
    int code;
    const char* text;
  };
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
  for (const Flag& f : {Flag{0x00, texts::kFlagUnknown}, Flag{0x02, texts::kFlagTexts[1]},
                        Flag{0x03, texts::kFlagTexts[0]}, Flag{0x60, texts::kFlagTexts[5]},
                        Flag{0x80, texts::kFlagTexts[7]}}) {
    EXPECT_STREQ(CalibrationFlagText(f.flags), f.text) << int(f.flags);
  }
}

}  // namespace
}  // namespace ui::testing
