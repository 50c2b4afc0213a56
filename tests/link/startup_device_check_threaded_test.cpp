// The start-up check of the device on its own thread, beside the main window's creation: the same
// result as the check run in line, and none of the window reached, though the window registers its
// exchange host while the check runs.

#include "link/startup_device_check.h"

#include <gtest/gtest.h>

#include <string>

#include "link/exchange_launchers.h"
#include "link/exchange_texts.h"
#include "link/support/exchange_sim.h"

namespace {

namespace texts = exchange_texts;
using linktest::ExchangeSim;

class StartupDeviceCheckTest : public ::testing::Test {
protected:
  // Before the main window exists nothing is registered.
  void SetUp() override { SetExchangeHost(nullptr); }
  void TearDown() override { SetExchangeHost(&s.host()); }

  ExchangeSim s;
};

TEST_F(StartupDeviceCheckTest, GivesWhatTheCheckInLineGives) {
  const std::string timeout = std::string(texts::kTimeoutText) + "\n";
  const struct {
    const char* what;
    const char* model;  // null: the line stays silent
    bool lateFirstReply;  // the device answers the first request after all its attempts were given up
    std::uint8_t bits;
    std::string errors;
  } cases[] = {
      {"this model", "gvz880", false, Device::kCheckAnswered | Device::kCheckThisModel, ""},
      {"another model", "gvz881", false, Device::kCheckAnswered, ""},
      {"a silent line", nullptr, false, 0,
       std::string(texts::kCheckErrNErr) + timeout + texts::kCheckErrDev + timeout + texts::kCheckErrVer + timeout},
      // Its answers to the last error's request (under the hash of the device's error replies) come
      // while the name is asked for: they are no refusal of the name.
      {"a late first reply", "gvz880", true, Device::kCheckAnswered | Device::kCheckThisModel,
       std::string(texts::kCheckErrNErr) + timeout},
  };
  const int replyTime = ComputeSerialTiming(115200, 3, 1).replyTimeout;  // the line of ExchangeSim
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.simulator().ClearFault();
    if (c.model) {
      ASSERT_TRUE(s.simulator().SetValueText("dev", -1, c.model));
    } else {
      s.simulator().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
    }
    if (c.lateFirstReply) s.simulator().InjectFault(sim::Fault{sim::FaultKind::Delay, 4 * replyTime + replyTime / 2, 1});
    StartupDeviceCheck check(s.device());
    const StartupDeviceCheck::Result& result = check.Join();
    EXPECT_EQ(result.bits, c.bits);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(&check.Join(), &result);  // joined once, the same result after
    if (c.model) {
      EXPECT_EQ(s.Param("dev").Value(), c.model);
    }
  }
  // The start-up check shows nothing, whatever it found.
  EXPECT_TRUE(s.prompt().asked().empty());
}

TEST_F(StartupDeviceCheckTest, ReachesNoHostTheWindowRegistersMeanwhile) {
  // In line, a successful read outside a job marks the window's document as modified: the check
  // must not, since at start-up it ran before there was a window.
  SetExchangeHost(&s.host());
  std::uint8_t bits = 0;
  std::string errors;
  s.device().CheckDevice(&bits, errors, false);
  s.bridge().DrainPending();
  ASSERT_GT(s.host().documentModified, 0) << "the in-line check no longer marks the document; this test shows nothing";
  s.host().documentModified = 0;

  SetExchangeHost(nullptr);
  {
    StartupDeviceCheck check(s.device());
    // The window comes and goes and comes again while the four exchanges run.
    for (int i = 0; i < 100; ++i) SetExchangeHost(i % 2 ? nullptr : &s.host());
    SetExchangeHost(&s.host());
    EXPECT_EQ(check.Join().bits, Device::kCheckAnswered | Device::kCheckThisModel);
  }
  s.bridge().DrainPending();
  EXPECT_EQ(s.host().documentModified, 0);
  EXPECT_TRUE(s.host().Dialogs().empty());
  // The host is hidden from the check's thread only.
  EXPECT_EQ(GetExchangeHost(), &s.host());
}

TEST_F(StartupDeviceCheckTest, ItsEndIsAwaitedWhenNobodyAsksForTheResult) {
  { StartupDeviceCheck check(s.device()); }
  // The line is free again.
  std::uint8_t bits = 0;
  std::string errors;
  s.device().CheckDevice(&bits, errors, false);
  EXPECT_EQ(bits, Device::kCheckAnswered | Device::kCheckThisModel);
}

}  // namespace
