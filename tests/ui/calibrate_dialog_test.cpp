// The calibration type dialog against the simulated demo device and its input types "in-t".

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/device_errors.h"
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "sim/fault_plan.h"
#include "ui/calibrate_dialog.h"
#include "ui/calibration_step_dialog.h"
#include "ui/calibration_texts.h"
#include "ui/support/calib_fixture.h"

namespace ui::testing {
namespace {

namespace texts = calib_texts;

std::string Text(const QString& s) { return s.toStdString(); }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The simulated demo device, every input of it holding `item` (the demo's own items when none), and
// the program's Device aimed at it; `lockedInput`: the device refuses every write of that input's
// "in-t" (its access attribute forbids it).
struct Bench : CalibBench {
  explicit Bench(std::optional<int> item = std::nullopt, int lockedInput = -1) {
    if (item) {
      for (int input = 0; input < CCalibrate::kInputs; ++input) demo.SetItem(input, *item);
    }
    if (lockedInput >= 0) {
      EXPECT_TRUE(demo.sim().SetAttributes("in-t", lockedInput, sim::Attributes{0, 0}));
    }
  }
  explicit Bench(const std::vector<int>& items) {
    for (std::size_t input = 0; input < items.size(); ++input) demo.SetItem(static_cast<int>(input), items[input]);
  }
};

// The dialog with its controls found by their ids, and whether and how it was closed.
struct Dialog {
  explicit Dialog(Device& device) : dialog(device) {
    QObject::connect(&dialog, &QDialog::finished, [this](int r) { result = r; });
  }
  QComboBox* List(int id) { return dialog.findChild<QComboBox*>(QString::number(id)); }
  QComboBox* Types() { return List(CCalibrate::kIdTypeList); }
  QComboBox* Sensors() { return List(CCalibrate::kIdSensorList); }
  QComboBox* Inputs() { return List(CCalibrate::kIdInputList); }
  QLineEdit* Code() { return dialog.findChild<QLineEdit*>(QString::number(CCalibrate::kIdCodeEdit)); }
  QWidget* Control(int id) { return dialog.findChild<QWidget*>(QString::number(id)); }
  static void Choose(QComboBox* list, int i) {
    list->setCurrentIndex(i);
    emit list->activated(i);
  }
  void ChooseType(int type) { Choose(Types(), type); }
  void Continue(const std::string& code) {
    Code()->setText(QString::fromStdString(code));
    dialog.accept();
  }
  std::string SensorText() { return Text(Sensors()->currentText()); }

  CCalibrate dialog;
  int result = -1;  // -1 while open
};

std::string RightCode(int type) { return std::to_string(CalibrationAccessCode(type)); }

class CalibrateDialogTest : public CalibTest {
protected:
  // A right code clears the count of wrong codes that the program keeps across dialogs.
  void ClearWrongCodes(Device& device) {
    Dialog d(device);
    d.ChooseType(3);
    d.Continue(RightCode(3));
    ASSERT_EQ(d.result, QDialog::Accepted);
    shownDialogs.clear();
  }
};

TEST_F(CalibrateDialogTest, OpensOnNoTypeWithoutAskingTheDevice) {
  Bench b;
  Dialog d(b.device);
  EXPECT_EQ(Text(d.dialog.windowTitle()), texts::kCalibrateTitle);
  ASSERT_EQ(d.Types()->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(d.Types()->itemText(i)), texts::kTypes[static_cast<std::size_t>(i)].entry);
  EXPECT_EQ(d.Types()->currentIndex(), 0);
  EXPECT_FALSE(d.Code()->isEnabled());
  EXPECT_FALSE(d.Control(CCalibrate::kIdCodeUpDown)->isEnabled());
  for (int id : {CCalibrate::kIdSensorList, CCalibrate::kIdSensorLabel, CCalibrate::kIdInputList, CCalibrate::kIdInputLabel})
    EXPECT_TRUE(d.Control(id)->isHidden()) << id;
  EXPECT_EQ(b.demo.Frames(), 0u);
}

TEST_F(CalibrateDialogTest, EachTypeShowsItsDescriptionListsAndCode) {
  struct Case {
    int type;
    bool sensors;
    bool inputs;
    int sensorCount;
  };
  for (const Case& c : {Case{0, false, false, 0}, Case{1, true, false, 25}, Case{2, true, false, 11},
                        Case{3, false, false, 0}, Case{4, true, true, 4}}) {
    SCOPED_TRACE(c.type);
    Bench b;
    Dialog d(b.device);
    d.ChooseType(c.type);
    auto* description = d.dialog.findChild<QLabel*>(QString::number(CCalibrate::kIdDescription));
    EXPECT_EQ(Text(description->text()), texts::kTypes[static_cast<std::size_t>(c.type)].description);
    EXPECT_EQ(!d.Sensors()->isHidden(), c.sensors);
    EXPECT_EQ(!d.Control(CCalibrate::kIdSensorLabel)->isHidden(), c.sensors);
    EXPECT_EQ(!d.Inputs()->isHidden(), c.inputs);
    EXPECT_EQ(!d.Control(CCalibrate::kIdInputLabel)->isHidden(), c.inputs);
    EXPECT_EQ(d.Code()->isEnabled(), c.type != 0);
    EXPECT_EQ(d.Control(CCalibrate::kIdCodeUpDown)->isEnabled(), c.type != 0);
    EXPECT_EQ(d.Sensors()->count(), c.sensorCount);
    EXPECT_EQ(d.Inputs()->count(), c.inputs ? 8 : 0);
    EXPECT_EQ(b.demo.Frames() > 0, c.sensors) << "only the sensor lists ask the device";
    EXPECT_TRUE(Asked().empty());
  }
}

// Every sensor entry fits into the closed list of the shown dialog: the codes at their ends tell
// entries apart that begin alike ("ТСМ 50М W100 = 1,426 '01' ", "... 1,428 '09' ").
TEST_F(CalibrateDialogTest, TheChosenSensorIsShownWhole) {
  Bench b;
  Dialog d(b.device);
  d.dialog.show();
  QApplication::processEvents();
  for (int type : {1, 2, 4}) {
    SCOPED_TRACE(type);
    d.ChooseType(type);
    QComboBox* sensors = d.Sensors();
    ASSERT_GT(sensors->count(), 0);
    for (int i = 0; i < sensors->count(); ++i) {
      Dialog::Choose(sensors, i);
      QApplication::processEvents();  // the layout follows
      QStyleOptionComboBox option;
      option.initFrom(sensors);
      option.currentText = sensors->currentText();
      const QRect field =
          sensors->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, sensors);
      EXPECT_GE(field.width(), sensors->fontMetrics().horizontalAdvance(sensors->currentText()))
          << Text(sensors->currentText());
    }
  }
  EXPECT_LE(d.dialog.width(), d.dialog.screen()->availableGeometry().width());
}

TEST_F(CalibrateDialogTest, SensorIsSelectedByTheInputTypeTheDeviceHolds) {
  struct Case {
    int type;
    int item;
    const char* selected;  // null: no selection
  };
  const Case cases[] = {
      {1, 25, texts::kType1Sensors[19].entry}, {1, 2, texts::kType1Sensors[0].entry}, {1, 0, nullptr},
      {2, 17, texts::kType2Sensors[4].entry},  {2, 2, nullptr},
      {4, 27, texts::kType4Sensors[1].entry},  // the 0…20 mA entry, never the 4…20 mA one
      {4, 26, texts::kType4Sensors[0].entry},  {4, 28, texts::kType4Sensors[3].entry}, {4, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " item " + std::to_string(c.item));
    Bench b(c.item);
    Dialog d(b.device);
    d.ChooseType(c.type);
    if (c.selected) {
      EXPECT_EQ(d.SensorText(), c.selected);
    } else {
      EXPECT_EQ(d.Sensors()->currentIndex(), -1);
    }
    EXPECT_EQ(b.device.FindParameter("in-t", 0)->Value(), InputTypeText(b.device, c.item)) << "read from the device";
    // A value the device gave is nobody's change: "write changed" would send it back later.
    EXPECT_FALSE(b.device.FindParameter("in-t", 0)->ChangedByUser());
    EXPECT_TRUE(Asked().empty());
  }
}

TEST_F(CalibrateDialogTest, ChoosingInputsRefillsTheListsForThatInput) {
  Bench b({26, 27, 28, 5, 26, 26, 26, 26});
  Dialog d(b.device);
  d.ChooseType(4);
  EXPECT_EQ(d.Inputs()->currentIndex(), 0);
  EXPECT_EQ(d.Sensors()->currentIndex(), 0);

  Dialog::Choose(d.Inputs(), 2);
  EXPECT_EQ(d.Inputs()->count(), 8);
  EXPECT_EQ(d.Sensors()->count(), 4);
  EXPECT_EQ(d.Inputs()->currentIndex(), 2);
  EXPECT_EQ(d.SensorText(), texts::kType4Sensors[3].entry);

  Dialog::Choose(d.Inputs(), 3);
  EXPECT_EQ(d.Inputs()->count(), 8);
  EXPECT_EQ(d.Sensors()->count(), 4);
  EXPECT_EQ(Text(d.Inputs()->currentText()), "Вход №4");
  EXPECT_EQ(d.Sensors()->currentIndex(), -1);
  EXPECT_EQ(Text(d.Inputs()->itemText(0)), texts::kFirstInputName);
  EXPECT_EQ(Text(d.Inputs()->itemText(7)), texts::kLastInputName);
}

TEST_F(CalibrateDialogTest, FailedReadIsRepeatedOnYes) {
  Bench b(25);
  b.demo.sim().InjectFault({sim::FaultKind::DeviceError, 40, 1});
  prompt->QueueAnswer(platform::IDYES);
  Dialog d(b.device);
  d.ChooseType(1);

  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kReadProblemCaption);
  EXPECT_EQ(asked[0].buttons, platform::PromptButtons::YesNo);
  EXPECT_TRUE(EndsWith(asked[0].text, texts::kRepeatOrLeave));
  EXPECT_GT(asked[0].text.size(), std::string(texts::kRepeatOrLeave).size()) << "the reason comes first";
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.Sensors()->count(), 25);
  EXPECT_EQ(d.SensorText(), texts::kType1Sensors[19].entry);
}

