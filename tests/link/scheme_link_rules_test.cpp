// The link rules of the function blocks against the demo device: the full-level tree of the demo data
// read into a device, its blocks laid out as the device lays them out, the values set as a read from
// the device would leave them, and the user's answers scripted.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/support/owner_demo.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "model/scheme_link_texts.h"
#include "model/zone_questions.h"
#include "platform/bridge.h"

namespace {

namespace lt = model::scheme_link_texts;
using model::SchemeBlock;

// One parameter value by name, index and text. It holds bare pointers, so the texts must outlive
// it; the tests pass string literals.
struct Value {
  const char* name;
  int index;
  const char* value;
};

// Runs the link rules on the demo tree with scripted answers. A test sets values with Given,
// queues answers, calls Connect, and then checks the values, their change flags and the questions
// asked. Prompt and zone questions are installed globally, so TearDown takes them out again.
class SchemeLinkRulesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(demo.ok()) << demo.error();
    model::theAppState().Reset();
    // The test keeps its own reference to the prompt, to queue answers and to read back what was
    // asked.
    prompt = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(prompt);
    questions = std::make_shared<model::ScriptedZoneQuestions>();
    model::SetZoneQuestions(questions);
    // The positions have to be set before a test runs, because a key's object is chosen by where
    // the key stands.
    device().ArrangeSchemeBlocks();
  }
  void TearDown() override {
    platform::SetPrompt(nullptr);
    model::SetZoneQuestions(nullptr);
    model::theAppState().Reset();
  }

  Device& device() { return demo.device(); }
  model::SchemeBlockSet& blocks() { return device().m_Blocks; }
  // These accessors count from 1, as the block names do, while the vectors and parameter indices
  // count from 0. Passing 0 would wrap to a huge index.
  model::ChannelBlock& Channel(int n) { return blocks().Channels()[static_cast<std::size_t>(n - 1)]; }
  SchemeBlock& Input(int n) { return blocks().Inputs()[static_cast<std::size_t>(n - 1)]; }
  model::SwitchBlock& Switch(int n) { return blocks().Switches()[static_cast<std::size_t>(n - 1)]; }
  model::ConverterBlock& Converter(int n) { return blocks().Converters()[static_cast<std::size_t>(n - 1)]; }
  model::ActuatorZoneBlock& Zone(int n) { return blocks().Zones()[static_cast<std::size_t>(n - 1)]; }
  SchemeBlock& Output(int n) { return blocks().OutputElements()[static_cast<std::size_t>(n - 1)]; }
  model::KeyBlock& Key(int n) { return blocks().Keys()[static_cast<std::size_t>(n - 1)]; }

  // The device's values as a read leaves them: set, and not changed by the user.
  void Given(std::initializer_list<Value> values) {
    for (const Value& v : values) {
      ASSERT_TRUE(demo.Set(v.name, v.index, v.value)) << v.name << ":" << v.index;
      // Setting a value may leave a change flag; clearing it lets later checks see just what the
      // link rule changed.
      P(v.name, v.index).ClearChangeFlags();
    }
  }
  model::Parameter& P(const char* name, int index) {
    model::Parameter* p = device().FindParameter(name, index);
    // A mistyped name ends the test with an exception instead of a null dereference.
    if (!p) throw std::runtime_error(std::string("no parameter ") + name);
    return *p;
  }
  std::string V(const char* name, int index) { return P(name, index).Value(); }
  bool Changed(const char* name, int index) { return P(name, index).ChangedByUser(); }
  // Every value of the list as given, none changed by the user.
  void ExpectUnchanged(std::initializer_list<Value> values) {
    for (const Value& v : values) {
      EXPECT_EQ(V(v.name, v.index), v.value) << v.name << ":" << v.index;
      EXPECT_FALSE(Changed(v.name, v.index)) << v.name << ":" << v.index;
    }
  }
  // Every value of the list as given, changed by the user so that writing the changed values sends it.
  void ExpectWritten(std::initializer_list<Value> values) {
    for (const Value& v : values) {
      EXPECT_EQ(V(v.name, v.index), v.value) << v.name << ":" << v.index;
      // The flag matters as much as the value: a right value without it would not be sent when the
      // changed values are written.
      EXPECT_TRUE(Changed(v.name, v.index)) << v.name << ":" << v.index;
    }
  }
  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const auto& box : prompt->asked()) texts.push_back(box.text);
    return texts;
  }
  bool Connect(SchemeBlock& from, SchemeBlock& to) {
    // Starts as true so that the check after the call proves that Connect cleared it.
    bool changed = true;
    const bool result = from.Connect(&to, changed);
    EXPECT_FALSE(changed) << "the out flag is cleared";
    return result;
  }
  static std::string Confirmation(const char* first, const char* second) {
    return std::string("Элемент '") + first + "' соединить/отсоединить \nс/от элемента '" + second + "'?";
  }

  linktest::OwnerDemo demo;
  std::shared_ptr<platform::ScriptedPrompt> prompt;
  std::shared_ptr<model::ScriptedZoneQuestions> questions;
};

// --- regulators and recorders ----------------------------------------------------------------------

