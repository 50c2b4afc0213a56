// The parameter tree control: an edited value checked, stored and written at once, the network rules,
// the poll period and the edit attribute, the check boxes, the rows of an expanded branch, the error
// state of a branch and its pop-up menu.

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/invisible_element.h"
#include "model/net_rs485.h"
#include "model/parameter_texts.h"
#include "platform/bridge.h"
#include "support/tree_fixture.h"
#include "ui/param_tree_ctrl.h"

namespace ui {
namespace {

using testing::MakeParameter;

// Drives the parameter tree control with simulated clicks and typing and checks what reaches the
// parameters, the document and the message boxes. An edit made through EditCell or ChooseInList
// passes through the control into a model::Parameter, while FakeDocument records the control's
// calls and a scripted prompt answers and logs the boxes. The fixtures build on one another:
// ParamFixture wires control, document and prompt together, and the later ones add network
// settings, program settings or branches. Elements must have their rows in the tree before a cell
// can be edited. Access level, mode flags and automatic reading are global application state, so
// tests that change them set them again afterwards.
constexpr int kValue = 2;

// Stands in for the document behind the control: it does none of the work asked of it but counts
// the calls or keeps the last argument, and its answers come from the public fields that a test
// sets beforehand.
class FakeDocument : public ParamTreeDocument {
public:
  void SetModifiedFlag() override { ++modified; }
  model::Parameter* ProtocolFileParam() const override { return protocolFile; }
  void SetProtocolRecording(bool on) override { recording = on; }
  void SetDescribedParameter(model::Parameter* parameter) override { described = parameter; }
  bool StructureWizardDone() const override { return wizardDone; }
  void NewDocument() override { ++newDocuments; }
  void ReopenPort() override { ++reopens; }
  void UpdateAllViews() override { ++updates; }
  // The name is logged before the callback runs, so reads keeps the order of the requests whatever
  // the callback returns. Without a callback the answer is 0 and the parameter keeps its value.
  int ReadParameter(model::Parameter& parameter) override {
    reads.push_back(parameter.Name());
    return read ? read(parameter) : 0;
  }
  // Compares addresses, not names, so with operative left null no element counts as the operative
  // tree.
  bool IsOperativeTree(const model::ObjectWithParameters& element) const override { return &element == operative; }

  int modified = 0;
  model::Parameter* protocolFile = nullptr;
  bool recording = false;
  model::Parameter* described = nullptr;
  // True by default because the question about resetting the configuration is expected only once
  // the wizard is done; a test of the earlier state has to clear it.
  bool wizardDone = true;
  int newDocuments = 0, reopens = 0, updates = 0;
  std::vector<std::string> reads;
  std::function<int(model::Parameter&)> read;
  const model::ObjectWithParameters* operative = nullptr;
};

// A tree branch as the tree reader makes it: it refers to parameters owned elsewhere and is filled
// lazily.
class TestBranch : public model::InvisibleElement {
public:
  // The class reports itself as DescBranch. The menu test sets it against a plain
  // InvisibleElement, which gets no branch menu even with an ordinary caption.
  static constexpr model::RuntimeClass kRuntimeClass{"DescBranch", "InvisibleElement"};
  // The parameters put into these branches belong to BranchFixture::owned_ through unique_ptr; a
  // branch that deleted them as well would free them twice.
  explicit TestBranch(std::string_view name) : InvisibleElement(name) { SetOwnsParameters(false); }
  const model::RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
};

class ParamFixture : public testing::TreeFixture<CParamTreeCtrl> {
protected:
  // The base fixture goes first because ctrl_ comes from it and is used two lines further on.
  void SetUp() override {
    TreeFixture::SetUp();
    platform::SetPrompt(prompt_);
    ctrl_->SetOwnerDocument(&doc_);
  }
  // The prompt is unregistered before the base is torn down, so this test's scripted answers do
  // not stay installed for the next one.
  void TearDown() override {
    platform::SetPrompt(nullptr);
    TreeFixture::TearDown();
  }

