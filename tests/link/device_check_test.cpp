// The identity check against the simulated device: the right model, another one, and a silent line.

#include <gtest/gtest.h>

#include "link/exchange_texts.h"
#include "link/support/exchange_sim.h"

namespace {

namespace texts = exchange_texts;
using linktest::ExchangeSim;

class DeviceCheckTest : public ::testing::Test {
protected:
  ExchangeSim s;
};

TEST_F(DeviceCheckTest, TheRightModelSetsBothBitsWhateverTheCase) {
  for (const char* name : {"gvz880", "GVZ880", "Gvz880"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(s.simulator().SetValueText("dev", -1, name));
    std::uint8_t bits = 0xFF;
    std::string errors = "x", information;
    s.device().CheckDevice(&bits, errors, false, &information);
    EXPECT_EQ(bits, Device::kCheckAnswered | Device::kCheckThisModel);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(information, std::string("Прибор: ") + name +
                               "\n(Номер модификации: 254)\nВерсия прошивки: 2.14\nКод послед. ошибки: 0\n");
  }
  EXPECT_TRUE(s.prompt().asked().empty());
}

TEST_F(DeviceCheckTest, AnotherModelAnswersWithoutTheModelBit) {
  ASSERT_TRUE(s.simulator().SetValueText("dev", -1, "gvz881"));
  std::uint8_t bits = 0;
  std::string errors;
  s.device().CheckDevice(&bits, errors, true);
  EXPECT_EQ(bits, Device::kCheckAnswered);
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kCheckCaption);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Info);
  EXPECT_EQ(asked[0].text.rfind("Прибор: gvz881\n", 0), 0u);
}

TEST_F(DeviceCheckTest, ASilentLineAnswersNothingAndReportsEveryTimeout) {
  s.simulator().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
  std::uint8_t bits = 0xFF;
  std::string errors, information;
  s.device().CheckDevice(&bits, errors, true, &information);
  EXPECT_EQ(bits, 0);
  const std::string timeout = std::string(texts::kTimeoutText) + "\n";
  EXPECT_EQ(errors, std::string(texts::kCheckErrNErr) + timeout + texts::kCheckErrDev + timeout +
                        texts::kCheckErrVer + timeout);
  // "mod.v" is not asked without "dev", and an "n.Err" without a value adds no last-error line.
  EXPECT_EQ(information, "");
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(asked[0].text, errors);
  s.simulator().ClearFault();
}

// The last-error line shows what the device answered now: a read of "n.Err" that failed leaves the
// parameter the value an earlier check gave it, and that value is not the device's last error.
TEST_F(DeviceCheckTest, ALastErrorThatCouldNotBeReadShowsNoEarlierValue) {
  std::uint8_t bits = 0;
  std::string errors, information;
  s.device().CheckDevice(&bits, errors, false, &information);
  ASSERT_NE(information.find("Код послед. ошибки: 0\n"), std::string::npos) << information;

  // Every attempt of the "n.Err" read goes unanswered; the other three are answered.
  s.simulator().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, NetProtocol::kTimeoutRetries + 1});
  s.device().CheckDevice(&bits, errors, false, &information);
  EXPECT_EQ(bits, Device::kCheckAnswered | Device::kCheckThisModel);
  EXPECT_EQ(errors, std::string(texts::kCheckErrNErr) + texts::kTimeoutText + "\n");
  EXPECT_EQ(information, "Прибор: gvz880\n(Номер модификации: 254)\nВерсия прошивки: 2.14\n");
}

}  // namespace