TEST_F(SchemeLinkRulesTest, WhatAChannelMayBeLinkedTo) {
  // Row of one channel 1 case: the regulator's state and output, the block to link to, and the
  // refusal text, or null where no message is due.
  struct Row {
    const char* what;
    const char* regulatorOn;
    const char* regulatorOutput;
    SchemeBlock* other;
    bool may;
    const char* refusal;
  };
  const Row rows[] = {
      {"a regulator at a converter: no switch", "Включен", "ПВС", &Switch(1), false, lt::kRegulatorNotToSwitch},
      {"a regulator at a switch: no converter", "Включен", "Коммутатор №1", &Converter(1), false,
       lt::kRegulatorNotToConverter},
      {"a free regulator to a switch", "Включен", "Ничего", &Switch(2), true, nullptr},
      {"a free regulator to a converter", "Включен", "Ничего", &Converter(2), true, nullptr},
      {"a regulator switched off", "Отключен", "Ничего", &Switch(1), false, nullptr},
      {"the recorder to an output element", "Отключен", "ПВС", &Output(1), true, nullptr},
      {"nothing to a zone", "Включен", "Ничего", &Zone(1), false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new prompt for each row starts the question count at zero. It replaces the fixture's one,
    // so the checks read fresh and not Asked().
    auto fresh = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(fresh);
    Given({{"rEGL", 0, row.regulatorOn}, {"OD.tP", 0, row.regulatorOutput}});
    EXPECT_EQ(Channel(1).CanConnectTo(row.other), row.may);
    // A refusal without text stays silent: a regulator switched off and a zone are turned down
    // with no message.
    ASSERT_EQ(fresh->asked().size(), row.refusal ? 1u : 0u);
    if (row.refusal) {
      EXPECT_EQ(fresh->asked()[0].text, row.refusal);
      EXPECT_EQ(fresh->asked()[0].icon, platform::PromptIcon::Error);
      // Connecting refuses the same way, before any confirmation, and changes nothing.
      EXPECT_FALSE(Connect(Channel(1), *row.other));
      ASSERT_EQ(fresh->asked().size(), 2u);
      EXPECT_EQ(fresh->asked()[1].text, row.refusal);
      ExpectUnchanged({{"OD.tP", 0, row.regulatorOutput}});
    }
  }
}

// Connect is a toggle: the same call links two free blocks and unlinks two linked ones, after a
// confirmation. Linking and unlinking both change the two sides, the channel's output and the
// switch's input.
TEST_F(SchemeLinkRulesTest, ARegulatorIsLinkedToASwitchAndUnlinkedAgain) {
  Given({{"rEGL", 0, "Включен"},
         {"OD.tP", 0, "Ничего"},
         {"r.in.1", 0, "Регулятор отключен"},
         {"r.in.2", 0, "Регулятор отключен"},
         {"r.in.3", 0, "Регулятор отключен"},
         {"r.in.4", 0, "Регулятор отключен"}});
  EXPECT_FALSE(Channel(1).IsConnectedTo(&Switch(1)));

  // Answering no must leave both sides as they were, with no change flags.
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_FALSE(Connect(Channel(1), Switch(1)));
  ExpectUnchanged({{"OD.tP", 0, "Ничего"}, {"r.in.1", 0, "Регулятор отключен"}});
  EXPECT_EQ(Asked(), std::vector<std::string>{Confirmation("Канал №1", "Коммутатор №1")});

  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Channel(1).Regulator(), Switch(1))) << "the regulator passes the link to its channel";
  // The regulator takes the first of the switch's four inputs that is free, r.in.1, and the others
  // stay untouched.
  ExpectWritten({{"OD.tP", 0, "Коммутатор №1"}, {"r.in.1", 0, "Регулятор №1"}});
  ExpectUnchanged({{"r.in.2", 0, "Регулятор отключен"}});
  EXPECT_TRUE(Channel(1).IsConnectedTo(&Switch(1)));
  EXPECT_TRUE(Channel(1).Regulator().IsConnectedTo(&Switch(1)));

  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Channel(1), Switch(1)));
  EXPECT_EQ(V("OD.tP", 0), "Ничего");
  EXPECT_EQ(V("r.in.1", 0), "Регулятор отключен");
  EXPECT_FALSE(Channel(1).IsConnectedTo(&Switch(1)));
  // One for the refused try, one for the link and one for the unlink.
  EXPECT_EQ(prompt->asked().size(), 3u) << "three confirmations, no warning";
}

// A switch has four regulator inputs. With all of them taken the link fails after the
// confirmation, and the channel's output must not be left naming the switch.
TEST_F(SchemeLinkRulesTest, AFifthRegulatorFindsNoFreeSwitchInput) {
  Given({{"rEGL", 0, "Включен"},
         {"OD.tP", 0, "Ничего"},
         {"r.in.1", 0, "Регулятор №2"},
         {"r.in.2", 0, "Регулятор №3"},
         {"r.in.3", 0, "Регулятор №4"},
         {"r.in.4", 0, "Регулятор №5"}});
  // An empty name stands for no free input; otherwise the parameter's name is returned, as with
  // r.in.3 below.
  EXPECT_EQ(Switch(1).FindFreeRegulatorInput(), "");
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_FALSE(Connect(Channel(1), Switch(1)));
  EXPECT_EQ(Asked(), (std::vector<std::string>{Confirmation("Канал №1", "Коммутатор №1"), lt::kSwitchInputsExhausted}));
  ExpectUnchanged({{"OD.tP", 0, "Ничего"}, {"r.in.4", 0, "Регулятор №5"}});

  Given({{"r.in.3", 0, "Регулятор отключен"}});
  EXPECT_EQ(Switch(1).FindFreeRegulatorInput(), "r.in.3");
}

