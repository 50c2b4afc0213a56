// The document's device and mode commands against the simulated device: read, write, write changed,
// compare, initialise, APLY, new level or modification, the mode toggles and the converter kind.

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "app/exit_codes.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/support/doc_fixture.h"
#include "link/exchange_launchers.h"
#include "link/net_settings_state.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/name_hash.h"
#include "model/registry_settings.h"
#include "platform/sync.h"
#include "sim/simulator.h"

namespace app::testing {
namespace {

using model::theAppState;

class DocumentCommandsTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    ui.hasMainWindow = [this] { return mainWindow; };
    ui.hasMenu = [] { return true; };
    ui.setMenuCheck = [this](int id, bool on) { menuChecks[id] = on; };
    ui.sendNewFileCommand = [this] { ++newFileCommands; };
  }

  // A document talking to the simulator, at the full level of modification 0.
  std::unique_ptr<CGVZ880Doc> MakeLinkedDoc(int level = model::kAccessFull, int modification = 0) {
    theAppState().m_dwModeFlags = 0;
    device = std::make_unique<SimDevice>();
    auto doc = MakeDoc(level, modification);
    mainWindow = true;
    doc->OnConverterAutomatic();
    return doc;
  }

  std::vector<platform::PromptRequest> Boxes() const { return (*prompt)->asked(); }

  std::unique_ptr<SimDevice> device;
  InlineExchangeHost host;
  std::map<int, bool> menuChecks;
  int newFileCommands = 0;
  bool mainWindow = false;  // the document is made before the main window
};

TEST_F(DocumentCommandsTest, ReadAllReadsTheWholeMainTree) {
  auto doc = MakeLinkedDoc(model::kAccessMinimal, 0);  // the smaller tree keeps the run short
  device->device().SetTurnaround(std::chrono::microseconds(200));
  model::Parameter* bps = doc->m_pMainTree->FindParameterRecursive("bPS", -1);
  model::Parameter* filter = doc->m_pMainTree->FindParameterRecursive("F.tim", 3);
  ASSERT_NE(bps, nullptr);
  ASSERT_NE(filter, nullptr);
  ASSERT_EQ(bps->Value(), model::texts::kNoData);
  doc->OnReadAll();
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0], ExchangeMode::kReadAll);
  EXPECT_EQ(bps->Value(), "115200");
  EXPECT_EQ(filter->Value(), "10");
  EXPECT_EQ(bps->Status(), "");
  EXPECT_EQ(viewUpdates, 1);
}

