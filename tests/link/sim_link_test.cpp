// Parameter requests end to end: the link talks to the device simulator over a pseudo-terminal.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/net_protocol.h"
#include "link/net_settings_state.h"
#include "link/support/sim_fixture.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/com_ports.h"
#include "platform/error_text.h"

namespace {

using namespace std::chrono_literals;
using linktest::MakeParameter;

// Texts of the system, copied from its description.
const std::string kAccessDeniedText = "Редактирование параметра запрещено атрибутами доступа";
const std::string kIndexBeyondText = "Индекс параметра превышает ограничитель индекса";
const std::string kPortOpenHead = "Неудается открыть порт ";
const std::string kPortOpenTail = ". Связь с сетью отсутствует. Проверьте сетевые параметры";
const std::string kPortOpenCaption = "Ошибка драйвера последовательного порта";
// Our own text for an error reply without its code.
const std::string kErrorWithoutCodeText = "Пришла посылка n.Err без кода ошибки.";

class SimLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    model::theAppState().Reset();
    prompt = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(prompt);
  }
  void TearDown() override {
    platform::SetPrompt(nullptr);
    model::theAppState().Reset();
  }

  NetProtocol& protocol() { return link.protocol(); }

  // Runs one request and returns its result with the number of frames the device got for it.
  struct Outcome {
    int result = -1;
    std::uint64_t frames = 0;
  };
  Outcome Request(bool read, model::Parameter& p, DumpSink* dump = nullptr) {
    const std::uint64_t before = link.FramesReceived();
    Outcome o;
    o.result = protocol().RequestParameter(read, p, dump);
    o.frames = link.FramesReceived() - before;
    return o;
  }

  linktest::SimLink link;
  std::shared_ptr<platform::ScriptedPrompt> prompt;
};

TEST_F(SimLinkTest, AReadDecodesTheValueKeepsTheRawReplyAndLeavesTheClosedPortClosed) {
  auto p = MakeParameter("rEAd", 3);
  p->SetStatus("старая ошибка");
  ASSERT_FALSE(protocol().Port().IsOpen());
  const Outcome o = Request(true, *p);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.frames, 1u);
  EXPECT_EQ(p->Value(), "23.250");
  EXPECT_EQ(p->Status(), "");
  std::vector<std::uint8_t> expected = *link.device().Value("rEAd", 3);
  expected.insert(expected.end(), {0x00, 0x03});
  EXPECT_EQ(p->RawReply(), expected);
  EXPECT_FALSE(protocol().Port().IsOpen());
}

TEST_F(SimLinkTest, AWriteReachesTheDeviceAndClearsTheUserChange) {
  auto p = MakeParameter("F.tim", 2);
  ASSERT_TRUE(p->SetFromText("42"));
  ASSERT_TRUE(p->ChangedByUser());
  EXPECT_EQ(Request(false, *p).result, 0);
  EXPECT_EQ(link.device().Value("F.tim", 2), std::vector<std::uint8_t>{42});
  EXPECT_FALSE(p->ChangedByUser());
  EXPECT_EQ(p->Value(), "42");
}

TEST_F(SimLinkTest, NoDeviceModeSendsNothingAndChangesNothing) {
  model::theAppState().m_dwModeFlags = model::kModeNoDevice;
  auto p = MakeParameter("F.tim", 1);
  p->SetValue("7");
  p->SetChangedByUser(true);
  p->SetStatus("прежний текст");
  p->SetRawReply(std::vector<std::uint8_t>{1, 2});
  for (bool read : {true, false}) {
    EXPECT_EQ(Request(read, *p).result, 0);
    EXPECT_EQ(p->Value(), "7");
    EXPECT_TRUE(p->ChangedByUser());
    EXPECT_EQ(p->Status(), "прежний текст");
    EXPECT_EQ(p->RawReply(), (std::vector<std::uint8_t>{1, 2}));
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(link.device().GetStatistics().linesReceived, 0u);
  EXPECT_FALSE(protocol().Port().IsOpen());
}

TEST_F(SimLinkTest, AttributesGoWithTheFirstIndexOfEachGroupOnly) {
  // "F.tim" shares its attributes among groups of 4 indices.
  ASSERT_TRUE(link.device().SetAttributes("F.tim", 4, sim::Attributes{0, 0}));
  for (int index = 0; index <= 9; ++index) {
    SCOPED_TRACE(index);
    auto p = MakeParameter("F.tim", index);
    p->SetAccessChanged(true);
    const Outcome o = Request(true, *p);
    const bool groupStart = index % 4 == 0;
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.frames, groupStart ? 2u : 1u);
    EXPECT_EQ(p->AccessChanged(), !groupStart);
    EXPECT_EQ(p->Access(), index == 4 ? 0 : 1);
  }
}