// Unlinking has to compare the whole number. A search for "Регулятор №1" as a mere beginning would
// match r.in.1 with number 10 and free the wrong input.
TEST_F(SchemeLinkRulesTest, UnlinkingARegulatorFreesTheSwitchInputThatNamesItsWholeNumber) {
  // "Регулятор №10" is no item of the device's, but a text an imported file can hold; it must not be
  // taken for regulator 1.
  Given({{"rEGL", 0, "Включен"},
         {"OD.tP", 0, "Коммутатор №1"},
         {"r.in.1", 0, "Регулятор №10"},
         {"r.in.2", 0, "Регулятор №1"},
         {"r.in.3", 0, "Регулятор отключен"},
         {"r.in.4", 0, "Регулятор отключен"}});
  ASSERT_TRUE(Channel(1).IsConnectedTo(&Switch(1)));
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Channel(1), Switch(1)));
  ExpectUnchanged({{"r.in.1", 0, "Регулятор №10"}});
  ExpectWritten({{"r.in.2", 0, "Регулятор отключен"}, {"OD.tP", 0, "Ничего"}});
  EXPECT_EQ(prompt->asked().size(), 1u) << "no warning about the switch side";
  EXPECT_FALSE(Channel(1).IsConnectedTo(&Switch(1)));
}

// Takes channel 3, whose parameters have index 2, through a link and an unlink for each partner.
// The regulator and the recorder use different parameters, so the two rows do not disturb each
// other.
TEST_F(SchemeLinkRulesTest, ARegulatorDrivesAConverterAndARecorderAnOutputElement) {
  struct Row {
    const char* what;
    SchemeBlock* other;
    std::vector<Value> linked;
    std::vector<Value> unlinked;
  };
  Given({{"rEGL", 2, "Включен"}, {"OD.tP", 2, "Ничего"}, {"r.OD.i", 2, "Нет"}, {"OP.i", 2, "Не задействован"}});
  const Row rows[] = {
      {"the regulator to converter 2", &Converter(2), {{"OD.tP", 2, "ПВС"}, {"r.OD.i", 2, "ПВС №2"}},
       {{"OD.tP", 2, "Ничего"}}},
      {"the recorder to output element 2", &Output(2), {{"OP.i", 2, "Выходн.элемент №2"}},
       {{"OP.i", 2, "Не задействован"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    prompt->QueueAnswer(platform::IDYES);
    EXPECT_TRUE(Connect(Channel(3), *row.other));
    for (const Value& v : row.linked) ExpectWritten({v});
    EXPECT_TRUE(Channel(3).IsConnectedTo(row.other));
    prompt->QueueAnswer(platform::IDYES);
    EXPECT_TRUE(Connect(Channel(3), *row.other));
    // After the unlink only the values are compared, not the change flags.
    for (const Value& v : row.unlinked) EXPECT_EQ(V(v.name, v.index), v.value);
    EXPECT_FALSE(Channel(3).IsConnectedTo(row.other));
  }
  EXPECT_EQ(prompt->asked().size(), 4u);
}

// A switch's link to a converter is held in two parameters: Out.d says that the output is
// connected and c.OD.i names the converter. Unlinking is seen in Out.d.
TEST_F(SchemeLinkRulesTest, ASwitchDrivesAConverter) {
  Given({{"Out.d", 1, "Отключено"}, {"c.OD.i", 1, "Нет"}});
  EXPECT_FALSE(Switch(2).CanConnectTo(&Zone(1)));
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Switch(2), Converter(1)));
  ExpectWritten({{"Out.d", 1, "Подключено"}, {"c.OD.i", 1, "ПВС №1"}});
  EXPECT_TRUE(Switch(2).IsConnectedTo(&Converter(1)));
  EXPECT_FALSE(Switch(2).IsConnectedTo(&Converter(2)));
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Switch(2), Converter(1)));
  EXPECT_EQ(V("Out.d", 1), "Отключено");
  EXPECT_FALSE(Switch(2).IsConnectedTo(&Converter(1)));
  EXPECT_EQ(Asked().front(), Confirmation("Коммутатор №2", "Преобразователь сигналов №1"));
}

// --- inputs ----------------------------------------------------------------------------------------

// The eight slots of channel n's computer: (kind, input) each, the rest unused.
std::vector<Value> Slots(int channel, std::vector<std::pair<const char*, const char*>> slots) {
  std::vector<Value> values;
  // Pads a short list to eight unused slots, so values left from the demo data cannot take part.
  slots.resize(8, {"Не задан", "0"});
  for (int m = 0; m < 8; ++m) {
    // Slots of the channels follow one another, eight to a channel: slot 2 of channel 4 is 8 * 3 +
    // 2 = 26.
    const int index = 8 * (channel - 1) + m;
    values.push_back({"t.in.", index, slots[static_cast<std::size_t>(m)].first});
    values.push_back({"in.", index, slots[static_cast<std::size_t>(m)].second});
  }
  return values;
}

