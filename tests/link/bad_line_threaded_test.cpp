// Reads through a bad line: the simulated device drops, damages, cuts, delays and doubles its replies,
// and the exchange engine reads as a job would (the transmit thread behind the exchange dialog). No
// value may come from a reply that was not its own; what is not read says so.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "link/device_errors.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "link/exchange_texts.h"
#include "link/support/device_values.h"
#include "link/support/exchange_sim.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "platform/text.h"
#include "sim/fault_plan.h"

namespace {

using namespace std::chrono_literals;
using linktest::DeviceValueText;
using linktest::ExchangeSim;

using linktest::ChangesWhileRead;
using linktest::IsGraphNode;

class BadLineTest : public ::testing::Test {
protected:
  BadLineTest() {
    s.simulator().SetTurnaround(300us);
    model::AppState& state = model::theAppState();
    state.m_dwJobFlags = model::kJobCommandLine | model::kJobRead;
    state.m_strErrorLogPath = errorLog;
    state.m_hJobDoneEvent = &jobDone;
    std::FILE* f = std::fopen(errorLog.c_str(), "wb");  // as the "elog" switch creates it
    if (f) std::fclose(f);
  }
  ~BadLineTest() override {
    s.device().StopThreads();
    model::theAppState().m_hJobDoneEvent = nullptr;
    model::theAppState().m_strErrorLogPath.clear();
    std::remove(errorLog.c_str());
  }
  void SetUp() override { ASSERT_EQ(s.device().StartThreads(nullptr), 0); }

  // Reads the element as the job's read-all does, every value starting as "Нет данных".
  void ReadAll(model::InvisibleElement& e) {
    for (model::Parameter* p : e.Parameters()) {
      p->SetValue(model::texts::kNoData);
      p->SetStatus("");
    }
    ASSERT_TRUE(ReadFromDevice(&e));
    // The job is over once the transmit thread has said so (after its summary line).
    ASSERT_TRUE(s.bridge().WaitWhileDraining(jobDone, std::chrono::seconds(60)));
  }

  // How the parameters came out against the device's own values.
  struct Tally {
    int read = 0;
    int wrong = 0;           // a value (or an access attribute) that is not the device's
    int lost = 0;            // not read, with a status text
    int lostSilently = 0;    // not read, without a status text or an error-log line
    int refused = 0;         // of the lost: refused by the device
  };
  Tally Judge(const model::InvisibleElement& e) {
    Tally t;
    const auto logged = linktest::ErrorLogLines(errorLog);
    for (const model::Parameter* p : e.Parameters()) {
      const std::string value = p->Value();
      const bool hasValue = value != model::texts::kNoData && !value.empty();
      if (hasValue && !ChangesWhileRead(*p) && value != DeviceValueText(s.simulator(), *p)) {
        ++t.wrong;
        ADD_FAILURE() << ErrorLogLine(*p) << ": " << value << " instead of " << DeviceValueText(s.simulator(), *p);
      }
      if (p->Status().empty()) {
        if (hasValue) {
          ++t.read;
          CheckAccess(*p, t);
        } else if (!IsGraphNode(*p)) {  // a node beyond its graph's node count is no error to show
          ++t.lostSilently;
          ADD_FAILURE() << ErrorLogLine(*p) << ": not read and nothing says why";
        }
        continue;
      }
      ++t.lost;
      if (IsDeviceErrorText(p->Status())) ++t.refused;
      if (logged.count(ErrorLogLine(*p)) == 0) {
        ++t.lostSilently;
        ADD_FAILURE() << ErrorLogLine(*p) << ": no error-log line";
      }
    }
    return t;
  }
  void CheckAccess(const model::Parameter& p, Tally& t) {
    if (p.m_nAttrPeriod == 0 || p.m_nLinearIndex % p.m_nAttrPeriod != 0) return;
    const auto attributes = s.simulator().AttributesOf(p.Name(), p.m_bHasIndex ? p.m_nLinearIndex : -1);
    if (attributes && attributes->access != p.Access()) {
      ++t.wrong;
      ADD_FAILURE() << ErrorLogLine(p) << ": access attribute " << int(p.Access()) << " instead of "
                    << int(attributes->access);
    }
  }

  ExchangeSim s;
  platform::Event jobDone{platform::Event::Reset::Auto};
  const std::string errorLog = ErrorLogPath();

private:
  static std::string ErrorLogPath() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps runs of the suite in other build trees off this run's log.
    return ::testing::TempDir() + "gvz880-bad-line-" + name + "-" + std::to_string(::getpid()) + ".log";
  }
};

