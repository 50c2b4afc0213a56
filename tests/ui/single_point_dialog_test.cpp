// The single-parameter dialog against the simulated device: hash and description of a command, the
// value list of an enumeration, reads and writes with their frame dump, the two places of an index,
// refused and unanswered requests, and the search in the parameter tree.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "link/device.h"
#include "model/parameter.h"
#include "sim/fault_plan.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"
#include "ui/service_texts_h22.h"
#include "ui/single_point_dialog.h"
#include "ui/support/svc22_service_fixture.h"

namespace {

namespace texts = ui::service_texts;
using ui::CSinglePoint;

// Qt's texts are UTF-16 while the expected texts here are narrow literals, so each comparison
// converts the control's side to UTF-8 bytes first.
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Gives each test a fresh dialog on the document of the base fixture. The tests work it through
// its child controls, as a user would, and judge the outcome by the log list, the recorded prompts
// and the simulator's own values and frame counters.
class SinglePointTest : public svc22::ServiceTest {
protected:
  void SetUp() override {
    svc22::ServiceTest::SetUp();
    dialog = std::make_unique<CSinglePoint>(doc());
    // No test here runs the dialog modally, so its initialization is called by hand. The controls
    // must be filled before a test touches them.
    dialog->OnInitDialog();
  }
  void TearDown() override {
    // The dialog was built on the base fixture's document, so it must go before the base class
    // takes its own parts down.
    dialog.reset();
    svc22::ServiceTest::TearDown();
  }

  // Finds a control by its id, which the dialog uses in decimal as the object name. The id and the
  // type W must both fit an existing child: findChild gives null otherwise, and the callers use
  // the result at once.
  template <typename W>
  W* Control(int id) {
    return dialog->findChild<W*>(QString::number(id));
  }
  void Type(const std::string& command) { Control<QComboBox>(CSinglePoint::kIdCommand)->setEditText(QString::fromStdString(command)); }
  // The click is delivered synchronously: the slots it triggers have run when it returns, so a
  // test can read the log on the next line. On a check box each click toggles the state, which
  // matters when the dialog is used again in a loop.
  void Click(int id) { QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton); }
  // Returns a copy of the lines, so a log taken earlier can still be compared after another
  // request has changed the list.
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    QListWidget* log = Control<QListWidget>(CSinglePoint::kIdLog);
    for (int i = 0; i < log->count(); ++i) lines.push_back(Utf8(log->item(i)->text()));
    return lines;
  }
  std::vector<std::string> ValueItems() {
    std::vector<std::string> items;
    QComboBox* values = Control<QComboBox>(CSinglePoint::kIdValue);
    for (int i = 0; i < values->count(); ++i) items.push_back(Utf8(values->itemText(i)));
    return items;
  }
  // The device's bytes of `name` at `index`, and those of a value text in the table's format.
  std::vector<std::uint8_t> DeviceBytes(const char* name, int index) {
    // A value the simulator does not have comes back as an empty vector, the same as a value
    // without bytes.
    return sim().Value(name, index).value_or(std::vector<std::uint8_t>{});
  }
  // Encodes the text with the type and decimals of the configuration's parameter, so that two
  // spellings of one number compare as the same device bytes. An unknown parameter gives an empty
  // result without a message; a text the codec refuses fails the test with its error.
  std::vector<std::uint8_t> BytesOf(const char* name, int index, const char* text) {
    const model::Parameter* p = device().FindParameter(name, index);
    if (!p) return {};
    std::string error;
    const auto bytes = sim::EncodeValueText({name, p->Type(), p->Decimals()}, text, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::vector<std::uint8_t>{});
  }
  std::string Hash() { return Utf8(Control<QLineEdit>(CSinglePoint::kIdHash)->text()); }
  std::string Description() { return Utf8(Control<QLineEdit>(CSinglePoint::kIdDescription)->text()); }

  std::unique_ptr<CSinglePoint> dialog;
};

