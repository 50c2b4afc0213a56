#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "model/app_state.h"
#include "model/parameter.h"
#include "model/support/recording_tree_sink.h"

namespace model {
namespace {

// A worker stores replies, status texts and flags the way an exchange does while the user-interface
// thread shows the same parameter; under the thread sanitizer any field left unguarded shows up.
TEST(ParameterThreaded, ExchangeFieldsAreGuardedAgainstTheView) {
  Parameter p("x");
  p.SetType("DEC_dot");
  p.m_nAttrPeriod = 1;
  std::atomic<bool> stop{false};
  constexpr int kRounds = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::uint8_t data[] = {static_cast<std::uint8_t>(i & 0x7F)};
      p.SetStatus(i % 2 ? "err" : "");
      p.SetRawReply(data);
      p.ConvertFromData(data, false);
      p.SetAccess(static_cast<std::uint8_t>(i & 1));
      p.ClearChangeFlags();
      theAppState().m_dwExitBits = static_cast<std::uint32_t>(i & 0x7F);
    }
    stop = true;
  });
  testing::RecordingTreeSink sink;
  TreeItem item = p.AddToTree(sink, nullptr, 0, 0, false);
  int shown = 0;
  // At least one pass of the view, however fast the worker is.
  do {
    p.SetFromText("7");
    p.GetRowTexts(sink, item, false);
    std::vector<std::uint8_t> bytes;
    p.ConvertToData(bytes);
    (void)p.RawReply();
    (void)theAppState().m_dwExitBits.load();
    ++shown;
  } while (!stop);
  worker.join();
  EXPECT_GT(shown, 0);
  const std::string last = std::to_string((kRounds - 1) & 0x7F);
  EXPECT_TRUE(p.Value() == last || p.Value() == "7") << p.Value();
  EXPECT_EQ(p.RawReply(), std::vector<std::uint8_t>{static_cast<std::uint8_t>((kRounds - 1) & 0x7F)});
  theAppState().Reset();
}

}  // namespace
}  // namespace model