// The main menu's write of the changed values and its comparison work on the whole main tree: only what
// the user changed goes out, and a value the device changed by itself is found, not overwritten.
TEST_F(DocumentCommandsTest, WriteChangedAndCompareCoverTheWholeMainTree) {
  auto doc = MakeLinkedDoc(model::kAccessMinimal, 0);
  device->device().SetTurnaround(std::chrono::microseconds(200));
  doc->OnReadAll();
  model::Parameter* edited = doc->m_pMainTree->FindParameterRecursive("Hi.L", 2);
  model::Parameter* kept = doc->m_pMainTree->FindParameterRecursive("Hi.L", 3);
  ASSERT_NE(edited, nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(edited->Value(), "100.000");
  ASSERT_EQ(kept->Value(), "100.000");

  ASSERT_TRUE(device->device().SetValueText("Hi.L", 3, "80.000"));  // changed at the device
  ASSERT_TRUE(edited->SetFromText("50.000"));                       // changed by the user
  device->device().ClearRequestLog();
  const int updatesBefore = viewUpdates;
  doc->OnWriteChanged();
  EXPECT_EQ(host.runs.back(), ExchangeMode::kWriteChanged);
  EXPECT_EQ(viewUpdates, updatesBefore + 1);
  std::vector<sim::Frame> writes;
  for (const sim::Frame& frame : device->device().RequestLog())
    if (!frame.read) writes.push_back(frame);
  ASSERT_EQ(writes.size(), 1u) << "only the edited value is written";
  EXPECT_EQ(writes[0].hash, model::NameHash("Hi.L"));
  EXPECT_FALSE(edited->ChangedByUser());
  EXPECT_EQ(edited->Status(), "");

  // The written value now matches; the device's own change is the one difference.
  doc->OnCompare();
  EXPECT_EQ(host.runs.back(), ExchangeMode::kCompare);
  ASSERT_FALSE(Boxes().empty());
  const platform::PromptRequest box = Boxes().back();
  EXPECT_EQ(box.caption, "Результат сравнения");
  EXPECT_EQ(box.text.rfind("Обнаружено 1 отличий:\n", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("Hi.L"), std::string::npos) << box.text;
  EXPECT_EQ(box.icon, platform::PromptIcon::Info);
  EXPECT_EQ(kept->Value(), "100.000") << "a comparison keeps the configuration's value";
  EXPECT_EQ(edited->Value(), "50.000");
}

// The branch commands on the device's network branch: a few parameters, so the device is quick.
class BranchCommandsTest : public DocumentCommandsTest {
protected:
  void SetUp() override {
    DocumentCommandsTest::SetUp();
    doc = MakeLinkedDoc();
    device->device().SetTurnaround(std::chrono::microseconds(200));
    net = doc->m_Device.m_pNetBranch;
    ASSERT_NE(net, nullptr);
    doc->m_pSelectedBranch = net;
    doc->OnReadBranch();
    ASSERT_EQ(net->GetValue("LEn"), "8");
  }

  std::unique_ptr<CGVZ880Doc> doc;
  model::DescBranch* net = nullptr;
};

TEST_F(BranchCommandsTest, WriteChangedSendsOnlyChangedValuesAndWriteAllSendsEveryValue) {
  model::Parameter* stopBits = net->FindParameterRecursive("Sbit", -1);
  model::Parameter* length = net->FindParameterRecursive("LEn", -1);
  ASSERT_TRUE(stopBits->SetFromText("2"));  // changed by the user
  length->SetValue("7");                    // a value without the change flag
  doc->OnWriteChangedBranch();
  EXPECT_EQ(host.runs.back(), ExchangeMode::kWriteChanged);
  EXPECT_EQ(device->Integer("Sbit"), 1u);  // item 1 of "1:2"
  EXPECT_EQ(device->Integer("LEn"), 1u);   // still item 1 of "7:8"

  doc->OnWriteBranch();
  EXPECT_EQ(host.runs.back(), ExchangeMode::kWriteAll);
  EXPECT_EQ(device->Integer("LEn"), 0u);
  EXPECT_EQ(viewUpdates, 3);
}

TEST_F(BranchCommandsTest, CompareShowsTheDifferences) {
  net->FindParameterRecursive("Sbit", -1)->SetValue("2");
  doc->OnCompareBranch();
  EXPECT_EQ(host.runs.back(), ExchangeMode::kCompare);
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find("Sbit"), std::string::npos) << boxes.back().text;
  EXPECT_EQ(boxes.back().caption, "Результат сравнения");
}

TEST_F(BranchCommandsTest, WriteFailedAfterASuccessfulWriteFindsNothing) {
  doc->OnWriteFailed();
  EXPECT_EQ(Boxes().back().text, doc_texts::kNoFailedParameters);
  EXPECT_EQ(host.runs.size(), 1u);

  // A parameter whose write failed is written again as a group, and then nothing is left.
  model::Parameter* stopBits = net->FindParameterRecursive("Sbit", -1);
  ASSERT_TRUE(stopBits->SetFromText("2"));
  stopBits->SetStatus("Таймаут при передаче данных (нет связи)");
  const std::size_t boxes = Boxes().size();
  doc->OnWriteFailed();
  EXPECT_EQ(host.runs.back(), ExchangeMode::kGroupWrite);
  EXPECT_EQ(Boxes().size(), boxes);
  EXPECT_EQ(device->Integer("Sbit"), 1u);
  EXPECT_EQ(stopBits->Status(), "");
  doc->OnWriteFailed();
  EXPECT_EQ(Boxes().back().text, doc_texts::kNoFailedParameters);
}

TEST_F(BranchCommandsTest, NoBranchSelected) {
  doc->m_pSelectedBranch = &doc->m_CommonParams;  // an element, but no branch
  doc->OnReadBranch();
  EXPECT_EQ(Boxes().back().text, doc_texts::kNoBranch);
  EXPECT_EQ(Boxes().back().caption, doc_texts::kImpossible);
  EXPECT_EQ(host.runs.size(), 1u);
}

TEST_F(DocumentCommandsTest, MissingTreeOrBranchIsRefused) {
  theAppState().m_nAccessLevel = 1;
  auto doc = MakeDoc(1, kStandardDevice);  // the middle level of the standard device has no trees
  ASSERT_EQ(doc->m_pMainTree, nullptr);
  doc->OnReadAll();
  doc->OnReadStructure();
  doc->OnReadBranch();
  doc->OnInitializeDevice();
  EXPECT_TRUE(host.runs.empty());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, doc_texts::kNoTree);
  EXPECT_EQ(boxes[0].caption, doc_texts::kImpossible);
  EXPECT_EQ(boxes[1].caption, doc_texts::kImpossibleStructure);
  EXPECT_EQ(boxes[2].text, doc_texts::kNoBranch);
  EXPECT_EQ(boxes[3].text, doc_texts::kNoInitTree);

  // In a job nothing would ever end it: the job ends at once, its work not done.
  model::AppState& state = theAppState();
  platform::Event done(platform::Event::Reset::Auto);
  state.m_hJobDoneEvent = &done;
  for (const std::uint32_t job : {model::kJobRead, model::kJobWrite}) {
    state.m_dwJobFlags = model::kJobCommandLine | job;
    state.m_dwExitBits = 0;
    if (job == model::kJobRead) doc->OnReadAll();
    else doc->OnWriteAll();
    EXPECT_TRUE(done.Wait(std::chrono::milliseconds(0))) << job;
    EXPECT_EQ(ExitCodeFor(state, {}), 204) << job;
  }
  EXPECT_TRUE(host.runs.empty());
  state.m_hJobDoneEvent = nullptr;
}

