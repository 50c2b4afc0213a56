// The network-settings apply dialog against the simulated device: the text it opens with, the
// adoption of the device's new settings by the program, the broadcasts, and a link check that fails
// after the switch.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "link/device.h"
#include "link/exchange_operations.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/net_rs485.h"
#include "model/parameter.h"
#include "sim/simulator.h"
#include "ui/net_apply_dialog.h"
#include "ui/service_texts_h22.h"
#include "ui/support/svc22_service_fixture.h"

namespace {

namespace texts = ui::service_texts;
using ui::CApply;

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

class NetApplyTest : public svc22::ServiceTest {
protected:
  void SetUp() override {
    svc22::ServiceTest::SetUp();
    ownBranch = device().m_pNetBranch;
    branch = std::make_unique<model::DescBranch>();
    branch->SetOwnsParameters(false);
    for (const char* name : model::kAplySettingNames) {
      model::Parameter* p = device().FindParameter(name, -1);
      ASSERT_NE(p, nullptr) << name;
      branch->AddParameter(p);
    }
    // What a read of the device's settings gives: the line the simulator talks with.
    SetBranch({"115200", "8", "Отсутствует", "1", "8", "16"});
    device().m_pNetBranch = branch.get();
  }
  void TearDown() override {
    dialog.reset();
    device().m_pNetBranch = ownBranch;
    svc22::ServiceTest::TearDown();
  }

  void SetBranch(const std::array<const char*, 6>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) branch->SetValue(model::kAplySettingNames[i], values[i], false);
  }
  CApply& Open(Device* target) {
    dialog = std::make_unique<CApply>();
    dialog->m_pDevice = target;
    dialog->OnInitDialog();
    dialog->show();
    return *dialog;
  }
  template <typename W>
  W* Control(int id) {
    return dialog->findChild<W*>(QString::number(id));
  }
  void Click(int id) { QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton); }
  std::string Program(const char* name) { return device().m_ProgramSettings.GetValue(name); }

  model::DescBranch* ownBranch = nullptr;
  std::unique_ptr<model::DescBranch> branch;
  std::unique_ptr<CApply> dialog;
};

TEST_F(NetApplyTest, OpensWithTheNewSettingsOrWhatIsMissing) {
  Open(nullptr);
  EXPECT_EQ(Utf8(Control<QLabel>(CApply::kIdNewSettings)->text()), texts::kApplyNoDevice);
  device().m_pNetBranch = nullptr;
  Open(&device());
  EXPECT_EQ(Utf8(Control<QLabel>(CApply::kIdNewSettings)->text()), texts::kApplyNoNetBranch);
  device().m_pNetBranch = branch.get();
  Open(&device());
  EXPECT_EQ(Utf8(Control<QLabel>(CApply::kIdNewSettings)->text()), branch->GetNetworkDescription());
  EXPECT_TRUE(Control<QCheckBox>(CApply::kIdChangeProgramSettings)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(CApply::kIdBroadcast)->isChecked());
  QCheckBox* threeTimes = Control<QCheckBox>(CApply::kIdThreeTimes);
  EXPECT_TRUE(threeTimes->isChecked());
  EXPECT_FALSE(threeTimes->isEnabled());
  Click(CApply::kIdBroadcast);
  EXPECT_TRUE(threeTimes->isEnabled());
  Click(CApply::kIdBroadcast);
  EXPECT_FALSE(threeTimes->isEnabled());
}

TEST_F(NetApplyTest, WithoutADeviceOkSendsNothingAndOnlyCancelCloses) {
  Open(nullptr);
  const std::uint64_t before = Frames();
  Click(CApply::kIdOk);
  EXPECT_TRUE(dialog->isVisible());
  Click(CApply::kIdCancel);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Frames(), before);
  EXPECT_TRUE(prompt().asked().empty());
}

TEST_F(NetApplyTest, TheDeviceAndTheProgramSwitchOverEvenWithTheProgramBoxCleared) {
  ASSERT_TRUE(SetSimValue("Addr", "17"));  // what the device switches to on "APLY"
  SetBranch({"115200", "8", "Отсутствует", "1", "8", "17"});
  Open(&device());
  Click(CApply::kIdChangeProgramSettings);
  Click(CApply::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(sim().ActiveSettings().address, 17);
  EXPECT_EQ(Program("Addr"), "17");
  EXPECT_EQ(device().Port().Settings().baseAddress, 17u);
  // The link check found the device at its new address: no message.
  EXPECT_TRUE(prompt().asked().empty());
  model::Parameter* dev = device().FindParameter("dev", -1);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(device().RequestParameter(true, *dev), 0);
}

TEST_F(NetApplyTest, ASettingWithoutDataKeepsTheProgramValue) {
  // The program talks with a wrong parity and word length; the device's branch knows better but has
  // no address.
  device().m_ProgramSettings.SetValue("PrtY", "Четность", true);
  device().m_ProgramSettings.SetValue("LEn", "7", true);
  device().m_ProgramSettings.SetValue("Addr", "16", true);
  device().ApplyPortSettings();
  SetBranch({"115200", "8", "Отсутствует", "1", "8", model::texts::kNoData});
  Open(&device());
  Click(CApply::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Program("PrtY"), "Отсутствует");
  EXPECT_EQ(Program("LEn"), "8");
  EXPECT_EQ(Program("Addr"), "16");
  EXPECT_TRUE(prompt().asked().empty());
}

TEST_F(NetApplyTest, ASettingTheDeviceDidNotTakeKeepsTheProgramValueAndIsNamed) {
  // The write of the new address was refused: the device still talks with the old one.
  const std::string address = Program("Addr");
  SetBranch({"115200", "8", "Отсутствует", "1", "8", "24"});
  branch->FindParameter("Addr")->SetStatus("Запись запрещена атрибутами доступа");
  Open(&device());
  Click(CApply::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Program("Addr"), address);
  EXPECT_EQ(Program("bPS"), "115200");
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u);  // the link check found the device where it still is
  EXPECT_EQ(asked[0].caption, texts::kApplyErrorCaption);
  EXPECT_EQ(asked[0].text, std::string(texts::kSettingsNotTaken) + "Addr");
}