  // The element's item with all its parameters, expanded without the control's own expansion work.
  model::TreeItem Show(model::ObjectWithParameters& element) {
    // The -1 asks for rows for all parameters. The expansion tests pass 1 here instead and get
    // only the first row, which leaves the rest for the control to fill in.
    model::TreeItem item = element.AddToTree(*ctrl_, nullptr, -1, false);
    // The blocker lasts until the function returns, so it covers expandAll, and the control's
    // signals work again by the time the test makes its first edit.
    const QSignalBlocker quiet(ctrl_.get());
    ctrl_->expandAll();
    return item;
  }
  model::TreeItem Row(const model::Parameter& p) { return p.ItemIn(ctrl_.get()); }
  // An element that owns one parameter of that name and type.
  model::Parameter* AddTo(model::InvisibleElement& element, std::string_view name, std::string_view type,
                          std::string_view description = "Тестовый параметр") {
    // release() hands the parameter over to the element, so the pointer returned below is good
    // only as long as that element lives.
    element.AddParameter(MakeParameter(name, type, description).release());
    return element.Parameters().back();
  }
  // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper and
  // the calling test goes on, so callers still check the stored value themselves.
  void ChooseInList(model::TreeItem item, int column, const QString& entry, Qt::Key end = Qt::Key_Return) {
    OpenEditor(item, column);
    CTreeListComboBox* combo = ctrl_->ListChooser();
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    combo->setCurrentIndex(index);
    QTest::keyClick(combo, end);
    // Lets work that was posted while the list closed run before the caller looks at the
    // parameter.
    QApplication::processEvents();
  }
  // The log grows over the whole test and is never cleared here, so tests with several cases take
  // its size before an edit and compare with it afterwards.
  std::vector<platform::PromptRequest> Asked() const { return prompt_->asked(); }