TEST_F(DocumentCommandsTest, InitialiseAsksAndStartsANewDocument) {
  auto doc = MakeLinkedDoc();
  ASSERT_NE(doc->m_Device.m_pInitTree, nullptr);
  device->device().SetTurnaround(std::chrono::microseconds(200));
  doc->m_strObjectNames[0] = "named";
  (*prompt)->QueueAnswer(platform::IDNO);
  doc->OnInitializeDevice();
  EXPECT_TRUE(host.runs.empty());
  EXPECT_EQ(doc->m_strObjectNames[0], "named");

  (*prompt)->QueueAnswer(platform::IDYES);
  doc->OnInitializeDevice();
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0], ExchangeMode::kInitialize);
  EXPECT_EQ(doc->m_strObjectNames[0], doc_texts::kNoName);
  const auto boxes = Boxes();
  EXPECT_EQ(boxes[0].caption, doc_texts::kSureCaption);
  EXPECT_EQ(boxes[0].buttons, platform::PromptButtons::YesNo);
}

// An initialisation that did not go through (the device silent, or refusing one of the defaults) left
// the device as it was or half initialised: the configuration the user may still want to write back
// stays, and so does its unsaved state.
TEST_F(DocumentCommandsTest, AnInitialisationThatDidNotGoThroughKeepsTheConfiguration) {
  struct Case {
    const char* name;
    sim::Fault fault;
  };
  const Case cases[] = {
      {"dead line", sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent}},
      {"one default refused", sim::Fault{sim::FaultKind::DeviceError, 71, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeLinkedDoc();
    device->device().SetTurnaround(std::chrono::microseconds(200));
    doc->m_strObjectNames[0] = "named";
    doc->SetModifiedFlag(true);
    device->device().InjectFault(c.fault);
    (*prompt)->QueueAnswer(platform::IDYES);
    doc->OnInitializeDevice();
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(doc->m_strObjectNames[0], "named");
    EXPECT_TRUE(doc->IsModified());
    host.runs.clear();
    doc.reset();
  }
}

TEST_F(DocumentCommandsTest, PollingRefusesInitialiseAndNewLevel) {
  auto doc = MakeLinkedDoc();
  std::vector<model::Parameter*> polled;
  ASSERT_GT(doc->m_pOperTree->CollectPolledParameters(polled), 0);
  polled[0]->StartPollTimer();
  EXPECT_FALSE(doc->OnNewLevel());
  doc->OnInitializeDevice();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, doc_texts::kPollingActive);
  EXPECT_EQ(boxes[1].text, doc_texts::kPollingActive);
  EXPECT_EQ(newFileCommands, 0);
  polled[0]->StopPollTimer();
}

