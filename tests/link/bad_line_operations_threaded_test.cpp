// The interactive exchange operations on a bad line: writes of all and of the changed values, the
// comparison of a whole element and of a group, run behind the exchange dialog against a simulated
// device whose replies are lost, late, doubled, cut, damaged or answer another command. What the user
// is told written is in the device; what the comparison reports is what the device holds; what could
// not be done says so.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

struct FaultCase {
  const char* what;
  sim::FaultKind kind;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

const FaultCase kFaults[] = {
    {"lost", sim::FaultKind::Silence},      {"late", sim::FaultKind::Late},
    {"doubled", sim::FaultKind::Duplicate}, {"cut", sim::FaultKind::Cut},
    {"damaged", sim::FaultKind::Corrupt},   {"foreign", sim::FaultKind::OtherHash},
};

class BadLineOperationsTest : public ::testing::TestWithParam<FaultCase> {
protected:
  BadLineOperationsTest() { s.simulator().SetTurnaround(300us); }
  void SetUp() override { ASSERT_EQ(s.device().StartThreads(nullptr), 0); }
  ~BadLineOperationsTest() override { s.device().StopThreads(); }

  void HitReplies(double percent) {
    sim::FaultRate rate;
    rate.percent = percent;
    rate.kinds = {GetParam().kind};
    rate.seed = 880;
    s.simulator().InjectFaultRate(rate);
  }
  // Every parameter of the element read on a clean line.
  void ReadClean(model::ObjectWithParameters& e) {
    for (model::Parameter* p : e.Parameters()) {
      ASSERT_EQ(ReadParameter(p, 0), 0) << p->Name();
      p->ClearChangeFlags();
    }
  }
  static std::string Label(const model::Parameter& p) {
    return p.m_bHasIndex ? p.Name() + ":" + std::to_string(p.m_nLinearIndex) : p.Name();
  }
  // A time and a number per parameter, all unlike what the demo device holds.
  static void SetNewValues(model::ObjectWithParameters& e, int seed) {
    int n = seed;
    for (model::Parameter* p : e.Parameters()) {
      const bool time = platform::text::EqualsNoCase(p->Name(), "t.Stp");
      ASSERT_TRUE(p->SetFromText(time ? platform::text::Format("%02i:%02i", 10 + n % 50, n % 60)
                                      : std::to_string(300 + n)))
          << Label(*p);
      p->SetStatus("");
      ++n;
    }
  }
  // A value reported written is in the device; one not written keeps its change flag and says why.
  void CheckWrites(const model::ObjectWithParameters& e, int& written, int& notWritten) {
    for (const model::Parameter* p : e.Parameters()) {
      if (p->Status().empty()) {
        ++written;
        EXPECT_EQ(DeviceValueText(s.simulator(), *p), p->Value()) << Label(*p) << ": reported written";
        EXPECT_FALSE(p->ChangedByUser()) << Label(*p);
      } else {
        ++notWritten;
        EXPECT_TRUE(p->ChangedByUser()) << Label(*p) << ": not written (" << p->Status() << ") but no longer changed";
      }
    }
  }