  std::shared_ptr<platform::ScriptedPrompt> prompt_ = std::make_shared<platform::ScriptedPrompt>();
  FakeDocument doc_;
};

// --- values ---------------------------------------------------------------------------------------

TEST_F(ParamFixture, RefusedValueShowsWhyAndPutsTheOldTextBack) {
  struct Case {
    const char* name;
    const char* type;
    const char* description;
    // Bounds are given as plain numbers and shown in the format of the type: -10 becomes -10.000
    // for STORED_DOT, and for CLK_frm they are seconds, so 3600 reads 60:00.
    double lower, upper;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"n.Obj", "DEC_dot", "Число объектов", 0, 100, "150",
       "Параметру 'n.Obj' (Число объектов) не может быть присвоено значение '150'.\n(Тип: Знаковое целое число. "
       "Диапазон значений: от 0 до 100)"},
      {"Set.P", "STORED_DOT", "Уставка", -10, 10, "11",
       "Параметру 'Set.P' (Уставка) не может быть присвоено значение '11'.\n(Тип: Число с плавающей точкой. "
       "Диапазон значений: от -10.000 до 10.000)"},
      // Not a time at all: refused, never taken as 00:00.
      {"t.Stp", "CLK_frm", "Время шага", 0, 3600, "abc",
       "Параметру 't.Stp' (Время шага) не может быть присвоено значение 'abc'.\n(Тип: Составной тип данных с "
       "информацией о времени. Диапазон значений: от 00:00 до 60:00)"},
      {"t.Stp", "CLK_frm", "Время шага", 0, 0, "1:2x",
       "Параметру 't.Stp' (Время шага) не может быть присвоено значение '1:2x'.\n(Тип: Составной тип данных с "
       "информацией о времени. Диапазон значений: "},
  };
  for (const Case& c : cases) {
    model::InvisibleElement element("Ветвь");
    model::Parameter* p = AddTo(element, c.name, c.type, c.description);
    p->SetRange(c.lower, c.upper);
    // SetValue keeps the text as it is and does not count as a change by the user: the STORED_DOT
    // case still reads 5 below, not 5.000, and ChangedByUser stays false. That makes 5 a
    // recognisable old value for the refused edit to restore.
    p->SetValue("5");
    Show(element);
    const std::size_t before = Asked().size();
    EditCell(Row(*p), kValue, c.typed);
    ASSERT_EQ(Asked().size(), before + 1) << c.typed;
    const platform::PromptRequest shown = Asked().back();
    EXPECT_EQ(shown.text, c.message);
    EXPECT_EQ(shown.caption, "Неудалось изменить параметер");
    EXPECT_EQ(shown.icon, platform::PromptIcon::Error);
    EXPECT_EQ(Text(Row(*p), kValue), "5");
    EXPECT_EQ(p->Value(), "5");
    EXPECT_FALSE(p->ChangedByUser());
    // The element and its parameter end with this pass of the loop, so their rows are taken out of
    // the shared control first.
    ctrl_->DeleteAllItems();
  }
}

// The row's colour tells what became of the write. With no callback, or with the result 1000, the
// value is stored but stays green as not yet written; 0 turns the row black; 1 with a status text
// turns it red and shows a box. The new value is kept in the parameter in all four cases, the
// failed write included.
TEST_F(ParamFixture, AcceptedValueIsStoredAndWrittenAtOnce) {
  struct Case {
    std::function<int(model::Parameter&)> write;
    model::Colour colour;
    const char* status;
  };
  const std::vector<Case> cases = {
      {{}, model::kColourGreen, ""},                                   // no immediate writing
      {[](model::Parameter&) { return 1000; }, model::kColourGreen, ""},
      {[](model::Parameter&) { return 0; }, model::kColourBlack, ""},
      {[](model::Parameter& p) {
         // The line break is there on purpose: the status column shows it as a single blank, while
         // the message box gets the text unaltered.
         p.SetStatus("Прибор не ответил\r\nна запрос");
         return 1;
       },
       model::kColourRed, "Прибор не ответил на запрос"},
  };
  for (const Case& c : cases) {
    model::InvisibleElement element("Ветвь");
    model::Parameter* p = AddTo(element, "n.Obj", "DEC_dot");
    p->SetValue("1");
    Show(element);
    std::vector<std::string> written;
    // The wrapper notes the parameter's value at the moment of the call, which shows that 42 was
    // stored before the write began. A case without a writer has to leave the callback empty: a
    // wrapper around an empty std::function would throw std::bad_function_call when called.
    ctrl_->m_AutoWriteParameter = c.write ? std::function<int(model::Parameter&)>([&](model::Parameter& q) {
      written.push_back(q.Value());
      return c.write(q);
    })
                                          : nullptr;
    EditCell(Row(*p), kValue, "42");
    EXPECT_EQ(p->Value(), "42");
    EXPECT_TRUE(p->ChangedByUser());
    EXPECT_EQ(Text(Row(*p), kValue), "42");
    EXPECT_EQ(ctrl_->GetItemColor(Row(*p)), c.colour);
    EXPECT_EQ(Text(Row(*p), 5), c.status);
    if (c.write) {
      // Comparing the whole list also catches a second write of the same edit.
      EXPECT_EQ(written, std::vector<std::string>{"42"});
    }
    if (c.colour == model::kColourRed) {
      ASSERT_FALSE(Asked().empty());
      EXPECT_EQ(Asked().back().caption, "Значение не удалось записать в прибор");
      EXPECT_EQ(Asked().back().text, "Прибор не ответил\r\nна запрос");
    }
    ctrl_->DeleteAllItems();
  }
  // doc_ is shared by the four passes, so this asks for at least one mark per edit on average and
  // allows an edit to mark the document more than once.
  EXPECT_GE(doc_.modified, 4);
}

TEST_F(ParamFixture, TimeTypedInSecondsIsStoredAsMinutesAndSeconds) {
  model::InvisibleElement element("Ветвь");
  model::Parameter* p = AddTo(element, "t.Stp", "CLK_frm");
  Show(element);
  // A number without a colon is taken as seconds: 90 is one minute and 30 seconds, so the
  // parameter and the cell both end up with 01:30.
  EditCell(Row(*p), kValue, "90");
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(p->Value(), "01:30");
  EXPECT_EQ(Text(Row(*p), kValue), "01:30");
}

TEST_F(ParamFixture, EscapeOrTheSameTextChangesNothing) {
  model::InvisibleElement element("Ветвь");
  model::Parameter* p = AddTo(element, "n.Obj", "DEC_dot");
  p->SetValue("3");
  Show(element);
  // Two different ways to change nothing: a new text that is cancelled, and an edit that is
  // confirmed with the text already there. The modified count at the end covers both.
  EditCell(Row(*p), kValue, "9", Qt::Key_Escape);
  EditCell(Row(*p), kValue, "3");
  EXPECT_EQ(p->Value(), "3");
  EXPECT_FALSE(p->ChangedByUser());
  EXPECT_EQ(doc_.modified, 0);
}

TEST_F(ParamFixture, WithoutADocumentTheEditStaysInTheCell) {
  ctrl_->SetOwnerDocument(nullptr);
  model::InvisibleElement element("Ветвь");
  model::Parameter* p = AddTo(element, "n.Obj", "DEC_dot");
  p->SetValue("3");
  Show(element);
  // The text x is no number and this type would refuse it, so the missing box shows that no check
  // was made. The cell and the parameter differ from here on: x in the row, 3 in the model.
  EditCell(Row(*p), kValue, "x");
  EXPECT_EQ(Text(Row(*p), kValue), "x");
  EXPECT_EQ(p->Value(), "3");
  EXPECT_TRUE(Asked().empty());
}

TEST_F(ParamFixture, ProtocolFileNameGetsItsExtension) {
  model::InvisibleElement element("Ветвь");
  model::Parameter* p = AddTo(element, "File", "ASCI");
  // The control learns from the document which parameter names the protocol file, so this has to
  // be set before the edit.
  doc_.protocolFile = p;
  p->SetValue("day.log");
  Show(element);
  EditCell(Row(*p), kValue, "night");
  EXPECT_EQ(p->Value(), "night.log");
  EXPECT_EQ(ctrl_->GetItemColor(Row(*p)), model::kColourBlack);  // not coloured as an unwritten change
  // This name already has an extension, so it is kept as typed and nothing is appended.
  EditCell(Row(*p), kValue, "a.log.old");
  EXPECT_EQ(p->Value(), "a.log.old");
}

// --- network settings -----------------------------------------------------------------------------

class NetFixture : public ParamFixture {
protected:
  // Starts from settings that are valid together: 8 data bits, a parity and 1 stop bit, with
  // address 16 in an address length of 8 bits. They are stored directly, without the checks of an
  // edit, and before Show, so the rows come up with them. CreateParameters must run first, since
  // the results of FindParameter are used without a null check.
  void SetUp() override {
    ParamFixture::SetUp();
    device_.CreateParameters();
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"bPS", "9600"}, {"LEn", "8"}, {"PrtY", "Четность"}, {"Sbit", "1"}, {"A.Len", "8"}, {"Addr", "16"}})
      device_.FindParameter(name)->SetValue(value);
    Show(device_);
  }
  model::Parameter& Setting(const char* name) { return *device_.FindParameter(name); }
  model::NetRS485 device_;
};