TEST_F(SimLinkTest, TheMenuModeWithoutAttributesSendsNoAttributeRequest) {
  model::theAppState().m_bMenuNoAttributes = true;
  for (const char* name : {"F.tim", "Lo.L"}) {
    auto p = MakeParameter(name, 0);
    const Outcome o = Request(true, *p);
    EXPECT_EQ(o.result, 0) << name;
    EXPECT_EQ(o.frames, 1u) << name;
  }
}

TEST_F(SimLinkTest, AGraphNodeBeyondTheNodeCountFailsWithoutAStatus) {
  // Graph 1 has 4 nodes ("Node" 0); its nodes are "absc"/"ordn" 0..9.
  struct Case {
    const char* name;
    int index;
    int result;
    std::string status;
  };
  const Case cases[] = {
      {"absc", 3, 0, ""},
      {"absc", 5, 1, ""},
      {"ordn", 4, 1, ""},
      {"rEAd", 9, 1, kIndexBeyondText},  // the same refusal of another parameter is shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    auto p = MakeParameter(c.name, 0);
    p->m_nLinearIndex = c.index;
    p->SetValue("прежнее");
    EXPECT_EQ(Request(true, *p).result, c.result);
    EXPECT_EQ(p->Status(), c.status);
    if (c.result != 0) {
      EXPECT_EQ(p->Value(), "прежнее");
    }
  }
}

TEST_F(SimLinkTest, AWriteRefusedByTheAttributesIsRetriedOnlyByTheMasterAtFullLevelForTheUsersParameter) {
  // "Lo.L" 7 is the user's and closed (access 0); "Hi.L" 7 is the maker's and closed.
  struct Case {
    const char* name;
    int level;
    bool master;
    int result;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {"Lo.L", model::kAccessFull, true, 0, 4},
      {"Lo.L", model::kAccessMiddle, true, 51, 1},
      {"Lo.L", model::kAccessFull, false, 51, 1},
      {"Hi.L", model::kAccessFull, true, 51, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.level) + (c.master ? " master" : ""));
    linktest::SimLink fresh;
    model::theAppState().m_nAccessLevel = c.level;
    fresh.protocol().m_bMasterMode = c.master;
    const auto before = fresh.device().Value(c.name, 7);
    auto p = MakeParameter(c.name, 7);
    ASSERT_TRUE(p->SetFromText("12.5"));
    const std::uint64_t framesBefore = fresh.FramesReceived();
    EXPECT_EQ(fresh.protocol().RequestParameter(false, *p), c.result);
    EXPECT_EQ(fresh.FramesReceived() - framesBefore, c.frames);
    EXPECT_EQ(p->Access(), 0);  // set back after the retry as before it
    EXPECT_EQ(fresh.device().AttributesOf(c.name, 7)->access, 0);
    if (c.result == 0) {
      EXPECT_NE(fresh.device().Value(c.name, 7), before);
      EXPECT_FALSE(p->ChangedByUser());
      EXPECT_EQ(p->Status(), "");
      auto back = MakeParameter(c.name, 7);
      EXPECT_EQ(fresh.protocol().RequestParameter(true, *back), 0);
      EXPECT_EQ(back->Value(), "12.500");
    } else {
      EXPECT_EQ(fresh.device().Value(c.name, 7), before);
      EXPECT_TRUE(p->ChangedByUser());
      EXPECT_EQ(p->Status(), kAccessDeniedText);
    }
  }
}

TEST_F(SimLinkTest, AnErrorReplyWithoutItsCodeFailsWithAText) {
  link.device().InjectFault(sim::Fault{sim::FaultKind::ErrorWithoutData, 0, 1});
  auto p = MakeParameter("F.tim", 1);
  EXPECT_EQ(Request(true, *p).result, 1);
  EXPECT_EQ(p->Status(), kErrorWithoutCodeText);
}

TEST_F(SimLinkTest, ARequestWhosePortCannotBeOpenedFailsAtOnceAsAPortFailure) {
  SerialPortSettings s = protocol().Port().Settings();
  s.portName = "/nonexistent/gvz-port";
  protocol().Port().SetSettings(s);
  link.exitBits() = model::kExitNoAnswer;
  auto p = MakeParameter("F.tim", 1);
  EXPECT_EQ(Request(true, *p).result, 1);
  EXPECT_EQ(p->Status(), kPortOpenHead + "/nonexistent/gvz-port" + kPortOpenTail);
  EXPECT_EQ(link.exitBits().load(), model::kExitNoAnswer | model::kExitPortFailed);  // no line fault (0x08)
  EXPECT_TRUE(prompt->asked().empty());
}