TEST_F(BadLineTest, OneDelayedReplyCostsThatParametersRetriesAndNoOtherValue) {
  // One name at several indices: the late reply to the first carries the hash of every one of them.
  auto e = s.ElementOfNames("Шаги", {"t.Stp", "F.tim"});
  ReadAll(*e);
  ASSERT_EQ(Judge(*e).read, static_cast<int>(e->ParameterCount()));
  const auto clean = s.FramesReceived();

  s.simulator().InjectFault({sim::FaultKind::Delay, 400, 1});  // past the 256 ms a reply is waited for
  ReadAll(*e);
  const Tally t = Judge(*e);
  EXPECT_EQ(t.read, static_cast<int>(e->ParameterCount()));
  EXPECT_EQ(t.wrong, 0);
  // One repeated request. (A machine so loaded that the late line's characters come more than 5 ms
  // apart can make its tail pass for a reply without its start, which costs an immediate repeat of
  // the next request, and no value either.)
  EXPECT_GE(s.FramesReceived() - clean, clean + 1);
  EXPECT_LE(s.FramesReceived() - clean, clean + 3);

  EXPECT_EQ(s.exitBits().load(), 0u);
}

// The whole demo table in four parts, each a test (and a simulator) of its own so that they run side by
// side: at 10 % of the replies hit, most of the time goes into waiting out the lost ones.
class BadLineWholeTableTest : public BadLineTest, public ::testing::WithParamInterface<int> {};

TEST_P(BadLineWholeTableTest, TenPercentOfEveryFaultGiveNoWrongValueAndNoSilentLoss) {
  constexpr int kParts = 4;
  const int part = GetParam();
  const auto& all = s.device().Parameters();
  const std::size_t from = all.size() * static_cast<std::size_t>(part) / kParts;
  const std::size_t to = all.size() * static_cast<std::size_t>(part + 1) / kParts;
  auto e = std::make_unique<model::InvisibleElement>("Таблица");
  e->SetOwnsParameters(false);
  for (std::size_t i = from; i < to; ++i) e->AddParameter(&s.device().ParameterAt(static_cast<int>(i)));

  s.simulator().InjectFaultRate(linktest::BadLine(10, 880 + static_cast<std::uint32_t>(part)));
  const auto start = std::chrono::steady_clock::now();
  ReadAll(*e);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);

  const Tally t = Judge(*e);
  std::cout << "part " << part << ": " << e->ParameterCount() << " parameters, " << t.read << " read, " << t.lost
            << " lost with a status (" << t.refused << " refused by the device), " << t.wrong << " wrong, "
            << s.simulator().GetStatistics().faultsInjected << " faults, exit bits 0x" << std::hex
            << s.exitBits().load() << std::dec << ", " << took.count() << " s\n";
  EXPECT_EQ(t.wrong, 0);
  EXPECT_EQ(t.lostSilently, 0);
  EXPECT_GT(t.read, static_cast<int>(e->ParameterCount()) * 9 / 10);
  if (t.lost > t.refused) {
    EXPECT_NE(s.exitBits().load() & (model::kExitNoAnswer | model::kExitLineError), 0u)
        << "a value lost to the line makes the job fail";
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, BadLineWholeTableTest, ::testing::Range(0, 4));