TEST_F(NetFixture, AddressMustFitItsLengthAndBeAMultipleOfEight) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* message;
    const char* caption;
  };
  // The cases run in order on the same setting, so the 24 accepted first is what both refusals
  // fall back to. Each refused value breaks one rule only: 12 fits into 8 bits but is no multiple
  // of 8, while 256 is 32 times 8 but exceeds 255.
  const Case cases[] = {
      {"24", "24", nullptr, nullptr},
      {"12", "24", "Значение адреса должно быть кратно 8!", "Неудалось изменить значение сетевого адреса"},
      {"256", "24", "Нельзя чтобы адрес был >255 если длина адреса 8 бит!", "Неудалось изменить значение"},
  };
  for (const Case& c : cases) {
    const std::size_t before = Asked().size();
    EditCell(Row(Setting("Addr")), kValue, c.typed);
    EXPECT_EQ(Setting("Addr").Value(), c.stored) << c.typed;
    EXPECT_EQ(Text(Row(Setting("Addr")), kValue), c.stored) << c.typed;
    // A null message marks a value that is accepted, for which no new box may appear.
    if (!c.message) {
      EXPECT_EQ(Asked().size(), before);
      continue;
    }
    ASSERT_EQ(Asked().size(), before + 1) << c.typed;
    EXPECT_EQ(Asked().back().text, c.message);
    EXPECT_EQ(Asked().back().caption, c.caption);
    EXPECT_EQ(Asked().back().icon, platform::PromptIcon::Error);
  }
}

TEST_F(NetFixture, FrameTheConvertersCannotCarryIsRefused) {
  ChooseInList(Row(Setting("Sbit")), kValue, "2");  // 8 data bits, a parity and 2 stop bits
  EXPECT_EQ(Setting("Sbit").Value(), "1");
  EXPECT_EQ(Text(Row(Setting("Sbit")), kValue), "1");
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].text, "Заданные сетевые настройки не поддерживаются прибором!");
  EXPECT_EQ(Asked()[0].caption, "Неудалось изменить значение");
  EXPECT_EQ(Asked()[0].icon, platform::PromptIcon::Info);

  // Parity is switched off first; then the same choice of 2 stop bits that was refused above goes
  // through, and the count of boxes stays at 1.
  ChooseInList(Row(Setting("PrtY")), kValue, "Отсутствует");
  ChooseInList(Row(Setting("Sbit")), kValue, "2");
  EXPECT_EQ(Setting("Sbit").Value(), "2");
  EXPECT_EQ(Asked().size(), 1u);
}

TEST_F(ParamFixture, AddrOutsideTheNetworkSettingsFollowsTheMultipleOfEightRule) {
  model::InvisibleElement element("Ветвь");
  model::Parameter* addr = AddTo(element, "Addr", "DEC_dot");
  model::Parameter* other = AddTo(element, "addr", "DEC_dot");  // only the exact name
  Show(element);
  EditCell(Row(*addr), kValue, "12");
  // The parameter never had a value, so a refusal leaves it at the no-data text. The twin named
  // addr takes the same 12, which shows that the rule depends on the exact name and not on the
  // element.
  EXPECT_EQ(addr->Value(), model::texts::kNoData);
  EditCell(Row(*other), kValue, "12");
  EXPECT_EQ(other->Value(), "12");
  EXPECT_EQ(Asked().size(), 1u);
}

class ProgramSettingsFixture : public ParamFixture {
protected:
  void SetUp() override {
    ParamFixture::SetUp();
    program_.CreateParameters();
    Show(program_);
  }
  // The settings get their list of ports from this function, so the tests see the same two on any
  // machine.
  model::NetRS485prg program_{[] { return std::vector<std::string>{"COM1", "COM2"}; }};
};