TEST_F(CalibrateDialogTest, RefusingToRepeatAFailedReadClosesTheDialog) {
  Bench b;
  b.demo.sim().InjectFault({sim::FaultKind::DeviceError, 40, sim::kPersistent});
  prompt->QueueAnswer(platform::IDNO);
  Dialog d(b.device);
  d.ChooseType(2);
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(d.result, QDialog::Rejected);
  EXPECT_EQ(d.Sensors()->count(), 0);
}

TEST_F(CalibrateDialogTest, AnItemTheProgramDoesNotKnowIsAFailedRead) {
  Bench b(29);  // one beyond the items of the table
  prompt->QueueAnswer(platform::IDNO);
  Dialog d(b.device);
  d.ChooseType(1);
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kReadProblemCaption);
  EXPECT_EQ(asked[0].text, std::string("Не могу раскодировать ответ") + texts::kRepeatOrLeave);
  EXPECT_EQ(d.result, QDialog::Rejected);
}

TEST_F(CalibrateDialogTest, AHeldValueThatIsNoItemIsAStrangeReply) {
  Bench b;
  // A value the program holds already (from an opened document, say) is judged without a read.
  b.device.FindParameter("in-t", 0)->SetValue("Непонятно");
  prompt->QueueAnswer(platform::IDNO);
  Dialog d(b.device);
  d.ChooseType(1);
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kReadProblemCaption);
  EXPECT_EQ(asked[0].text, std::string("Странный ответ на \"in-t\": 'Непонятно'\n") + texts::kRepeatOrLeave);
  EXPECT_EQ(d.result, QDialog::Rejected);
  EXPECT_EQ(b.demo.Frames(), 0u) << "a value the program holds is not read again";
}