TEST_F(BadLineTest, ADeviceSlowerThanTheReplyTimeoutIsNoAnswer) {
  // Each reply comes 400 ms after its request, later than the 256 ms the program waits: the replies
  // pile up behind the requests and none may be taken for a later one.
  s.simulator().SetTurnaround(400ms);
  auto e = s.ElementOfNames("Уставки", {"Set.P"});
  ASSERT_EQ(e->ParameterCount(), 8u);
  ReadAll(*e);
  int wrong = 0;
  for (const model::Parameter* p : e->Parameters()) {
    if (p->Value() != model::texts::kNoData) wrong += p->Value() != DeviceValueText(s.simulator(), *p) ? 1 : 0;
    if (p->Value() == model::texts::kNoData && !p->Status().empty()) {
      EXPECT_EQ(p->Status(), exchange_texts::kTimeoutText) << ErrorLogLine(*p);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(s.exitBits().load(), model::kExitNoAnswer);
  EXPECT_TRUE(s.device().m_bLinkLost) << "five requests in a row went unanswered";
}

// A graph node beyond its graph's node count is refused ("n.Err"). Its refusal coming late must not
// be taken for the refusal of the next parameter, which carries nothing of its request either.
TEST_F(BadLineTest, ALateErrorReplyIsNoRefusalOfTheNextParameter) {
  // The device takes its time, so that the repeat's reply to the node is still to come when the next
  // request goes out.
  s.simulator().SetTurnaround(20ms);
  auto e = s.Element("Узел и фильтры", {{"absc", 5}, {"F.tim", 1}, {"F.tim", 2}, {"F.tim", 3}});
  s.simulator().InjectFault({sim::FaultKind::Late, 0, 1});
  ReadAll(*e);
  const Tally t = Judge(*e);
  EXPECT_EQ(t.read, 3);
  EXPECT_EQ(t.lost, 0);
  EXPECT_EQ(s.exitBits().load(), 0u);
  for (const model::Parameter* p : e->Parameters()) EXPECT_EQ(p->Status(), "") << ErrorLogLine(*p);
}

// Late replies at random over parameters of which every other one is refused: a parameter is refused
// only when the device refuses it, and a value lost to the line makes the job fail.
TEST_F(BadLineTest, LateRepliesAtRandomGiveNoFalseRefusal) {
  s.simulator().SetTurnaround(5ms);
  std::vector<std::pair<std::string, int>> order;
  for (int i = 4; i < 10; ++i) {
    order.emplace_back("absc", i);  // graph 1 holds 4 nodes: refused
    order.emplace_back("F.tim", i - 4);
    order.emplace_back("ordn", 10 + i);  // graph 2 holds 3: refused
    order.emplace_back("Set.P", i - 4);
  }
  auto e = std::make_unique<model::InvisibleElement>("Узлы и значения");
  e->SetOwnsParameters(false);
  for (const auto& [name, index] : order) e->AddParameter(&s.Param(name, index));

  sim::FaultRate rate;
  rate.percent = 25;
  rate.kinds = {sim::FaultKind::Late};
  rate.seed = 880;
  s.simulator().InjectFaultRate(rate);
  ReadAll(*e);
  const Tally t = Judge(*e);
  EXPECT_EQ(t.wrong, 0);
  EXPECT_EQ(t.lostSilently, 0);
  EXPECT_EQ(t.refused, 0) << "the refused nodes show no error; nothing else is refused";
  for (const model::Parameter* p : e->Parameters()) {
    if (!IsGraphNode(*p)) {
      EXPECT_FALSE(IsDeviceErrorText(p->Status())) << ErrorLogLine(*p);
    }
  }
  if (t.lost > 0) {
    EXPECT_NE(s.exitBits().load() & (model::kExitNoAnswer | model::kExitLineError), 0u);
  }
  EXPECT_GT(s.simulator().GetStatistics().faultsInjected, 3u);
}

// A write job on a bad line: every value the job reports written is in the device, and every value
// it did not write says why, in its status and in the error log.
TEST_F(BadLineTest, WritesOnABadLineAreInTheDeviceOrSayWhyNot) {
  model::theAppState().m_dwJobFlags = model::kJobCommandLine;
  auto e = s.ElementOfNames("Фильтры и шаги", {"F.tim", "t.Stp"});
  ASSERT_GE(e->ParameterCount(), 16u);
  int n = 0;
  for (model::Parameter* p : e->Parameters()) {
    const bool time = platform::text::EqualsNoCase(p->Name(), "t.Stp");
    p->SetValue(time ? platform::text::Format("%02i:%02i", 10 + n % 50, n % 60) : std::to_string(300 + n));
    p->SetStatus("");
    ++n;
  }
  s.simulator().InjectFaultRate(linktest::BadLine(40, 3));  // some of the writes are lost to corrupted replies
  ASSERT_TRUE(WriteAllToDevice(e.get(), s.device(), true));
  ASSERT_TRUE(s.bridge().WaitWhileDraining(jobDone, std::chrono::milliseconds(5000)));
  s.simulator().ClearFault();

  const auto logged = linktest::ErrorLogLines(errorLog);
  int written = 0, lost = 0;
  for (const model::Parameter* p : e->Parameters()) {
    if (p->Status().empty()) {
      ++written;
      EXPECT_EQ(DeviceValueText(s.simulator(), *p), p->Value()) << ErrorLogLine(*p) << ": reported written";
    } else {
      ++lost;
      EXPECT_EQ(logged.count(ErrorLogLine(*p)), 1u) << ErrorLogLine(*p);
    }
  }
  std::cout << written << " written, " << lost << " not written, " << s.simulator().GetStatistics().faultsInjected
            << " faults, exit bits 0x" << std::hex << s.exitBits().load() << std::dec << "\n";
  EXPECT_GT(written, static_cast<int>(e->ParameterCount()) / 2);
  if (lost > 0) {
    EXPECT_NE(s.exitBits().load() & (model::kExitNoAnswer | model::kExitLineError), 0u);
  }
}

}  // namespace