TEST_F(DocumentCommandsTest, NewLevelRebuildsWithTheWizard) {
  auto doc = MakeDoc(model::kAccessMinimal, 3);
  int wizardRuns = 0;
  doc->Ui().runWizard = [&](CGVZ880Doc& d) {
    ++wizardRuns;
    d.SetModification(6);
    theAppState().m_nAccessLevel = 2;
    return WizardOutcome{true, true, false};
  };
  theAppState().m_bRunWizard = true;
  (*prompt)->QueueAnswer(platform::IDNO);
  EXPECT_TRUE(doc->OnNewLevel());
  EXPECT_EQ(wizardRuns, 0);

  // Cancel in the save question: the edits, the level and the modification stay.
  doc->SetModifiedFlag(true);
  int questions = 0;
  bool cancel = true;
  doc->Ui().saveModified = [&] {
    ++questions;
    return !cancel;
  };
  (*prompt)->QueueAnswer(platform::IDYES);
  EXPECT_FALSE(doc->OnNewLevel());
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(wizardRuns, 0);
  EXPECT_EQ(doc->m_nModification, 3);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(newFileCommands, 0);

  cancel = false;
  (*prompt)->QueueAnswer(platform::IDYES);
  EXPECT_TRUE(doc->OnNewLevel());
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(wizardRuns, 1);
  EXPECT_EQ(doc->m_nModification, 6);
  EXPECT_TRUE(doc->m_Device.m_bMasterMode);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(newFileCommands, 1);
}

// The ready page's "Включить режим автоматической записи" of a wizard run from the running program
// reaches the menu's mode, which the main window took from the start's wizard only; a cancelled
// wizard leaves the mode alone (the level then comes from the login).
TEST_F(DocumentCommandsTest, NewLevelWizardSetsTheImmediateWriteMode) {
  struct Case {
    bool finished;
    bool ticked;
    bool menuBefore;
    bool menuAfter;
  };
  const Case cases[] = {
      {true, true, false, true},
      {true, false, true, false},
      {false, true, false, false},
      {false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "finished " << c.finished << " ticked " << c.ticked << " menu "
                                      << c.menuBefore);
    auto doc = MakeDoc(model::kAccessMinimal, 3);
    mainWindow = true;
    doc->Ui().runWizard = [&](CGVZ880Doc&) { return WizardOutcome{c.finished, true, c.ticked}; };
    doc->Ui().runLogin = [](int, bool) { return model::kAccessMinimal; };
    theAppState().m_bRunWizard = true;
    theAppState().m_bMenuImmediateWrite = c.menuBefore;
    menuChecks.clear();
    (*prompt)->QueueAnswer(platform::IDYES);
    EXPECT_TRUE(doc->OnNewLevel());
    EXPECT_EQ(theAppState().m_bImmediateWrite.load(), c.ticked);
    EXPECT_EQ(theAppState().m_bMenuImmediateWrite.load(), c.menuAfter);
    if (c.finished) {
      ASSERT_TRUE(menuChecks.contains(cmd::kImmediateWrite));
      EXPECT_EQ(menuChecks[cmd::kImmediateWrite], c.menuAfter);
    } else {
      EXPECT_FALSE(menuChecks.contains(cmd::kImmediateWrite));
    }
    mainWindow = false;
  }
}