TEST_F(CalibrateDialogTest, YesAfterAHeldValueThatIsNoItemReadsTheDevice) {
  Bench b(25);
  b.device.FindParameter("in-t", 0)->SetValue("Непонятно");
  prompt->QueueAnswer(platform::IDYES);
  prompt->QueueAnswer(platform::IDNO);  // taken only if the repeat judged the held value again
  Dialog d(b.device);
  d.ChooseType(1);
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_GT(b.demo.Frames(), 0u);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.SensorText(), texts::kType1Sensors[19].entry);
  EXPECT_EQ(b.device.FindParameter("in-t", 0)->Value(), InputTypeText(b.device, 25));
}

TEST_F(CalibrateDialogTest, TableWithoutTheInputTypeStillAsksTheDevice) {
  DemoDevice demo;
  // A data directory without parameter tables: the program knows no "in-t".
  const std::string empty = config.dir() + "/no-tables/";
  std::filesystem::create_directories(empty);
  model::WriteRegistryString("datadirectory", empty);
  Device device;
  AimDevicePort(device, DemoDevice::kComNumber, demo.address());
  ASSERT_EQ(device.FindParameter("in-t", 0), nullptr);
  prompt->QueueAnswer(platform::IDNO);
  Dialog d(device);
  d.ChooseType(1);
  EXPECT_GT(demo.Frames(), 0u);
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kReadProblemCaption);
  // The reply cannot be judged without the table's type: a failed read, never a crash.
  EXPECT_TRUE(EndsWith(asked[0].text, texts::kRepeatOrLeave));
  EXPECT_GT(asked[0].text.size(), std::string(texts::kRepeatOrLeave).size());
  EXPECT_EQ(d.result, QDialog::Rejected);
}