  ExchangeSim s;
};

TEST_P(BadLineOperationsTest, WritesOfAllOfTheChangedValuesAndOfAGroupAreInTheDeviceOrSayWhyNot) {
  auto e = s.ElementOfNames("Фильтры и шаги", {"F.tim", "t.Stp"});
  ASSERT_GE(e->ParameterCount(), 16u);
  enum class Write { kAll, kChanged, kGroup };
  for (const Write how : {Write::kAll, Write::kChanged, Write::kGroup}) {
    SCOPED_TRACE(how == Write::kAll ? "write all" : how == Write::kChanged ? "write changed" : "group write");
    SetNewValues(*e, static_cast<int>(how) * 7);
    HitReplies(30);
    switch (how) {
      case Write::kAll: ASSERT_TRUE(WriteAllToDevice(e.get(), s.device(), true)); break;
      case Write::kChanged: ASSERT_TRUE(WriteChangedToDevice(e.get())); break;
      case Write::kGroup:
        s.device().m_GroupParameters = e->Parameters();
        g_ProgressTotal = static_cast<int>(e->ParameterCount());
        model::g_ProgressDone = 0;
        ASSERT_TRUE(RunGroupExchange(ExchangeMode::kGroupWrite));
        break;
    }
    s.simulator().ClearFault();
    int written = 0, notWritten = 0;
    CheckWrites(*e, written, notWritten);
    EXPECT_GT(written, 0);
    EXPECT_EQ(s.host().LastDialog().log.back().text, exchange_texts::kTaskDone);
  }
  EXPECT_GT(s.simulator().GetStatistics().faultsInjected, 3u);
}

TEST_P(BadLineOperationsTest, AComparisonFindsWhatDiffersAndNothingElse) {
  auto e = s.ElementOfNames("Фильтры", {"F.tim"});
  ASSERT_EQ(e->ParameterCount(), 10u);
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group ? "group" : "whole");
    ReadClean(*e);
    // Every other value differs from the device's.
    std::vector<bool> differs;
    for (std::size_t i = 0; i < e->ParameterCount(); ++i) {
      model::Parameter* p = e->Parameters()[i];
      differs.push_back(i % 2 == 0);
      if (differs.back()) {
        ASSERT_TRUE(p->SetFromText(std::to_string(300 + static_cast<int>(i)))) << Label(*p);
        ASSERT_NE(p->Value(), DeviceValueText(s.simulator(), *p));
      }
    }
    const std::size_t asked = s.prompt().asked().size();
    HitReplies(30);
    if (group) {
      s.device().m_GroupParameters = e->Parameters();
      g_ProgressTotal = static_cast<int>(e->ParameterCount());
      model::g_ProgressDone = 0;
      ASSERT_TRUE(RunGroupExchange(ExchangeMode::kGroupCompare));
    } else {
      ASSERT_TRUE(CompareWithDevice(e.get(), s.device()));
    }
    s.simulator().ClearFault();

    int found = 0, failed = 0;
    for (std::size_t i = 0; i < e->ParameterCount(); ++i) {
      const model::Parameter& p = *e->Parameters()[i];
      const bool compared = p.Status().find("Знач-е в приборе:") == 0 || p.Status().empty();
      if (!compared) {
        ++failed;
        continue;
      }
      EXPECT_EQ(p.Status().empty(), !differs[i]) << Label(p) << ": " << p.Status();
      if (differs[i]) {
        ++found;
        EXPECT_NE(p.Status().find("'" + DeviceValueText(s.simulator(), p) + "'"), std::string::npos)
            << Label(p) << ": " << p.Status();
      }
    }
    EXPECT_EQ(s.device().m_nDifferenceCount, found);
    ASSERT_EQ(s.prompt().asked().size(), asked + 1);
    const std::string text = s.prompt().asked().back().text;
    if (failed > 0) {
      EXPECT_NE(text.find("Не удалось сравнить"), std::string::npos) << text;
    }
    EXPECT_NE(text, exchange_texts::kCompareNone);
  }
}

// "Прервать!" pressed while every reply meets the fault: the write stops within the request under way,
// and whatever it reports written is in the device.
TEST_P(BadLineOperationsTest, ACancelOnABadLineStopsTheWriteWithinOneRequest) {
  auto e = s.ElementOfNames("Фильтры и шаги", {"F.tim", "t.Stp"});
  SetNewValues(*e, 3);
  std::uint64_t framesAtPress = 0;
  s.host().onDialog = [&](HeadlessExchangeDialog& d) {
    d.onLogLine = [&](HeadlessExchangeDialog& dialog) {
      if (framesAtPress == 0 && dialog.Record().log.back().text.rfind(exchange_texts::kWriteLabel, 0) == 0) {
        framesAtPress = s.FramesReceived();
        dialog.PressCancel();
      }
    };
  };
  s.simulator().InjectFault({GetParam().kind, 0, sim::kPersistent});
  ASSERT_TRUE(WriteAllToDevice(e.get(), s.device(), true));
  s.simulator().ClearFault();
  ASSERT_NE(framesAtPress, 0u);
  // The attempts of the request under way (sixteen at most, for replies without their start) and no
  // other request: the rest of the element would take many more.
  EXPECT_LE(s.FramesReceived() - framesAtPress, 16u);
  int left = 0;
  for (const model::Parameter* p : e->Parameters()) {
    if (p->ChangedByUser()) {
      ++left;
    } else {
      EXPECT_EQ(DeviceValueText(s.simulator(), *p), p->Value()) << Label(*p) << ": reported written";
    }
  }
  EXPECT_GT(left, 0) << "stopped before the end";
}

INSTANTIATE_TEST_SUITE_P(Faults, BadLineOperationsTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.what); });

}  // namespace