TEST_F(ProgramSettingsFixture, ChangedPortSettingsAskWhetherToResetTheConfiguration) {
  struct Case {
    int answer;
    int newDocuments, reopens;
    const char* value;
  };
  // Yes makes a new document and keeps the typed 24. No reopens the port with the typed 32. Cancel
  // does neither and drops the typed 40, so the 32 of the previous pass must come back; the order
  // of the cases matters for that.
  const Case cases[] = {{platform::IDYES, 1, 0, "24"}, {platform::IDNO, 0, 1, "32"}, {platform::IDCANCEL, 0, 0, "32"}};
  const char* typed[] = {"24", "32", "40"};
  model::Parameter& addr = *program_.FindParameter("Addr");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    doc_.newDocuments = doc_.reopens = 0;
    // The answer has to be queued before the edit, because the box comes up and is answered inside
    // EditCell.
    prompt_->QueueAnswer(c.answer);
    const int updates = doc_.updates;
    EditCell(Row(addr), kValue, typed[i]);
    ASSERT_FALSE(Asked().empty());
    EXPECT_EQ(Asked().back().text,
              "Сбросить конфигурацию прибора?\n\n(Если у вас несколько приборов и вы сейчас \nпереключаететсь с "
              "одного прибора на другой,\nследует сбросить конфигурацию)");
    EXPECT_EQ(Asked().back().buttons, platform::PromptButtons::YesNoCancel);
    EXPECT_EQ(doc_.newDocuments, c.newDocuments);
    EXPECT_EQ(doc_.reopens, c.reopens);
    // The views are updated once whatever the answer, even after Cancel.
    EXPECT_EQ(doc_.updates, updates + 1);
    EXPECT_EQ(addr.Value(), c.value);
    EXPECT_EQ(Text(Row(addr), kValue), c.value);
    EXPECT_FALSE(addr.ChangedByUser());
  }
}

TEST_F(ProgramSettingsFixture, BeforeTheWizardHasFinishedTheValueIsOnlyStored) {
  // With the wizard unfinished, a change of the address raises no question and leads to no write,
  // only to the stored value.
  doc_.wizardDone = false;
  bool wrote = false;
  ctrl_->m_AutoWriteParameter = [&wrote](model::Parameter&) {
    wrote = true;
    return 0;
  };
  EditCell(Row(*program_.FindParameter("Addr")), kValue, "48");
  EXPECT_EQ(program_.FindParameter("Addr")->Value(), "48");
  EXPECT_TRUE(Asked().empty());
  EXPECT_FALSE(wrote);  // the program's own settings never go to the device
}

// --- poll period and attributes -------------------------------------------------------------------

TEST_F(ParamFixture, PollPeriodIsAWholeNumberOfAtLeastOneHundredMilliseconds) {
  struct Case {
    const char* typed;
    int period;
    bool refused;
  };
  // The cases build on one another, since a refused entry leaves the period of the last accepted
  // one. 150.7 is cut to 150, not rounded to 151; 99.9 lies below the limit of 100; 1e12 is a
  // valid number but too large for an int. Three refusals in a row therefore all show 150.
  const Case cases[] = {{"100", 100, false}, {"150.7", 150, false}, {"99.9", 150, true},
                        {"abc", 150, true},  {"1e12", 150, true},    {"2500", 2500, false}};
  model::InvisibleElement element("Оперативные");
  model::Parameter* p = AddTo(element, "rEAd", "STORED_DOT");
  p->CreatePollTimer();
  Show(element);
  p->StartPollTimer();
  for (const Case& c : cases) {
    const std::size_t before = Asked().size();
    EditCell(Row(*p), 1, c.typed);
    EXPECT_EQ(p->m_nPollPeriod, c.period) << c.typed;
    EXPECT_EQ(Text(Row(*p), 1), std::to_string(c.period)) << c.typed;
    // Polling was started before the first edit and must go on after accepted and refused entries
    // alike.
    EXPECT_TRUE(p->PollActive()) << c.typed;
    EXPECT_EQ(Asked().size(), before + (c.refused ? 1 : 0)) << c.typed;
    if (c.refused) {
      EXPECT_EQ(Asked().back().text, "Период опроса должен быть задан числом в миллисекундах.\nПериод опроса не "
                                     "может быть меньше 100 миллисекунд");
      EXPECT_EQ(Asked().back().caption, "Неудалось изменить период опроса");
    }
  }
  p->StopPollTimer();
  // The value of a polled parameter is never edited in place.
  OpenEditor(Row(*p), kValue);
  // Polling is already stopped here, so having a poll timer is enough to keep the value cell from
  // opening an editor.
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
}