TEST_F(CalibrateDialogTest, NoTypeOnlyAsksForOne) {
  Bench b;
  Dialog d(b.device);
  d.Continue(RightCode(1));
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kErrorCaption);
  EXPECT_EQ(asked[0].text, texts::kChooseTypeFirst);
  EXPECT_EQ(asked[0].buttons, platform::PromptButtons::Ok);
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(shownDialogs.empty());
  EXPECT_EQ(b.demo.Frames(), 0u);
}

TEST_F(CalibrateDialogTest, EveryFourthWrongCodeInARowClosesTheDialog) {
  Bench b(0);  // inputs switched off: no type 1 sensor is selected, a right code starts nothing
  ClearWrongCodes(b.device);
  {
    Dialog first(b.device);
    first.ChooseType(3);
    for (int i = 0; i < 3; ++i) first.Continue("1");
    EXPECT_EQ(first.result, -1);
    first.dialog.reject();
  }
  Dialog second(b.device);
  second.ChooseType(3);
  second.Continue("1");
  EXPECT_EQ(second.result, QDialog::Rejected) << "the count outlives the dialog";
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 4u);
  for (const auto& a : asked) {
    EXPECT_EQ(a.text, texts::kWrongCode);
    EXPECT_EQ(a.caption, texts::kErrorCaption);
  }

  Dialog third(b.device);
  third.ChooseType(1);
  for (int i = 0; i < 3; ++i) third.Continue("1");
  third.Continue(RightCode(1));
  EXPECT_EQ(third.result, -1) << "no sensor chosen: the dialog stays open";
  for (int i = 0; i < 3; ++i) third.Continue("1");
  EXPECT_EQ(third.result, -1) << "the right code started the count again";
  third.Continue("1");
  EXPECT_EQ(third.result, QDialog::Rejected);
  EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(CalibrateDialogTest, TypedCodeCountsByItsLeadingDigits) {
  Bench b;
  ClearWrongCodes(b.device);
  struct Case {
    std::string typed;
    bool accepted;
  };
  for (const Case& c : {Case{RightCode(3) + "abc", true}, Case{"", false}, Case{"x" + RightCode(3), false},
                        Case{RightCode(3) + "0", false}}) {
    SCOPED_TRACE(c.typed);
    shownDialogs.clear();
    Dialog d(b.device);
    d.ChooseType(3);
    d.Continue(c.typed);
    EXPECT_EQ(d.result, c.accepted ? QDialog::Accepted : -1);
    EXPECT_EQ(shownDialogs.size(), c.accepted ? 1u : 0u);
  }
  ClearWrongCodes(b.device);
}

