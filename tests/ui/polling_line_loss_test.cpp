// Polling and recording while the device's line goes away and comes back: the adapter pulled out and
// put in again under the same port name.

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "measurement/protocol_record.h"
#include "model/parameter.h"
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

}  // namespace
}  // namespace ui::testing