TEST_F(ParamFixture, EditAttributeChosenFromTheListIsAChange) {
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  model::InvisibleElement element("Ветвь");
  model::Parameter* p = AddTo(element, "Set.P", "STORED_DOT");
  p->m_nAttrPeriod = 1;
  p->SetValue("1.000");
  p->SetAccess(1);
  Show(element);
  ChooseInList(Row(*p), 3, QString::fromUtf8(model::texts::kNotEditable));
  // The level is global, so it is lowered before the checks. A failed ASSERT inside ChooseInList
  // returns only from that helper, so this line is still reached.
  model::theAppState().m_nAccessLevel = model::kAccessMinimal;
  EXPECT_EQ(p->Access(), 0);
  EXPECT_TRUE(p->AccessChanged());
  EXPECT_EQ(ctrl_->GetItemColor(Row(*p)), model::kColourGreen);
}

// --- check boxes ----------------------------------------------------------------------------------

TEST_F(ParamFixture, OneClickOnACheckBoxTogglesPollingOrRecordingOnce) {
  model::InvisibleElement element("Оперативные");
  model::Parameter* polled = AddTo(element, "rEAd", "STORED_DOT");
  polled->CreatePollTimer();
  model::Parameter* protocol = AddTo(element, "    ", "ASCI", "Протокол");
  Show(element);
  // This row has no poll timer to give it a check box, so the test sets the state image by hand.
  // The polled row already has one, as the next line checks.
  ctrl_->SetItemStateImage(Row(*protocol), model::kStateImageOff);
  ASSERT_EQ(ctrl_->GetItemStateImage(Row(*polled)), model::kStateImageOff);
  // Counts the toggles: a click handled twice would end in the old state or send a second signal,
  // so four clicks must give exactly four signals. Argument 1 of the signal is the new state, and
  // entries 0 and 2 belong to the polled row.
  QSignalSpy toggled(ctrl_.get(), &CParamTreeCtrl::checkToggled);

  auto click = [&](model::TreeItem item) {
    QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {}, ctrl_->StateIconRect(item).center());
    QApplication::processEvents();
  };
  click(Row(*polled));
  EXPECT_EQ(ctrl_->GetItemStateImage(Row(*polled)), model::kStateImageOn);
  EXPECT_TRUE(polled->PollActive());
  click(Row(*protocol));
  EXPECT_TRUE(doc_.recording);
  click(Row(*polled));
  EXPECT_EQ(ctrl_->GetItemStateImage(Row(*polled)), model::kStateImageOff);
  EXPECT_FALSE(polled->PollActive());
  click(Row(*protocol));
  EXPECT_FALSE(doc_.recording);
  ASSERT_EQ(toggled.count(), 4);
  EXPECT_EQ(toggled.at(0).at(1).toBool(), true);
  EXPECT_EQ(toggled.at(2).at(1).toBool(), false);
}

// --- branches -------------------------------------------------------------------------------------

TEST(BranchHasError, OnlyExchangeErrorsCountDownTheSubBranches) {
  struct Case {
    const char* status;
    bool error;
  };
  // Only the last status is an error. An empty one, the text for a value not yet initialised and
  // the note that the device holds another value all leave the branch without one.
  const Case cases[] = {{"", false},
                        {model::texts::kNotInitialised, false},
                        {"Знач-е в приборе: 5", false},
                        {"Нет ответа от прибора", true}};
  for (const Case& c : cases) {
    model::InvisibleElement top("Верх");
    model::InvisibleElement sub("Низ");
    top.AddParameter(MakeParameter("a", "DEC_dot").release());
    sub.AddParameter(MakeParameter("b", "DEC_dot").release());
    sub.Parameters()[0]->SetStatus(c.status);
    // Tells the search which sub-branches an element has: top has one, and any other element gets
    // an empty list, which ends the descent.
    const CParamTreeCtrl::SubBranchLister lister = [&](const model::ObjectWithParameters& e) {
      return &e == &top ? std::vector<const model::ObjectWithParameters*>{&sub}
                        : std::vector<const model::ObjectWithParameters*>{};
    };
    EXPECT_EQ(CParamTreeCtrl::BranchHasError(top, lister), c.error) << c.status;
    // Without a lister only the element's own parameters count. The one in top has no status, so
    // the answer is false even when sub has an error.
    EXPECT_FALSE(CParamTreeCtrl::BranchHasError(top));  // without its sub-branches
    EXPECT_EQ(CParamTreeCtrl::BranchHasError(sub), c.error) << c.status;
  }
}