// The used slots must stay without gaps, since n.in.C counts them from the first. Removing input 2
// from slot 1 moves input 9 there from slot 2, clears slot 2 and lowers the count from 3 to 2.
TEST_F(SchemeLinkRulesTest, UnlinkingTheSecondOfThreeInputsMovesTheThirdUp) {
  Given({{"CAL.t", 0, "Среднее"}, {"n.in.C", 0, "3"}});
  // The stored number is the input's number less one: 1 stands for input 2 and 8 for input 9.
  for (const Value& v : Slots(1, {{"Датчик", "0"}, {"Датчик", "1"}, {"Сетевой фильтр", "8"}})) Given({v});
  ASSERT_TRUE(Input(2).IsConnectedTo(&Channel(1)));
  ASSERT_TRUE(Input(9).IsConnectedTo(&Channel(1).Computer()));

  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Input(2), Channel(1)));
  EXPECT_EQ(Asked(), std::vector<std::string>{Confirmation("Вход №2", "Канал №1")});
  ExpectWritten({{"t.in.", 1, "Сетевой фильтр"}, {"in.", 1, "8"}, {"n.in.C", 0, "2"}});
  EXPECT_EQ(V("t.in.", 2), "Не задан");
  // The slot before the removed one is neither moved nor flagged as changed.
  ExpectUnchanged({{"t.in.", 0, "Датчик"}, {"in.", 0, "0"}});
  EXPECT_FALSE(Input(2).IsConnectedTo(&Channel(1)));
  EXPECT_TRUE(Input(1).IsConnectedTo(&Channel(1)));
  EXPECT_TRUE(Input(9).IsConnectedTo(&Channel(1)));
}

// With the computer switched off its old count of 5 means nothing. The first link turns the
// computer on, fills its first slot, index 8 for channel 2, and sets the count to 1 rather than 6.
TEST_F(SchemeLinkRulesTest, TheFirstInputSwitchesAComputerOnAsARepeater) {
  Given({{"CAL.t", 1, "Вычислитель отключен"}, {"n.in.C", 1, "5"}});
  for (const Value& v : Slots(2, {})) Given({v});
  EXPECT_FALSE(Input(3).IsConnectedTo(&Channel(2)));
  prompt->QueueAnswer(platform::IDYES);
  // Linked from the computer's side: it asks the input to link to its channel.
  EXPECT_TRUE(Connect(Channel(2).Computer(), Input(3)));
  ExpectWritten({{"CAL.t", 1, "Повторитель"}, {"t.in.", 8, "Датчик"}, {"in.", 8, "2"}, {"n.in.C", 1, "1"}});
  EXPECT_TRUE(Input(3).IsConnectedTo(&Channel(2).Computer()));
}

// A new input goes into the slot that the count points at. Channel 4 starts at index 24 and has
// two inputs, so input 10 lands in index 26.
TEST_F(SchemeLinkRulesTest, AComputerTakesInputsUpToEight) {
  for (const Value& v : Slots(4, {{"Датчик", "0"}, {"Датчик", "1"}})) Given({v});
  Given({{"CAL.t", 3, "Максимум"}, {"n.in.C", 3, "2"}});
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Input(10), Channel(4)));
  ExpectWritten({{"t.in.", 26, "Сетевой фильтр"}, {"in.", 26, "9"}, {"n.in.C", 3, "3"}});
  EXPECT_TRUE(Input(10).IsConnectedTo(&Channel(4)));

  // Only the count is set to 8 while later slots stay unused, which shows that the refusal rests
  // on the count.
  Given({{"n.in.C", 3, "8"}});
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_FALSE(Connect(Input(5), Channel(4)));
  EXPECT_EQ(Asked().back(), lt::kTooManyInputs);
  ExpectUnchanged({{"n.in.C", 3, "8"}, {"t.in.", 31, "Не задан"}});
}

// IsConnectedTo goes by the input's name while the unlink looks for its number. Input 5 would be
// stored as 4, the slot holds 2, so the unlink finds nothing and must return false without
// lowering the count.
TEST_F(SchemeLinkRulesTest, UnlinkingAnInputThatNoSlotHoldsLeavesTheComputerAlone) {
  // Input 5 bears the name of input 3, so the slot that holds input 3 names it too; but no slot holds
  // input 5 itself, and the real input 3 must not be dropped from the count.
  Given({{"CAL.t", 0, "Повторитель"}, {"n.in.C", 0, "1"}});
  for (const Value& v : Slots(1, {{"Датчик", "2"}})) Given({v});
  // Gives input 5 the same name as input 3, which makes the connection check answer yes for both.
  Input(5).Element()->SetValue("Название", "Вход №3", false);
  ASSERT_TRUE(Input(5).IsConnectedTo(&Channel(1)));

  prompt->QueueAnswer(platform::IDYES);
  EXPECT_FALSE(Connect(Input(5), Channel(1)));
  ExpectUnchanged({{"n.in.C", 0, "1"}, {"t.in.", 0, "Датчик"}, {"in.", 0, "2"}, {"CAL.t", 0, "Повторитель"}});
  EXPECT_TRUE(Input(3).IsConnectedTo(&Channel(1)));
}

