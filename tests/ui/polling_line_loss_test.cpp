// Polling and recording while the device's line goes away and comes back: the adapter pulled out and
// put in again under the same port name.

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "measurement/protocol_record.h"
#include "model/parameter.h"
#include "sim/fault_plan.h"
#include "sim/simulator.h"
#include "ui/param_tree_ctrl.h"
#include "ui/support/frame_fixture.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

class PollingLineLossTest : public FrameTest {
protected:
  CGVZ880TreeListView& View() { return *frame->TreeView(); }
  CParamTreeCtrl& Tree() { return View().Tree(); }
  std::string Text(model::TreeItem item, int column) { return Tree().GetItemColumnText(item, column); }
};

TEST_F(PollingLineLossTest, PollingComesBackWhenThePulledAdapterIsPutInAgain) {
  Open();
  model::Parameter* input = Param("r.CAL", 1);
  ASSERT_NE(input, nullptr);
  const model::TreeItem item = input->ItemIn(&Tree());
  ASSERT_NE(item, nullptr);
  ClickCheckBox(View().ProtocolItem());
  ASSERT_TRUE(doc->m_bProtocolRecording);
  const std::string dayFile = doc->m_pProtocolFileParam->Value();
  input->m_nPollPeriod = 200;
  ClickCheckBox(item);
  ASSERT_TRUE(input->PollActive());
  ASSERT_TRUE(WaitFor([&] { return Text(item, 2) == "11.500" && !DayRecords(dayFile).empty(); }));

  device.reset();
  ASSERT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourRed; }));
  const std::string lost = Text(item, 5);
  EXPECT_FALSE(lost.empty());
  ASSERT_TRUE(WaitFor([&] {
    const auto records = DayRecords(dayFile);
    return !records.empty() && records.back().error;
  }));
  const auto failed = DayRecords(dayFile).back();
  EXPECT_TRUE(failed.data.empty()) << "a line that is gone gave no device error code";

  device = std::make_unique<SimulatedDevice>();
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourBlack; }, 10000))
      << "still: " << Text(item, 5) << " (after the loss: " << lost << ")";
  ClickCheckBox(item);
}


// On a line that loses, damages, cuts, delays and doubles replies and answers with another command's
// hash, the day file holds the device's own reply for every value recorded without the error flag, and
// no reply data for a failed poll (which the exports would read as a device error code).
TEST_F(PollingLineLossTest, TheDayFileOfABadLineHoldsOnlyTheDevicesOwnReplies) {
  Open();
  model::Parameter* first = Param("r.CAL", 0);
  model::Parameter* second = Param("r.CAL", 1);
  ASSERT_TRUE(first && second);
  const model::TreeItem firstItem = first->ItemIn(&Tree());
  const model::TreeItem secondItem = second->ItemIn(&Tree());
  ASSERT_TRUE(firstItem && secondItem);
  ClickCheckBox(View().ProtocolItem());
  const std::string dayFile = doc->m_pProtocolFileParam->Value();
  first->m_nPollPeriod = 100;
  second->m_nPollPeriod = 100;
  ClickCheckBox(firstItem);
  ClickCheckBox(secondItem);
  sim::FaultRate rate;
  rate.percent = 25;
  rate.kinds = {sim::FaultKind::Silence, sim::FaultKind::Corrupt, sim::FaultKind::Cut, sim::FaultKind::Late,
                sim::FaultKind::Duplicate, sim::FaultKind::OtherHash};
  rate.seed = 5;
  device->sim().InjectFaultRate(rate);
  const auto counts = [&] {
    int good = 0;
    int failed = 0;
    for (const auto& r : DayRecords(dayFile)) (r.error ? failed : good)++;
    return std::pair(good, failed);
  };
  ASSERT_TRUE(WaitFor([&] {
    const auto [good, failed] = counts();
    return good >= 20 && failed >= 3;
  }));
  ClickCheckBox(firstItem);
  ClickCheckBox(secondItem);
  device->sim().ClearFault();

  for (const auto& r : DayRecords(dayFile)) {
    ASSERT_EQ(r.name_cp1251, "r.CAL");
    ASSERT_LE(r.index, 1);
    if (r.error) {
      EXPECT_TRUE(r.data.empty()) << "index " << int(r.index);
      continue;
    }
    // A polled parameter is asked for at the address of its index, so its reply is the bare value.
    EXPECT_EQ(r.data, *device->sim().Value("r.CAL", r.index)) << "index " << int(r.index);
  }
}

}  // namespace
}  // namespace ui::testing
