// The device changes while the main window works with it: a value changed at its panel, a power cycle
// that brings it back with its start values, a second device on the same line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <string>

#include "app/command_ids.h"
#include "model/parameter.h"
#include "sim/simulator.h"
#include "ui/block_properties_dialog.h"
#include "ui/param_tree_ctrl.h"
#include "ui/support/frame_fixture.h"
#include "ui/support/tree_fixture.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

class DeviceChangesTest : public FrameTest {
protected:
  CGVZ880TreeListView& View() { return *frame->TreeView(); }
  CParamTreeCtrl& Tree() { return View().Tree(); }
  std::string Text(model::TreeItem item, int column) { return Tree().GetItemColumnText(item, column); }

  // Polls "r.CAL" 1 every 200 ms; its row, null when it does not show.
  model::TreeItem PollInput() {
    model::Parameter* input = Param("r.CAL", 1);
    if (!input) return nullptr;
    const model::TreeItem item = input->ItemIn(&Tree());
    if (!item) return nullptr;
    input->m_nPollPeriod = 200;
    ClickCheckBox(item);
    return input->PollActive() ? item : nullptr;
  }

  // Sets the program's own setting in the dialog of the service menu as the user does: the value typed
  // into its row, Enter, OK.
  bool SetProgramSetting(const char* name, const std::string& typed) {
    bool typedIn = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<CBlockPropertieDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      driver.stop();
      CParamTreeCtrl& tree = dialog->Tree();
      model::Parameter* setting = doc->m_Device.m_ProgramSettings.FindParameter(name);
      const model::TreeItem item = setting ? setting->ItemIn(&tree) : nullptr;
      if (item) {
        QTreeWidgetItem* q = tree.ItemFromHandle(item);
        tree.scrollToItem(q);
        tree.SetCurrentItem(item);
        tree.EditItem(tree.GetColumnWidth(0) + tree.GetColumnWidth(1) + tree.GetColumnWidth(2) / 2,
                      tree.visualItemRect(q).center().y());
        if (CTreeListEdit* edit = tree.TextEditor()) {
          edit->selectAll();
          TypeText(edit, QString::fromStdString(typed));
          QTest::keyClick(edit, Qt::Key_Return);
          typedIn = true;
        }
      }
      dialog->done(QDialog::Accepted);
    });
    driver.start();
    const bool routed = frame->RouteCommand(app::cmd::kProgramNetSettings);
    driver.stop();
    return routed && typedIn;
  }
};

// A polled value follows the device: a change at its panel shows, the power cut shows red, and once the
// device is back the poll shows its start value again, in black.
TEST_F(DeviceChangesTest, PollingFollowsTheDeviceThroughAPowerCycle) {
  Open();
  const model::TreeItem item = PollInput();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Text(item, 2) == "11.500"; }));

  ASSERT_TRUE(device->sim().SetValueText("r.CAL", 1, "12.25"));
  EXPECT_TRUE(WaitFor([&] { return Text(item, 2) == "12.250"; }));

  device->sim().PowerOff();
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourRed && !Text(item, 5).empty(); }));
  device->sim().PowerOn();
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourBlack && Text(item, 2) == "11.500"; }))
      << Text(item, 2) << " / " << Text(item, 5);
  ClickCheckBox(item);
}

// A second device at the same address: while both hold the same value their replies are one, and the
// poll goes on; where they differ the replies collide, and the row says so instead of showing either.
TEST_F(DeviceChangesTest, PollingBesideASecondDeviceAtTheSameAddressShowsACollisionAsAFailure) {
  Open();
  const model::TreeItem item = PollInput();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Text(item, 2) == "11.500"; }));
  device->sim().AddSecondDevice(device->sim().ActiveSettings().address);
  const std::uint64_t answered = device->sim().GetStatistics().framesAnswered;
  ASSERT_TRUE(device->sim().WaitFor([&](const sim::Statistics& s) { return s.framesAnswered >= answered + 3; },
                                    std::chrono::seconds(10)));
  EXPECT_EQ(Tree().GetItemColor(item), model::kColourBlack) << Text(item, 5);

  ASSERT_TRUE(device->sim().SetSecondValueText("r.CAL", 1, "12.25"));
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourRed; }));
  EXPECT_EQ(Text(item, 5), "Ошибка в контрольной сумме ответа");
  EXPECT_NE(Text(item, 2), "12.250");

  ASSERT_TRUE(device->sim().SetSecondValueText("r.CAL", 1, "11.5"));
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourBlack && Text(item, 2) == "11.500"; }))
      << Text(item, 5);
  ClickCheckBox(item);
}

// The device was moved to another address at its panel: the poll fails until the user gives the program
// the new address, and then comes back by itself.
TEST_F(DeviceChangesTest, PollingComesBackOnceTheProgramFollowsAnAddressChangedAtThePanel) {
  Open();
  const model::TreeItem item = PollInput();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Text(item, 2) == "11.500"; }));

  ASSERT_TRUE(device->sim().SetValueText("Addr", -1, "40"));
  device->sim().ApplyStoredSettings();
  ASSERT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourRed; }));
  ASSERT_TRUE(device->sim().SetValueText("r.CAL", 1, "12.25"));

  ASSERT_TRUE(SetProgramSetting("Addr", "40"));
  EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("Addr"), "40");
  EXPECT_TRUE(WaitFor([&] { return Tree().GetItemColor(item) == model::kColourBlack && Text(item, 2) == "12.250"; }))
      << Text(item, 2) << " / " << Text(item, 5);
  ClickCheckBox(item);
}

}  // namespace
}  // namespace ui::testing