TEST_F(SinglePointTest, ShowsHashDescriptionAndTypeOfTheCommand) {
  struct Case {
    const char* command;
    const char* hash;
    std::string description;
  };
  // The second command has no description, yet a hash is still expected for it: the hash needs
  // only the name, while the description and type fall back to the two "unknown" texts.
  const Case cases[] = {
      {"n.Err", "0x233", "Код последней ошибки прибора (DEC_dot)"},
      {"APLY", "0x8403", std::string(texts::kUnknownParameter) + " (" + texts::kUndefinedType + ")"},
      {"rEAd", "0x8784", "Измеренное значение канала 0 (STORED_DOT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Type(c.command);
    EXPECT_EQ(Hash(), c.hash);
    EXPECT_EQ(Description(), c.description);
    EXPECT_TRUE(ValueItems().empty());
  }
}

// Checks the state straight after initialization, then how the controls follow the write button
// and the index check box.
TEST_F(SinglePointTest, OpensOnVerAsReadWithoutValueControlsAndNamesEachTableNameOnce) {
  EXPECT_EQ(Hash(), Utf8(QString::asprintf("0x%X", model::Parameter("ver").GetHashCode())));
  EXPECT_EQ(Description(), "Версия прошивки (string)");
  // The dialog itself is not shown here, so isVisible() would be false for every child.
  // isVisibleTo() asks whether the control would appear if the dialog did.
  EXPECT_FALSE(Control<QComboBox>(CSinglePoint::kIdValue)->isVisibleTo(dialog.get()));
  EXPECT_FALSE(Control<QWidget>(CSinglePoint::kIdIndexInAddress)->isEnabled());
  QComboBox* commands = Control<QComboBox>(CSinglePoint::kIdCommand);
  EXPECT_EQ(commands->findText("READ"), commands->findText("READ", Qt::MatchExactly));
  int reads = 0;
  // Each exact match adds 1. The loop is needed because findText() stops at the first hit and
  // could not reveal a second entry of the same name.
  for (int i = 0; i < commands->count(); ++i) reads += commands->itemText(i) == "READ";
  EXPECT_EQ(reads, 1);  // "rEAd" has eight indices in the table

  Click(CSinglePoint::kIdWrite);
  EXPECT_TRUE(Control<QComboBox>(CSinglePoint::kIdValue)->isVisibleTo(dialog.get()));
  EXPECT_TRUE(Control<QWidget>(CSinglePoint::kIdValueLabel)->isVisibleTo(dialog.get()));
  Click(CSinglePoint::kIdHasIndex);
  EXPECT_TRUE(Control<QWidget>(CSinglePoint::kIdIndexInAddress)->isEnabled());
  EXPECT_TRUE(Control<QWidget>(CSinglePoint::kIdIndexInData)->isEnabled());
}

// Walks through three enumerations in a row without clearing anything between them, so items left
// over from the previous command would show up in the next comparison.
TEST_F(SinglePointTest, TheValueListHoldsOnlyTheItemsOfTheLastEnumeration) {
  Type("PrtY");
  EXPECT_EQ(ValueItems(), (std::vector<std::string>{"Отсутствует", "Четность", "Нечетность"}));
  Type("A.Len");
  EXPECT_EQ(ValueItems(), (std::vector<std::string>{"8", "11"}));
  QComboBox* commands = Control<QComboBox>(CSinglePoint::kIdCommand);
  const int sbit = commands->findText("SBIT");
  ASSERT_GE(sbit, 0);
  commands->setCurrentIndex(sbit);
  // Setting the index from code does not emit the combo box's activated signal, which Qt keeps for
  // a user's choice, so the handler is called directly.
  dialog->OnCommandSelected(sbit);
  EXPECT_EQ(ValueItems(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(SinglePointTest, AReadLogsTheFramesAndTheValue) {
  Type("ver");
  Click(CSinglePoint::kIdExecute);
  const auto log = Log();
  // The start of the log is checked from the front and its end from the back, because the frame
  // lines between them can vary in number. The size check keeps all these indices in range.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log.front(), "VER (Версия прошивки)");
  EXPECT_EQ(log[1], "Размер инф-ой части посылки 0 байт.");
  // rfind with position 0 can match only at the very beginning, so this is a "starts with" test;
  // whatever follows the prefix is left open.
  EXPECT_EQ(log[2].rfind("<< Ответ: # 0 : ", 0), 0u) << log[2];
  EXPECT_EQ(log[log.size() - 3].rfind("Инф-ная часть квитанции ответа имеет размер ", 0), 0u);
  EXPECT_EQ(log[log.size() - 2], texts::kLogReadOk);
  EXPECT_EQ(log.back(), "2.14");
}

TEST_F(SinglePointTest, AWriteWithADataIndexReachesThatIndexAndLeavesTheTableAlone) {
  model::Parameter* own = device().FindParameter("Lo.L", 3);
  ASSERT_NE(own, nullptr);
  // Copied before the write, because the dialog must change the device only: the configuration's
  // own parameter has to keep both its value and its empty status.
  const std::string ownValue = own->Value();
  Type("Lo.L");
  Click(CSinglePoint::kIdWrite);
  Click(CSinglePoint::kIdHasIndex);
  Control<QLineEdit>(CSinglePoint::kIdIndex)->setText("3");
  Control<QComboBox>(CSinglePoint::kIdValue)->setEditText("12.5");
  Click(CSinglePoint::kIdExecute);
  const auto log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], texts::kLogIndexInData);
  // The value text the reply decodes to, in the parameter's own number format.
  EXPECT_EQ(log.back().rfind(std::string(texts::kLogWrittenBegin) + "12.5", 0), 0u) << log.back();
  EXPECT_EQ(own->Value(), ownValue);
  EXPECT_EQ(own->Status(), "");
  const auto raw = sim().Value("Lo.L", 3);
  const auto untouched = sim().Value("Lo.L", 2);
  // Both optionals must hold a value before they are dereferenced. Index 2 was not addressed, so
  // its bytes must differ from those just written to index 3.
  ASSERT_TRUE(raw && untouched);
  EXPECT_NE(*raw, *untouched);
}

// The index travels as 16 bits: 65539 would reach index 3.
TEST_F(SinglePointTest, ADataIndexTakesNoNumberAbove65535) {
  const auto before = sim().Value("Lo.L", 3);
  Type("Lo.L");
  Click(CSinglePoint::kIdWrite);
  Click(CSinglePoint::kIdHasIndex);
  QLineEdit* index = Control<QLineEdit>(CSinglePoint::kIdIndex);
  index->clear();
  QTest::keyClicks(index, "65535");
  EXPECT_EQ(Utf8(index->text()), "65535");
  index->clear();
  // The keys arrive one at a time, so the field can refuse a single one: 6553 is accepted, and the
  // final 9, which would make 65539, is dropped. The request below then carries index 6553, and
  // index 3 must stay as it was.
  QTest::keyClicks(index, "65539");
  EXPECT_EQ(Utf8(index->text()), "6553");
  Control<QComboBox>(CSinglePoint::kIdValue)->setEditText("12.5");
  Click(CSinglePoint::kIdExecute);
  EXPECT_EQ(sim().Value("Lo.L", 3), before);
}

TEST_F(SinglePointTest, AnIndexInTheAddressAboveSevenWarnsAndGoesToThatAddress) {
  const std::uint64_t foreignBefore = sim().GetStatistics().framesForeign;
  Type("ver");
  Click(CSinglePoint::kIdHasIndex);
  Click(CSinglePoint::kIdIndexInAddress);
  Control<QLineEdit>(CSinglePoint::kIdIndex)->setText("9");
  Click(CSinglePoint::kIdExecute);
  const auto log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], texts::kLogIndexInAddress);
  EXPECT_EQ(log[1], texts::kLogAddressWarning);
  // Nobody answers at 16 + 9: the request is sent all the same and fails on the time-out.
  EXPECT_GT(sim().GetStatistics().framesForeign, foreignBefore);
  EXPECT_EQ(log.back(), "Таймаут при передаче данных (нет связи)");
}