// Automatic reading stays off without a device and in a silent run, also when a wizard of the running
// program has its box ticked; otherwise the box decides.
TEST_F(DocumentCommandsTest, NewLevelWizardKeepsAutoReadOffWithoutTheDevice) {
  struct Case {
    std::uint32_t mode;
    bool finished;
    bool autoRead;
  };
  const Case cases[] = {
      {0, true, true},
      {0, false, true},
      {model::kModeNoDevice, true, false},
      {model::kModeSilent, true, false},
      {model::kModeSilent, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " finished " << c.finished);
    // With the device, a simulated one answers the line.
    auto doc = c.mode == 0 ? MakeLinkedDoc(model::kAccessMinimal, 3) : MakeDoc(model::kAccessMinimal, 3);
    theAppState().m_dwModeFlags = c.mode;
    mainWindow = true;
    doc->Ui().runWizard = [&](CGVZ880Doc&) { return WizardOutcome{c.finished, true, false}; };
    doc->Ui().runLogin = [](int, bool) { return model::kAccessMinimal; };
    theAppState().m_bRunWizard = true;
    theAppState().m_bAutoRead = false;
    (*prompt)->QueueAnswer(platform::IDYES);
    EXPECT_TRUE(doc->OnNewLevel());
    EXPECT_EQ(theAppState().m_bAutoRead.load(), c.autoRead);
    mainWindow = false;
  }
  theAppState().m_dwModeFlags = 0;
}

TEST_F(DocumentCommandsTest, AplyJobTakesTheDeviceSettingsThatHaveData) {
  auto doc = MakeLinkedDoc();
  model::AppState& state = theAppState();
  state.m_dwJobFlags = model::kJobCommandLine | model::kJobAply;
  model::DescBranch& net = *doc->m_Device.m_pNetBranch;
  net.ResetToNoData();
  net.SetValue("Addr", std::to_string(device->device().ActiveSettings().address), false);
  const std::string oldBps = doc->m_Device.m_ProgramSettings.GetValue("bPS");
  g_NetSettingsWritten = true;
  const auto frames = device->device().GetStatistics().framesReceived;
  doc->OnSendAply();
  EXPECT_FALSE(g_NetSettingsWritten);
  EXPECT_GT(device->device().GetStatistics().framesReceived, frames);  // "APLY" went out
  EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("bPS"), oldBps);
  EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("Addr"), std::to_string(device->device().ActiveSettings().address));
  EXPECT_TRUE(doc->m_Device.m_PollLock.try_acquire());  // released again
  doc->m_Device.m_PollLock.release();

  // Interactive: the apply dialog, and the views when it ends with OK.
  state.m_dwJobFlags = 0;
  bool dialog = false;
  doc->Ui().runApplyDialog = [&] { return dialog = true; };
  doc->OnSendAply();
  EXPECT_TRUE(dialog);
  EXPECT_EQ(viewUpdates, 1);
}

TEST_F(DocumentCommandsTest, AplyJobKeepsTheSettingsTheDeviceDidNotTake) {
  auto doc = MakeLinkedDoc();
  model::AppState& state = theAppState();
  state.m_dwJobFlags = model::kJobCommandLine | model::kJobAply;
  model::DescBranch& net = *doc->m_Device.m_pNetBranch;
  model::NetRS485prg& program = doc->m_Device.m_ProgramSettings;
  const std::string address = std::to_string(device->device().ActiveSettings().address);
  const std::string oldLength = program.GetValue("A.Len");
  const std::string oldBps = program.GetValue("bPS");
  net.SetValue("Addr", address, false);  // the device holds it
  net.SetValue("bPS", "57600", false);
  net.FindParameter("bPS")->SetStatus("Ошибка записи");  // its write failed or was refused
  net.SetValue("A.Len", "11", true);  // changed, never written
  doc->OnSendAply();
  EXPECT_EQ(program.GetValue("Addr"), address);
  EXPECT_EQ(program.GetValue("bPS"), oldBps);
  EXPECT_EQ(program.GetValue("A.Len"), oldLength);
}