// What a day file records of a failed poll is the reply that request kept: a request that never reached
// the line keeps none of an earlier one's (its data would read as the device's error code).
TEST_F(SimLinkTest, ARequestWhosePortCannotBeOpenedKeepsNoEarlierReply) {
  auto p = MakeParameter("F.tim", 1);
  ASSERT_EQ(Request(true, *p).result, 0);
  ASSERT_FALSE(p->RawReply().empty());
  protocol().Port().Close();
  SerialPortSettings s = protocol().Port().Settings();
  s.portName = "/nonexistent/gvz-port";
  protocol().Port().SetSettings(s);
  EXPECT_EQ(Request(true, *p).result, 1);
  EXPECT_FALSE(p->Status().empty());
  EXPECT_EQ(p->RawReply(), std::vector<std::uint8_t>{});
}

// The program holds its port open; an adapter pulled out and put in again under the same name is
// talked to again, without the port being opened anew by hand. The failure stays noted for a job.
TEST_F(SimLinkTest, AnOpenPortTalksAgainWhenThePulledAdapterIsPutInAgain) {
  ASSERT_EQ(protocol().Port().Open(), SerialPort::kOpenOk);
  auto p = MakeParameter("rEAd", 3);
  ASSERT_EQ(Request(true, *p).result, 0);

  link.Unplug();
  EXPECT_EQ(Request(true, *p).result, 1);
  EXPECT_FALSE(p->Status().empty());
  EXPECT_EQ(p->RawReply(), std::vector<std::uint8_t>{}) << "a line that is gone gave no device error code";
  EXPECT_FALSE(protocol().Port().LineFailure().reason.empty());

  link.PlugIn();
  p->SetValue("");
  const Outcome again = Request(true, *p);
  EXPECT_EQ(again.result, 0) << p->Status();
  EXPECT_EQ(again.frames, 1u);
  EXPECT_EQ(p->Value(), "23.250");
  EXPECT_EQ(p->Status(), "");
  EXPECT_TRUE(protocol().Port().IsOpen());
  EXPECT_FALSE(protocol().Port().LineFailure().reason.empty());
}

class SimOpenPortTest : public SimLinkTest {
protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    ASSERT_TRUE(platform::SetComAlias(kMissingCom, "/nonexistent/gvz-port"));
    settings().CreateParameters();
    settings().SetValue("bPS", std::to_string(linktest::SimLink::kBaud), true);
    settings().SetValue("Port", platform::ComName(kMissingCom), true);
  }
  model::NetRS485prg& settings() { return protocol().m_ProgramSettings; }
  static constexpr int kMissingCom = 8;
};

TEST_F(SimOpenPortTest, APortThatNamesNoSerialPortIsShownRecordedAndClearedByTheNextOpening) {
  EXPECT_EQ(protocol().OpenPort(), -1);
  EXPECT_FALSE(protocol().Port().IsOpen());
  EXPECT_EQ(link.exitBits().load(), model::kExitPortFailed);
  const auto asked = prompt->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, kPortOpenHead + "COM8" + kPortOpenTail);
  EXPECT_EQ(asked[0].caption, kPortOpenCaption);

  settings().SetValue("Port", link.portName(), true);
  EXPECT_EQ(protocol().OpenPort(), 0);
  EXPECT_TRUE(protocol().Port().IsOpen());
  EXPECT_EQ(link.exitBits().load(), 0u);
  EXPECT_EQ(prompt->asked().size(), 1u);
  auto p = MakeParameter("rEAd", 0);
  EXPECT_EQ(protocol().RequestParameter(true, *p), 0);
  EXPECT_TRUE(protocol().Port().IsOpen());  // opened by OpenPort, so not closed by the request
}

TEST_F(SimOpenPortTest, ACommandLineJobRecordsTheFailureWithoutAMessage) {
  model::theAppState().m_dwJobFlags = model::kJobCommandLine;
  EXPECT_EQ(protocol().OpenPort(), -1);
  EXPECT_EQ(link.exitBits().load(), model::kExitPortFailed);
  EXPECT_TRUE(prompt->asked().empty());
}