// An index in the address is added to the device's address (16 here). Within the addresses a device
// can have, it goes there; one that reaches the broadcast address would write into every device on
// the line, and one beyond the address field would wrap round to a low address: neither is sent.
TEST_F(SinglePointTest, AnIndexInTheAddressThatLeavesTheAddressRangeIsNotSent) {
  struct Case {
    const char* index;
    bool sent;
  };
  // With the device at 16, index 238 gives 254, the last address that is sent to. 239 gives 255,
  // the broadcast address; 240 gives 256, which would wrap to 0; 65535 gives 65551, which would
  // wrap to 15.
  const Case cases[] = {{"238", true}, {"239", false}, {"240", false}, {"65535", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const sim::Statistics before = sim().GetStatistics();
    Type("Addr");
    Click(CSinglePoint::kIdWrite);
    // The same dialog serves all the cases and the check box keeps its state, so a plain click in
    // the second case would switch the index off again.
    if (!Control<QCheckBox>(CSinglePoint::kIdHasIndex)->isChecked()) Click(CSinglePoint::kIdHasIndex);
    Click(CSinglePoint::kIdIndexInAddress);
    Control<QLineEdit>(CSinglePoint::kIdIndex)->setText(c.index);
    Control<QComboBox>(CSinglePoint::kIdValue)->setEditText("24");
    Click(CSinglePoint::kIdExecute);
    const auto log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], texts::kLogIndexInAddress);
    EXPECT_EQ(log[1], texts::kLogAddressWarning);
    const sim::Statistics after = sim().GetStatistics();
    // Frames for another address are counted apart from the device's own, so both counters are
    // added up: a zero difference then means that nothing at all went out on the line.
    const std::uint64_t frames =
        after.framesReceived + after.framesForeign - before.framesReceived - before.framesForeign;
    if (c.sent) {
      EXPECT_GT(frames, 0u);
      EXPECT_EQ(log.back(), "Таймаут при передаче данных (нет связи)");
    } else {
      EXPECT_EQ(frames, 0u);
      EXPECT_EQ(log.back(), texts::kLogAddressOutOfRange);
      // Exactly the index note, the warning and the refusal: no frame dump may follow for a
      // request that was not sent.
      EXPECT_EQ(log.size(), 3u);
    }
    // The value 24 was meant for another address, so the simulated device must still hold its own
    // address, 16, in every case.
    EXPECT_EQ(SimInteger("Addr"), 16u);
  }
}