// The message appears twice because asking whether a link is possible reports the refusal itself,
// and Connect reports it again.
TEST_F(SchemeLinkRulesTest, APositionSensorNeedsAThreePositionActuator) {
  Given({{"SE.P", 0, "2-позиционный ИМ"}, {"dLP", 0, "Нет"}, {"t.DP", 0, "Не задан"}, {"i.DP", 0, "0"}});
  EXPECT_FALSE(Input(9).CanConnectTo(&Zone(1)));
  EXPECT_FALSE(Connect(Input(9), Zone(1)));
  EXPECT_EQ(Asked(), (std::vector<std::string>{lt::kSensorOnlyForThreePosition, lt::kSensorOnlyForThreePosition}));
  ExpectUnchanged({{"dLP", 0, "Нет"}});

  Given({{"SE.P", 0, "3-позиционный ИМ"}});
  EXPECT_TRUE(Input(9).CanConnectTo(&Zone(1)));
}

// A position sensor is held in three parameters of the zone: whether there is one, its kind and
// its number. Inputs 4 and 10 give the kinds "Датчик" with 3 and "Сетевой фильтр" with 9.
TEST_F(SchemeLinkRulesTest, AnInputGivesAZoneItsPositionWithoutConfirmation) {
  Given({{"SE.P", 1, "3-позиционный ИМ"}, {"dLP", 1, "Нет"}, {"t.DP", 1, "Не задан"}, {"i.DP", 1, "0"}});
  struct Row {
    int input;
    const char* kind;
    const char* number;
  };
  for (const Row row : {Row{4, "Датчик", "3"}, Row{10, "Сетевой фильтр", "9"}}) {
    SCOPED_TRACE(row.input);
    EXPECT_TRUE(Connect(Input(row.input), Zone(2)));
    ExpectWritten({{"dLP", 1, "Есть"}, {"t.DP", 1, row.kind}, {"i.DP", 1, row.number}});
    EXPECT_TRUE(Input(row.input).IsConnectedTo(&Zone(2)));
    // The second Connect unlinks, so the next row starts from a zone without a sensor.
    EXPECT_TRUE(Connect(Input(row.input), Zone(2)));
    EXPECT_EQ(V("dLP", 1), "Нет");
    EXPECT_FALSE(Input(row.input).IsConnectedTo(&Zone(2)));
  }
  EXPECT_TRUE(prompt->asked().empty());
}

// --- signal converters and zones -------------------------------------------------------------------

class ConverterToZoneTest : public SchemeLinkRulesTest {
protected:
  void SetUp() override {
    // The base set-up must come first, as Given works on the arranged demo device and clears its
    // change flags.
    SchemeLinkRulesTest::SetUp();
    Given({{"SE.P", 0, "3-позиционный ИМ"}, {"S.MD", 0, "Свободен"}, {"SE.P", 1, "3-позиционный ИМ"},
           {"S.MD", 1, "Свободен"}});
    // Each converter has two ranges, with one zone count per range: converter 1 uses nPC 0 and 1,
    // converter 2 uses 2 and 3.
    for (int i = 0; i < 4; ++i) Given({{"nPC", i, "0"}});
    // A range has two zone slots, so range r of nPC owns PCP.i at 2 * r and 2 * r + 1.
    for (int i = 0; i < 8; ++i) Given({{"PCP.i", i, "Нет"}});
  }
};

// Linking needs a polarity to choose the range. A zone with polarity 0 makes Connect ask for it;
// positive leads to the first range, and a cancelled question leaves zone and converter unchanged.
TEST_F(ConverterToZoneTest, AZoneWithoutPolarityIsAskedForIt) {
  // No answer is queued, and the scripted questions then act as a cancel.
  EXPECT_FALSE(Connect(Converter(1), Zone(1))) << "cancelled";
  EXPECT_EQ(questions->polarityAsked(), 1);
  EXPECT_EQ(Zone(1).Polarity(), 0);
  ExpectUnchanged({{"nPC", 0, "0"}, {"PCP.i", 0, "Нет"}});

  questions->QueuePolarity(1);
  EXPECT_TRUE(Connect(Converter(1), Zone(1)));
  EXPECT_EQ(Zone(1).Polarity(), 1);
  ExpectWritten({{"PCP.i", 0, "Зона ИМ №1"}, {"nPC", 0, "1"}});
  ExpectUnchanged({{"nPC", 1, "0"}});
  EXPECT_TRUE(Converter(1).IsConnectedTo(&Zone(1)));
  EXPECT_TRUE(prompt->asked().empty()) << "no confirmation, and the polarity matches the range";
  EXPECT_EQ(questions->actuatorTypeAsked(), 0);
}

// Converter 2's second range is nPC 3, and its first slot is PCP.i 2 * 3 = 6. The first range, nPC
// 2, must stay as it was.
TEST_F(ConverterToZoneTest, ANegativeZoneTakesTheSecondRange) {
  questions->QueuePolarity(-1);
  EXPECT_TRUE(Connect(Converter(2), Zone(2)));
  ExpectWritten({{"PCP.i", 6, "Зона ИМ №2"}, {"nPC", 3, "1"}});
  ExpectUnchanged({{"nPC", 2, "0"}});
  EXPECT_TRUE(Converter(2).IsConnectedTo(&Zone(2)));
  EXPECT_FALSE(Converter(1).IsConnectedTo(&Zone(2)));
}

