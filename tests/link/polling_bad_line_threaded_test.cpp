// Polling on a bad line while the transmit thread reads: the scan thread's frames and the operation's
// interleave on the line, replies come late, twice, damaged or not at all, and every polled value
// that comes without an error is the device's value of that very parameter.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "link/support/device_values.h"
#include "link/support/exchange_sim.h"
#include "link/worker_threads.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "sim/fault_plan.h"

namespace {

using namespace std::chrono_literals;
using linktest::DeviceValueText;
using linktest::ExchangeSim;

TEST(PollingBadLineTest, PolledValuesAreTheDevicesOwnWhileAReadRunsBesideThem) {
  ExchangeSim s;
  s.simulator().SetTurnaround(300us);
  // Three indices of one name: a late reply to one carries the name of the others.
  auto polled = s.Element("Оперативные", {{"Set.P", 0}, {"Set.P", 1}, {"Set.P", 2}});
  for (model::Parameter* p : polled->Parameters()) {
    p->m_nPollPeriod = 50;
    p->CreatePollTimer();
    p->StartPollTimer();
  }
  std::map<const model::Parameter*, int> good;
  int wrong = 0;
  int silent = 0;
  SetPolledValueHandler([&](const PolledValue& v) {
    if (!v.status.empty()) return 0;
    if (v.value == model::texts::kNoData || v.value.empty()) {
      ++silent;
      return 0;
    }
    const std::string device = DeviceValueText(s.simulator(), *v.parameter);
    if (v.value != device) {
      ++wrong;
      ADD_FAILURE() << v.parameter->Name() << ":" << v.parameter->m_nLinearIndex << " polled " << v.value
                    << ", the device holds " << device;
    }
    ++good[v.parameter];
    return 0;
  });
  // Distinct values, so that one index's reply taken for another's shows.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.simulator().SetValueText("Set.P", i, std::to_string(10 * (i + 1))));

  s.simulator().InjectFaultRate(linktest::BadLine(20, 5));
  ASSERT_EQ(s.device().StartThreads(polled.get()), 0);

  // A read of the filter times beside the polling.
  auto filters = s.ElementOfNames("Фильтры", {"F.tim"});
  for (model::Parameter* p : filters->Parameters()) p->SetValue(model::texts::kNoData);
  ASSERT_TRUE(ReadFromDevice(filters.get()));
  for (const model::Parameter* p : filters->Parameters()) {
    if (p->Status().empty()) {
      EXPECT_EQ(p->Value(), DeviceValueText(s.simulator(), *p)) << p->m_nLinearIndex;
    }
  }
  ASSERT_TRUE(s.bridge().WaitWhileDraining(
      [&] {
        for (const model::Parameter* p : polled->Parameters()) {
          if (good[p] < 5) return false;
        }
        return s.simulator().GetStatistics().faultsInjected >= 10;
      },
      30s));
  s.device().StopThreads();
  SetPolledValueHandler({});
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(silent, 0) << "a poll that failed says why";
}

}  // namespace