// The encoder reads a number from the start of the text: sent as it is, "1,5" would reach the device
// as 1 and "12abc" as 12, values nobody typed. A number is sent only when the whole text is one; the
// device's own limits still decide (the dialog checks no range).
TEST_F(SinglePointTest, AWriteOfANumberTypeSendsOnlyATextThatIsANumberAsAWhole) {
  struct Case {
    const char* name;
    const char* typed;
    const char* sent;  // the device's value afterwards as its codec prints it; null: nothing sent
  };
  // Blanks around a number are accepted and so is a leading sign. An exponent depends on the type:
  // "1e1" is sent as 10 for Lo.L, but "3e2" is refused for F.tim, as is the fraction "1.5".
  const Case cases[] = {
      {"Lo.L", "1,5", nullptr},    {"Lo.L", "2.5abc", nullptr}, {"Lo.L", "-", nullptr},
      {"Lo.L", " 2.5 ", "2.5"},    {"Lo.L", "1e1", "10"},       {"Lo.L", "-3", "-3"},
      {"F.tim", "12abc", nullptr}, {"F.tim", "3e2", nullptr},   {"F.tim", "1.5", nullptr},
      {"F.tim", "12", "12"},       {"F.tim", "+7 ", "7"},
  };
  Click(CSinglePoint::kIdWrite);
  // Clicked once before the loop, since the check box and the index text keep their state while
  // the command name changes from case to case.
  Click(CSinglePoint::kIdHasIndex);
  Control<QLineEdit>(CSinglePoint::kIdIndex)->setText("3");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.typed + "'");
    const std::vector<std::uint8_t> before = DeviceBytes(c.name, 3);
    const std::uint64_t frames = Frames();
    Type(c.name);
    Control<QComboBox>(CSinglePoint::kIdValue)->setEditText(QString::fromUtf8(c.typed));
    Click(CSinglePoint::kIdExecute);
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    if (c.sent) {
      EXPECT_GT(Frames(), frames);
      EXPECT_EQ(log.back().rfind(texts::kLogWrittenBegin, 0), 0u) << log.back();
      EXPECT_EQ(DeviceBytes(c.name, 3), BytesOf(c.name, 3, c.sent));
    } else {
      EXPECT_EQ(Frames(), frames);
      EXPECT_EQ(log.back(), texts::kLogBadValue);
      EXPECT_EQ(DeviceBytes(c.name, 3), before);
    }
  }
}