TEST_F(DocumentCommandsTest, WriteJobRefusesADeviceOfAnotherModel) {
  auto doc = MakeLinkedDoc();
  model::AppState& state = theAppState();
  platform::Event done(platform::Event::Reset::Auto);
  state.m_hJobDoneEvent = &done;
  state.m_dwJobFlags = model::kJobCommandLine | model::kJobWrite;
  doc->m_bWrongModelAnswered = true;
  doc->OnWriteAll();
  EXPECT_TRUE(host.runs.empty());
  EXPECT_EQ(state.m_dwExitBits.load(), model::kExitWrongModel);
  EXPECT_TRUE(done.IsSet());
  state.m_hJobDoneEvent = nullptr;

  // Interactively the user decides.
  state.m_dwJobFlags = 0;
  doc->OnWriteAll();
  EXPECT_EQ(host.runs.size(), 1u);
}

TEST_F(DocumentCommandsTest, ModeTogglesMirrorTheirStateAndInformOnce) {
  auto doc = MakeDoc();
  model::AppState& state = theAppState();
  doc->OnImmediateWrite();
  EXPECT_TRUE(state.m_bMenuImmediateWrite);
  EXPECT_TRUE(menuChecks[cmd::kImmediateWrite]);
  doc->OnImmediateWrite();
  EXPECT_FALSE(state.m_bMenuImmediateWrite);
  EXPECT_FALSE(menuChecks[cmd::kImmediateWrite]);
  doc->OnNoAttributes();
  doc->OnNoAttributes();
  EXPECT_FALSE(state.m_bMenuNoAttributes);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);  // switching on informs, switching off does not
  EXPECT_EQ(boxes[0].text, doc_texts::kImmediateWriteInfo);
  EXPECT_EQ(boxes[1].text, doc_texts::kNoAttributesInfo);

  doc->OnShowLinearIndex();
  EXPECT_TRUE(state.m_bMenuShowLinearIndex);
  EXPECT_EQ(viewUpdates, 1);
  doc->Ui().hasMenu = [] { return false; };
  doc->OnShowLinearIndex();
  EXPECT_TRUE(state.m_bMenuShowLinearIndex);
}

TEST_F(DocumentCommandsTest, ConverterKindGoesToThePortAndTheSettings) {
  auto doc = MakeDoc();
  doc->OnConverterAutomatic();
  EXPECT_EQ(doc->m_Device.Port().TransmitMode(), SerialPort::kAutomatic);
  EXPECT_EQ(model::ReadRegistryDword(kConverterSetting, 7), 1u);
  EXPECT_TRUE(menuChecks[cmd::kConverterAuto]);
  EXPECT_FALSE(menuChecks[cmd::kConverterSemiAuto]);
  doc->OnConverterSemiAutomatic();
  EXPECT_EQ(doc->m_Device.Port().TransmitMode(), SerialPort::kSemiAutomatic);
  EXPECT_EQ(model::ReadRegistryDword(kConverterSetting, 7), 0u);
  EXPECT_TRUE(menuChecks[cmd::kConverterSemiAuto]);
}

TEST_F(DocumentCommandsTest, PasswordChangeOnlyAtTheFullLevel) {
  int dialogs = 0;
  ui.changePasswords = [&] { ++dialogs; };
  auto doc = MakeDoc(model::kAccessMiddle, 3);
  doc->OnChangePasswords();
  EXPECT_EQ(dialogs, 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, doc_texts::kPasswordChangeRefused);
  theAppState().m_nAccessLevel = model::kAccessFull;
  doc->OnChangePasswords();
  EXPECT_EQ(dialogs, 1);
  doc->OnForbidden();
  EXPECT_EQ(Boxes().back().text, doc_texts::kForbidden);
}

TEST_F(DocumentCommandsTest, AutomaticReadingUpdatesTheViewsEveryTenSteps) {
  auto doc = MakeLinkedDoc();
  int reads = 0;
  doc->m_Device.SetParameterReader([&](model::Parameter& p) {
    ++reads;
    p.SetValue("1");
    return 0;
  });
  for (int i = 0; i < 12; ++i) doc->OnAutoReadTick();
  EXPECT_EQ(reads, 12);
  EXPECT_EQ(viewUpdates, 1);
  EXPECT_EQ(doc->m_nAutoReadCount, 2);
}

}  // namespace
}  // namespace app::testing