// A zone whose actuator is switched off or has no data yet is asked for a type: 1 gives two
// positions, 2 gives three, and 0 cancels. A cancel must leave the count and the actuator
// unchanged.
TEST_F(ConverterToZoneTest, AZoneWithoutActuatorIsAskedItsType) {
  struct Row {
    const char* actuator;
    int answer;
    const char* result;  // null: cancelled
  };
  const Row rows[] = {{"ИМ отключен", 2, "3-позиционный ИМ"}, {"Нет данных", 1, "2-позиционный ИМ"},
                      {"ИМ отключен", 0, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.actuator) + " " + std::to_string(row.answer));
    // Undoes the link of the row before; otherwise Connect would unlink instead.
    Given({{"SE.P", 0, row.actuator}, {"nPC", 0, "0"}, {"PCP.i", 0, "Нет"}});
    questions->QueuePolarity(1);
    questions->QueueActuatorType(row.answer);
    // Back to no polarity, so that the polarity queued for this row is asked for and used up.
    Zone(1).SetPolarity(0);
    EXPECT_EQ(Connect(Converter(1), Zone(1)), row.result != nullptr);
    if (row.result) {
      ExpectWritten({{"SE.P", 0, row.result}, {"nPC", 0, "1"}});
    } else {
      ExpectUnchanged({{"SE.P", 0, row.actuator}, {"nPC", 0, "0"}});
    }
  }
  EXPECT_EQ(questions->actuatorTypeAsked(), 3);
}

// The count alone decides that a range is full. PCP.i 1 is still free here, yet with nPC at 2 the
// link is refused and nothing is written.
TEST_F(ConverterToZoneTest, AFullRangeTakesNoFurtherZone) {
  Given({{"nPC", 0, "2"}, {"PCP.i", 0, "Зона ИМ №2"}});
  // With the polarity known beforehand Connect goes straight to the count check.
  ASSERT_TRUE(Zone(1).SetPolarity(1));
  EXPECT_FALSE(Connect(Converter(1), Zone(1)));
  EXPECT_EQ(Asked(), std::vector<std::string>{lt::kBadZoneCount});
  ExpectUnchanged({{"nPC", 0, "2"}, {"PCP.i", 1, "Нет"}});
}

// Zones in a range are kept without gaps, as the count covers the first slots. When zone 1 leaves
// slot 0, zone 2 moves there from slot 1 and the count drops from 2 to 1; unlinking zone 2 then
// brings it to 0.
TEST_F(ConverterToZoneTest, UnlinkingTheFirstZoneOfARangeMovesTheSecondUp) {
  Given({{"nPC", 0, "2"}, {"PCP.i", 0, "Зона ИМ №1"}, {"PCP.i", 1, "Зона ИМ №2"}});
  ASSERT_TRUE(Zone(1).SetPolarity(1));
  ASSERT_TRUE(Zone(2).SetPolarity(1));
  EXPECT_TRUE(Connect(Converter(1), Zone(1)));
  ExpectWritten({{"PCP.i", 0, "Зона ИМ №2"}, {"nPC", 0, "1"}});
  EXPECT_FALSE(Converter(1).IsConnectedTo(&Zone(1)));
  EXPECT_TRUE(Converter(1).IsConnectedTo(&Zone(2)));

  EXPECT_TRUE(Connect(Converter(1), Zone(2)));
  EXPECT_EQ(V("nPC", 0), "0");
  EXPECT_FALSE(Converter(1).IsConnectedTo(&Zone(2)));
  EXPECT_TRUE(prompt->asked().empty());
  EXPECT_EQ(questions->polarityAsked(), 0) << "an unlink asks nothing";
}

// IsConnectedTo does more than look: when a zone hangs on the range of the other polarity it asks
// whether to correct the zone, and a yes changes the polarity. The answer to the prompt does not
// alter its result.
TEST_F(ConverterToZoneTest, AZoneLinkedThroughTheOtherRangeIsOfferedItsPolarity) {
  // nPC 1 is the second, negative range of converter 1, and PCP.i 2 is its first slot. The
  // positive polarity set next contradicts that.
  Given({{"nPC", 1, "1"}, {"PCP.i", 2, "Зона ИМ №1"}});
  ASSERT_TRUE(Zone(1).SetPolarity(1));
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_TRUE(Converter(1).IsConnectedTo(&Zone(1)));
  EXPECT_EQ(Zone(1).Polarity(), 1);
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Converter(1).IsConnectedTo(&Zone(1)));
  EXPECT_EQ(Zone(1).Polarity(), -1);
  // The polarity now fits the range, so the third call must not ask.
  EXPECT_TRUE(Converter(1).IsConnectedTo(&Zone(1)));
  ASSERT_EQ(prompt->asked().size(), 2u) << "asked only while the polarity was wrong";
  EXPECT_EQ(prompt->asked()[0].text, lt::kPolarityWrong);
  EXPECT_EQ(prompt->asked()[0].icon, platform::PromptIcon::Question);
  EXPECT_EQ(prompt->asked()[0].buttons, platform::PromptButtons::YesNo);
}

// A zone whose semaphore S.MD says it is taken asks before changing polarity. No keeps the old one
// and returns false; yes forces the change.
TEST_F(ConverterToZoneTest, ABusyZoneChangesItsPolarityOnlyWhenTheUserInsists) {
  Given({{"S.MD", 0, "Занят ПВС №1"}});
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_FALSE(Zone(1).SetPolarity(-1));
  EXPECT_EQ(Zone(1).Polarity(), 0);
  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Zone(1).SetPolarity(-1));
  EXPECT_EQ(Zone(1).Polarity(), -1);
  ASSERT_EQ(prompt->asked().size(), 2u);
  EXPECT_EQ(prompt->asked()[0].text, lt::kZoneMayBeLinked);
  EXPECT_EQ(prompt->asked()[0].icon, platform::PromptIcon::Error);

  // Linking with a polarity the user gives but then will not force leaves the zone alone.
  Zone(1).SetPolarity(0);  // asked again, answered yes by default
  questions->QueuePolarity(1);
  // Connect sets the chosen polarity through the same guarded step. Declining it there has to end
  // the link before the count or the slot is touched.
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_FALSE(Connect(Converter(1), Zone(1)));
  EXPECT_EQ(Zone(1).Polarity(), 0);
  ExpectUnchanged({{"nPC", 0, "0"}});
}