TEST_F(SinglePointTest, ARefusedWriteShowsTheDeviceTextInTheLog) {
  // The fault lasts for one frame. The device's refusal must end up as text in the log, with the
  // stored address unchanged and no message box raised.
  sim().InjectFault(sim::Fault{sim::FaultKind::DeviceError, 51, 1});
  Type("Addr");
  Click(CSinglePoint::kIdWrite);
  Control<QComboBox>(CSinglePoint::kIdValue)->setEditText("17");
  Click(CSinglePoint::kIdExecute);
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Редактирование параметра запрещено атрибутами доступа");
  EXPECT_EQ(SimInteger("Addr"), 16u);
  EXPECT_TRUE(prompt().asked().empty());
}

// A read and a write whose reply a bad line loses, delays past its time-out, doubles, cuts, damages or
// turns into another command's: the log says "no errors" only with the device's own value, a failure
// gives its reason, and the next request on a clean line shows its own reply.
TEST_F(SinglePointTest, OnABadLineTheLogShowsOnlyTheDevicesOwnAnswerOrWhyThereIsNone) {
  struct Case {
    const char* what;
    sim::FaultKind kind;
    int frames;
  };
  const Case cases[] = {
      {"lost once", sim::FaultKind::Silence, 1},     {"lost", sim::FaultKind::Silence, sim::kPersistent},
      {"late once", sim::FaultKind::Late, 1},        {"late", sim::FaultKind::Late, sim::kPersistent},
      {"doubled", sim::FaultKind::Duplicate, 1},     {"cut", sim::FaultKind::Cut, sim::kPersistent},
      {"damaged", sim::FaultKind::Corrupt, 1},       {"damaged always", sim::FaultKind::Corrupt, sim::kPersistent},
      {"foreign", sim::FaultKind::OtherHash, 1},     {"foreign always", sim::FaultKind::OtherHash, sim::kPersistent},
  };
  Type("Lo.L");
  Click(CSinglePoint::kIdHasIndex);
  Control<QLineEdit>(CSinglePoint::kIdIndex)->setText("3");
  // Counts up before each request, so every write carries a new value: the first read takes 101,
  // the first write 102, typed as "10.2", and the next write 104, typed as "10.4". A reply left
  // over from an earlier write therefore cannot pass for the current one.
  int tenths = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool write : {false, true}) {
      SCOPED_TRACE(write ? "write" : "read");
      const auto before = DeviceBytes("Lo.L", 3);
      ++tenths;
      const std::string typed = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
      Click(write ? CSinglePoint::kIdWrite : CSinglePoint::kIdRead);
      if (write) Control<QComboBox>(CSinglePoint::kIdValue)->setEditText(QString::fromStdString(typed));
      // Injected only after the controls are set and cleared right after the request, so that the
      // fault hits this request and not the clean read that follows.
      sim().InjectFault(sim::Fault{c.kind, 0, c.frames});
      Click(CSinglePoint::kIdExecute);
      sim().ClearFault();
      auto log = Log();
      ASSERT_FALSE(log.empty());
      // The two requests end differently: a successful write puts its message and value in the
      // last line, while a successful read has "no errors" in the line before last and the bare
      // value in the last.
      const bool ok = write ? log.back().rfind(texts::kLogWrittenBegin, 0) == 0
                            : log.size() >= 2 && log[log.size() - 2] == texts::kLogReadOk;
      if (ok && write) {
        // The value the device's reply carries back, in the parameter's own number format.
        const std::string back = log.back().substr(std::string(texts::kLogWrittenBegin).size());
        // The last character belongs to the message and not to the number, so it is cut off.
        // Comparing encoded bytes lets the reply's number format differ from the typed text.
        EXPECT_EQ(BytesOf("Lo.L", 3, back.substr(0, back.size() - 1).c_str()), BytesOf("Lo.L", 3, typed.c_str()));
        EXPECT_EQ(DeviceBytes("Lo.L", 3), BytesOf("Lo.L", 3, typed.c_str()));
      } else if (ok) {
        EXPECT_EQ(BytesOf("Lo.L", 3, log.back().c_str()), before) << log.back();
      } else {
        EXPECT_NE(log.back(), "") << "a failure with no reason";
      }
      // A fault on every frame leaves no valid reply, so success would be false. Lateness is
      // excepted, and for the faults of a single frame either outcome is accepted, as long as the
      // checks above hold.
      if (c.frames == sim::kPersistent && c.kind != sim::FaultKind::Late) {
        EXPECT_FALSE(ok) << log.back();
      }
      // The same request again on a clean line: its own answer.
      Click(CSinglePoint::kIdRead);
      Click(CSinglePoint::kIdExecute);
      log = Log();
      ASSERT_GE(log.size(), 2u);
      ASSERT_EQ(log[log.size() - 2], texts::kLogReadOk) << log.back();
      // Compared with what the device holds now and not with the typed text, because a write
      // reported as failed may still have reached the device when only its reply was lost.
      EXPECT_EQ(BytesOf("Lo.L", 3, log.back().c_str()), DeviceBytes("Lo.L", 3)) << log.back();
    }
  }
  EXPECT_TRUE(prompt().asked().empty());
}