class BranchFixture : public ParamFixture {
protected:
  model::Parameter* Owned(std::string_view name, std::string_view value, std::string_view status = "") {
    owned_.push_back(MakeParameter(name, "DEC_dot"));
    owned_.back()->SetValue(value);
    owned_.back()->SetStatus(status);
    return owned_.back().get();
  }
  // The vector may move its unique_ptrs as it grows, but the parameters stay where they are, so
  // pointers from Owned remain valid for the rest of the test.
  std::vector<std::unique_ptr<model::Parameter>> owned_;
};

// The five parameters cover the states a row can be in here: a has a value, b and e have none, c
// has one that differs from the device, and d has none but carries an error. Expanding must add
// the four absent rows and read b and e only.
TEST_F(BranchFixture, ExpandingFillsTheRestAndReadsWhatIsMissing) {
  TestBranch branch("Канал №1");
  model::Parameter* first = Owned("a", "1");
  model::Parameter* missing = Owned("b", model::texts::kNoData);
  model::Parameter* differs = Owned("c", "3", "Знач-е в приборе: 4");
  model::Parameter* failed = Owned("d", model::texts::kNoData, "Нет ответа");
  model::Parameter* missingToo = Owned("e", model::texts::kNoData);
  for (model::Parameter* p : {first, missing, differs, failed, missingToo}) branch.AddParameter(p);
  model::TreeItem item = branch.AddToTree(*ctrl_, nullptr, 1, false);
  ASSERT_EQ(ctrl_->ItemFromHandle(item)->childCount(), 1);

  // The reading window comes up after the first read and stays until the branch is done.
  auto readingShown = [] {
    // The window is looked up by its title among the visible top-level widgets, so the test needs
    // no access to it through the control.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == QString::fromUtf8("Чтение параметров...")) return true;
    return false;
  };
  std::vector<bool> shownAtRead;
  doc_.read = [&](model::Parameter& p) {
    shownAtRead.push_back(readingShown());
    p.SetValue("7");
    return 0;
  };
  ctrl_->ItemFromHandle(item)->setExpanded(true);
  QApplication::processEvents();

  EXPECT_EQ(ctrl_->ItemFromHandle(item)->childCount(), 5);
  // Only what is missing without an error to tell why.
  EXPECT_EQ(doc_.reads, (std::vector<std::string>{"b", "e"}));
  EXPECT_EQ(shownAtRead, (std::vector<bool>{false, true}));
  EXPECT_FALSE(readingShown());
  EXPECT_EQ(Text(Row(*missing), kValue), "7");
  // A difference is not an error: c holds 3 while its status reports 4 in the device, which makes
  // it blue, whereas the failed read of d makes it red.
  EXPECT_EQ(ctrl_->GetItemColor(Row(*differs)), model::kColourBlue);
  EXPECT_EQ(Text(Row(*differs), 5), "Знач-е в приборе: 4");
  EXPECT_EQ(ctrl_->GetItemColor(Row(*failed)), model::kColourRed);

  // Collapsing and expanding again adds nothing and, with every value there, reads nothing.
  doc_.reads.clear();
  ctrl_->ItemFromHandle(item)->setExpanded(false);
  ctrl_->ItemFromHandle(item)->setExpanded(true);
  EXPECT_EQ(ctrl_->ItemFromHandle(item)->childCount(), 5);
  // The reads put 7 into b and e, and d is still passed over because of its error, so a second
  // expansion has nothing to ask for.
  EXPECT_TRUE(doc_.reads.empty());
}

TEST_F(BranchFixture, NothingIsReadWhenAutomaticReadingIsOffOrInTheBlockDialog) {
  TestBranch branch("Вход №1");
  model::Parameter* missing = Owned("b", model::texts::kNoData);
  branch.AddParameter(Owned("a", "1"));
  branch.AddParameter(missing);
  model::TreeItem item = branch.AddToTree(*ctrl_, nullptr, 1, false);
  ctrl_->SetInPropertiesDialog(true);
  ctrl_->ItemFromHandle(item)->setExpanded(true);
  EXPECT_EQ(ctrl_->ItemFromHandle(item)->childCount(), 1);  // the dialog's branch is complete as it is

  ctrl_->SetInPropertiesDialog(false);
  model::theAppState().m_bAutoRead = false;
  ctrl_->ItemFromHandle(item)->setExpanded(false);
  model::theAppState().m_bAutoRead = false;
  ctrl_->ItemFromHandle(item)->setExpanded(true);
  // Set back at once because the flag is global. The two checks below show that the missing row
  // was still added: switching automatic reading off stops the reading, not the filling.
  model::theAppState().m_bAutoRead = true;
  EXPECT_EQ(ctrl_->ItemFromHandle(item)->childCount(), 2);
  EXPECT_TRUE(doc_.reads.empty());
  EXPECT_EQ(ctrl_->ReadIfNoData(missing), 0);
  // The result tells the cases apart: -3 for no parameter, -1 once the control has no document.
  // The document is therefore taken away last.
  EXPECT_EQ(ctrl_->ReadIfNoData(nullptr), -3);
  ctrl_->SetOwnerDocument(nullptr);
  EXPECT_EQ(ctrl_->ReadIfNoData(missing), -1);
}