// A zone has two output links, OP 0 and 1 for zone 1 and OP 2 and 3 for zone 2. Removing the first
// moves the second up and frees the last, while removing the second just frees it.
TEST_F(SchemeLinkRulesTest, UnlinkingAZonesFirstOutputLinkMovesTheSecondUp) {
  Given({{"OP", 0, "Выходн.элемент №1"}, {"OP", 1, "Выходн.элемент №2"}});
  EXPECT_TRUE(Zone(1).IsConnectedTo(&Output(1)));
  EXPECT_TRUE(Connect(Zone(1), Output(1)));
  ExpectWritten({{"OP", 0, "Выходн.элемент №2"}, {"OP", 1, "Не задействован"}});
  EXPECT_FALSE(Zone(1).IsConnectedTo(&Output(1)));
  EXPECT_TRUE(Zone(1).IsConnectedTo(&Output(2)));

  // Linking takes the first free link; with both taken it refuses.
  EXPECT_TRUE(Connect(Zone(1), Output(1)));
  EXPECT_EQ(V("OP", 1), "Выходн.элемент №1");
  EXPECT_TRUE(Zone(1).IsConnectedTo(&Output(1)));
  // Both links of zone 2 are taken and neither names output element 2, so Connect sees a new link
  // and finds no room.
  Given({{"OP", 2, "Выходн.элемент №1"}, {"OP", 3, "Выходн.элемент №1"}});
  EXPECT_FALSE(Connect(Zone(2), Output(2)));
  EXPECT_EQ(Asked(), std::vector<std::string>{lt::kBadOutputLinks});

  // Unlinking the second link frees it.
  EXPECT_TRUE(Connect(Zone(1), Output(1)));
  EXPECT_EQ(V("OP", 1), "Не задействован");
  EXPECT_EQ(V("OP", 0), "Выходн.элемент №2");
}

// --- keys ------------------------------------------------------------------------------------------

class KeyToOutputTest : public SchemeLinkRulesTest {
protected:
  void SetUp() override {
    SchemeLinkRulesTest::SetUp();
    // The assignment counts sit at nKey 0 for object 1 and nKey 8 for object 2, the same indices
    // at which their eight assignments begin.
    Given({{"n.Obj", -1, "2"}, {"nKey", 0, "0"}, {"nKey", 8, "0"}});
    for (int i = 0; i < 16; ++i) Given({{"K.num", i, "0"}, {"K.OE", i, "Отключен"}});
    // S.kEY shows who holds a key: linking writes 0 for object 1 or 1 for object 2, and unlinking
    // writes 2.
    for (int i = 0; i < 8; ++i) Given({{"S.kEY", i, "2"}});
  }
};

// The key's Y picks the object. Key 1 at -250 lies above -900 and goes to object 1, while key 7 at
// -250 - 6 * 150 = -1150 lies between -900 and -1700 and goes to object 2, where assignments begin
// at index 8.
TEST_F(KeyToOutputTest, KeysLinkInTheObjectWhoseAreaTheyStandIn) {
  EXPECT_EQ(device().ObjectBoundaries(), (std::array<int, 2>{-900, -1700}));
  EXPECT_TRUE(Connect(Key(1), Output(1)));
  ExpectWritten({{"S.kEY", 0, "0"}, {"K.OE", 0, "ВЭ №1"}, {"nKey", 0, "1"}});
  // K.num held 0 before and key 1 is stored as 0, so the value is checked without its change flag.
  EXPECT_EQ(V("K.num", 0), "0");
  EXPECT_TRUE(Key(1).IsConnectedTo(&Output(1)));
  EXPECT_FALSE(Key(1).IsConnectedTo(&Output(2)));

  ASSERT_LT(Key(7).Y(), -900);
  EXPECT_TRUE(Connect(Key(7), Output(2)));
  ExpectWritten({{"S.kEY", 6, "1"}, {"K.num", 8, "6"}, {"K.OE", 8, "ВЭ №2"}, {"nKey", 8, "1"}});
  EXPECT_TRUE(Key(7).IsConnectedTo(&Output(2)));
  EXPECT_TRUE(prompt->asked().empty());

  // Below both areas a key belongs to no object.
  Key(8).SetPosition(Key(8).X(), -1700);
  EXPECT_FALSE(Connect(Key(8), Output(1)));
  EXPECT_EQ(Asked(), std::vector<std::string>{lt::kKeyOutsideObjects});
  EXPECT_EQ(V("nKey", 0), "1");
  EXPECT_EQ(V("nKey", 8), "1");
  // The next free assignment of both objects is checked, since a wrongly placed key would have
  // landed in one of them.
  ExpectUnchanged({{"S.kEY", 7, "2"}, {"K.OE", 1, "Отключен"}, {"K.OE", 9, "Отключен"}});
}