TEST_F(SimOpenPortTest, SilentAndNoDeviceRunsNeverOpenThePort) {
  settings().SetValue("Port", link.portName(), true);
  for (std::uint32_t mode : {model::kModeSilent, model::kModeNoDevice}) {
    model::theAppState().m_dwModeFlags = mode;
    ASSERT_EQ(protocol().Port().Open(), 0);
    EXPECT_EQ(protocol().OpenPort(), -1);
    EXPECT_FALSE(protocol().Port().IsOpen());  // closed before, and not reopened
    EXPECT_EQ(protocol().Port().Settings().portName, link.portName());  // the settings were applied
  }
  EXPECT_EQ(link.exitBits().load(), 0u);
  EXPECT_TRUE(prompt->asked().empty());
}

}  // namespace

// A port whose adapter keeps its name while it is out and gets it back on a new terminal, as a USB
// adapter's node does: a link of the test's own names the simulator's terminal.
class SimReplugTest : public SimOpenPortTest {
protected:
  void SetUp() override {
    SimOpenPortTest::SetUp();
    char dir[] = "/tmp/gvz-replug-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    node_ = dir_ + "/ttyGVZ";
    PointNode();
    ASSERT_TRUE(platform::SetComAlias(kNodeCom, node_));
    settings().SetValue("Port", platform::ComName(kNodeCom), true);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    SimOpenPortTest::TearDown();
  }
  void PointNode() {
    std::error_code ec;
    std::filesystem::remove(node_, ec);
    std::filesystem::create_symlink(link.device().SlavePath(), node_);
  }
  void RemoveNode() { std::filesystem::remove(node_); }
  // Descriptors of this process on a terminal's slave side: the simulator's own and the port's.
  static int SlaveDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
      if (!ec && target.starts_with("/dev/pts/") && target.find("ptmx") == std::string::npos) ++count;
    }
    return count;
  }
  static constexpr int kNodeCom = 6;
  std::string dir_;
  std::string node_;
};

// The adapter pulled out and put in again while the port stays open, and the port then opened again
// (the settings changed, or "APLY" was sent): the opening takes the new line and lets the old one go.
TEST_F(SimReplugTest, OpeningAgainAfterTheAdapterWasPutBackTakesTheNewLine) {
  ASSERT_EQ(protocol().OpenPort(), 0);
  auto p = MakeParameter("rEAd", 3);
  ASSERT_EQ(Request(true, *p).result, 0);
  ASSERT_EQ(SlaveDescriptors(), 2);

  link.Unplug();
  link.PlugIn();
  PointNode();
  EXPECT_EQ(protocol().OpenPort(), 0) << protocol().Port().LastOpenFailure().reason;
  EXPECT_TRUE(prompt->asked().empty());
  EXPECT_EQ(link.exitBits().load(), 0u);
  EXPECT_EQ(SlaveDescriptors(), 2) << "the old line's descriptor is closed";
  p->SetValue("");
  const Outcome again = Request(true, *p);
  EXPECT_EQ(again.result, 0) << p->Status();
  EXPECT_EQ(again.frames, 1u);
  EXPECT_EQ(p->Value(), "23.250");
}

// The adapter pulled out and its node gone, before any request found out or after one did: opening
// the port again fails for that reason, shows the message and leaves the port closed.
TEST_F(SimReplugTest, OpeningAgainWhileTheAdapterIsOutFailsAndLeavesThePortClosed) {
  for (const bool requestFirst : {false, true}) {
    SCOPED_TRACE(requestFirst ? "a request found the line gone" : "nothing was sent");
    link.PlugIn();
    PointNode();
    ASSERT_EQ(protocol().OpenPort(), 0) << protocol().Port().LastOpenFailure().reason;
    const std::size_t shown = prompt->asked().size();
    auto p = MakeParameter("rEAd", 3);
    ASSERT_EQ(Request(true, *p).result, 0);

    link.Unplug();
    RemoveNode();
    if (requestFirst) {
      ASSERT_EQ(Request(true, *p).result, 1);
    }
    EXPECT_NE(protocol().OpenPort(), 0);
    EXPECT_FALSE(protocol().Port().IsOpen());
    EXPECT_NE(link.exitBits().load() & model::kExitPortFailed, 0u);
    EXPECT_EQ(protocol().Port().LastOpenFailure().reason, platform::SystemErrorText(ENOENT));
    const auto asked = prompt->asked();
    ASSERT_EQ(asked.size(), shown + 1);
    EXPECT_EQ(asked.back().text, kPortOpenHead + platform::ComName(kNodeCom) + kPortOpenTail);
    EXPECT_EQ(SlaveDescriptors(), 0) << "the dead line's descriptor is closed";
  }
}
