#include "app/exit_codes.h"

#include <gtest/gtest.h>

#include "model/app_state.h"

namespace app {
namespace {

struct ExitCase {
  std::uint32_t bits;
  bool testRun;
  int expected;  // -1: the normal exit's own code
};

TEST(ExitCodes, LowestRecordedBitWinsThenTestRunThenNormalExit) {
  const ExitCase cases[] = {
      {0x01, false, 200}, {0x02, false, 201}, {0x04, false, 202}, {0x08, false, 203},
      {kExitSaveFailed, false, 204}, {0x20, false, 205}, {0x40, false, 206},
      {0x0C, false, 202},  // a time-out and a line error: the lower bit
      {0x30, false, 204},  // a failed save under a cancel
      {0x7F, true, 200},   // a recorded bit counts in a test run too
      {0x00, true, 0},
      {0x80, true, 0},      // bits above 0x40 are no exit causes
      {0x00, false, -1},
      {0x100, false, -1},
  };
  for (const auto& c : cases) {
    bool normalRan = false;
    const int code = ExitCodeFor(c.bits, c.testRun, [&] {
      normalRan = true;
      return 17;
    });
    SCOPED_TRACE(::testing::Message() << "bits 0x" << std::hex << c.bits << " test " << c.testRun);
    EXPECT_EQ(code, c.expected < 0 ? 17 : c.expected);
    EXPECT_EQ(normalRan, c.expected < 0);  // the normal exit work runs only when nothing else decides
  }
}

TEST(ExitCodes, StateGivesTheTestRunFromItsModeFlags) {
  model::AppState state;
  state.m_dwModeFlags = model::kModeTest;
  EXPECT_EQ(ExitCodeFor(state, [] { return 9; }), 0);
  state.m_dwModeFlags = 0;
  EXPECT_EQ(ExitCodeFor(state, [] { return 9; }), 9);
  state.m_dwExitBits = model::kExitWrongModel;
  EXPECT_EQ(ExitCodeFor(state, [] { return 9; }), 206);
}

TEST(ExitCodes, FailedSaveReplacesEarlierCausesAndSaysSoOnStderr) {
  model::AppState state;
  state.m_dwExitBits = model::kExitLineError;  // a recovered line error would otherwise give 203
  ::testing::internal::CaptureStderr();
  RecordSaveFailure(state, "/data/out.880", "No space left on device");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state.m_dwExitBits.load(), kExitSaveFailed);
  EXPECT_EQ(ExitCodeFor(state, [] { return 0; }), 204);
  EXPECT_NE(err.find("/data/out.880"), std::string::npos) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
}

}  // namespace
}  // namespace app