// A key has one assignment at most within the object. Linking key 3, stored as 2, to another
// output rewrites K.OE in place and adds no second assignment, so the count stays 1.
TEST_F(KeyToOutputTest, AKeyLinkedAgainKeepsItsAssignmentWithTheNewOutput) {
  Given({{"nKey", 0, "1"}, {"K.num", 0, "2"}, {"K.OE", 0, "ВЭ №1"}});
  ASSERT_TRUE(Key(3).IsConnectedTo(&Output(1)));
  EXPECT_TRUE(Connect(Key(3), Output(2)));
  ExpectWritten({{"K.OE", 0, "ВЭ №2"}});
  ExpectUnchanged({{"nKey", 0, "1"}, {"K.num", 0, "2"}, {"S.kEY", 2, "2"}});
  EXPECT_TRUE(Key(3).IsConnectedTo(&Output(2)));
  EXPECT_FALSE(Key(3).IsConnectedTo(&Output(1)));
}

// Assignments also stay without gaps. Key 2 leaves index 1, key 3 moves there from index 2, the
// last output is switched off, the count falls from 3 to 2 and the key's semaphore returns to 2.
TEST_F(KeyToOutputTest, UnlinkingAKeyMovesTheLaterAssignmentsUp) {
  Given({{"nKey", 0, "3"},
         {"K.num", 0, "0"},
         {"K.OE", 0, "ВЭ №1"},
         {"K.num", 1, "1"},
         {"K.OE", 1, "ВЭ №2"},
         {"K.num", 2, "2"},
         {"K.OE", 2, "ВЭ №1"},
         {"S.kEY", 1, "0"}});
  EXPECT_TRUE(Connect(Key(2), Output(2)));
  ExpectWritten({{"K.num", 1, "2"}, {"K.OE", 1, "ВЭ №1"}, {"K.OE", 2, "Отключен"}, {"nKey", 0, "2"},
                 {"S.kEY", 1, "2"}});
  // The assignment ahead of the removed one keeps its values and stays unflagged.
  ExpectUnchanged({{"K.num", 0, "0"}, {"K.OE", 0, "ВЭ №1"}});
  EXPECT_FALSE(Key(2).IsConnectedTo(&Output(2)));
  EXPECT_TRUE(Key(3).IsConnectedTo(&Output(1)));
}

// A key held by the other object is changed there and not assigned a second time. After a yes,
// index 8 of object 2 gets the new output and object 1's count stays 0; after a no, nothing
// changes.
TEST_F(KeyToOutputTest, SemaphoresOfTheOtherObjectAreLinkedByOnlyWhenTheUserSaysSo) {
  // Key 1 stands in object 1's area, but object 2's assignments hold it.
  Given({{"nKey", 8, "1"}, {"K.num", 8, "0"}, {"K.OE", 8, "ВЭ №2"}});
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_FALSE(Connect(Key(1), Output(1)));
  ExpectUnchanged({{"K.OE", 8, "ВЭ №2"}, {"nKey", 0, "0"}});
  ASSERT_EQ(prompt->asked().size(), 1u);
  // A copy, so it does not depend on the prompt's list, which grows with the next question.
  const platform::PromptRequest warning = prompt->asked()[0];
  EXPECT_EQ(warning.icon, platform::PromptIcon::Warning);
  EXPECT_EQ(warning.buttons, platform::PromptButtons::YesNo);
  // Pieces of the text are enough to show that the warning names the key and both objects.
  for (const char* part : {"Ключ №1", "объекту №2", "объекте №1", "(Ключ №1)"}) {
    EXPECT_NE(warning.text.find(part), std::string::npos) << part;
  }

  prompt->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(Connect(Key(1), Output(1)));
  ExpectWritten({{"K.OE", 8, "ВЭ №1"}});
  ExpectUnchanged({{"nKey", 0, "0"}, {"nKey", 8, "1"}});
}

// The count is checked before an assignment is written, since it gives the index of the next one.
// Values outside the range or not yet read are refused as bad; 8 is a possible count but leaves no
// free place, so it gets its own message.
TEST_F(KeyToOutputTest, AnObjectsAssignmentCountOutOfRangeIsRefused) {
  struct Row {
    const char* count;
    std::string refusal;
  };
  const Row rows[] = {
      {"9", lt::kBadKeyCount},
      {"-1", lt::kBadKeyCount},
      // Not read yet: taken as none, the key would go over the device's first assignment.
      {"Нет данных", lt::kBadKeyCount},
      {"8", std::string("Ошибочное значение: nKey:8==8 (все соединения заняты?)!") + lt::kKeysExhaustedHint},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    auto fresh = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(fresh);
    Given({{"nKey", 0, row.count}});
    // Key 2 must not be found among the assignments, or Connect would change or remove a link
    // instead of adding one and reaching the count check.
    for (int j = 0; j < 8; ++j) Given({{"K.num", j, "7"}});  // every assignment is key 8's
    EXPECT_FALSE(Connect(Key(2), Output(1)));
    ASSERT_EQ(fresh->asked().size(), 1u);
    EXPECT_EQ(fresh->asked()[0].text, row.refusal);
    // Neither the count nor the key's semaphore may be touched by a refused link.
    ExpectUnchanged({{"nKey", 0, row.count}, {"S.kEY", 1, "2"}});
  }
}

}  // namespace