TEST_F(SinglePointTest, OnADeadLineTheDialogGoesOnWithItsEventsWhileTheRequestRunsAndDropsAClickMeanwhile) {
  Type("ver");
  sim().InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent});
  // The log of one request with its attempts.
  Click(CSinglePoint::kIdExecute);
  const std::vector<std::string> alone = Log();

  // Stays empty unless the timer fires, which separates "no event was handled" from "the log was
  // empty at that moment".
  std::optional<std::vector<std::string>> seen;
  // A zero timer fires as soon as events are processed. Nothing runs an event loop between here
  // and the click below, so the callback can run only from inside that click's request, and its
  // own click lands while the first request is still busy.
  QTimer::singleShot(0, dialog.get(), [&] {
    seen = Log();
    Click(CSinglePoint::kIdExecute);
  });
  Click(CSinglePoint::kIdExecute);
  sim().ClearFault();

  ASSERT_TRUE(seen) << "the dialog took no event while its request had the line";
  ASSERT_FALSE(seen->empty());
  EXPECT_EQ(seen->front(), "VER (Версия прошивки)");
  // Fewer lines than in the finished log prove that the callback ran in the middle of the request
  // and not after it.
  EXPECT_LT(seen->size(), Log().size()) << "the request had ended";
  EXPECT_EQ(Log(), alone) << "the click meanwhile sent the request again";
}

// The name is checked before anything is sent: one error prompt, an empty log and an unchanged
// frame count.
TEST_F(SinglePointTest, AnUnknownCommandIsNotSent) {
  const std::uint64_t before = Frames();
  Type("QQQ");
  Click(CSinglePoint::kIdExecute);
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Параметер 'QQQ' не описан!");
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Frames(), before);
}

TEST_F(SinglePointTest, ExitClosesWithoutSending) {
  // The dialog has to be visible first, or the check that the exit button hides it would hold
  // without any click.
  dialog->show();
  const std::uint64_t before = Frames();
  Click(CSinglePoint::kIdExit);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Frames(), before);
}

// The search answers an unknown name with an information prompt, whereas executing the same name
// above raises an error prompt.
TEST_F(SinglePointTest, AParameterOutsideTheMainTreeIsReported) {
  Type("QQQ");
  Click(CSinglePoint::kIdFindInTree);
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kMessageCaption);
  EXPECT_EQ(asked[0].text, texts::kNotFoundInTree);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Info);
}

}  // namespace