TEST_F(CalibrateDialogTest, RightCodeWritesTheSensorAndStartsTheSteps) {
  struct Case {
    int type;
    int input;   // chosen in the input list (type 4)
    int sensor;  // position in the sensor list, -1 for type 3
    int item;    // what "in-t" of the input then holds
    const char* instruction;
    int passedInput;
  };
  const Case cases[] = {
      {1, 0, 3, texts::kType1Sensors[3].item, texts::kConnectionInstructions[3], -1},
      {1, 0, 16, texts::kType1Sensors[16].item, texts::kConnectionInstructions[1], -1},
      {2, 0, 4, texts::kType2Sensors[4].item, texts::kConnectionInstructions[0], -1},
      {3, 0, -1, 6, texts::kConnectionInstructions[0], -1},  // input 1 keeps its thermocouple
      {4, 5, 2, 27, texts::kConnectionInstructions[0], 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bench b;
    ClearWrongCodes(b.device);
    int type = 0, input = 0;
    std::string given;
    onDialog = [&](QDialog& dialog) {
      auto& steps = dynamic_cast<CCalibrate2&>(dialog);
      type = steps.Type();
      input = steps.Input();
      given = steps.GivenInstruction();
      return static_cast<int>(QDialog::Rejected);
    };
    Dialog d(b.device);
    d.ChooseType(c.type);
    if (c.type == 4) Dialog::Choose(d.Inputs(), c.input);
    if (c.sensor >= 0) d.Sensors()->setCurrentIndex(c.sensor);
    d.Continue(RightCode(c.type));

    EXPECT_EQ(d.result, QDialog::Accepted);
    ASSERT_EQ(shownDialogs, std::vector<std::string>{"CCalibrate2"});
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(input, c.passedInput);
    EXPECT_EQ(given, c.instruction);
    EXPECT_EQ(b.demo.Item(c.input), c.item);
    // Type 3 does not touch the input type.
    EXPECT_EQ(b.device.FindParameter("in-t", c.input)->Value(),
              c.type == 3 ? "Нет данных" : InputTypeText(b.device, c.item));
    EXPECT_TRUE(Asked().empty());
    onDialog = nullptr;
  }
}

// A refused write is asked about and repeated on Yes. The question names what came, also for the
// device's error reply without a code, as every other exchange of the program names it (it began with
// nothing before the question).
TEST_F(CalibrateDialogTest, RefusedWriteIsRepeatedOnYesAndTheQuestionNamesWhy) {
  const struct {
    const char* what;
    sim::Fault fault;
    std::string reason;  // empty: the device's text for its code, whatever it is
  } cases[] = {
      {"an error code", {sim::FaultKind::DeviceError, 3, 1}, ""},
      {"an error without its code", {sim::FaultKind::ErrorWithoutData, 0, 1}, kTextErrorWithoutCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shownDialogs.clear();
    Bench b;
    ClearWrongCodes(b.device);
    Dialog d(b.device);
    d.ChooseType(1);
    d.Sensors()->setCurrentIndex(1);
    b.demo.sim().InjectFault(c.fault);
    prompt->QueueAnswer(platform::IDYES);
    const std::size_t before = Asked().size();
    d.Continue(RightCode(1));

    const auto asked = Asked();
    ASSERT_EQ(asked.size(), before + 1u);
    const platform::PromptRequest& question = asked.back();
    EXPECT_EQ(question.caption, texts::kWriteProblemCaption);
    EXPECT_EQ(question.buttons, platform::PromptButtons::YesNo);
    EXPECT_TRUE(EndsWith(question.text, texts::kWriteRepeatOrLeave));
    EXPECT_GT(question.text.size(), std::string(texts::kWriteRepeatOrLeave).size());
    if (!c.reason.empty()) {
      EXPECT_EQ(question.text, c.reason + texts::kWriteRepeatOrLeave);
    }
    EXPECT_EQ(b.demo.Item(0), texts::kType1Sensors[1].item);
    EXPECT_EQ(d.result, QDialog::Accepted);
    EXPECT_EQ(shownDialogs, std::vector<std::string>{"CCalibrate2"});
  }
}

// The device took the write (its reply came) but the read-back was lost, and the user gives up: the
// configuration holds what the device confirmed, not the sensor it had before, which a later write
// of the configuration would have put back into the device.
TEST_F(CalibrateDialogTest, AWriteTheDeviceTookWhoseReadBackFailedIsKeptInTheConfiguration) {
  Bench b;
  ClearWrongCodes(b.device);
  Dialog d(b.device);
  d.ChooseType(1);
  const int before = b.demo.Item(0);
  ASSERT_EQ(b.device.FindParameter("in-t", 0)->Value(), InputTypeText(b.device, before));
  const int sensor = texts::kType1Sensors[1].item != before ? 1 : 3;
  const int written = texts::kType1Sensors[static_cast<std::size_t>(sensor)].item;
  d.Sensors()->setCurrentIndex(sensor);
  // The write is answered; the read-back and all its repeats are not.
  b.demo.sim().InjectFault({sim::FaultKind::Silence, 0, NetProtocol::kTimeoutRetries + 1, 1});
  prompt->QueueAnswer(platform::IDNO);
  d.Continue(RightCode(1));
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kWriteProblemCaption);
  EXPECT_EQ(d.result, QDialog::Rejected);
  EXPECT_EQ(b.demo.Item(0), written);
  EXPECT_EQ(b.device.FindParameter("in-t", 0)->Value(), InputTypeText(b.device, written));
  EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(CalibrateDialogTest, RefusedWriteLeftUnrepeatedClosesWithoutCalibrating) {
  Bench b(std::nullopt, 0);  // the device refuses every write of input 0
  ClearWrongCodes(b.device);
  Dialog d(b.device);
  d.ChooseType(2);
  d.Sensors()->setCurrentIndex(0);
  prompt->QueueAnswer(platform::IDYES);
  prompt->QueueAnswer(platform::IDNO);
  d.Continue(RightCode(2));
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, std::string("Редактирование параметра запрещено атрибутами доступа") + texts::kWriteRepeatOrLeave);
  EXPECT_EQ(d.result, QDialog::Rejected);
  EXPECT_TRUE(shownDialogs.empty());
  EXPECT_EQ(b.demo.Item(0), 6) << "the thermocouple the demo's input 1 has";
}

// A reply to an earlier input-type request that comes late carries the same command's hash: only the
// index it ends in tells that it does not answer this write, which the device refuses.
TEST_F(CalibrateDialogTest, ALateReplyForAnotherInputIsNoAnswerToTheInputTypeWrite) {
  Bench b(std::nullopt, 5);  // the device refuses every write of input 6
  ClearWrongCodes(b.device);
  Dialog d(b.device);
  d.ChooseType(4);
  Dialog::Choose(d.Inputs(), 5);
  d.Sensors()->setCurrentIndex(2);
  // A read of input 1's type whose first reply comes late: the reply to its repeat is still on its
  // way (the device takes its time) when the write goes out. (Without the attributes, whose request
  // would take that reply off the line first.)
  model::AppState& state = model::theAppState();
  state.m_bMenuNoAttributes = true;
  b.demo.sim().SetTurnaround(std::chrono::milliseconds(30));
  b.demo.sim().InjectFault({sim::FaultKind::Late, 0, 1});
  ASSERT_EQ(b.device.RequestParameter(true, *b.device.FindParameter("in-t", 0)), 0);
  prompt->QueueAnswer(platform::IDNO);
  d.Continue(RightCode(4));
  state.m_bMenuNoAttributes = false;

  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, std::string("Редактирование параметра запрещено атрибутами доступа") + texts::kWriteRepeatOrLeave);
  EXPECT_EQ(d.result, QDialog::Rejected);
  EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(CalibrateDialogTest, UpDownStepsTheTypedNumberWithinItsRange) {
  Bench b;
  Dialog d(b.device);
  d.ChooseType(3);
  struct Case {
    const char* typed;
    int key;
    const char* shown;
  };
  for (const Case& c : {Case{"17abc", Qt::Key_Up, "18"}, Case{"1000", Qt::Key_Up, "1000"}, Case{"0", Qt::Key_Down, "0"},
                        Case{"", Qt::Key_Up, "1"}, Case{"5000", Qt::Key_Down, "999"}}) {
    SCOPED_TRACE(c.typed);
    d.Code()->setText(c.typed);
    QTest::keyClick(d.Code(), static_cast<Qt::Key>(c.key));
    EXPECT_EQ(Text(d.Code()->text()), c.shown);
  }
  d.Code()->setText("5");
  auto* down = d.Control(CCalibrate::kIdCodeUpDown)->findChild<QToolButton*>("down");
  ASSERT_NE(down, nullptr);
  down->click();
  EXPECT_EQ(Text(d.Code()->text()), "4");
}

TEST_F(CalibrateDialogTest, CommandShowsTheDialogForTheDevice) {
  Bench b;
  onDialog = [](QDialog& dialog) {
    EXPECT_NE(dynamic_cast<CCalibrate*>(&dialog), nullptr);
    return static_cast<int>(QDialog::Accepted);
  };
  EXPECT_EQ(RunCalibrateDialog(b.device, nullptr), QDialog::Accepted);
  EXPECT_EQ(shownDialogs, std::vector<std::string>{"CCalibrate"});
}

}  // namespace
}  // namespace ui::testing