TEST_F(BranchFixture, BranchMenuOffersTheBranchCommands) {
  TestBranch plain("Канал №1");
  TestBranch point("Точка №3");
  TestBranch polled("Оперативные");
  TestBranch operative("Оперативное дерево");
  model::InvisibleElement notABranch("Элемент");
  model::Parameter* timer = Owned("rEAd", "1");
  timer->CreatePollTimer();
  polled.AddParameter(timer);
  doc_.operative = &operative;
  std::vector<model::TreeItem> items;
  // The list type is spelled out because the pointers are of two classes, TestBranch and
  // InvisibleElement, from which the compiler could not deduce one element type.
  for (model::InvisibleElement* e : std::initializer_list<model::InvisibleElement*>{&plain, &point, &polled, &operative, &notABranch})
    items.push_back(e->AddToTree(*ctrl_, nullptr, 0, false));

  auto entries = [&](model::TreeItem item) {
    std::vector<int> out;
    // The menu is created without a parent, so the caller owns it. A null result means that the
    // item has no menu, which the lambda turns into an empty list.
    std::unique_ptr<QMenu> menu(ctrl_->CreateBranchMenu(item, nullptr));
    if (!menu) return out;
    for (QAction* a : menu->actions()) out.push_back(a->data().toInt());
    return out;
  };
  // The ordinary branch offers four commands and the point only two of them. No menu comes up for
  // the branch with a polled parameter, for the operative tree named by the document, or for an
  // element that is not a DescBranch.
  EXPECT_EQ(entries(items[0]), (std::vector<int>{284, 285, 281, 282}));
  EXPECT_EQ(entries(items[1]), (std::vector<int>{284, 282}));
  EXPECT_TRUE(entries(items[2]).empty());
  EXPECT_TRUE(entries(items[3]).empty());
  EXPECT_TRUE(entries(items[4]).empty());
  // In this mode even the ordinary branch loses its menu. The flags are global and are cleared
  // straight after the check.
  model::theAppState().m_dwModeFlags = model::kModeNoDevice;
  EXPECT_TRUE(entries(items[0]).empty());
  model::theAppState().m_dwModeFlags = 0;

  std::unique_ptr<QMenu> menu(ctrl_->CreateBranchMenu(items[0], nullptr));
  ASSERT_TRUE(menu);
  QSignalSpy commands(ctrl_.get(), &CParamTreeCtrl::branchCommand);
  // Index 2 is the entry with the number 281 in the list checked above. Triggering it must send
  // one branchCommand signal with the command as its first argument.
  menu->actions()[2]->trigger();
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands.at(0).at(0).toInt(), kCommandWriteChangedBranch);
  EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("Прочитать все параметры выделенной ветви"));
}

TEST_F(BranchFixture, CaptionSearchIgnoresLeadingBlanksAndCase) {
  model::TreeItem root = ctrl_->InsertItem("Параметры прибора", 1, 1, false, false, nullptr, model::InsertAt::Last);
  model::TreeItem branch = ctrl_->InsertItem("Зона ИМ №2", 14, 14, false, false, root, model::InsertAt::Last);
  model::TreeItem deep = ctrl_->InsertItem("   Выходной элемент №1", 15, 15, false, false, branch, model::InsertAt::Last);
  // The caption is stored with three leading blanks and in another case, two levels below the
  // root, so this covers the descent as well as the comparison. The number still has to match:
  // zone 3 is not found although zone 2 exists.
  EXPECT_EQ(ctrl_->FindItemByCaption("выходной ЭЛЕМЕНТ №1", root), deep);
  EXPECT_EQ(ctrl_->FindItemByCaption("Зона им №2", root), branch);
  EXPECT_EQ(ctrl_->FindItemByCaption("Зона ИМ №3", root), nullptr);
}

TEST_F(BranchFixture, ReleasingTheButtonOnARowMakesItsParameterTheDescribedOne) {
  model::InvisibleElement element("Ветвь");
  model::Parameter* p = AddTo(element, "n.Obj", "DEC_dot");
  Show(element);
  // mouseClick sends the press and the release, so both effects can be checked after it: the
  // document is given the row's own parameter, and the row becomes the current one.
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {}, CellCentre(Row(*p), 0));
  EXPECT_EQ(doc_.described, p);
  EXPECT_EQ(ctrl_->CurrentItem(), Row(*p));
}

}  // namespace
}  // namespace ui