TEST_F(NetApplyTest, BroadcastsFollowTheSwitchOnceOrThreeTimes) {
  struct Case {
    bool broadcast;
    bool threeTimes;
    int broadcasts;
  };
  // A broadcast gets no answer: each one is sent as often as a request without a reply is.
  constexpr int kAttempts = NetProtocol::kTimeoutRetries + 1;
  std::uint64_t plain = 0;
  for (const Case& c : {Case{false, true, 0}, Case{false, false, 0}, Case{true, true, 3}, Case{true, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.broadcast) + std::to_string(c.threeTimes));
    Open(&device());
    if (c.broadcast) Click(CApply::kIdBroadcast);
    if (Control<QCheckBox>(CApply::kIdThreeTimes)->isChecked() != c.threeTimes) {
      Control<QCheckBox>(CApply::kIdThreeTimes)->setChecked(c.threeTimes);
    }
    const std::uint64_t before = Frames();
    Click(CApply::kIdOk);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::uint64_t sent = Frames() - before;
    if (!c.broadcast && plain == 0) plain = sent;
    EXPECT_EQ(sent, plain + static_cast<std::uint64_t>(c.broadcasts * kAttempts));
  }
  EXPECT_GE(plain, 1u);
  EXPECT_TRUE(prompt().asked().empty());
}

TEST_F(NetApplyTest, ALinkCheckThatFailsAfterTheSwitchIsShownAndTheDialogStillEndsWithOk) {
  ASSERT_TRUE(SetSimValue("Addr", "17"));
  SetBranch({"115200", "8", "Отсутствует", "1", "8", "18"});  // the branch is out of date
  Open(&device());
  Click(CApply::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Program("Addr"), "18");
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kApplyErrorCaption);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  EXPECT_NE(asked[0].text.find("Ошибка команды 'dev':\n"), std::string::npos) << asked[0].text;
}

// On a line that is dead from the start the switch and the link check after it take their attempts:
// the dialog goes on with its events meanwhile, a second OK clicked then sends nothing, and the
// failure comes once, after them.
TEST_F(NetApplyTest, OnADeadLineTheDialogRunsItsEventsWhileItSwitchesAndTakesNoSecondOk) {
  g_ReadFailureCount = 0;
  Open(&device());
  sim().InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent});
  struct Seen {
    bool ran = false;
    bool ended = false;
    std::size_t boxes = 0;
  } seen;
  QTimer::singleShot(0, dialog.get(), [&] {
    seen.ran = true;
    seen.ended = dialog->result() == QDialog::Accepted || !dialog->isVisible();
    seen.boxes = prompt().asked().size();
    Click(CApply::kIdOk);
  });
  Click(CApply::kIdOk);
  sim().ClearFault();

  EXPECT_TRUE(seen.ran) << "the dialog took no event while the switch had the line";
  EXPECT_FALSE(seen.ended);
  EXPECT_EQ(seen.boxes, 0u);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u) << "a second switch ran";
  EXPECT_EQ(asked[0].caption, texts::kApplyErrorCaption);
  EXPECT_NE(asked[0].text.find("Ошибка команды 'dev':\n"), std::string::npos) << asked[0].text;
}

// The device did not hear the switch (switched off meanwhile), and at the new address another device
// answers, of another model: the program now talks with that one, and the dialog has to say whom it
// found there instead of closing as after a good switch.
TEST_F(NetApplyTest, AnotherModelAnsweringAtTheNewSettingsIsShownAsTheCheckFoundIt) {
  sim().AddSecondDevice(40);
  ASSERT_TRUE(sim().SetSecondValueText("dev", -1, "tmx210"));
  sim().PowerOff();
  SetBranch({"115200", "8", "Отсутствует", "1", "8", "40"});
  Open(&device());
  Click(CApply::kIdOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Program("Addr"), "40");
  const auto asked = prompt().asked();
  ASSERT_EQ(asked.size(), 1u) << "the switch ended as if the device had followed it";
  EXPECT_EQ(asked[0].caption, texts::kApplyErrorCaption);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  EXPECT_NE(asked[0].text.find("Прибор: tmx210\n"), std::string::npos) << asked[0].text;
}

}  // namespace
